/*
 * Locates points on a background mesh: given a position, and in many searches a direction, it
 * finds a near vertex, triangle or edge there, with the closest point and its weights. The
 * searches map the position into octree units, ask the octree what lies in a box around it, and
 * widen the box until something acceptable turns up or a limit is met. The surface and line
 * projections use the vertex found this way as the start of a walk over the mesh. Stamps drawn
 * from a shared counter mark what was already seen, so no array is cleared between calls. The same
 * surface walk serves the pass that turns background components facing against the current
 * surface.
 */
#include "kernel/locate/am_bakgerm.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/locate/am_locline.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/locate/am_octreefa.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr double kBig30f = double(1e30f);  // 1.0000000150474662e30
constexpr double kBig31f = double(1e31f);  // 9.999999848243207e30
// The face search stops widening once its box holds the root box; a frame whose extents cannot get
// there (a zero extent) is cut off here.
constexpr long long kMaxFaceTries = 1 << 22;


// Octree boxes are kept in the frame's shifted and scaled units, so a query position passes
// through here first. Distances are measured later on the unscaled coordinates; the two must not
// be mixed.
void octree_coords(const OctFrame& fr, const double* p, double* s) {
  for (int i = 0; i < 3; ++i) s[i] = (p[i] - fr.origin[i]) * fr.scale;
}

// The half-width on each axis is 4 k ext, so k = 0 gives a box shrunk to the point itself, and
// each box holds the ones of smaller k. With ext = 0.5 and k = 3 the box reaches 6 units to either
// side. An axis of zero extent never widens.
void search_box(const OctFrame& fr, const double* s, long long k, double* lo, double* hi) {
  for (int i = 0; i < 3; ++i) {
    const double h = 4.0 * double(k) * fr.ext[i];
    lo[i] = s[i] - h;
    hi[i] = s[i] + h;
  }
}

// Triangles of the listed leaves (following continuation blocks) not marked with `st` and of
// surface isurf (any when < 1), marked and appended. Returns false when the list ran full.
bool collect_faces(const FaceOctView& oct, int ncloo, const int* lcloo, int isurf, Vec1<const int> lfas,
                   Vec1<int> stamp, int st, int mclof, int& nclof, int* lclof) {
  // A leaf record is ldoct integers: items in the first ldoct - 3 places, its state in the last
  // one. A state of 0 or more is the item count of the closing block; -2 or less means a full
  // block whose chain goes on at record -state. With ldoct = 25, state -40 means 22 items here and
  // more in record 40.
  const Cols<const int> loc(oct.locfa, oct.ldoct);
  const int cap = oct.ldoct - 3;
  for (int i = 0; i < ncloo; ++i) {
    int b = lcloo[i];
    for (int guard = 0; guard < (1 << 30); ++guard) {
      const int state = loc(oct.ldoct, b);
      if (state == -1) break;  // a split octant holds no items
      const int n = state <= -2 ? cap : state;
      for (int k = 1; k <= n; ++k) {
        const int f = loc(k, b);
        // A triangle can be listed in several leaves, and the stamp lets it in once. One refused
        // for its surface or for lack of room stays unstamped, so the stamp st marks exactly the
        // triangles that were appended.
        if (stamp[f] == st) continue;
        if (isurf >= 1 && lfas[f] != isurf) continue;
        if (nclof >= mclof) {
          kprint("  ## error: not enough space to tore surface ! increase mclof ", mclof);
          return false;
        }
        stamp[f] = st;
        lclof[nclof++] = f;
      }
      if (state <= -2)
        b = -state;
      else
        break;
    }
  }
  return true;
}

// Foot of p on the edge (a, b): distance, weights (s of a, t of b) and closest point.
void measure_edge(const double* a, const double* b, const double* p, double& d, double& s, double& t, double* q) {
  double ab[3], ap[3], bp[3];
  for (int i = 0; i < 3; ++i) {
    ab[i] = b[i] - a[i];
    ap[i] = a[i] - p[i];
    bp[i] = b[i] - p[i];
  }
  // Since bp - ap equals ab, this difference is the squared edge length. Coincident ends make it
  // 0, which has to be caught before the division by l2.
  const double l2 = dot3(bp, ab) - dot3(ap, ab);
  if (l2 == 0.0) {
    d = kDistDegenerate;
    s = 1.0;
    t = 0.0;
    for (int i = 0; i < 3; ++i) q[i] = a[i];
    return;
  }
  t = -dot3(ap, ab) / l2;
  s = 1.0 - t;
  // Within 1e-8 of an end the foot takes the vertex coordinates exactly, free of rounding. The
  // weights stay as computed here, so one of them may be a hair below 0 or above 1.
  if (std::fabs(t) <= 1e-8) {
    for (int i = 0; i < 3; ++i) q[i] = a[i];
  } else if (std::fabs(s) <= 1e-8) {
    for (int i = 0; i < 3; ++i) q[i] = b[i];
  } else if (t >= 0.0 && t <= 1.0) {
    for (int i = 0; i < 3; ++i) q[i] = s * a[i] + t * b[i];
  } else if (t > 1.0) {
    for (int i = 0; i < 3; ++i) q[i] = b[i];
    s = 0.0;
    t = 1.0;
  } else {
    for (int i = 0; i < 3; ++i) q[i] = a[i];
    s = 1.0;
    t = 0.0;
  }
  double r2 = 0.0;
  for (int i = 0; i < 3; ++i) r2 += (p[i] - q[i]) * (p[i] - q[i]);
  d = std::sqrt(r2);
}

// Live takes every edge, Topo only the edges of reference iref, NoRef only those of another
// reference. The mode also decides how far the search box may grow and when the search ends.
enum class EdgeMode { Live, Topo, NoRef };

// Shared body of the three edge searches. The edges lie in an octree with the same record layout
// as the one for faces. An accepted edge sets iedge, ipclo, dist, copro and w together; if none is
// accepted, iedge and ipclo stay 0, dist stays at its huge start value, and copro and w are not
// written.
void findgermedg_core(EdgeMode mode, int nedge, Cols<const double> coorb, Cols<const int> inpoeb,
                      Vec1<const int> ledgb, const FaceOctView& oct, const OctFrame& fr, int iref,
                      const double* coop, int& iedge, int& ipclo, double& dist, double* copro, double* w,
                      int& ierro, GermWork& work) {
  iedge = 0;
  ipclo = 0;
  ierro = 1;
  dist = kBig31f;
  double best = kBig30f;
  if (nedge < 1) return;
  double s[3], lo[3], hi[3];
  octree_coords(fr, coop, s);
  // NoRef looks once, with the box shrunk to the point, and so sees just the leaves at that
  // position. The other modes may widen it.
  const int kmax = mode == EdgeMode::NoRef ? 0 : kGermMaxEdgeTries;
  for (int k = 0; k <= kmax; ++k) {
    search_box(fr, s, k, lo, hi);
    int ncloo = 0, jerr = 0, nclof = 0;
    closoc30_(0, oct.ldoct, 6, kGermMcloo, ncloo, 0, work.lcloo.data(), oct.locfa, oct.boxoc, lo, hi, 0, jerr);
    transfaoc_(oct.ldoct, kGermMcloo, nclof, 0, ncloo, work.lclof.data(), oct.locfa, work.lcloo.data(), ierro);
    if (nclof == 0) continue;
    int measured = 0;
    for (int i = 0; i < nclof; ++i) {
      const int e = work.lclof[i];
      if (e < 1 || e > nedge) continue;
      // The mode is tested before ledgb is read, because Live passes an empty reference array. In
      // Topo an iref below 1 matches no edge.
      if (mode == EdgeMode::Topo && (iref < 1 || ledgb[e] != iref)) continue;
      if (mode == EdgeMode::NoRef && ledgb[e] == iref) continue;
      const int ia = inpoeb(1, e), ib = inpoeb(2, e);
      if (ia < 1 || ib < 1) continue;
      ++measured;
      double d, sa, tb, q[3];
      measure_edge(coorb.col(ia), coorb.col(ib), coop, d, sa, tb, q);
      if (d < best) {
        best = d;
        iedge = e;
        ierro = 0;
        w[0] = sa;
        w[1] = tb;
        dist = d;
        for (int j = 0; j < 3; ++j) copro[j] = q[j];
        // The end with the larger weight is the nearer one; equal weights choose the first end.
        ipclo = tb <= sa ? ia : ib;
      }
    }
    // Live and NoRef stop at the first box that lists anything. Topo goes on widening while the
    // listed edges all have the wrong reference, since the wanted line may lie farther out.
    if (mode != EdgeMode::Topo || measured > 0) return;
  }
}

}  // namespace

// Picks the closest accepted vertex of the first box that holds one. A vertex must have a boundary
// entry, and on request the given type (itypetest 1) and a normal on the same side as the given
// one (inortest 1). dist2 is a squared distance, and ipclo = 0 on return means that no vertex was
// accepted.
void am_prjpoin_(int itypetest, int inortest, Cols<const double> coorb, Cols<const double> bbonr,
                 Vec1<const int> lpobb, Cols<const int> bboni, const PointOctView& oct, const OctFrame& fr,
                 int iver, int itype, const double* coop, const double* normal, int& ipclo, double& dist2,
                 int& ierro, GermWork& work) {
  ipclo = 0;
  ierro = 0;
  dist2 = kDistUnset;
  double s[3], lo[3], hi[3];
  octree_coords(fr, coop, s);
  for (int k = 0;; ++k) {
    search_box(fr, s, k, lo, hi);
    int nclop = 0, ierr = 0;
    closp30_(0, kLdPointOct, kLdOctBox, kGermMclop, nclop, 0, work.lclop.data(), oct.locta, oct.bocta, lo, hi,
             ierr, 1, &work.pq);
    if (ierr != 0) {
      kprint("  ## ERROR: AM_PRJPOIN: CLOSP30 FAILS ", iver);
      kprint("  COOP ", coop[0], coop[1], coop[2]);
      kprint("  itry ", k);
      ierro = ierr;
      return;
    }
    if (nclop == 0) {
      if (k >= kGermMaxPointTries) {
        kprint("  ## ERROR: AM_PRJPOIN: CLOSP30 FAILS ", iver);
        kprint("  TOO MANY TRIES ");
        kprint("  COOP ", coop[0], coop[1], coop[2]);
        return;
      }
      continue;
    }
    for (int i = 0; i < nclop; ++i) {
      const int v = work.lclop[i];
      const int ib = lpobb[v];
      if (ib == 0) continue;
      if (itypetest == 1 && bboni(4, ib) != itype) continue;
      if (inortest == 1) {
        const double nv[3] = {bbonr(3, ib), bbonr(4, ib), bbonr(5, ib)};
        // Written as a negated comparison so that perpendicular normals are refused, and a NaN as
        // well.
        if (!(dot3(nv, normal) > 0.0)) continue;
      }
      const double* p = coorb.col(v);
      const double d2 = (p[0] - coop[0]) * (p[0] - coop[0]) + (p[1] - coop[1]) * (p[1] - coop[1]) +
                        (p[2] - coop[2]) * (p[2] - coop[2]);
      if (d2 < dist2) {
        dist2 = d2;
        ipclo = v;
      }
    }
    // A box whose vertices were all refused does not end the search; the next, wider one offers
    // them again together with new ones.
    if (ipclo != 0) return;
    if (k >= kGermMaxPointTries) {
      ierro = 1;
      return;
    }
  }
}

// Measures each triangle listed for the first box that yields one of surface isurf (any surface
// when isurf < 1) and keeps the closest. ipclo is its vertex of largest weight. lcloo and lclof
// are the caller's work lists, and mclof is given as the limit for both. ifac = 0 on return means
// that no triangle was taken.
void am_findgermfac_(int nface, Cols<const double> coorb, Cols<const int> bfasb, Vec1<const int> lfasb,
                     Cols<const double> rfacb, StampCounter& counter, Vec1<int> stamp, const FaceOctView& oct,
                     const OctFrame& fr, int mclof, int* lcloo, int* lclof, int /*iver*/, int isurf,
                     const double* coop, int& ifac, int& ipclo, double* copro, double& dist, double& dist2,
                     double* bary, int& ierro) {
  ifac = 0;
  ipclo = 0;
  ierro = 1;
  dist = 1e30;
  double best = kBig30f;
  if (nface < 1) return;
  const Cols<const double> box(oct.boxoc, 6);
  double s[3], lo[3], hi[3];
  octree_coords(fr, coop, s);
  for (long long k = 0; k < kMaxFaceTries; ++k) {
    search_box(fr, s, k, lo, hi);
    // The comparison is strict: the box has to reach beyond the root on all six sides. After that
    // a wider box could reach no further leaf, so an empty list ends the search.
    const bool holds_root = lo[0] < box(1, 1) && hi[0] > box(2, 1) && lo[1] < box(3, 1) && hi[1] > box(4, 1) &&
                            lo[2] < box(5, 1) && hi[2] > box(6, 1);
    int ncloo = 0, jerr = 0;
    closoc30_(0, oct.ldoct, 6, mclof, ncloo, 0, lcloo, oct.locfa, oct.boxoc, lo, hi, 0, jerr);
    const int st = counter.take(1);
    ierro = 0;
    int nclof = 0;
    if (!collect_faces(oct, ncloo, lcloo, isurf, lfasb, stamp, st, mclof, nclof, lclof)) ierro = 1;
    if (nclof == 0) {
      if (holds_root) return;
      continue;
    }
    // A second stamp is needed because the collected triangles all carry st already; testing
    // against st would skip every one of them.
    const int st2 = counter.take(1);
    for (int i = 0; i < nclof; ++i) {
      const int f = lclof[i];
      if (stamp[f] == st2) continue;
      if (isurf >= 1 && lfasb[f] != isurf) continue;
      stamp[f] = st2;
      const double* n = rfacb.col(f);
      double d = kDistUnset, b[3] = {0, 0, 0}, q[3] = {0, 0, 0};
      int ans = 0, icase = 0;
      isinface2loc_(3, 0, coorb.data(), bfasb.col(f), n, coop, d, b, q, ans, icase);
      const double nn = dot3(n, n);
      // Triangles whose stored normal is not of unit length, such as a zero normal, are passed
      // over, as the projection is given that normal. The test is on the squared length: a length
      // of 1.0004 gives about 1.0008 and passes, 0.9 gives 0.81 and does not.
      if (d < best && std::fabs(1.0 - nn) <= 0.001) {
        best = d;
        ifac = f;
        ierro = 0;
        dist = d;
        dist2 = d;
        for (int j = 0; j < 3; ++j) {
          bary[j] = b[j];
          copro[j] = q[j];
        }
        int jmax = 0;
        for (int j = 1; j < 3; ++j)
          if (b[j] > b[jmax]) jmax = j;
        ipclo = bfasb(jmax + 1, f);
      }
    }
    return;
  }
  kprint("  ## ERROR: AM_FINDGERMFAC: TOO MANY TRIES ", coop[0], coop[1], coop[2]);
  ierro = 1;
}

void am_findgermedg_(int nedge, Cols<const double> coorb, Cols<const int> inpoeb, const FaceOctView& oct,
                     const OctFrame& fr, const double* coop, int& iedge, int& ipclo, double& dist, double* copro,
                     double* w, int& ierro, GermWork& work) {
  findgermedg_core(EdgeMode::Live, nedge, coorb, inpoeb, Vec1<const int>(), oct, fr, 0, coop, iedge, ipclo, dist,
                   copro, w, ierro, work);
}

void am_findgermedgtopo_(int nedge, Cols<const double> coorb, Cols<const int> inpoeb, Vec1<const int> ledgb,
                         const FaceOctView& oct, const OctFrame& fr, int iref, const double* coop, int& iedge,
                         int& ipclo, double& dist, double* copro, double* w, int& ierro, GermWork& work) {
  findgermedg_core(EdgeMode::Topo, nedge, coorb, inpoeb, ledgb, oct, fr, iref, coop, iedge, ipclo, dist, copro, w,
                   ierro, work);
}

void am_findgermedgnoref_(int nedge, Cols<const double> coorb, Cols<const int> inpoeb, Vec1<const int> ledgb,
                          const FaceOctView& oct, const OctFrame& fr, int iref, const double* coop, int& iedge,
                          int& ipclo, double& dist, double* copro, double* w, int& ierro, GermWork& work) {
  findgermedg_core(EdgeMode::NoRef, nedge, coorb, inpoeb, ledgb, oct, fr, iref, coop, iedge, ipclo, dist, copro,
                   w, ierro, work);
}

// The listed triangles are distinct, thanks to the fresh stamp. ierro 1 means the list filled up
// at mclof; the triangles stored until then stay in it.
void transfaocisurf_(const FaceOctView& oct, int ncloo, const int* lcloo, int isurf, Vec1<const int> lfasb,
                     StampCounter& counter, Vec1<int> stamp, int mclof, int& nclof, int* lclof, int& ierro) {
  const int st = counter.take(1);
  nclof = 0;
  ierro = collect_faces(oct, ncloo, lcloo, isurf, lfasb, stamp, st, mclof, nclof, lclof) ? 0 : 1;
}

// Compares one triangle of each current component with the background triangle found at its
// centroid, and turns the whole background component when the two normals oppose. Components are
// paired by position, not by number, but the pass does nothing if their counts differ. nturned is
// added to, not reset.
void am_backori_(int ncur, Vec1<const int> first_cur, Cols<const double> coord, Cols<const int> bface,
                 Vec1<const int> lfasu, int nback, Vec1<const int> first_back, Vec1<const int> comp_back,
                 const LocSurface& back, Cols<int> bfasb, Cols<int> fsufb, Vec1<int> germ, StampCounter& counter,
                 Vec1<int> stamp, int mstack, Vec1<int> stack, Vec1<int> lwork, int& nturned) {
  if (ncur != nback) {
    kprint("  ## WARNING: AM_BACKORI: FRONT AND BACK MESH ");
    kprint("  DO NOT HAVE THE SAME NUMBER OF CONNECTED COMPONENTS ", ncur, nback);
    kprint("  CHEKING CONNECTED COMPONENTS => DEACTIVATED ");
    return;
  }
  // Each vertex gets the last live triangle that holds it as its germ; deleted triangles have a
  // first vertex that is not positive. germ is not cleared here, so a vertex on no live triangle
  // keeps the value the caller left there.
  for (int f = 1; f <= back.nface; ++f)
    if (bfasb(1, f) > 0)
      for (int k = 1; k <= 3; ++k) germ[bfasb(k, f)] = f;
  for (int c = 1; c <= ncur; ++c) {
    const int t = first_cur[c];
    double n[3], g[3] = {0, 0, 0};
    gnorfa_out_(0, coord, bface(1, t), bface(2, t), bface(3, t), n);
    for (int k = 1; k <= 3; ++k)
      for (int a = 0; a < 3; ++a) g[a] += 0.3333333333333333 * coord(a + 1, bface(k, t));
    kprint("  checking connex components ", c, t);
    kprint("lfasu ", lfasu[t]);
    int ifclo = 0, ierro = 0;
    double bary[3], copro[3], dist = 1e25;
    // A vertex number of the current mesh indexes the germs of the background mesh, so the
    // numbering has to be common to both for the vertices used here.
    const int start = germ[bface(1, t)];
    if (start >= 1) am_surloc0_(back, counter, stamp, g, n, lfasu[t], start, ifclo, bary, copro, dist, 0, ierro);
    if (start < 1 || ierro != 0 || ifclo < 1) {
      if (start < 1) kprint("  ## ERROR: AM_SURLOC1: WRONG INITIAL SURFACE ");
      kprint("  ## WARNING: AM_BACKORI: COMPONENT NOT LOCATED, LEFT AS IT IS ", c);
      continue;
    }
    double nb[3];
    // The normal is taken from bfasb as it stands now, so a component turned for an earlier c is
    // judged by its new orientation.
    gnorfa_out_(0, back.coord, bfasb(1, ifclo), bfasb(2, ifclo), bfasb(3, ifclo), nb);
    const int k = comp_back[ifclo];
    if (nb[0] * n[0] + nb[1] * n[1] + nb[2] * n[2] >= 0.0 || k < 1) continue;
    kprint("  ## WARNING: AM_BACKORI: RE-ORIENTING BACK MESH ", k);
    const int f0 = first_back[k];
    // Exchanging two vertices flips the triangle, and the neighbour links must be exchanged with
    // them to keep each link in step with its vertex. This triangle is the seed from which
    // chkfaorien_ carries the orientation through component k; it is counted apart from nturn, so
    // nturn = 11 prints 12 faces.
    std::swap(bfasb(1, f0), bfasb(2, f0));
    std::swap(fsufb(1, f0), fsufb(2, f0));
    ++nturned;
    for (int f = 1; f <= back.nface; ++f) lwork[f] = 0;
    int nturn = 0;
    chkfaorien_(f0, k, back.nface, bfasb, fsufb, mstack, stack, lwork, nturn);
    nturned += nturn;
    kprint(nturn + 1, " face(s) reoriented ");
  }
}

namespace {

constexpr int kPrjMaxTries = 100000;
constexpr int kPrjLineMaxTries = 10000;

// True once the box [lo, hi] holds the root octant: a wider box returns no new vertex.
bool box_holds_root(const PointOctView& oct, const double* lo, const double* hi) {
  const Cols<const double> box(oct.bocta, kLdOctBox);
  return lo[0] <= box(1, 1) && hi[0] >= box(2, 1) && lo[1] <= box(3, 1) && hi[1] >= box(4, 1) &&
         lo[2] <= box(5, 1) && hi[2] >= box(6, 1);
}

double dist2_to(const double* p, const double* q) {
  return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
}

bool normal_agrees(Cols<const double> bbonr, int ib, const double* normal) {
  const double nv[3] = {bbonr(3, ib), bbonr(4, ib), bbonr(5, ib)};
  return dot3(nv, normal) > 0.0;
}

// Whether the surface ball of vertex v (from its germ) holds a triangle of each listed reference
// (ref2 0: only ref1). ok false when the ball could not be built.
bool ball_has_refs(const PrjBack& b, StampCounter& counter, Vec1<int> fstamp, int v, int ref1, int ref2, bool& ok) {
  int fsup[kSurlocBallCap + 1], ipos[kSurlocBallCap + 1];
  int nfsup = 0, ierr = 0;
  ballfri_(b.surf.faces, b.surf.fsufa, fstamp, counter, v, b.germ[v], kSurlocBallCap, nfsup, Vec1<int>(fsup),
           Vec1<int>(ipos), ierr);
  ok = ierr == 0;
  if (!ok) return false;
  bool h1 = false, h2 = ref2 == 0;
  // The count is capped at the array size before the list is read.
  for (int i = 0; i < std::min(nfsup, kSurlocBallCap); ++i) {
    const int r = b.surf.lfasu[fsup[i]];
    h1 = h1 || r == ref1;
    h2 = h2 || r == ref2;
  }
  return h1 && h2;
}

// Ties keep the earlier vertex. Weights 0.2, 0.5, 0.3 move j to 2, and 0.3 does not beat 0.5, so
// the second vertex is returned.
int largest_weight_vertex(const LocSurface& s, int f, const double* bary) {
  int j = 1;
  if (bary[1] > bary[j - 1]) j = 2;
  if (bary[2] > bary[j - 1]) j = 3;
  return s.faces(j, f);
}

}  // namespace

// Alternates between two steps: choose the closest new vertex that fits the reference and the
// normal, then walk over the surface from its germ triangle to the projection. If the walk fails,
// the search goes on with a larger box. On success ifac, bary, copro and dist come from the walk
// and ipclo is the heaviest vertex of ifac. On failure ierro is 1 and ifac 0.
void am_prjsurf_(const PrjBack& b, StampCounter& counter, Vec1<int> vstamp, Vec1<int> fstamp, int iver,
                 const double* coop, const double* normal, int iref, int iswitch, int& ifac, int& ipclo,
                 double* copro, double* bary, double& dist, int& ierro, GermWork& work) {
  const int st = counter.take(1);
  ifac = 0;
  ipclo = 0;
  ierro = 0;
  dist = kDistUnset;
  for (int i = 0; i < 3; ++i) copro[i] = coop[i];
  double s[3], lo[3], hi[3];
  octree_coords(b.fr, coop, s);
  bool any_returned = false;
  int nclop = 0, ifclo = 0, werr = 0, fbase = 0;
  bool walked = false;
  int ktry = 0;
  for (int k = 1; k <= kPrjMaxTries; ++k) {
    ktry = k;
    search_box(b.fr, s, k, lo, hi);
    int qerr = 0;
    nclop = 0;
    closp30_(0, kLdPointOct, kLdOctBox, kGermMclop, nclop, 0, work.lclop.data(), b.oct.locta, b.oct.bocta, lo,
             hi, qerr, 1, &work.pq);
    if (qerr != 0) {
      kprint("  ## ERROR: AM_PRJSURF: CLOSP30 FAILS ", iver);
      kprint("  COOP ", coop[0], coop[1], coop[2]);
      ierro = 1;
      return;
    }
    any_returned = any_returned || nclop > 0;
    int best = 0;
    double best2 = kDistUnset;
    for (int i = 0; i < nclop; ++i) {
      const int v = work.lclop[i];
      // Boxes are nested, so later ones return the same vertices again. The stamp makes each
      // vertex a candidate once per call, which also keeps a failed start from being chosen twice.
      // The marks need their own array, because the ball and the walk get the same counter with
      // fstamp.
      if (vstamp[v] == st) continue;
      vstamp[v] = st;
      const int ib = b.lpobb[v];
      if (ib == 0 || b.germ[v] < 1) continue;
      if (iref >= 1) {
        const int type = b.bboni(4, ib);
        // Type 2 vertices carry their surface reference in row 5, so a comparison is enough. Types
        // 0 and 1 need the ball of triangles, and other types pass without a reference test.
        if (type == 2) {
          if (b.bboni(5, ib) != iref) continue;
        } else if (type == 0 || type == 1) {
          bool ok = true;
          const bool has = ball_has_refs(b, counter, fstamp, v, iref, 0, ok);
          if (!ok) kprint("  ## ERROR:  AM_PRJSURF: BALLFRI FAILS ", v);
          if (!has) continue;
        }
      }
      if (!normal_agrees(b.bbonr, ib, normal)) continue;
      const double d2 = dist2_to(b.surf.coord.col(v), coop);
      if (d2 < best2) {
        best2 = d2;
        best = v;
      }
    }
    if (best != 0) {
      ipclo = best;
      if (iswitch == 0)
        for (int i = 0; i < 3; ++i) copro[i] = b.surf.coord(i + 1, best);
      fbase = b.germ[best];
      walked = true;
      am_surloc0_(b.surf, counter, fstamp, coop, normal, iref, fbase, ifclo, bary, copro, dist, 0, werr);
      if (werr == 0 && ifclo >= 1) {
        ifac = ifclo;
        ipclo = largest_weight_vertex(b.surf, ifclo, bary);
        return;
      }
      // With the loop's own increment this makes ten: a walk that fails at k = 3 is followed by k
      // = 13.
      k += 9;  // ten steps on, then the next candidates
    }
    // Once the box covers the whole octree, every vertex it can return has been stamped, so
    // further tries would be idle.
    if (box_holds_root(b.oct, lo, hi)) break;
  }
  ierro = 1;
  // Three outcomes are told apart in the messages: the octree returned no vertex at all, vertices
  // came back but were all refused, or at least one walk started and none arrived.
  if (!any_returned) {
    kprint("  ## ERROR: AM_PRJSURF: CLOSP30 FAILS ", iver);
    kprint("  TOO MANY TRIES ", ktry);
    kprint("  COOP ", coop[0], coop[1], coop[2]);
  } else if (!walked) {
    kprint("  ## ERROR: AM_PRJSURF ");
    kprint("  itry ", ktry);
    kprint(" ipclo ", ipclo);
    kprint(" nclop ", nclop);
  } else {
    kprint(" am_surloc: fails ", werr);
    kprint(" ifclo ", ifclo);
    kprint(" dist ", dist);
    kprint(" ip ", iver);
    kprint(" fbase ", fbase);
  }
}

// More exhaustive than am_prjsurf_: it walks from every new vertex of the box that has a germ, not
// just from the closest, and does so for the given normal and its opposite. Vertex types and
// normals are not filtered; iref is only handed to the walk. The result with the smallest distance
// wins.
void am_prjsurf0_(const PrjBack& b, StampCounter& counter, Vec1<int> vstamp, Vec1<int> fstamp, int iver,
                  const double* coop, const double* normal, int iref, int& ifac, int& ipclo, double* copro,
                  double* bary, double& dist, int& ierro, GermWork& work) {
  const int st = counter.take(1);
  ifac = 0;
  ipclo = 0;
  ierro = 0;
  dist = kDistUnset;
  for (int i = 0; i < 3; ++i) copro[i] = coop[i];
  const double reversed[3] = {-normal[0], -normal[1], -normal[2]};
  const double* normals[2] = {normal, reversed};
  double s[3], lo[3], hi[3];
  octree_coords(b.fr, coop, s);
  int ktry = 0;
  for (int k = 0; k <= kPrjMaxTries; ++k) {
    ktry = k;
    search_box(b.fr, s, k, lo, hi);
    int qerr = 0, nclop = 0;
    closp30_(0, kLdPointOct, kLdOctBox, kGermMclop, nclop, 0, work.lclop.data(), b.oct.locta, b.oct.bocta, lo,
             hi, qerr, 1, &work.pq);
    if (qerr != 0) {
      kprint("  ## ERROR: AM_PRJSURF0: CLOSP30 FAILS ", iver);
      kprint("  COOP ", coop[0], coop[1], coop[2]);
      kprint("  itry ", k);
      const int none = 0;
      if (!gmfwrtmshbak_("germ.meshb", 3, b.surf.npoin, b.surf.nface, b.surf.coord, b.surf.faces, b.surf.lfasu,
                         coop, 0, Vec1<const int>(&none)))
        gmf_debug_unwritten("germ.meshb");
      ierro = 1;
      return;
    }
    for (int i = 0; i < nclop; ++i) {
      const int v = work.lclop[i];
      if (vstamp[v] == st) continue;
      vstamp[v] = st;
      if (b.germ[v] < 1) continue;
      for (const double* n : normals) {
        int f = 0, werr = 0;
        // Each walk writes to locals, so a failed or poorer one cannot disturb the best result
        // held in the output arguments.
        double wb[3], wq[3], wd = kDistUnset;
        am_surloc0_(b.surf, counter, fstamp, coop, n, iref, b.germ[v], f, wb, wq, wd, 0, werr);
        if (werr != 0 || f < 1 || !(wd < dist)) continue;
        ifac = f;
        dist = wd;
        for (int j = 0; j < 3; ++j) {
          bary[j] = wb[j];
          copro[j] = wq[j];
        }
      }
    }
    if (ifac >= 1) {
      ipclo = largest_weight_vertex(b.surf, ifac, bary);
      return;
    }
    if (box_holds_root(b.oct, lo, hi)) break;
  }
  kprint(" am_surloc: fails ", iver);
  kprint("  itry ", ktry);
  const int none = 0;
  if (!gmfwrtmshbak_("germ.meshb", 3, b.surf.npoin, b.surf.nface, b.surf.coord, b.surf.faces, b.surf.lfasu, coop,
                     0, Vec1<const int>(&none)))
    gmf_debug_unwritten("germ.meshb");
  ierro = 1;
}

// Finds a start vertex by widening boxes, then lets am_linloc_ walk along the background lines
// between references ref1 and ref2. Unlike in am_prjsurf_, there is one walk only: if it fails, no
// other start vertex is tried.
void am_prjline_(const PrjBack& b, const BackLines& lines, StampCounter& counter, Vec1<int> vstamp,
                 Vec1<int> fstamp, Vec1<int> emark, int itypetest, int iver, int itype, const double* coop,
                 const double* normal, int ref1, int ref2, int& iedge, double* copro, double* w, double& dist,
                 int& ierro, GermWork& work) {
  const int st = counter.take(1);
  iedge = 0;
  ierro = 0;
  dist = kDistUnset;
  w[0] = w[1] = 0.0;
  for (int i = 0; i < 3; ++i) copro[i] = coop[i];
  double s[3], lo[3], hi[3];
  octree_coords(b.fr, coop, s);
  int ipclo = 0;
  for (int k = 0;; ++k) {
    search_box(b.fr, s, k, lo, hi);
    int qerr = 0, nclop = 0;
    closp30_(0, kLdPointOct, kLdOctBox, kGermMclop, nclop, 0, work.lclop.data(), b.oct.locta, b.oct.bocta, lo,
             hi, qerr, 1, &work.pq);
    if (qerr != 0) {
      kprint("  ## ERROR: AM_PRJLINE: CLOSP30 FAILS ", iver);
      kprint("  COOP ", coop[0], coop[1], coop[2]);
      kprint("  itry ", k);
      ierro = 1;
      return;
    }
    double best2 = kDistUnset;
    for (int i = 0; i < nclop; ++i) {
      const int v = work.lclop[i];
      if (vstamp[v] == st) continue;
      vstamp[v] = st;
      const int ib = b.lpobb[v];
      if (ib == 0 || b.germ[v] < 1) continue;
      const int type = b.bboni(4, ib);
      // Here itype is an upper bound, so lower types qualify too, whereas am_prjpoin_ asks for
      // equality.
      if (itypetest == 1 && type > itype) continue;
      // Type 0 vertices are judged by the references around them, not by their normal; both
      // references must occur, or just ref1 when ref2 is 0. The other types are judged by their
      // normal alone.
      if (type == 0) {
        bool ok = true;
        const bool has = ball_has_refs(b, counter, fstamp, v, ref1, ref2, ok);
        if (!ok) kprint("  ## ERROR:  AM_PRJLINE: BALLFRI FAILS ", v);
        if (!has) continue;
      } else if (!normal_agrees(b.bbonr, ib, normal)) {
        continue;
      }
      const double d2 = dist2_to(b.surf.coord.col(v), coop);
      if (d2 < best2) {
        best2 = d2;
        ipclo = v;
      }
    }
    if (ipclo != 0) break;
    if (k >= kPrjLineMaxTries || box_holds_root(b.oct, lo, hi)) {
      kprint("  ## ERROR: AM_PRJLINE: CLOSP30 FAILS ", iver);
      kprint("  TOO MANY TRIES ");
      kprint("  COOP ", coop[0], coop[1], coop[2]);
      kprint("  itry ", k);
      ierro = 1;
      return;
    }
  }
  int lerr = 0;
  // vstamp can be handed on for the walk's own marks, because the vertex search that relied on it
  // has ended.
  am_linloc_(lines, counter, vstamp, emark, coop, ipclo, ref1, ref2, iedge, w, copro, dist, 0, lerr);
  if (lerr != 0 || iedge < 1) {
    // Clearing iedge keeps a half-finished walk from being taken for a result; copro, w and dist
    // have no meaning when ierro is 1.
    iedge = 0;
    ierro = 1;
  }
}
