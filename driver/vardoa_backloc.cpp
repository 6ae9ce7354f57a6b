/*
 * Links the boundary points of a mesh to a background surface, using octrees to keep each
 * nearest-item search short. The octree builders work on a scaled copy of the coordinates and
 * store shift, scale and extent in the record, and frame_of turns these into the frame that the
 * kernel searches take. The localisation runs three passes whose order matters: corners, then line
 * points, then triangles. The first two passes write 0 into word 2 of bconi when they fail, and
 * that 0 sends the point on to the triangle pass. The triangle pass also shares fmark and stampb
 * with other users of the background record.
 */
#include "driver/vardoa_backloc.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driver/vardoa_back.hpp"
#include "support/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "kernel/locate/am_bakgerm.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_octree.hpp"
#include "kernel/locate/am_octreefa.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"

namespace {

// Takes at least one element, so a count of 0 still gives a real block. The block is zero-filled
// and belongs to the caller, who frees it through release.
template <class T>
T* alloc(std::size_t n, const char* name) {
  T* p = static_cast<T*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(T)));
  vardoa_checkAlloc(name, p);
  return p;
}

// Nulls the caller's pointer after freeing, so releasing the same array twice does nothing the
// second time.
template <class T>
void release(T*& p) {
  std::free(p);
  p = nullptr;
}

// The fewest octants an octree of the background is given room for.
constexpr long long kMinOctants = 100000;

// The frame keeps the reciprocal of the scale, so a record scale of 4 is stored as 0.25. The scale
// must therefore not be zero; an unbuilt record holds 1.
OctFrame frame_of(const double* shift, double scale, const double* hoct) {
  OctFrame f;
  for (int i = 0; i < 3; ++i) {
    f.origin[i] = shift[i];
    f.ext[i] = hoct[i];
  }
  f.scale = 1.0 / scale;
  return f;
}

// Only the arrays go; the counts, shift and scale stay as they were until box_octree resets the
// whole record.
void free_box_octree(BoxOctree* o) {
  if (!o) return;
  release(o->octi), release(o->work3), release(o->work2a), release(o->work2b), release(o->octr);
  release(o->ibox), release(o->iflag);
}

// Shared builder for edges and triangles. Returns 1 for a null record, otherwise the status of
// ocfapr_.
int32_t box_octree(int32_t npoin, const double* coor, int32_t nitem, const int32_t* items, bool faces, BoxOctree* o) {
  if (!o) return 1;
  // Must come before the reset on the next line, which overwrites the pointers and would leak the
  // old arrays.
  free_box_octree(o);
  *o = BoxOctree{};
  // Room by the input, with a floor that holds the deep octants of a few clustered items: a small
  // run reserves a few megabytes, not the room of a large one.
  const long long want = faces ? 4LL * nitem : 2LL * nitem;
  // The upper limit keeps nioct (25) times the octant count within int32_t. For triangles, 10,000
  // items want 40,000 and get the floor of 100,000, while 30,000 items get 120,000.
  o->mitem = int32_t(std::min<long long>(std::max<long long>(kMinOctants, want), 0x7fffffff / 25));
  // Edges get 11/25 of that figure, so the floor of 100,000 becomes 44,000 octants.
  o->mocta = faces ? o->mitem : int32_t(11LL * o->mitem / 25);
  o->octi = alloc<int32_t>(std::size_t(o->nioct) * std::size_t(o->mocta), "octi");
  o->work3 = alloc<int32_t>(std::size_t(o->mwrk3), "work3");
  o->work2a = alloc<int32_t>(std::size_t(o->mwrk2), "work2a");
  o->work2b = alloc<int32_t>(std::size_t(o->mwrk2), "work2b");
  o->octr = alloc<double>(std::size_t(o->nroct) * std::size_t(o->mocta), "octr");
  o->ibox = alloc<double>(std::size_t(o->nrbox) * std::size_t(std::max(nitem, 1)), "ibox");
  o->iflag = alloc<int32_t>(std::size_t(std::max(nitem, 1)), "iflag");
  // The boxes are made on a scaled copy of the coordinates, so the caller's stay bit for bit.
  std::vector<double> xs(coor, coor + std::size_t(std::max(npoin, 0)) * 3);
  scacof_(3, npoin, xs.data(), o->shift, o->scale);
  // Here o->nitem is the row width of the items (4), not their number, which is the separate
  // argument nitem.
  if (faces)
    bounbxfa_(3, o->nitem, o->nrbox, 0, nitem, items, xs.data(), 1e-4, o->ibox);
  else
    bounbxed_(3, o->nitem, o->nrbox, 0, nitem, items, xs.data(), 1e-5, o->ibox);
  // The array comes zeroed, so every item has to be set to 1 before the build reads it.
  for (int32_t i = 0; i < nitem; ++i) o->iflag[i] = 1;
  int ierro = 0;
  ocfapr_(3, o->nrbox, o->nioct, o->nroct, o->mocta, 0, o->noct, nitem, o->octi, o->iflag, o->ibox, o->octr, nullptr,
          nullptr, 1, ierro);
  // Reads the octants just built, so it has to follow ocfapr_; hoct is needed later by frame_of.
  oct_box_(o->nioct, o->nroct, o->noct, o->octi, o->octr, o->hoct);
  return ierro;
}


// A zero vector is left as it is, which avoids a division by zero. For example (3, 0, 4) becomes
// (0.6, 0, 0.8).
void unit3(double* v) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0.0)
    for (int i = 0; i < 3; ++i) v[i] /= l;
}

}  // namespace

int32_t vardoa_Octree(int32_t npoin, const int32_t* lpob, const double* coor, PointOctree* oct) {
  // This return comes before the free below, so a call with no points leaves an octree already in
  // the record untouched.
  if (!oct || npoin <= 0) return 1;
  PointOctree& o = *oct;
  vardoa_FreeOctree(oct);  // a second build replaces the first
  o = PointOctree{};
  // Three octants per point between the floor and the int32_t limit for nioct (11) words each:
  // 50,000 points get 150,000 octants.
  o.mocta = int32_t(std::min<long long>(std::max<long long>(kMinOctants, 3LL * npoin), 0x7fffffff / o.nioct));
  o.octi = alloc<int32_t>(std::size_t(o.nioct) * std::size_t(o.mocta), "octi");
  o.list1 = alloc<int32_t>(std::size_t(o.nlist), "list1");
  o.list2 = alloc<int32_t>(std::size_t(o.nlist), "list2");
  o.octr = alloc<double>(std::size_t(o.nrbox) * std::size_t(o.mocta), "octr");
  o.plink = alloc<int32_t>(std::size_t(npoin) + 1, "plink");
  std::vector<double> xs(coor, coor + std::size_t(npoin) * 3);
  scacof_(3, npoin, xs.data(), o.shift, o.scale);
  int ierro = 0;
  ocpoprback_(3, o.nioct, o.nrbox, o.mocta, 0, o.noct, npoin, o.octi, o.plink, lpob, xs.data(), o.octr, o.shift,
              o.scale, ierro);
  oct_box_(o.nioct, o.nrbox, o.noct, o.octi, o.octr, o.hoct);
  return ierro;
}

// The record is read without a null test, and the frame only has meaning after vardoa_Octree has
// filled shift, scale and hoct.
OctFrame vardoa_OctreeFrame(const PointOctree* oct) { return frame_of(oct->shift, oct->scale, oct->hoct); }

int32_t vardoa_FreeOctree(PointOctree* oct) {
  if (!oct) return 0;
  release(oct->octi), release(oct->list1), release(oct->list2), release(oct->octr), release(oct->plink);
  return 1;
}

// The false argument selects the edge boxes and the smaller octant room in box_octree; the
// triangle version below passes true.
int32_t vardoa_EdgeOctree(int32_t npoin, const double* coor, int32_t nedge, const int32_t* edges, BoxOctree* oct) {
  return box_octree(npoin, coor, nedge, edges, false, oct);
}

int32_t vardoa_FaceOctree(int32_t npoin, const double* coor, int32_t nface, const int32_t* faces, BoxOctree* oct) {
  return box_octree(npoin, coor, nface, faces, true, oct);
}

void vardoa_FreeEdgeOctree(BoxOctree* oct) { free_box_octree(oct); }
void vardoa_FreeFaceOctree(BoxOctree* oct) { free_box_octree(oct); }

int32_t vardoa_locateBak(int32_t, const Parser* options, PointOctree* poct, msh* mesh, BackMsh* bak) {
  if (!options || !poct || !mesh || !bak) return 0;
  const Parser& opt = *options;
  msh& m = *mesh;
  BackMsh& b = *bak;
  const bool mode3 = opt.surf == 3;
  // The metric is carried over only in mode 3 with surfMet set and with both metric arrays
  // present; normals in mode 3 do not depend on this.
  const bool setmet = mode3 && opt.surfMet != 0 && m.usrmet2 != nullptr && b.met != nullptr;
  ChronoRecord toct, tloc;
  initTime(&toct);
  initTime(&tloc);
  chrono(1, &toct);

  const Cols<const double> coorb(b.coorb, 3);
  const Cols<const int> bfasb(b.bfasb, b.mfacb > 0 ? b.mfacb : 4);
  const Vec1<const int> lfasb(b.lfasb);
  const Cols<const double> rfacb(b.rfacb, 3);
  const Vec1<const int> lpobb(b.lpobb);
  const Cols<const int> bboni(b.bboni, 6);
  const Cols<const double> bbonr(b.bbonr, 5);
  const Cols<const double> metb(b.met, 6);
  const Cols<const double> coord(m.coord, m.ldcoord);
  Cols<int> bconi(m.bconi, m.ldbconi);
  Cols<double> bconr(m.bconr, m.ldbconr);
  Cols<double> usrmet2(m.usrmet2, m.ldmet > 0 ? m.ldmet : 6);

  // 2. Point octree of the background vertices.
  const bool have_points = b.npoib > 0 && b.coorb != nullptr && b.lpobb != nullptr;
  if (have_points) vardoa_Octree(b.npoib, b.lpobb, b.coorb, poct);
  // The first timer covers the point octree alone; building the edge and triangle octrees counts
  // as localisation time.
  chrono(2, &toct);
  chrono(1, &tloc);

  // 3. Surfaces present in the background, and vertex germs (a triangle of a tagged surface first).
  const int nsurf = std::max(m.nsurf, 0);
  // One entry more than nsurf, so that the 1-based surface reference can be used directly as the
  // index.
  std::vector<unsigned char> present(std::size_t(nsurf) + 1, 0);
  // The second pass visits tagged surfaces only and overwrites the first. A vertex shared by
  // untagged triangle 8 and tagged triangle 3 gets 8, then 3.
  for (int pass = 0; pass < 2; ++pass)
    for (int f = 1; f <= b.nfacb; ++f) {
      const int r = lfasb[f];
      if (r < 1 || r > nsurf) continue;
      if (pass == 1 && !(m.tagsurf && m.tagsurf[r - 1] != 0)) continue;
      present[std::size_t(r)] = 1;
      if (b.base)
        for (int k = 1; k <= 3; ++k) b.base[bfasb(k, f) - 1] = f;
    }

  GermWork work;
  double dcorner2 = 0.0, dline = 0.0, dface = 0.0;
  int pline = 0, eline = 0, pface = 0, fface = 0;
  // 4. Corners and end points.
  const PointOctView pview{poct->octi, poct->octr};
  // Taken after the build, because shift, scale and hoct are results of it.
  const OctFrame pframe = frame_of(poct->shift, poct->scale, poct->hoct);
  for (int k = 1; k <= m.nbpoi; ++k) {
    // Only types of 0 or less are handled here; types 1 and 2 have their own passes.
    if (bconi(4, k) > 0) continue;
    if (!have_points) {
      bconi(2, k) = 0;
      continue;
    }
    const int v = bconi(1, k);
    const double* p = coord.col(v);
    const double nor[3] = {bconr(3, k), bconr(4, k), bconr(5, k)};
    int ipclo = 0, ierro = 0;
    double d2 = 0.0;
    am_prjpoin_(1, 0, coorb, bbonr, lpobb, bboni, pview, pframe, v, bconi(4, k), p, nor, ipclo, d2, ierro, work);
    // The second search, with its leading flag at 0, runs only when the first reports an error or
    // finds no point.
    if (ierro != 0 || ipclo == 0)
      am_prjpoin_(0, 0, coorb, bbonr, lpobb, bboni, pview, pframe, v, bconi(4, k), p, nor, ipclo, d2, ierro, work);
    if (ierro != 0 || ipclo == 0) {
      std::printf("  am_prjpoin: ierro %lld  iver %lld ipclo %lld (dist = %lf)\n", (long long)ierro, (long long)v,
                  (long long)ipclo, d2);
      // The zero in word 2 is what makes the triangle pass try this point again.
      bconi(2, k) = 0;
      bconi(3, k) = 0;
      continue;
    }
    if (mode3) {
      if (setmet)
        for (int i = 1; i <= 6; ++i) usrmet2(i, v) = metb(i, ipclo);
      // Normals are stored per boundary point, not per vertex, so the vertex number goes through
      // lpobb first.
      const int jb = lpobb[ipclo];
      for (int i = 3; i <= 5; ++i) bconr(i, k) = bbonr(i, jb);
    }
    bconi(2, k) = ipclo;
    // This maximum is of squared distances; the root is taken once, in the report.
    dcorner2 = std::max(dcorner2, d2);
  }

  // 5. Line points on the background line edges.
  if (opt.verbosity > 3) std::printf(" --- line localization \n");
  {
    BoxOctree eo;
    vardoa_EdgeOctree(b.npoib, b.coorb, b.nedgb, b.inpoeb, &eo);
    const FaceOctView eview{eo.nioct, eo.octi, eo.octr};
    const OctFrame eframe = frame_of(eo.shift, eo.scale, eo.hoct);
    const Cols<const int> inpoeb(b.inpoeb, 4);
    for (int k = 1; k <= m.nbpoi; ++k) {
      if (bconi(4, k) != 1) continue;
      const int v = bconi(1, k);
      int iedge = 0, ipclo = 0, ierro = 0;
      double dist = 0.0, copro[3], w[2] = {0.5, 0.5};
      am_findgermedg_(b.nedgb, coorb, inpoeb, eview, eframe, coord.col(v), iedge, ipclo, dist, copro, w, ierro, work);
      if (ierro != 0 || iedge == 0) {
        bconi(2, k) = 0;
        bconi(3, k) = 0;
        continue;
      }
      const int a = inpoeb(1, iedge), c = inpoeb(2, iedge);
      if (mode3) {
        // The weights may be negative, so they are made positive and rescaled to sum to 1: (-0.1,
        // 1.1) becomes about (0.083, 0.917).
        const double s = std::fabs(w[0]) + std::fabs(w[1]);
        const double ww[2] = {std::fabs(w[0]) / s, std::fabs(w[1]) / s};
        if (setmet) {
          const int ip[2] = {a, c};
          interpmet_(2, ip, metb, ww, usrmet2.col(v));
        }
        const int ja = lpobb[a], jc = lpobb[c];
        double n[3];
        for (int i = 0; i < 3; ++i) n[i] = ww[0] * bbonr(3 + i, ja) + ww[1] * bbonr(3 + i, jc);
        unit3(n);
        for (int i = 0; i < 3; ++i) bconr(3 + i, k) = n[i];
        w[0] = ww[0];
        w[1] = ww[1];
      }
      // The end with the larger weight is the nearest vertex, and a tie takes the second end:
      // weights (0.3, 0.7) give c.
      bconi(2, k) = w[0] <= w[1] ? c : a;
      bconi(3, k) = iedge;
      if (dist > dline) {
        dline = dist;
        pline = v;
        eline = iedge;
      }
    }
    vardoa_FreeEdgeOctree(&eo);
  }

  // 6. Surface points, and every point still unattached, on the hosting background triangle.
  {
    BoxOctree fo;
    vardoa_FaceOctree(b.npoib, b.coorb, b.nfacb, b.bfasb, &fo);
    const FaceOctView fview{fo.nioct, fo.octi, fo.octr};
    const OctFrame fframe = frame_of(fo.shift, fo.scale, fo.hoct);
    const int mclof = std::max(b.nfacb, fo.noct) + 64;
    std::vector<int> lcloo(std::size_t(mclof) + 1), lclof(std::size_t(mclof) + 1);
    // The counter carries on from the record's stamp and is stored back after the loop, so the
    // marks in fmark and stampb stay in step for the next user.
    StampCounter counter(b.stampb);
    if (b.fmark) counter.attach(b.fmark, &b.nfacb);
    for (int k = 1; k <= m.nbpoi; ++k) {
      const int type = bconi(4, k);
      // Type 2 points are always searched; other types come here only when an earlier pass left
      // word 2 at 0.
      if (type != 2 && bconi(2, k) != 0) continue;
      const int v = bconi(1, k);
      // A corner or line point that falls through passes reference 0 instead of a surface number.
      const int r = type == 2 ? bconi(5, k) : 0;
      // A surface with no triangle in the background cannot host the point, so the search is
      // skipped and the point stays unattached.
      if (type == 2 && r > 0 && (r > nsurf || !present[std::size_t(r)])) {
        bconi(2, k) = 0;
        bconi(3, k) = 0;
        continue;
      }
      int ifac = 0, ipclo = 0, ierro = 0;
      double copro[3], dist = 0.0, dist2 = 0.0, bary[3] = {1, 0, 0};
      // Without fmark no search is made; ifac stays 0 and the point takes the failure branch
      // below.
      if (b.fmark)
        am_findgermfac_(b.nfacb, coorb, bfasb, lfasb, rfacb, counter, Vec1<int>(b.fmark), fview, fframe, mclof,
                        lcloo.data(), lclof.data(), v, r, coord.col(v), ifac, ipclo, copro, dist, dist2, bary, ierro);
      if (ierro != 0 || ifac == 0) {
        std::printf("  am_prjsurf: ierro %lld  iver %lld ipclo %lld (dist = %lf) ifac %lld,%lf\n", (long long)ierro,
                    (long long)v, (long long)ipclo, dist, (long long)ifac, dist2);
        bconi(2, k) = 0;
        bconi(3, k) = 0;
        continue;
      }
      if (mode3) {
        const double s = std::fabs(bary[0]) + std::fabs(bary[1]) + std::fabs(bary[2]);
        double w[3];
        // If all three weights are zero, the centroid weights of 1/3 are used instead of dividing
        // by zero.
        for (int i = 0; i < 3; ++i) w[i] = s > 0.0 ? std::fabs(bary[i]) / s : 1.0 / 3.0;
        const int tri[3] = {bfasb(1, ifac), bfasb(2, ifac), bfasb(3, ifac)};
        if (setmet) interpmet_(3, tri, metb, w, usrmet2.col(v));
        double n[3];
        am_finormal_(lpobb, bboni, bbonr, tri, w, rfacb.col(ifac), n);
        for (int i = 0; i < 3; ++i) bconr(3 + i, k) = n[i];
      }
      bconi(2, k) = ipclo;
      bconi(3, k) = ifac;
      if (dist2 > dface) {
        dface = dist2;
        pface = v;
        fface = ifac;
      }
    }
    b.stampb = counter.value;
    vardoa_FreeFaceOctree(&fo);
  }
  chrono(2, &tloc);

  if (opt.verbosity > 0) {
    std::printf("  Maximal distance corners to corners    %le \n", std::sqrt(dcorner2));
    std::printf("  Maximal distance lines   to lines      %le \n", dline);
    // The test also guards the index: eline is still 0 when no positive distance was recorded, and
    // eline - 1 would then point before the array.
    if (dline > 0.0) std::printf("    Point %d localized on edge %d %d \n", pline, b.inpoeb[4 * (eline - 1)], b.inpoeb[4 * (eline - 1) + 1]);
    std::printf("  Maximal distance to background surface %lg \n", dface);
    if (dface > 0.0)
      std::printf("    Point %d localized on face %d %d %d \n", pface, bfasb(1, fface), bfasb(2, fface), bfasb(3, fface));
    if (mode3) {
      std::printf("  %d Surface metrics interpolated from back \n", m.nbpoi);
      std::printf("  %d normals         interpolated from back \n", m.nbpoi);
    }
    std::printf("  Building Octree   ");
    printChrono(&toct);
    std::printf("  Localisation      ");
    printChrono(&tloc);
  }
  std::fflush(stdout);
  return 1;
}
