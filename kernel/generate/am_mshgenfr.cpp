/*
 * Triangulates a set of boundary points and returns the surface they enclose. The points get a box
 * of two triangles, unless triangles already exist, then go in one by one through Delaunay
 * cavities, and the input edges still missing are forced. The triangulation is then split into
 * components along typed edges, the outside is removed and the arrays are compacted. The steps
 * share m.base, where a positive value is a triangle holding the point, 0 means not in the mesh
 * and a negative value a filtered duplicate. They also share the edge table and the mark arrays,
 * whose stamps come from two counters that must be kept level.
 */
#include "kernel/generate/am_mshgenfr.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/surface/am_delselfa.hpp"
#include "kernel/surface/am_srfcompact.hpp"
#include "kernel/surface/am_srftess.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout.hpp"
#include "support/am_bbox.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr int kGenCav = 5096;   // triangles of one cavity
constexpr int kLdOct = 11, kLdBox = 6;

// The uniform isotropic metric of size h.
void iso_metric(double* m, double h) {
  // The six values are the upper triangle of a symmetric matrix, row by row, so the diagonal sits
  // at 0, 3 and 5. A size of 2 gives 0.25 there. h must not be zero.
  const double d = 1.0 / (h * h);
  m[0] = d, m[1] = 0, m[2] = 0, m[3] = d, m[4] = 0, m[5] = 1.0 / (h * h);
}

// The row is k - 1, but the entries are 1-based because they index tri(k, f).
const int kEdgeEnds[3][2] = {{2, 3}, {3, 1}, {1, 2}};  // edge k of a triangle: opposite vertex k

}  // namespace

// The stamp counter continues from the record's own stamp, so marks left in its arrays by earlier
// work do not look current. Without an option array the verbosity is 0.
GenMesh::GenMesh(msh& rec) : m(rec), cav(cavmesh_of(rec)), counter(rec.stamp) {
  verbosity = m.iopt != nullptr ? at(Vec1<const int>(m.iopt), Iopt::verbosity) : 0;
  inssetopt_(0, io, ro);
  inssetiblsrf_(0, io, ro, 1);
  inssetiblkfa_(0, io, ro, 0);
  insseticol_(0, io, ro, 1);
  inssetivolonly_(0, io, ro, 0);
  inssetngwstp_(0, io, ro, 10);
  inssethtar2_(0, io, ro, -1.0);
  inssetgeoapp_(0, io, ro, -1.0);
  inssetnoremconspts_(0, io, ro, 1);
  inssetremhtar_(0, io, ro, 1e-16);
}

// Copies the view's counts back to the record, which does not follow them by itself. Both counters
// have stamped the same mark arrays, so the larger one is kept; with the smaller, a later stamp
// could equal an old mark.
void GenMesh::sync() {
  m.npoin = cav.npoin, m.nbpoi = cav.nbpoi, m.nelem = cav.nelem, m.nface = cav.nface;
  m.stamp = std::max(counter.value, cav.imark);
}

// The box is stored as minimum and maximum in turn for x, y and z. It starts from point 1, so n
// must be at least 1; callers test for an empty set first.
void am_box_(int n, Cols<const double> coord, double* box) {
  for (int c = 1; c <= 3; ++c) box[2 * (c - 1)] = box[2 * (c - 1) + 1] = coord(c, 1);
  for (int p = 2; p <= n; ++p)
    for (int c = 1; c <= 3; ++c) {
      box[2 * (c - 1)] = std::min(box[2 * (c - 1)], coord(c, p));
      box[2 * (c - 1) + 1] = std::max(box[2 * (c - 1) + 1], coord(c, p));
    }
}

// Appends four corner points, each with a boundary record, and writes triangles 1 and 2, so it
// expects a mesh without triangles. For points filling [0,2] x [0,1] in a plane, s is 3 and the
// centre (1, 0.5), which puts the corners at x = -2 and 4, y = -2.5 and 3.5, well clear of the
// points.
void am_mshboxfr_(GenMesh& g, int& status, int& memflag) {
  msh& m = g.m;
  CavMesh& c = g.cav;
  auto refuse = [&](const char* what, int cap, int need) {
    kprint(what, cap);
    kprint("  NEEDED ", need);
    status = memflag = 1;
  };
  if (m.npmax < c.npoin + 8) return refuse("  ## ERROR: AM_MSHBOXFR: INCREASE MPOIN ", m.npmax, c.npoin + 8);
  if (m.nbpmax < c.nbpoi + 8) return refuse("  ## ERROR: AM_MSHBOXFR: INCREASE MBOUN ", m.nbpmax, c.nbpoi + 8);
  if (m.nfamax < 2) return refuse("  ## ERROR: AM_MSHBOXFR: INCREASE MFACE ", m.nfamax, 2);
  const Cols<double> x(c.coord, 3);
  double box[6] = {0, 0, 0, 0, 0, 0};
  if (c.npoin >= 1) am_box_(c.npoin, x, box);
  double cen[3], ext[3];
  for (int k = 0; k < 3; ++k) cen[k] = 0.5 * (box[2 * k] + box[2 * k + 1]), ext[k] = box[2 * k + 1] - box[2 * k];
  double s = 1.5 * std::max({ext[0], ext[1], ext[2]});
  // A single point, or points that coincide, have no extent and would give a box of zero size and
  // a division by zero in iso_metric. The negated test also catches a NaN.
  if (!(s > 0.0)) s = 1.0;
  const double z0 = cen[2] - 1.5 * ext[2];
  const double corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  const Cols<int> bconi(c.bconi, 6);
  const Cols<double> bconr(c.bconr, 5);
  const int p0 = c.npoin, b0 = c.nbpoi;
  for (int i = 0; i < 4; ++i) {
    const int p = p0 + 1 + i, b = b0 + 1 + i;
    x(1, p) = cen[0] + corner[i][0] * s, x(2, p) = cen[1] + corner[i][1] * s, x(3, p) = z0;
    m.lpoib[p - 1] = b;
    bconi(1, b) = p;
    for (int k = 2; k <= 6; ++k) bconi(k, b) = 0;
    for (int k = 1; k <= 5; ++k) bconr(k, b) = 0.0;
    bconr(5, b) = 1.0;  // the plane's normal: both triangles face +z
  }
  const double D = 2.0 * s;
  // The loop starts at point 1, so the given points get the box-sized metric too and whatever
  // metric they had is overwritten.
  for (int p = 1; p <= p0 + 4; ++p) iso_metric(c.met + std::size_t(p - 1) * 6, D);
  const Cols<int> tri(c.bface, 4), nei(c.fsufa, 4);
  // Both triangles turn counterclockwise seen from +z, which agrees with the normal stored in the
  // corners' records. The orientation tests of the later steps compare against these triangles and
  // their descendants.
  const int t[2][3] = {{p0 + 1, p0 + 2, p0 + 3}, {p0 + 3, p0 + 4, p0 + 1}};
  for (int f = 1; f <= 2; ++f) {
    for (int k = 1; k <= 3; ++k) tri(k, f) = t[f - 1][k - 1];
    tri(4, f) = 0;
    for (int k = 1; k <= 4; ++k) nei(k, f) = 0;
    c.lfasu[f - 1] = 1;
  }
  // The second vertex is p0+2 in one triangle and p0+4 in the other, and the edge facing it is the
  // diagonal in both, hence the index 2 on each side. The other links remain 0, the outer border.
  nei(2, 1) = 2, nei(2, 2) = 1;  // across the diagonal (p0+3, p0+1)
  c.nface = 2;
  // Each row is the two ends, smaller first, and a type. The sides have type 1 and the diagonal 0,
  // so the later split into components, which reads these types, does not separate the two box
  // triangles.
  const int sides[5][3] = {{p0 + 1, p0 + 2, 1}, {p0 + 2, p0 + 3, 1}, {p0 + 3, p0 + 4, 1}, {p0 + 1, p0 + 4, 1},
                           {p0 + 1, p0 + 3, 0}};
  for (const auto& e : sides) {
    const int rec[4] = {e[0], e[1], e[2], 0};
    int ierr = 0;
    glovaddhashefr_(&m, rec, ierr);
  }
  c.npoin += 4, c.nbpoi += 4;
}

// Fills the octree filter and builds the insertion list, 1-based, with the octree level of each
// point. Points to insert come first and those already in the mesh follow; filtered duplicates are
// left out. It relies on m.base being set beforehand, since that tells the two groups apart.
void am_sortinsert_(GenMesh& g, GenFilter& filter, int& nlist, std::vector<int>& level, std::vector<int>& list) {
  CavMesh& c = g.cav;
  msh& m = g.m;
  const int np = c.npoin;
  nlist = 0;
  list.assign(std::size_t(np) + 1, 0);
  level.assign(std::size_t(np) + 1, 0);
  double box[6] = {0, 1, 0, 1, 0, 1};
  if (np >= 1) getbb_(np, Cols<const double>(c.coord, 3), box);
  // The tolerance is compared with a squared distance. For a largest extent of 1 it is 1e-14, so
  // points closer than 1e-7 count as identical.
  const double tol = 1e-14 * std::max({box[1] - box[0], box[3] - box[2], box[5] - box[4]});
  int ierr = 0;
  emptypoifilter_(3, kLdOct, kLdBox, filter.mocta, filter.nocta, filter.locta.data(), filter.bocta.data(), box, ierr);
  int hist[128] = {0};
  // A fresh stamp in pmark means that the point has been dealt with here. It comes from the view's
  // counter, so the other counter is raised to match.
  const int stamp = ++c.imark;
  g.counter.value = std::max(g.counter.value, stamp);
  int nfilt = 0, ninterior = 0;
  for (int ip = 1; ip <= np; ++ip) {
    if (m.pmark[ip - 1] == stamp) continue;
    const double* x = c.coord + std::size_t(ip - 1) * 3;
    int j = 0;
    double d2 = 1e30;
    keepcloser_(3, kLdOct, kLdBox, 0, 0, 0, c.coord, x, filter.locta.data(), filter.bocta.data(), j, d2, ierr);
    if (j > 0 && d2 <= tol) {
      kprintf("  ## ERROR: SORTINSERT: POINTS  %10d%10d ARE IDENTICAL DISTANCE %12.4f\n", ip, j, std::sqrt(d2));
      // Only a point still outside the mesh is dropped as a duplicate. The negative number of its
      // twin is non-zero, so the insertion passes it over and it is not counted as rejected. A
      // duplicate already in the mesh carries on and enters the filter.
      if (m.base[ip - 1] == 0) {
        m.base[ip - 1] = -j;
        m.pmark[ip - 1] = stamp;
        ++nfilt;
        continue;
      }
    }
    int depth = 0;
    inspoifilterlev_(3, kLdOct, kLdBox, filter.mocta, filter.nocta, 0, ip, c.coord, filter.locta.data(),
                     filter.bocta.data(), depth, ierr);
    const int lev = depth + 1;
    if (m.base[ip - 1] == 0) {
      if (lev <= 128) ++hist[lev - 1];
      list[std::size_t(++nlist)] = ip;
      level[std::size_t(nlist)] = lev;
      m.pmark[ip - 1] = stamp;
    } else if (m.lpoib[ip - 1] == 0) {
      ++ninterior;
    }
  }
  if (g.verbosity >= 1)
    for (int l = 0; l < 128; ++l)
      if (hist[l] > 0) kprint(" level ", hist[l]);
  // What is still unstamped here is in the mesh already, such as the box corners. Each point joins
  // the list at most once, so np + 1 places are enough.
  for (int ip = 1; ip <= np; ++ip)
    if (m.pmark[ip - 1] != stamp) {
      list[std::size_t(++nlist)] = ip;
      m.pmark[ip - 1] = stamp;
    }
  int ntoins = 0;
  for (int i = 1; i <= nlist; ++i) ntoins += m.base[list[std::size_t(i)] - 1] == 0;
  if (g.verbosity >= 1) {
    kprint(nfilt, " filtered points ");
    kprint(ntoins, " points to insert ");
    kprint(ninterior, " volume points to removed");
  }
}

// Inserts the listed points in repeated passes: locate the triangle under the point, grow its
// Delaunay cavity, and re-mesh that cavity from the point. Returns how many listed points are
// still outside the mesh. A rejected point stays in the list with base 0, so a later pass can try
// it again on a changed triangulation.
int gensrftess_(GenMesh& g, GenFilter& filter, int nlist, const std::vector<int>& list, std::vector<int>& flag,
                int& memflag) {
  msh& m = g.m;
  CavMesh& c = g.cav;
  const int np0 = c.npoin;
  if (g.verbosity >= 1) kprint(" point to be inserted ", nlist);
  std::vector<int> lfac(kGenCav + 1), work(kGenCav + 1), fasup(kGenCav + 1), deleted;
  {  // the filter keeps the points in the mesh only, so that every search ends at a germ
    std::vector<int> inmesh(std::size_t(std::max(c.npoin, 1)), 0);
    for (int p = 1; p <= c.npoin; ++p) inmesh[std::size_t(p - 1)] = m.base[p - 1] > 0;
    int ierr = 0;
    filter.nocta = 0;
    inipoifilterbb_(3, kLdOct, kLdBox, filter.mocta, filter.nocta, filter.locta.data(), filter.bocta.data(), c.npoin,
                    c.coord, inmesh.data(), ierr);
  }
  int total = 0;
  const double up[3] = {0.0, 0.0, 1.0};
  // Frees the slots of dead triangles when the arrays are full and once more at the end. Live
  // triangles may change number, so the germs in m.base are handed over as well. Do not keep a
  // triangle number across this call.
  auto compact = [&]() {
    std::sort(deleted.begin(), deleted.end());
    deleted.erase(std::unique(deleted.begin(), deleted.end()), deleted.end());
    int nfree = int(deleted.size()), nl = 0;
    cmpresfacfast_(&m, c.nface, Cols<int>(c.esuel, 4), Cols<int>(c.bface, 4), Cols<int>(c.fsufa, 4),
                   Vec1<int>(c.lfasu), Vec1<int>(nullptr), Vec1<int>(m.base), Vec1<double>(c.facare),
                   Vec1<double>(c.facqua), nfree, Vec1<const int>(deleted.data()), nl, Vec1<int>(nullptr), nullptr);
    deleted.clear();
    kprintf("       %12d inserted %12d vertices %12d triangles \n", total, total, c.nface);
  };
  // The strides run 7, 3, 1, 1 and so on, so the first passes spread their points along the list.
  // The loop ends only at stride 1, once a pass rejects nothing or inserts nothing; a further pass
  // therefore needs at least one insertion in the last one.
  for (int stride = 7;; stride = std::max(1, stride / 2)) {
    int nins = 0, nrej = 0;
    for (int k = 1; k <= nlist; k += stride) {
      const int ip = list[std::size_t(k)];
      if (ip <= 0) {
        kprint("  ** internal : wrong id : inserting point ", ip);
        continue;
      }
      const int ib = m.lpoib[ip - 1];
      if (ib <= 0) {
        kprint(" ## warning: not a boundary point ... ", ip, ib);
        continue;
      }
      // Non-zero covers points in the mesh and filtered duplicates alike.
      if (m.base[ip - 1] != 0) continue;
      const double* x = c.coord + std::size_t(ip - 1) * 3;
      int start = 0, ierr = 0;
      findbaseoct_(0, 4, kLdOct, kLdBox, 0, 0, c.nface, c.coord, m.base, c.bface, x, start, filter.locta.data(),
                   filter.bocta.data(), ierr);
      if (start <= 0) {
        // no inserted point near ip yet (the filter holds every point to insert): the walk starts
        // from the last triangle made, or the first live one
        for (int f = c.nface; f >= 1 && start <= 0; --f)
          if (c.bface[std::size_t(f - 1) * 4] > 0) start = f;
      }
      if (start <= 0) {
        ++nrej;
        continue;
      }
      // Entries 3 to 5 of the boundary record receive the +z normal, the same entries am_mshboxfr_
      // fills for the corners.
      for (int q = 0; q < 3; ++q) c.bconr[std::size_t(ib - 1) * 5 + 2 + std::size_t(q)] = up[q];
      const LocSurface surf{c.npoin, c.nface, Cols<const double>(c.coord, 3), Cols<const int>(c.bface, 4),
                            Vec1<const int>(c.lfasu), Cols<const int>(c.fsufa, 4), Cols<const double>(nullptr, 3)};
      int host = 0, lerr = 0;
      double bary[3], copro[3], dist = 0.0;
      const int iref = c.lfasu[start - 1];
      am_surloc1_(surf, g.counter, Vec1<int>(c.lface), x, up, iref, start, host, bary, copro, dist, 0, lerr);
      // A second search, with the same arguments, is tried before the point is given up for this
      // pass.
      if (lerr != 0 || host <= 0)
        am_surloc1q0_(surf, g.counter, Vec1<int>(c.lface), x, up, iref, start, host, bary, copro, dist, 0, lerr);
      if (lerr != 0 || host <= 0) {
        ++nrej;
        continue;
      }
      int nfac = 1, derr = 0;
      lfac[1] = host;
      const SrfBoundary sb{Cols<const double>(c.coord, 3), Vec1<const int>(c.lpoib), Cols<const int>(c.bconi, 6),
                           Cols<const double>(c.bconr, 5)};
      const SrfFan sf{Cols<const int>(c.bface, 4), Cols<const int>(c.fsufa, 4), Vec1<const int>(c.lfasu),
                      Cols<const double>(c.met, 6)};
      delselfa2_(&m, sb, sf, Vec1<const int>(flag.data()), ip, g.counter, Vec1<int>(c.pmark), Vec1<int>(c.lface),
                 kGenCav, nfac, Vec1<int>(lfac.data() + 1), Vec1<int>(work.data()), derr);
      // When the cavity selection fails, the triangle under the point is used alone, whatever the
      // list holds by then.
      if (derr != 0) nfac = 1, lfac[1] = host;
      // Counted neither as inserted nor as rejected, so such a point does not ask for another
      // pass. Its base stays 0 and it appears in the returned count.
      if (nfac < 1) continue;
      const int nface0 = c.nface;
      std::copy(lfac.begin() + 1, lfac.begin() + 1 + nfac, fasup.begin());
      CavLists cl{kGenCav, 0, work.data(), kGenCav, nfac, fasup.data()};
      int ifull = 0, code = 0, iinfo[7] = {};
      double rinfo[3] = {};
      // The operator stamps with imark and the searches with the counter. Each is raised to the
      // other around the call, otherwise old marks could pass for new ones.
      c.imark = std::max(c.imark, g.counter.value);
      insmetgen_(c, g.io, g.ro, ip, nfac, lfac.data() + 1, cl, g.work, ifull, iinfo, rinfo, code);
      g.counter.value = std::max(g.counter.value, c.imark);
      // Overwritten at each attempt, so a full array followed by a successful retry leaves 0.
      memflag = ifull;
      if (ifull == 1) {
        if (deleted.empty()) {  // nothing to free: the capacity is exhausted for good
          ++nrej;
          continue;
        }
        compact();
        // Cancels the step of the loop. compact() has emptied the deleted list, so if the arrays
        // are still full on the retry the point is rejected above, and the loop cannot hang on it.
        k -= stride;  // the same point again
        continue;
      }
      if (code != 0) {
        ++nrej;
        continue;
      }
      // The cavity operator reads this same array through c.poiflag, so from here on the point is
      // protected from removal.
      flag[std::size_t(ip)] = 1;
      {
        int ferr = 0;
        inspoifilter_(3, kLdOct, kLdBox, filter.mocta, filter.nocta, 0, ip, c.coord, filter.locta.data(),
                      filter.bocta.data(), ferr);
      }
      ++nins, ++total;
      m.pmark[ip - 1] = 0;
      if (m.lpoin != nullptr) m.lpoin[ip - 1] = ip;
      // The operator marks a dead triangle by a first vertex below 1. Those of the old cavity are
      // collected here as slots to recover.
      for (int i = 0; i < cl.nfsup; ++i)
        if (c.bface[std::size_t(cl.fasup[i] - 1) * 4] < 1) deleted.push_back(cl.fasup[i]);
      const Cols<const int> tri(c.bface, 4);
      // The new triangles sit after the old count. Their vertices may have had a germ that has
      // just been deleted, so each is pointed at a live triangle before the next search.
      for (int f = nface0 + 1; f <= c.nface; ++f)
        for (int q = 1; q <= 3; ++q) m.base[tri(q, f) - 1] = f;
      if (m.base[ip - 1] == 0) kprint("  point ", ip, " inserted with null base !!! ", ip, 0);
    }
    if (g.verbosity >= 1) kprint(" nrej ", nrej, " nins ", nins);
    if (stride == 1 && (nrej == 0 || nins == 0)) break;
  }
  if (!deleted.empty()) compact();
  int nleft = 0, nfilt = 0;
  for (int i = 1; i <= nlist; ++i) {
    const int p = list[std::size_t(i)];
    if (p < 1 || p > np0) continue;
    if (m.base[p - 1] == 0) ++nleft;
    else if (m.base[p - 1] < 0) ++nfilt;
  }
  if (g.verbosity >= 1) {
    kprint(" delaunay     ", 0);
    kprint(" quality      ", 0);
    kprint(" brute cavity ", 0);
    kprint(nfilt, " total filtered ");
    kprint(nleft, " total rejected ");
    kprint(c.npoin - np0, " total steiner point(s) inserted ");
  }
  return nleft;
}

// Finds the triangle around P through which the segment P to Q leaves. istart is 0 on failure, and
// ierr then tells why: 1 for an unusable germ or ball, 0 when no triangle of the ball fits.
void depselfa_(GenMesh& g, int P, int Q, int& istart, int& ierr) {
  CavMesh& c = g.cav;
  msh& m = g.m;
  istart = 0;
  ierr = 1;
  const Cols<const int> tri(c.bface, 4), nei(c.fsufa, 4);
  const Cols<const double> x(c.coord, 3);
  const int germ = m.base[P - 1];
  if (germ <= 0 || germ > c.nface || tri(1, germ) <= 0) {
    kprint("  ## ERROR: DEPSELFA: INVALID STARTING FACE ", germ);
    if (germ > 0 && germ <= c.nface) kprint("  BFACE = ", germ, "=", tri(1, germ), tri(2, germ), tri(3, germ), tri(4, germ));
    return;
  }
  std::vector<int> ball(kGenCav + 2), ipos(kGenCav + 2);
  int nb = 0, berr = 0;
  ballfr_(tri, nei, Vec1<int>(c.lface), g.counter, P, germ, kGenCav, nb, Vec1<int>(ball.data()), Vec1<int>(ipos.data()),
          berr);
  if (berr != 0) {
    kprint("  ## ERROR: DEPSELFA: BALLFR FAILS ");
    return;
  }
  ierr = 0;
  auto normal = [&](const int* t, double* n) {
    int flag = 0;
    gnorfaeps_(0, x, t, n, flag);
  };
  for (int i = 1; i <= nb && istart == 0; ++i) {
    const int f = ball[std::size_t(i - 1)], lp = ipos[std::size_t(i - 1)];
    const int v[3] = {tri(1, f), tri(2, f), tri(3, f)};
    double n[3], nt[3];
    normal(v, n);
    // lp is 1-based and the results are 0-based. lp = 1 gives 1 and 2, lp = 3 gives 0 and 1, so P
    // and these two keep the triangle's orientation.
    const int l1 = lp % 3, l2 = (lp + 1) % 3;  // the two other local vertices (0-based), in order
    const int opp[3] = {v[l1], v[l2], Q};
    normal(opp, nt);
    // Q must lie on or beyond the edge facing P, and the next test asks that it lie strictly
    // between the two sides from P. With P (0,0), sides to (1,0) and (0,1) and Q (1,1), the far
    // edge and Q form a reversed triangle while both side triangles keep their orientation, so
    // this one is chosen. A Q in line with a side is refused.
    if (dot3(nt, n) > 0.0) continue;
    const int s1[3] = {P, v[l1], Q}, s2[3] = {v[l2], P, Q};
    double n1[3], n2[3];
    normal(s1, n1);
    normal(s2, n2);
    if (dot3(n1, n) > 0.0 && dot3(n2, n) > 0.0) istart = f;
  }
}

// Grows the cavity from istart until its border can be joined to Q. An edge that already forms a
// well-turned triangle with Q stays on the border; otherwise the neighbour behind it is added.
// Growth also stops at Q's own edges, ridges, a change of reference and the outer border. lfac is
// 1-based and resized if too short.
void forselfa_(GenMesh& g, int Q, int istart, int mfac, int& nfac, std::vector<int>& lfac) {
  CavMesh& c = g.cav;
  msh& m = g.m;
  const Cols<const int> tri(c.bface, 4), nei(c.fsufa, 4);
  const Cols<const double> x(c.coord, 3);
  auto normal = [&](const int* t, double* n) {
    int flag = 0;
    gnorfaeps_(0, x, t, n, flag);
  };
  if (lfac.size() < std::size_t(mfac) + 1) lfac.resize(std::size_t(mfac) + 1);
  const int s = g.counter.take(1);
  nfac = 1;
  lfac[1] = istart;
  c.lface[istart - 1] = s;
  bool full = false;
  // nfac grows inside the loop, which makes lfac a queue: triangles added below are visited in
  // turn.
  for (int i = 1; i <= nfac && !full; ++i) {
    const int G = lfac[std::size_t(i)];
    const int v[3] = {tri(1, G), tri(2, G), tri(3, G)};
    double n[3];
    normal(v, n);
    for (int k = 1; k <= 3; ++k) {
      const int e1 = tri(kEdgeEnds[k - 1][0], G), e2 = tri(kEdgeEnds[k - 1][1], G);
      if (e1 == Q || e2 == Q) continue;
      const int H = nei(k, G);
      if (H <= 0 || c.lface[H - 1] == s || c.lfasu[H - 1] != c.lfasu[G - 1]) continue;
      if (isridge_(&m, 6, Vec1<const int>(c.lpoib), Cols<const int>(c.bconi, 6), e1, e2) != 0) continue;
      const int t3[3] = {e1, e2, Q};
      double nq[3];
      normal(t3, nq);
      // The margin of 0.1 also sends flat triangles across the edge, not just reversed ones. From
      // (0,0), (1,0), (0,1) with Q at (1,1), the slanted edge is crossed while the edge from (0,0)
      // to (1,0) is kept.
      if (dot3(nq, n) > 0.1) continue;
      if (nfac >= mfac) {  // the cavity as grown so far
        full = true;
        break;
      }
      lfac[std::size_t(++nfac)] = H;
      c.lface[H - 1] = s;
    }
  }
}

// Shrinks a cavity until it can be re-meshed from ip without losing a flagged vertex, swallowing a
// ridge or folding a triangle. Dropped entries are set to 0 and squeezed out at the end; the new
// count is returned and may be 0.
int am_fredcavfor_(GenMesh& g, int ip, int nfac, std::vector<int>& lfac, const std::vector<int>& flag, int debug) {
  CavMesh& c = g.cav;
  msh& m = g.m;
  const Cols<const int> tri(c.bface, 4), nei(c.fsufa, 4);
  const Cols<const double> x(c.coord, 3);
  const int s = g.counter.take(1);
  for (int j = 1; j <= nfac; ++j) c.lface[lfac[std::size_t(j)] - 1] = s;
  auto member = [&](int f) { return f > 0 && c.lface[f - 1] == s; };
  auto alive = [&](int j) { return lfac[std::size_t(j)] > 0; };
  auto drop = [&](int j) {
    c.lface[lfac[std::size_t(j)] - 1] = 0;
    lfac[std::size_t(j)] = 0;
  };
  // the point and the vertices of the cavity's border
  const int ps = g.counter.take(1);
  // ip is marked along with the border, so that it is not itself taken for a flagged vertex to
  // rescue.
  m.pmark[ip - 1] = ps;
  for (int j = 1; j <= nfac; ++j) {
    const int f = lfac[std::size_t(j)];
    for (int k = 1; k <= 3; ++k)
      if (!member(nei(k, f)))
        m.pmark[tri(kEdgeEnds[k - 1][0], f) - 1] = ps, m.pmark[tri(kEdgeEnds[k - 1][1], f) - 1] = ps;
  }
  // a flagged vertex inside the cavity: its first triangle leaves, the vertex joins the border
  for (int j = 1; j <= nfac; ++j) {
    const int f = lfac[std::size_t(j)];
    for (int k = 1; k <= 3; ++k) {
      const int v = tri(k, f);
      if (m.pmark[v - 1] == ps || flag[std::size_t(v)] == 0) continue;
      if (debug == 1) kprint(" removed(1) face ", f, v);
      drop(j);
      m.pmark[v - 1] = ps;
      break;
    }
  }
  // ridges inside the cavity
  for (int j = nfac; j >= 1; --j) {
    if (!alive(j)) continue;
    const int f = lfac[std::size_t(j)];
    for (int k = 1; k <= 3; ++k) {
      const int h = nei(k, f);
      if (!member(h)) continue;
      if (isridge_(&m, 6, Vec1<const int>(c.lpoib), Cols<const int>(c.bconi, 6), tri(kEdgeEnds[k - 1][0], f),
                   tri(kEdgeEnds[k - 1][1], f)) != 0) {
        // Removing one of the two triangles is enough, since the ridge then lies on the border.
        drop(j);
        break;
      }
    }
  }
  // border edges whose new triangle with the point folds over
  auto folded = [&](int f) {
    const int v[3] = {tri(1, f), tri(2, f), tri(3, f)};
    double n[3];
    int flagn = 0;
    gnorfaeps_(0, x, v, n, flagn);
    for (int k = 1; k <= 3; ++k) {
      if (member(nei(k, f))) continue;
      const int e1 = tri(kEdgeEnds[k - 1][0], f), e2 = tri(kEdgeEnds[k - 1][1], f);
      // An edge that holds ip would make a degenerate triangle with it.
      if (e1 == ip || e2 == ip) continue;
      const int t3[3] = {e1, e2, ip};
      double nt[3];
      gnorfaeps_(0, x, t3, nt, flagn);
      const double d = dot3(n, nt);
      if (d < 0.1) {
        if (debug == 1) {
          kprint(" dot ", d);
          kprint(" removed(2) face ", f, d);
        }
        return true;
      }
    }
    return false;
  };
  for (int j = nfac; j >= 1;) {
    if (alive(j) && folded(lfac[std::size_t(j)])) {
      drop(j);
      // The drop has turned edges of its neighbours into border edges, so triangles that passed
      // before must be tested again. Each restart costs one triangle, which bounds the loop.
      j = nfac;
      continue;
    }
    --j;
  }
  int n = 0;
  for (int j = 1; j <= nfac; ++j)
    if (alive(j)) lfac[std::size_t(++n)] = lfac[std::size_t(j)];
  return n;
}

// Makes the given edges appear in the triangulation and returns how many are still absent. rows
// holds four integers per edge, of which the first two, the ends, are used here.
int forsrftess_(GenMesh& g, int nrow, const std::vector<int>& rows, const std::vector<int>& refs,
                const std::vector<int>& types, bool dump) {
  msh& m = g.m;
  CavMesh& c = g.cav;
  if (g.verbosity >= 1) kprint(" edges to be forced ", nrow);
  std::vector<int> missing;
  for (int r = 0; r < nrow; ++r) {
    int a = rows[std::size_t(4 * r)], b = rows[std::size_t(4 * r + 1)];
    // The table is addressed with the smaller end first.
    if (a > b) std::swap(a, b);
    if (a == b) {
      kprint(" ** invalid skipped ! ", a, b);
      continue;
    }
    int found = 0;
    glovupdhashefr_(&m, a, b, found, types[std::size_t(r)], refs[std::size_t(r)]);
    // Row numbers are stored plus one, so that 0 can mark an edge as recovered.
    if (found == 0) missing.push_back(r + 1);
  }
  if (g.verbosity >= 1) kprint(" missing edge ", int(missing.size()));
  {  // germs from the live triangles: the walks start from them
    const Cols<const int> tri(c.bface, 4);
    for (int f = 1; f <= c.nface; ++f)
      if (tri(1, f) > 0)
        for (int q = 1; q <= 3; ++q) m.base[tri(q, f) - 1] = f;
  }
  std::vector<int> lfac(kGenCav + 2), fasup(kGenCav + 1), tets(8);
  // Re-meshes the cavity of the segment P -> Q as the ball of Q: 1 when the operator succeeded, 0
  // when it failed, -1 when no starting triangle was found.
  auto attempt = [&](int P, int Q) {
    int F = 0, ierr = 0;
    depselfa_(g, P, Q, F, ierr);
    if (F == 0) {
      if (ierr == 0) kprint(" ## internal : no valid starting face found !!! ", P, Q);
      return -1;
    }
    int nfac = 0;
    forselfa_(g, Q, F, kGenCav, nfac, lfac);
    const int nface0 = c.nface;
    std::copy(lfac.begin() + 1, lfac.begin() + 1 + nfac, fasup.begin());
    CavLists cl{0, 0, tets.data(), kGenCav, nfac, fasup.data()};
    int ifull = 0, code = 0, iinfo[7] = {};
    double rinfo[3] = {};
    c.imark = std::max(c.imark, g.counter.value);
    insmetgen_(c, g.io, g.ro, Q, nfac, lfac.data() + 1, cl, g.work, ifull, iinfo, rinfo, code);
    g.counter.value = std::max(g.counter.value, c.imark);
    if (code != 0 || ifull != 0) return 0;
    const Cols<const int> t2(c.bface, 4);
    for (int f = nface0 + 1; f <= c.nface; ++f)
      for (int q = 1; q <= 3; ++q) m.base[t2(q, f) - 1] = f;
    return 1;
  };
  for (;;) {
    int regained = 0, failed = 0;
    for (int& e : missing) {
      if (e == 0) continue;
      const int r = e - 1;
      int lo = rows[std::size_t(4 * r)], hi = rows[std::size_t(4 * r + 1)];
      if (lo > hi) std::swap(lo, hi);
      int found = 0;
      // Re-meshing for another edge may have created this one in the meantime, so it is looked up
      // again before any work.
      glovupdhashefr_(&m, lo, hi, found, types[std::size_t(r)], refs[std::size_t(r)]);
      if (found != 0) {
        e = 0;
        ++regained;
        continue;
      }
      int done = attempt(hi, lo);
      // The two directions give different cavities, one re-meshed around each end. The reverse is
      // tried only when the operator failed, not when no starting triangle was found.
      if (done == 0) done = attempt(lo, hi);
      if (done < 0) {
        // the dump of the mesh as it stands: not from CAD faces, meshed side by side under fixed names
        if (dump) {
          if (!gmfwrtmshgeo_(&m, "surf.meshb", 3, c.npoin, 0, c.nface, Cols<const double>(c.coord, 3),
                             Cols<const int>(c.intmat, 4), Cols<const int>(c.bface, 4), Vec1<const int>(c.lfasu),
                             c.nbpoi, Cols<const int>(c.bconi, 6)))
            gmf_debug_unwritten("surf.meshb");
          if (!gmfwrtmet_("surf.solb", 3, c.npoin, Cols<const double>(c.met, 6))) gmf_debug_unwritten("surf.solb");
        }
        continue;
      }
      if (done == 1) {
        glovupdhashefr_(&m, lo, hi, found, types[std::size_t(r)], refs[std::size_t(r)]);
        if (found != 0) e = 0;
        ++regained;
      } else {
        ++failed;
      }
    }
    // Another pass is worth it only if this one changed something and left failures behind. Edges
    // without a starting triangle are not counted as failures, so they do not prolong the loop
    // alone.
    if (regained == 0 || failed == 0) break;
  }
  int left = 0;
  for (int e : missing)
    if (e != 0) {
      ++left;
      const int r = e - 1;
      kprint(" ** cannot enforce ", rows[std::size_t(4 * r)], rows[std::size_t(4 * r + 1)]);
    }
  return left;
}

// The old edge table is set aside as the list of edges to recover, while a new one follows the
// triangulation. Status is 1 when points could not be inserted, 2 when edges could not be forced,
// 3 when only the memory flag is set, and 0 on success.
void am_mshgenfr_(msh& m, int mode, int& status, int& memflag) {
  status = 0;
  memflag = 0;
  GenMesh g(m);
  CavMesh& c = g.cav;
  Hash3Table* old = nullptr;
  gloduplicatehashefr_(&m, old);
  // buckets for the edges of the triangulation to come (about three per point): a fixed 10000
  // would make every lookup of a large mesh walk long chains. A CAD face's mesh (mode 2) is filled
  // after the generation with the points of its tessellation and adapted in this table: its buckets
  // follow the room it may fill, not the boundary it starts from.
  const int nbuck = std::max(10000, 3 * (mode == 2 ? std::max(c.npoin, m.npmax / 2) : c.npoin) + 64);
  gloinihashefr_(&m, nbuck, nbuck);
  c.nelem = 0;
  const bool boxed = c.nface == 0;
  if (!boxed) {
    kline("  ### insertion on a existing surface mesh ");
    // the edges of the triangulation enter the new table as the box's do
    SurfMesh sm = surf_mesh_of(m);
    am_setglohshefr_(sm, c.nface, Cols<const int>(c.bface, 4), Cols<const int>(c.fsufa, 4), Vec1<const int>(c.lfasu));
  } else {
    am_mshboxfr_(g, status, memflag);
  }
  qualfa_(1, c.nface, Cols<const int>(c.bface, 4), Cols<const double>(c.coord, 3), Cols<const double>(c.met, 6),
          Vec1<double>(c.facare), Vec1<double>(c.facqua), 1);
  const int np = c.npoin;
  std::vector<int> flag(std::size_t(np) + 2, 0);
  // Clearing first makes 0 mean outside the mesh, which am_sortinsert_ depends on; the loop below
  // then gives a germ to the vertices of live triangles.
  for (int p = 1; p <= np; ++p) m.base[p - 1] = 0;
  const Cols<int> tri(c.bface, 4);
  for (int f = 1; f <= c.nface; ++f)
    if (tri(1, f) > 0)
      for (int q = 1; q <= 3; ++q) m.base[tri(q, f) - 1] = f;
  // the filter splits an octant into eight: room for every split the points can ask for
  GenFilter filter(8 * np + 64);
  int nlist = 0;
  std::vector<int> level, list;
  am_sortinsert_(g, filter, nlist, level, list);
  const Cols<int> bconi(c.bconi, 6);
  for (int b = 1; b <= c.nbpoi; ++b)
    if (bconi(1, b) >= 1 && bconi(1, b) <= np) flag[std::size_t(bconi(1, b))] = 1;
  for (int i = 1; i <= nlist; ++i) flag[std::size_t(list[std::size_t(i)])] = 1;
  // Shifted by one because flag is indexed from 1. The vector must not be resized while the
  // operator is in use.
  c.poiflag = flag.data() + 1;  // the cavity operator removes no flagged point
  std::vector<int> savedtype(std::size_t(c.nbpoi) + 1);
  // Entry 4 is held at 2 for every boundary point during the insertion only. The size of savedtype
  // later tells how many records to restore.
  for (int b = 1; b <= c.nbpoi; ++b) savedtype[std::size_t(b)] = bconi(4, b), bconi(4, b) = 2;
  m.nsurf = 1;
  int memf = 0;
  const int nbpoi1 = c.nbpoi;
  const int left = gensrftess_(g, filter, nlist, list, flag, memf);
  memflag = std::max(memflag, memf);
  // the boundary-point count and types as they were, whatever the insertion gave
  c.nbpoi = nbpoi1;
  for (int b = 1; b < int(savedtype.size()); ++b) bconi(4, b) = savedtype[std::size_t(b)];
  auto finish = [&]() {
    g.sync();
    vardoa_freeHash3Table(old);
  };
  // Tested before the memory flag, so a point lost for want of room is reported as 1, not 3.
  if (left > 0) {
    kprint("  ## ERROR: SOME POINTS CANNOT BE INSERTED IN MSHGENFR ! ", left);
    status = 1;
    return finish();
  }
  if (memflag != 0) {
    kline("  ## ERROR: NOT ENOUGH MEMORY TO CREATE THE MESH IN MSHGENFR ! ");
    status = 3;
    return finish();
  }
  // the boundary edges to force: at most the edges of the table, within the work length
  const int maxrow = std::max(16, std::min(std::max(m.nwmax, 0) / 2, old != nullptr ? old->nedge : 0));
  const std::size_t nmax = static_cast<std::size_t>(maxrow);
  std::vector<int> rows(nmax * 4), refs(nmax), types(nmax);
  int nrow = 0, ierr = 0;
  hshgetdlines_(&old, 0, maxrow, nrow, rows.data(), refs.data(), types.data(), ierr);
  // Taking the returned value keeps finish() from releasing the same table again if the forcing
  // fails.
  old = vardoa_freeHash3Table(old);
  const int nmiss = forsrftess_(g, nrow, rows, refs, types, mode != 2);
  if (nmiss > 0) {
    kprint("  ## ERROR: SOME EDGES CANNOT BE FORCED  IN MSHGENFR ! ", nmiss);
    status = 2;
    return finish();
  }
  // components between typed edges
  const int nf = c.nface;
  std::vector<int> stack(std::size_t(nf) + 2), comp(std::size_t(2 * nf) + 4), lcomp(std::size_t(nf) + 2);
  int ncall = 0, ncomp = 0, cerr = 0;
  subdomsrf_(
      [&](int i1, int i2) {
        int found = 0, type = 0;
        glofndhashefr_(&m, i1, i2, found, type);
        return found != 0 ? type : 0;
      },
      nf, Cols<const int>(c.bface, 4), Cols<const int>(c.fsufa, 4), Vec1<const int>(c.lfasu), nf + 1,
      Vec1<int>(stack.data()), ncall, 0, ncomp, Cols<int>(comp.data(), 2), Vec1<int>(lcomp.data()), cerr);
  if (cerr != 0) kprint("  ## WARNING: SUBDOMSRF FAILED IN MSHGEFR ", cerr);
  if (ncomp > 2) kprint(" ncomp ", ncomp);
  // the outer component: that of the germ of the last point
  const int s = g.counter.take(1);
  // The box corners are numbered after the given points, which is why the last point is used to
  // reach the outside.
  const int last = m.base[c.npoin - 1];
  // without a box no component is the outside: every one stays
  const int outer = boxed && last > 0 && last <= nf ? lcomp[std::size_t(last - 1)] : -1;
  std::vector<int> keep(std::size_t(ncomp) + 2, 0);
  const Cols<int> nei(c.fsufa, 4);
  // A component is kept when it touches the outer one. For a square with a hole, the part between
  // the two contours touches the outside and stays, while the hole is cut off from it and goes,
  // unless the subdomain option is 1, which keeps both.
  for (int f = 1; f <= nf; ++f) {
    if (tri(1, f) <= 0 || lcomp[std::size_t(f - 1)] != outer) continue;
    for (int k = 1; k <= 3; ++k) {
      const int h = nei(k, f);
      if (h > 0 && lcomp[std::size_t(h - 1)] != outer) {
        c.lface[h - 1] = s;
        keep[std::size_t(lcomp[std::size_t(h - 1)])] = 1;
      }
    }
  }
  const bool all_inner = m.iopt != nullptr && at(Vec1<const int>(m.iopt), Iopt::subdomain) == 1;
  for (int f = 1; f <= nf; ++f) {
    if (tri(1, f) <= 0) continue;
    const int cf = lcomp[std::size_t(f - 1)];
    if (outer < 0 || keep[std::size_t(cf)] != 0 || (all_inner && cf != outer)) c.lface[f - 1] = s;
  }
  for (int f = 1; f <= nf; ++f) {
    if (tri(1, f) <= 0 || c.lface[f - 1] == s) continue;
    for (int k = 1; k <= 3; ++k) {
      const int e1 = tri(kEdgeEnds[k - 1][0], f), e2 = tri(kEdgeEnds[k - 1][1], f);
      const int h = nei(k, f);
      int found = 0;
      // An edge with no surviving triangle on the other side leaves the table. If the neighbour is
      // kept, the edge becomes its border instead: it is given type 1 and the neighbour's link
      // back is cleared, so nothing points to a removed triangle.
      if (h <= 0 || (tri(1, h) > 0 && c.lface[h - 1] != s) || tri(1, h) <= 0) {
        int rec[4], rerr = 0;
        gloremhashefr_(&m, std::min(e1, e2), std::max(e1, e2), rec, rerr);
      } else {
        glotyphashefr_(&m, std::min(e1, e2), std::max(e1, e2), found, 1);
        for (int j = 1; j <= 3; ++j)
          if (nei(j, h) == f) nei(j, h) = 0;
      }
    }
    tri(1, f) = 0;
  }
  // the compaction carries the components in place of the references
  g.sync();
  StampCounter counter(m.stamp);
  CompactArrays a{Cols<double>(m.coord, 3), Cols<int>(m.intmat, 4), Cols<int>(m.esuel, 4), Cols<int>(m.bface, 4),
                  Cols<int>(m.fsufa, 4), Vec1<int>(lcomp.data()), Vec1<int>(m.lpoib), Cols<int>(m.bconi, 6),
                  Cols<double>(m.bconr, 5), Vec1<int>(m.lpoin), Vec1<int>(m.pmark), Vec1<int>(m.lelem),
                  Vec1<int>(m.lface), Vec1<int>(m.base), Vec1<int>(m.colpoi), Vec1<int>(m.coltet),
                  Cols<double>(m.usrmet1, 6), Vec1<double>(m.velem), Vec1<double>(m.vele1), Vec1<double>(m.helem),
                  Vec1<double>(m.hface1), Vec1<double>(m.hface2), Vec1<int>(nullptr), Vec1<int>(nullptr)};
  cmpmsh4_(Vec1<const int>(m.iopt), m.efr, TopoChecks{}, m.npoin, m.nbpoi, m.nelem, m.nface, a, counter);
  m.stamp = counter.value;
  // From here the references are component numbers; those the triangles carried before are gone.
  for (int f = 1; f <= m.nface; ++f) m.lfasu[f - 1] = lcomp[std::size_t(f - 1)];
  status = 0;
}
