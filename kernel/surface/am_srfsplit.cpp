#include "kernel/surface/am_srfsplit.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/geometry/am_quadfit.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/geometry/am_subline.hpp"
#include "kernel/quality/am_cavvol.hpp"
#include "kernel/surface/am_delselfa.hpp"
#include "kernel/surface/am_facswp.hpp"
#include "kernel/surface/am_linecav.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "kernel/surface/am_testbdry.hpp"
#include "kernel/surface/am_srfvolcav.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

void am_rejectline_(msh* mesh, int nline, Vec1<const int> lineadap, int ip1, int ip2, int& reject, int& missing) {
  reject = 0;
  missing = 0;
  int found = 0, r = 0;
  glofndrefefr_(mesh, std::min(ip1, ip2), std::max(ip1, ip2), found, r);
  if (found == 0) {
    reject = 1;
    missing = 1;
    return;
  }
  if (r >= 1 && r <= nline && lineadap[r] != 1) reject = 1;
}

namespace {

// Insertions of one call between two progress lines.
constexpr int kProgressStep = 10000;

// How the work on one entry of the long list ended: next entry, the same again after a compaction,
// the same again with the new point placed off the middle (`Split::share`), stop.
enum class Entry { kNext, kAgain, kAside, kStop };

// Steps and margin of the search for a place off the middle: shares of the edge's metric length
// 0.5 +- kAsideStep k, kept kAsideMargin x kBdryNear away from the ends and from the apexes.
constexpr double kAsideStep = 0.05;
constexpr double kAsideMargin = 1.05;

// The cosine of two stored normals below which they are not parallel.
constexpr double kParallelCosine = 1.0 - 1e-9;
// The rounds a line point's cavity grows by the kept triangles that do not see the point, and the
// most triangles it takes in so.
constexpr int kGrowRounds = 4;
constexpr int kGrowList = 64;
// The share of a closing split's lift off the chord the height target of its point comes down to
// when the local one refuses it.
constexpr double kLiftHeight = 0.1;

struct Split {
  SrfEdgeMesh& m;
  int* iopt;
  double* ropt;
  SrfEdgeLists& el;
  SrfFront& front;
  SrfOpCounts& cnt;
  SrfEdgeWork& w;
  int& ierr;
  double tol = 0.0;
  // the share of the edge's metric length from its first end at which the new point is placed
  double share = 0.5;
  bool aside_tried = false;  // the place off the middle was looked for on this entry
  // refusals of this call by kind, compactions, insertions since the last progress line
  int nline = 0, ngeo = 0, nclose = 0, nproj = 0, nsteiner = 0, ncomp = 0, nprogress = 0;

  Cols<int> lrec() const { return el.longs(); }
  Cols<const int> tris() const { return {m.cav.bface, 4}; }
  Cols<const int> fsu() const { return {m.cav.fsufa, 4}; }
  Cols<const int> tets() const { return {m.cav.intmat, 4}; }
  Cols<const int> vois() const { return {m.cav.esuel, 4}; }
  Cols<double> xyz() const { return {m.cav.coord, 3}; }

  void compact() {
    srfop::compact(m, el, front);
    ++ncomp;
  }
  // The entry of a refused edge leaves the list until the next length pass.
  void clear(int i) { lrec()(1, i) = 0; }
  double aside(int ip1, int ip2, int f, int g, int ipins, int nfac, const int* lfac) const;
  bool no_further_from_unit(int ip1, int ip2, int ipins, int nfac, const int* lfac) const;
  bool clear_of_features(int ip1, int ip2, int ipins, int n, const int* lfac) const;
  bool star_along_wall(int ipins, int nfac, const int* lfac) const;
  int smooth_neighbour(int f, int k) const;
  int widen(int nfac, int* lfac) const;
  int unseen_kept(int ipins, int nfac, const int* lfac, int nesup, const int* esup, double htar2, int* grown,
                  int& ngrown) const;
  bool curved(int f) const;
  bool fitted_sag(int ip1, int ip2, double& sag) const;
  bool sags_beyond(int ip1, int ip2, int f, int g) const;
  Entry entry(int i, bool after_compaction);
  void ahead(int i, int stage) const;
  void run();
  void report() const;
};

// A share of the metric length of the edge (ip1, ip2) from ip1 at which the new point keeps clear
// of the vertices it came too near, when the point ipins placed at the middle comes nearer than
// kBdryNear to one of them: the apexes of the edge's triangles f and g (g 0: none) and the other
// vertices of its surface cavity lfac[0..nfac) (nfac 0: none; on a curved wall the triangles beyond
// the edge's own that the cavity took in bring vertices that crowd its middle). The share nearest
// 1/2, in steps of kAsideStep, whose point on the chord (metric between the ends) lies at least
// kAsideMargin x kBdryNear from all of them and from both ends; 0 when the middle is clear of them
// or no share is.
double Split::aside(int ip1, int ip2, int f, int g, int ipins, int nfac, const int* lfac) const {
  const Cols<const double> x(m.cav.coord, 3), mt(m.cav.met, 6);
  int apex[2] = {0, 0};
  for (int k = 1; k <= 3; ++k) {
    if (tris()(k, f) != ip1 && tris()(k, f) != ip2) apex[0] = tris()(k, f);
    if (g > 0 && tris()(k, g) != ip1 && tris()(k, g) != ip2) apex[1] = tris()(k, g);
  }
  auto nearest = [&](const double* p, const double* mp) {
    double d = 1e30;
    for (const int a : apex)
      if (a > 0) d = std::min(d, getlenedg3_(x.col(a), mt.col(a), p, mp, 1));
    for (int j = 0; j < nfac; ++j) {
      const int h = lfac[j];
      if (h < 1 || h > m.cav.nface || tris()(1, h) <= 0) continue;
      for (int k = 1; k <= 3; ++k) {
        const int v = tris()(k, h);
        if (v != ip1 && v != ip2 && v != ipins) d = std::min(d, getlenedg3_(x.col(v), mt.col(v), p, mp, 1));
      }
    }
    return d;
  };
  if (nearest(x.col(ipins), mt.col(ipins)) >= kBdryNear) return 0.0;
  const double* p1 = x.col(ip1);
  const double* p2 = x.col(ip2);
  const double d[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
  double l1 = 0.0, l2 = 0.0;
  const double len = getlenedgfull_(d, mt.col(ip1), mt.col(ip2), l1, l2, 1);
  const double clear = kAsideMargin * kBdryNear;
  const int ends[2] = {ip1, ip2};
  for (int k = 1; (0.5 - kAsideStep * k) * len >= clear; ++k) {
    double best = 0.0, bestd = clear;
    for (const double s : {0.5 - kAsideStep * k, 0.5 + kAsideStep * k}) {
      double t = s;
      am_finddx_(l1, l2, s * len, t);
      const double w[2] = {1.0 - t, t};
      double p[3], mp[6];
      for (int c = 0; c < 3; ++c) p[c] = w[0] * p1[c] + w[1] * p2[c];
      interpmet_(2, ends, mt, w, mp);
      const double dist = nearest(p, mp);
      if (dist >= bestd) best = s, bestd = dist;
    }
    if (best > 0.0) return best;
  }
  return 0.0;
}

// Whether the point ipins that splits the edge (ip1, ip2) makes no edge further from the unit
// length than the edge itself: every vertex of its surface cavity lfac[0..nfac) lies at least 1/L
// from it in the metric, L the edge's metric length. The cavity filter refuses a point nearer than
// kBdryNear to a vertex of its cavity; a long edge of a curved wall whose triangles are flat (their
// apex about 0.6 from its middle) or whose neighbours crowd its middle was then never split, and
// it sags with the square of its length (1.5 to 2.3 in the metric, up to 2 eps R on a sphere with
// the chord tolerance eps). On a flat wall the edge costs no geometry and the filter holds.
bool Split::no_further_from_unit(int ip1, int ip2, int ipins, int nfac, const int* lfac) const {
  const Cols<const double> x(m.cav.coord, 3), mt(m.cav.met, 6);
  const double len = getlenedg3_(x.col(ip1), mt.col(ip1), x.col(ip2), mt.col(ip2), 1);
  if (!(len > 0.0)) return false;
  const double bound = 1.0 / len;
  for (int j = 0; j < nfac; ++j) {
    const int h = lfac[j];
    if (h < 1 || h > m.cav.nface || tris()(1, h) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = tris()(k, h);
      if (v == ipins) continue;
      if (getlenedg3_(x.col(v), mt.col(v), x.col(ipins), mt.col(ipins), 1) < bound) return false;
    }
  }
  return true;
}

// Whether the point ipins that splits the edge (ip1, ip2) keeps at least 1/L (L the edge's metric
// length) from every feature edge (a line or a ridge) of the triangles lfac[0..n) that does not end
// at it, measured from the closest point of the feature edge: the feature filter refuses a point
// nearer than kBdryNear. On a curved wall crossed by a thin layer the wall's edges across the layer
// are long, and the Delaunay cavity of their points grows along the layer to the lines where the wall
// meets the flat faces, split finely across it: on a narrow wall (the cylinder of radius 0.1, whose
// wall lies within 0.8 of its lines in the metric) every such split was refused, and the volume laid
// slivers on the edges left (9 to 12 in the metric).
bool Split::clear_of_features(int ip1, int ip2, int ipins, int n, const int* lfac) const {
  const Cols<const double> x(m.cav.coord, 3), mt(m.cav.met, 6);
  const double len = getlenedg3_(x.col(ip1), mt.col(ip1), x.col(ip2), mt.col(ip2), 1);
  if (!(len > 0.0)) return false;
  for (int j = 0; j < n; ++j) {
    const int h = lfac[j];
    if (h < 1 || h > m.cav.nface || tris()(1, h) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      int a = 0, b = 0;
      srf_edge_ends(tris(), h, k, a, b);
      if (a == ipins || b == ipins) continue;
      int cerr = 0;
      const int c =
          isridgedbg_(m.cav.mesh, 6, Vec1<const int>(m.cav.lpoib), Cols<const int>(m.cav.bconi, 6), a, b, cerr);
      if (cerr != 0) return false;
      if (c == 0) continue;
      bool ok = true;
      testonedbdryface_(ipins, a, b, 1.0 / len, x, mt, ok);
      if (!ok) return false;
    }
  }
  return true;
}

// Whether every triangle the point ipins makes with a border edge of the surface cavity lfac[0..nfac)
// agrees in sign, in space, with the stored normals of its surface points: the geometric check of
// the cavity measures agreement in the unit space of the point's metric, where a star folded back
// across a thin layer may still lie flat.
bool Split::star_along_wall(int ipins, int nfac, const int* lfac) const {
  auto in_cavity = [&](int h) { return std::find(lfac, lfac + nfac, h) != lfac + nfac; };
  for (int j = 0; j < nfac; ++j) {
    const int f = lfac[j];
    if (f < 1) continue;
    for (int k = 1; k <= 3; ++k) {
      const int h = fsu()(k, f);
      if (h > 0 && in_cavity(h)) continue;
      const int tri[3] = {tris()(kTriEdge[k - 1][0], f), tris()(kTriEdge[k - 1][1], f), ipins};
      if (tri[0] == ipins || tri[1] == ipins) continue;
      double n[3];
      gnorfa_(m.cav.npoin, Cols<const double>(m.cav.coord, 3), tri, n);
      if (against_stored_normals(m.cav, tri, n)) return false;
    }
  }
  return true;
}

// Whether triangle f stands on a curved wall: the stored normals of two of its surface points are
// not parallel (on a planar face they are all the same). A triangle with one surface point, its
// other two on lines or corners (beside a seam, in the fan of a pole), is measured by that point's
// normal against its own: on a planar face the two are parallel, on a curved wall the facet turns
// away from the tangent plane at its vertex.
bool Split::curved(int f) const {
  const Cols<const int> bconi(m.cav.bconi, 6);
  const Cols<const double> bconr(m.cav.bconr, 5);
  const double* first = nullptr;
  int nsurf = 0;
  for (int i = 1; i <= 3; ++i) {
    const int ib = m.cav.lpoib[tris()(i, f) - 1];
    if (ib < 1 || bconi(4, ib) != 2) continue;
    ++nsurf;
    const double* nv = bconr.col(ib) + 2;
    if (first == nullptr)
      first = nv;
    else if (first[0] * nv[0] + first[1] * nv[1] + first[2] * nv[2] < kParallelCosine)
      return true;
  }
  if (nsurf != 1) return false;
  const int tri[3] = {tris()(1, f), tris()(2, f), tris()(3, f)};
  double n[3];
  gnorfa_(m.cav.npoin, Cols<const double>(m.cav.coord, 3), tri, n);
  const double ln = std::sqrt(first[0] * first[0] + first[1] * first[1] + first[2] * first[2]);
  if (!(ln > 0.0) || !(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 0.0)) return false;
  return std::fabs(first[0] * n[0] + first[1] * n[1] + first[2] * n[2]) < kParallelCosine * ln;
}

// After the cavity operator refused a line point for a kept triangle that does not see it (code 5):
// appends to grown[0..ngrown) (capacity kGrowList) the triangles beside the surface cavity
// lfac[0..nfac) (across one of its edges, same surface, no ridge between) that stand on a
// tetrahedron of the volume cavity esup[0..nesup), on its side alone, and with which the point
// ipins makes no tetrahedron of positive volume and of squared height htar2 at least: such a
// triangle, in the plane the point crosses when the split lifts it off the chord onto the curve,
// must be re-meshed with the point. The number appended.
int Split::unseen_kept(int ipins, int nfac, const int* lfac, int nesup, const int* esup, double htar2, int* grown,
                       int& ngrown) const {
  const Cols<const double> x(m.cav.coord, 3);
  auto listed = [](const int* l, int n, int h) { return std::find(l, l + n, h) != l + n; };
  const int n0 = ngrown;
  for (int j = 0; j < nfac; ++j) {
    const int f = lfac[j];
    if (f < 1) continue;
    for (int k = 1; k <= 3 && ngrown < kGrowList; ++k) {
      const int h = smooth_neighbour(f, k);
      if (h < 1 || tris()(1, h) <= 0 || listed(lfac, nfac, h) || listed(grown, ngrown, h)) continue;
      const int P = tris()(1, h), Q = tris()(2, h), R = tris()(3, h);
      if (P == ipins || Q == ipins || R == ipins) continue;
      const int t1 = tris()(4, h), t2 = fsu()(4, h);
      const bool in1 = t1 > 0 && listed(esup, nesup, t1), in2 = t2 > 0 && listed(esup, nesup, t2);
      if (in1 == in2) continue;
      double v = 0.0;
      const int flag = in1 ? voltetflag_(x.col(P), x.col(R), x.col(Q), x.col(ipins), htar2, v)
                           : voltetflag_(x.col(P), x.col(Q), x.col(R), x.col(ipins), htar2, v);
      if (flag != 0 || !(v > 0.0)) grown[ngrown++] = h;
    }
  }
  return ngrown - n0;
}

// The triangle across edge k of triangle f when it lies on the same surface with no ridge between
// them, else 0.
int Split::smooth_neighbour(int f, int k) const {
  const int h = fsu()(k, f);
  if (h < 1 || m.cav.lfasu[h - 1] != m.cav.lfasu[f - 1]) return 0;
  if (isridge_(m.cav.mesh, 6, Vec1<const int>(m.cav.lpoib), Cols<const int>(m.cav.bconi, 6),
               tris()(kTriEdge[k - 1][0], f), tris()(kTriEdge[k - 1][1], f)) != 0)
    return 0;
  return h;
}

// Appends to the seed lfac[0..nfac) of a surface cavity the triangles across its edges that have
// the same surface and no ridge between them (within the list's capacity kSrfOpList); the new count.
int Split::widen(int nfac, int* lfac) const {
  const int nseed = nfac;
  for (int j = 0; j < nseed; ++j) {
    const int f = lfac[j];
    if (f < 1) continue;
    for (int k = 1; k <= 3 && nfac < kSrfOpList; ++k) {
      const int h = smooth_neighbour(f, k);
      if (h < 1 || std::find(lfac, lfac + nfac, h) != lfac + nfac) continue;
      lfac[nfac++] = h;
    }
  }
  return nfac;
}

// The sag of the middle of the edge (ip1, ip2) below the surface that the background vertices
// around the background vertex of one of its ends describe, over the curvature radius of that
// surface along the edge: the distance from the middle to its foot on the quadric those vertices
// fit (am_quadfitring_), signed positive on the side the quadric bends to along the edge, times
// its normal curvature there (am_quadcurv_). The middle takes the chord's own sag and its ends'
// depth below the surface alike: points put on the cubic patches of a background faceted at a few
// tens of degrees lie a few thousandths of the facet size off it, a share of the chord tolerance
// at the fine tolerances. False when neither end's fit holds its vertices (quadfit_smooth) or has
// a foot near the middle: a flat background, the vertices of a ridge.
bool Split::fitted_sag(int ip1, int ip2, double& sag) const {
  const SrfBackground* s = m.place.srf;
  if (s == nullptr) return false;
  const Cols<const double> x(m.cav.coord, 3);
  const Cols<const int> bconi(m.cav.bconi, 6);
  double mid[3], e[3];
  for (int q = 0; q < 3; ++q) {
    mid[q] = 0.5 * (x(q + 1, ip1) + x(q + 1, ip2));
    e[q] = x(q + 1, ip2) - x(q + 1, ip1);
  }
  for (const int ip : {ip1, ip2}) {
    const int ib = m.cav.lpoib[ip - 1];
    const int bv = ib >= 1 ? bconi(2, ib) : 0;
    if (bv < 1 || bv > s->npoib || s->fagermb[bv] < 1) continue;
    int fan[kQuadFanCap], nfan = 0;
    QuadFit fit;
    QuadFitQuality q;
    double foot[3], F, g[3];
    if (!am_quadfitring_(s->coorb, s->bfasb, s->fsufb, s->fagermb[bv], bv, fan, nfan, fit, q) ||
        !quadfit_smooth(q) || !am_quadfoot_(fit, mid, 0.5, foot))
      continue;
    am_quadeval_(fit, foot, F, g);
    const double gn = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    if (!(gn > 0.0)) continue;
    const double off = ((mid[0] - foot[0]) * g[0] + (mid[1] - foot[1]) * g[1] + (mid[2] - foot[2]) * g[2]) / gn;
    sag = off * am_quadcurv_(fit, foot, e);
    return true;
  }
  return false;
}

// Whether the edge (ip1, ip2) of triangles f and g (g 0: none) sags beyond the chord tolerance the
// splits close on, as a share of the curvature radius: measured on the surface the background's
// fits describe (fitted_sag), else by the stored normals. On a circle a chord makes with the
// tangent at either end half the angle of its arc, a, and sags 1 - cos(a / 2) of the radius: the
// sine of its angle with the tangent plane of an end, |e.n| / |e| with n the stored normal there,
// gives the sag without the radius (but not its ends' depth, nor the lean of the normals). A
// surface edge of a curved wall is measured at its surface points (the stored normal of a line
// point or a corner is not the wall's), a line edge between two curved walls (a seam) at its line
// points, whose normals lie across the line. False without that tolerance, on a flat wall and on a
// ridge that meets a flat wall.
bool Split::sags_beyond(int ip1, int ip2, int f, int g) const {
  if (!(m.chord_eps > 0.0)) return false;
  const bool cf = curved(f), cg = g > 0 && curved(g);
  const int c = isridge_(m.cav.mesh, 6, Vec1<const int>(m.cav.lpoib), Cols<const int>(m.cav.bconi, 6), ip1, ip2);
  if (c != 0 ? !(cf && cg) : !(cf || cg)) return false;
  const Cols<const double> x(m.cav.coord, 3), bconr(m.cav.bconr, 5);
  const Cols<const int> bconi(m.cav.bconi, 6);
  double e[3];
  for (int q = 0; q < 3; ++q) e[q] = x(q + 1, ip2) - x(q + 1, ip1);
  const double le = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  if (!(le > 0.0)) return false;
  double sag = 0.0;
  bool measured = false;
  for (const int ip : {ip1, ip2}) {
    const int ib = m.cav.lpoib[ip - 1];
    if (ib < 1 || bconi(4, ib) != (c != 0 ? 1 : 2)) continue;
    const double* n = bconr.col(ib) + 2;
    const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(ln > 0.0)) continue;
    const double sine = std::min(1.0, std::fabs(e[0] * n[0] + e[1] * n[1] + e[2] * n[2]) / (le * ln));
    sag = std::max(sag, 1.0 - std::sqrt(1.0 - sine * sine));
    measured = true;
  }
  if (!measured) return false;
  double fitted = 0.0;
  if (fitted_sag(ip1, ip2, fitted)) return fitted > m.chord_eps;
  return sag > m.chord_eps;
}

Entry Split::entry(int i, bool after_compaction) {
  const int f = lrec()(1, i), k = lrec()(2, i);
  if (f < 1 || f > m.cav.nface || tris()(1, f) <= 0 || k < 1 || k > 3) return Entry::kNext;
  int ip1 = 0, ip2 = 0;
  srf_edge_ends(tris(), f, k, ip1, ip2);
  const int g = fsu()(k, f);
  // Closing on the chord tolerance: only the edges that sag beyond it.
  const bool must = sags_beyond(ip1, ip2, f, g);
  if (m.chord_eps > 0.0 && !must) {
    clear(i);
    return Entry::kNext;
  }
  const int npoi1 = m.cav.npoin + 1, nbou1 = m.cav.nbpoi + 1;
  if (npoi1 > m.mpoin || nbou1 > m.mboun) {
    const int* ms = m.memspace;
    if (ms != nullptr && ms[0] > 0 && ms[2] > 0) {
      compact();
      return Entry::kAgain;
    }
    kline("  ## ERROR: AM_ADAPSURF: INSSRFEDGE: ");
    kprint("  CANNOT INSERT NEW POINT ", m.cav.npoin);
    ierr = 1;
    return Entry::kStop;
  }

  int cerr = 0;
  const int c =
      isridgedbg_(m.cav.mesh, 6, Vec1<const int>(m.cav.lpoib), Cols<const int>(m.cav.bconi, 6), ip1, ip2, cerr);
  if (cerr != 0) {
    kprint("  ## ERROR: INSSRFEDGE: ISRDIGEDBG FAILS ", ip1, ip2);
    return Entry::kNext;
  }
  const int isurf1 = m.cav.lfasu[f - 1];
  int iconi = 2, lineref = -1, isurf2 = isurf1;
  if (c != 0) {
    if (at(m.iopt, Iopt::line_adaptation) <= 0) return Entry::kNext;
    int reject = 0, missing = 0;
    am_rejectline_(m.cav.mesh, m.nline, m.lineadap, ip1, ip2, reject, missing);
    if (reject != 0) return Entry::kNext;
    int found = 0;
    glofndrefefr_(m.cav.mesh, std::min(ip1, ip2), std::max(ip1, ip2), found, lineref);
    iconi = 1;
    if (g > 0) isurf2 = m.cav.lfasu[g - 1];
  } else if (at(m.iopt, Iopt::lines_only) == 1) {
    return Entry::kNext;
  }

  // Place and project the new point.
  if (!srfop::place_edge_point(m, ip1, ip2, f, iconi, isurf1, isurf2, lineref, npoi1, nbou1, share)) {
    clear(i);
    ++nproj;
    ++cnt.rejected;
    return Entry::kNext;
  }
  const int ipins = npoi1;
  Cols<double> met(m.cav.met, 6);
  auto drop_point = [&]() { m.cav.lpoib[ipins - 1] = 0; };
  // A curved wall's edge longer than kWallLongEdge (asked on a refusal only): split where its point
  // keeps 1/L from the features and the vertices of its cavity, whatever the feature filter says
  // (clear_of_features).
  auto long_curved = [&]() {
    return iconi == 2 && (curved(f) || (g > 0 && curved(g))) &&
           getlenedg3_(xyz().col(ip1), met.col(ip1), xyz().col(ip2), met.col(ip2), 1) > srfop::kWallLongEdge;
  };
  // An edge beyond the chord tolerance: a short edge near a feature costs less than the sag.
  if (iconi == 2 && m.filters.boundary != nullptr && !must) {
    const int two[2] = {f, g};
    if (!m.filters.boundary(m, ipins, g > 0 ? 2 : 1, two) &&
        !(long_curved() && clear_of_features(ip1, ip2, ipins, g > 0 ? 2 : 1, two))) {
      drop_point();
      clear(i);
      ++nclose;
      ++cnt.rejected;
      return Entry::kNext;
    }
  }
  const int ibins = m.cav.lpoib[ipins - 1];
  if (ibins < 1) {
    kprint(" ** ipins, ibins ", ipins, ibins, " istei ", 0);
    kprint(" npoi1,nbou1 ", npoi1, nbou1, iconi, m.mboun);
    kline(" fatal error !! ");
  }

  // The line state handed to the cavity operator: the split edge itself when it is a line edge that
  // is non-manifold or has no triangle across it.
  const bool openline = c == 2 || (c == 1 && g <= 0);
  const int edges[2] = {ip1, ip2};
  const int nedg = openline ? 1 : 0;
  Cols<const int> lline(edges, 2);

  // narrow: the surface point's cavities are the edge's own two triangles and its shell alone
  bool steiner_used = false, widened = false, narrow = false;
  // in_space: the surface cavity's agreement with the wall measured in space, not in the unit space
  // of the point's metric
  bool in_space = false;
  // The triangles a line point's cavity takes in after a refusal for a kept triangle that does not
  // see the point (a few rounds: each may bring tetrahedra under further such triangles).
  int grown[kGrowList];
  int ngrown = 0, grow_rounds = 0;
  // The squared height target of that point once lowered to its lift (0: the local one).
  double hcap2 = 0.0;
  for (;;) {
    // The cavities: the shell of the edge, then the surface cavity and its volume cavity.
    int nesup = 0, nfac = 0, jerr = 0;
    {
      srfop::Marks marks(m);
      int isurf = 0;
      shell3mc_(tris(), fsu(), tets(), vois(), Vec1<int>(m.cav.lface), Vec1<int>(m.cav.lelem), marks.counter(), ip1,
                ip2, f, tris()(4, f), kSrfOpList, nesup, Vec1<int>(w.tball.get()), Vec1<int>(w.tpos.get()), kSrfOpList,
                nfac, Vec1<int>(w.fball.get()), jerr, isurf);
    }
    if (jerr != 0) {
      kline("  ## ERROR: INSSRFEDGE: SHELLMC(3) FAILS ");
      kprint("  POINT ", ipins);
      kprint("FACE ", f);
      drop_point();
      return Entry::kNext;
    }
    if (nfac < 1) {
      kprint("  ## ERROR: INSSRFEDGE: EDGE ", ip1, ip2);
      kline("  IS A VOLUME EDGE ");
      kprint(" face ", f, tris()(1, f), tris()(2, f), tris()(3, f));
      kprint(" edge ", ip1, ip2, " nfsup ", nfac);
      drop_point();
      return Entry::kNext;
    }
    const Vec1<int> lfac(w.fball.get()), esup(w.tball.get());
    if (m.cav.srfflag != nullptr)
      for (int j = 1; j <= nfac; ++j)
        if (m.cav.srfflag[m.cav.lfasu[lfac[j] - 1] - 1] != 0) {
          drop_point();
          return Entry::kNext;
        }
    if (widened && !narrow) nfac = widen(nfac, w.fball.get());
    const SrfBoundary bnd = m.boundary();
    const SrfBackground& back = *m.place.srf;
    auto refuse_close = [&]() {
      drop_point();
      clear(i);
      ++nclose;
      ++cnt.rejected;
      return Entry::kNext;
    };
    if (iconi == 2) {
      if (!narrow) {
        srfop::Marks marks(m);
        delselfa_(m.cav.mesh, tol, bnd, m.fan(), back, m.cav.nface, m.cav.nelem, tets(), vois(),
                  Vec1<const int>(m.cav.lpoib), ipins, marks.counter(), Vec1<int>(m.cav.pmark), Vec1<int>(m.cav.lface),
                  Vec1<int>(m.cav.lelem), kSrfOpList, nfac, lfac, Vec1<int>(w.work.get()), kSrfOpList, nesup, esup,
                  jerr, in_space ? nullptr : met.col(ipins));
      }
      // Where the fine direction of the metric is normal to a curved wall (a thin layer on it), its
      // unit space stretches each facet's sag by the metric's aspect ratio: the new triangles of a
      // long wall edge's point, within a few degrees of the wall in space, turn away from it there,
      // and the cavity was emptied (an elliptic bore in a layer normal to its wall had none of its
      // long wall edges split). Such a point is tried once more with the agreement measured in
      // space; the star check below keeps out the stars folded back across the layer.
      if (jerr == 0 && nfac < 1 && !narrow && !in_space && long_curved()) {
        in_space = true;
        continue;
      }
      if (jerr != 0 || nfac < 1) {
        drop_point();
        clear(i);
        ++ngeo;
        ++cnt.rejected;
        return Entry::kNext;
      }
      if (!must && m.filters.boundary != nullptr && !m.filters.boundary(m, ipins, nfac, w.fball.get()) &&
          !(long_curved() && clear_of_features(ip1, ip2, ipins, nfac, w.fball.get()) &&
            no_further_from_unit(ip1, ip2, ipins, nfac, w.fball.get())))
        return refuse_close();
      if (!must && m.filters.cavity != nullptr && !m.filters.cavity(m, ipins, nfac, w.fball.get())) {
        // A middle that comes too close to the apex of one of the edge's own triangles (on a curved
        // wall, to any vertex of its cavity): once more at a place off the middle that keeps clear
        // of them, when the edge has one. On a curved wall a long edge left as it is sags with the
        // square of its length: there the split is then taken when it makes no edge further from
        // unit than the edge.
        const bool on_curve = curved(f) || (g > 0 && curved(g));
        if (!aside_tried) {
          aside_tried = true;
          const double s = aside(ip1, ip2, f, g, ipins, on_curve ? nfac : 0, lfac.data());
          if (s > 0.0) {
            drop_point();
            share = s;
            return Entry::kAside;
          }
        }
        if (!on_curve || !no_further_from_unit(ip1, ip2, ipins, nfac, lfac.data())) return refuse_close();
      }
      if (!star_along_wall(ipins, nfac, w.fball.get())) {
        drop_point();
        clear(i);
        ++ngeo;
        ++cnt.rejected;
        return Entry::kNext;
      }
    } else {
      {
        srfop::Marks marks(m);
        for (int j = 0; j < ngrown && nfac < kSrfOpList; ++j)
          if (std::find(lfac.data(), lfac.data() + nfac, grown[j]) == lfac.data() + nfac) lfac[++nfac] = grown[j];
        am_linecav_(m.cav.mesh, tol, bnd, tris(), fsu(), Vec1<const int>(m.cav.lfasu), marks.counter(),
                    Vec1<int>(m.cav.lface), back, ipins, 1, lline, kSrfOpList, nfac, lfac, 0, jerr);
        if (jerr == 0)
          srfvolcav_(ipins, m.cav.nface, m.cav.nelem, tris(), fsu(), tets(), vois(), marks.counter(),
                     Vec1<int>(m.cav.lface), Vec1<int>(m.cav.lelem), nfac, lfac, kSrfOpList, nesup, esup, jerr);
        else
          ++nline;
      }
      if (jerr != 0) {
        drop_point();
        ++cnt.rejected;
        return Entry::kNext;
      }
      if (m.filters.line != nullptr && !m.filters.line(m, ipins, 1, edges)) {
        drop_point();
        clear(i);
        return Entry::kNext;
      }
    }
    for (int j = 1; j <= nfac; ++j)
      if (lfac[j] < 1) {
        kprint("   ######### insertion ", ipins, " ierr ", 0, nedg, iconi);
        break;
      }
    if (nesup < 1 && m.cav.nelem > 0) {
      kprint("  ** internal : invalid volume cavity ... ", nesup, nfac);
      kprint(" ipins  ", ipins);
      kprint(" iconi ", iconi);
      kprint(" nfsup0 ", nfac, nfac);
    }
    if (m.tagvol.data() != nullptr && rejectbl_(m.tagvol, nesup, esup, Vec1<const int>(m.cav.coltet)) != 0) {
      drop_point();
      return Entry::kNext;
    }

    // Reconnection.
    const int nface0 = m.cav.nface, np0 = m.cav.npoin, nb0 = m.cav.nbpoi;
    m.cav.npoin = std::max(np0, ipins);
    m.cav.nbpoi = std::max(nb0, nbou1);
    const srfop::SrfReconnect r =
        srfop::reconnect(m, w, iopt, ropt, ipins, nesup, nfac, c == 2 ? 1 : 0, nedg, edges, hcap2);
    const int ifull = r.ifull, code = r.code;
    if (ifull == 1 || code != 0) {
      m.cav.npoin = np0;
      m.cav.nbpoi = nb0;
    }
    if (ifull == 1) {
      drop_point();
      if (!after_compaction) {
        compact();
        return Entry::kAgain;
      }
      kline("  ## ERROR: ADAPSURF: INSSRFEDGE: NO MORE AVAILABLE SPACE");
      ierr = 1;
      return Entry::kStop;
    }
    if (code != 0 && iconi == 2 && !widened && (code == 2 || code == 5) && (curved(f) || (g > 0 && curved(g)))) {
      widened = true;
      continue;
    }
    // An edge too long in every direction of the metric, refused from the cavity its surface point
    // takes by the Delaunay criterion, is split once more from its own two triangles and its shell:
    // a fan of needles (a flat face beside a curved wall in a thin layer, whose collapses and
    // swaps leave triangles from one end of the face to the other) gives a new point a Delaunay
    // cavity across the fan, whose tetrahedra far along it do not see the point, while each
    // tetrahedron of the edge's shell is cut in two. Left unsplit, the volume lays slivers on it.
    if (code != 0 && iconi == 2 && !narrow && srfop::long_at_largest_size(m, ip1, ip2)) {
      narrow = true;
      continue;
    }
    // A line point lifted off the chord of a curved wall, refused for a kept triangle that does not
    // see it: once more with that triangle in the line cavity.
    if (code == 5 && iconi == 1 && must && grow_rounds < kGrowRounds &&
        unseen_kept(ipins, nfac, w.fball.get(), r.cav.nesup, r.cav.elsup,
                    hcap2 > 0.0 ? std::min(hcap2, insgethtar2_(0, iopt, ropt)) : insgethtar2_(0, iopt, ropt), grown,
                    ngrown) > 0) {
      ++grow_rounds;
      continue;
    }
    // A point lifted off the chord of a curved wall by d, still refused for a kept triangle it is
    // nearly in the plane of (or for a line cavity that would swallow a line point): once more, a
    // line point's cavity grown afresh, with a height target of at most d / 10. The chord crossed the planes of
    // the tetrahedra beside it that the lift leaves the point a hair above: a target set by the
    // local sizes (several times d at a pole) refuses every one of them, where the sag the split
    // removes is worth a flat tetrahedron the volume stage mends.
    if ((code == 5 || code == 39) && must && !(hcap2 > 0.0)) {
      const Cols<const double> x(m.cav.coord, 3);
      double d2 = 0.0;
      for (int q = 1; q <= 3; ++q) {
        const double dq = x(q, ipins) - 0.5 * (x(q, ip1) + x(q, ip2));
        d2 += dq * dq;
      }
      hcap2 = kLiftHeight * kLiftHeight * d2;
      ngrown = grow_rounds = 0;
      if (hcap2 > 0.0) continue;
    }
    if (code != 0) {
      if (steiner_used || m.cav.nelem < 1 || m.vol == nullptr || m.gerbk.data() == nullptr) {
        drop_point();
        ++cnt.rejected;
        cnt.reject_code(code);
        return Entry::kNext;
      }
      steiner_used = true;
      int started = 0, serr = 0;
      std::copy(w.tball.get(), w.tball.get() + nesup, w.elsup.get());
      CavLists ops{kSrfOpList, 0, w.elsup.get(), kSrfOpList, 0, w.fasup.get()};
      // Under the chord tolerance the new wall points leave their chords for the curves, across the
      // faces of the flat tetrahedra the surface stage's volume lays on a curved wall: an interior
      // vertex far from the Steiner point, whose ball re-makes them, does not stand in for it.
      const bool near_only = at(m.dopt, Dopt::geometric_tolerance) > 0.0;
      am_insteiner_(m.cav, at(m.iopt, Iopt::steiner), at(m.iopt, Iopt::strict_sizes), m.mpoin, started, ipins, m.hbound,
                    nesup, Vec1<const int>(w.tball.get()), ops, *m.vol, m.gerbk, w.cav, w.steiner, serr, near_only);
      if (serr == 0) continue;  // the cavity once more, with the Steiner point in the mesh
      drop_point();
      ++nsteiner;
      ++cnt.rejected;
      return Entry::kNext;
    }

    // Done.
    if (m.lpoin.data() != nullptr) m.lpoin[ipins] = ipins;
    if (!srfop::record_new_triangles(m, nface0, front)) {
      ierr = 1;
      return Entry::kStop;
    }
    ++cnt.done;
    ++cnt.changes;
    if (++nprogress >= kProgressStep) {
      kprint(kProgressStep, "  inserted .... compression ", ncomp);
      nprogress = 0;
    }
    if (m.sizes != nullptr) m.sizes(m.cav.mesh, isurf1, xyz().col(ipins), met.col(ipins));
    if (m.cav.mesh != nullptr) {
      SurfMesh sm = surf_mesh_of(*m.cav.mesh);
      int herr = 0;
      checkhashefr2_(sm, 1, ipins, nface0, m.cav.nface, tris(), fsu(), Vec1<const int>(m.cav.lfasu), herr);
      if (herr != 0) {
        auto rec = [&](int ip) {
          const int ib = m.cav.lpoib[ip - 1];
          if (ib < 1) return;
          const int* r = m.cav.bconi + std::size_t(ib - 1) * 6;
          kprint("  bconi ", r[0], r[1], r[2], r[3], r[4], r[5]);
        };
        kprint("  ** internal: inssrfedge: inserting ipins succedded ", ipins);
        kprint("  iconi ", iconi, " isurf ", isurf1, isurf2);
        rec(ipins);
        kprint(" from edges ", ip1, ip2);
        rec(ip1);
        rec(ip2);
        kprint("  isridge ", c);
        srfop::stop_with_dump(m, "surf-inssrf.solb", "surf-inssrf.meshb");
      }
    }
    if (m.memspace != nullptr) {
      addmemspace_(0, r.iinfo[0], r.iinfo[1], r.iinfo[2], r.iinfo[3], m.memspace);
      if (dotass_(m.memspace) != 0) compact();
    }
    return Entry::kNext;
  }
}

// What the work on entry i reads first, asked of the memory ahead in three stages, each reading
// only what the one before brought (changes nothing; an entry an insertion has made stale only
// wastes its requests): 1 the entry's triangle; 2 its vertices' positions, metrics and boundary
// numbers, its neighbours, its tetrahedron and the edge-table heads of its edges; 3 its vertices'
// boundary entries, its neighbours' third vertices, the first items of its edges' chains, the
// heads of the edges of the triangle across the split edge and the tetrahedra beside its own.
void Split::ahead(int i, int stage) const {
  if (i < 1 || i > el.nlong) return;
  const int f = el.lrec[2 * std::size_t(i - 1)], k = el.lrec[2 * std::size_t(i - 1) + 1];
  const CavMesh& c = m.cav;
  if (f < 1 || f > c.nface || k < 1 || k > 3) return;
  const Cols<const int> bf = c.tris(), fs = c.fsu(), tm = c.tets(), vs = c.vois();
  const Cols<const int> bconi(c.bconi, c.nbcoi);
  const Cols<const double> xyz = c.xyz(), met(c.met, 6), bconr(c.bconr, c.nbcor);
  const Vec1<const int> lpoib(c.lpoib), lfasu(c.lfasu);
  if (stage == 1) {
    __builtin_prefetch(bf.col(f));
    __builtin_prefetch(fs.col(f));
    __builtin_prefetch(&lfasu[f]);
    return;
  }
  const Hash3Table* table = hashefr_table(c.mesh);
  const int* v = bf.col(f);
  const int* nb = fs.col(f);
  if (v[0] <= 0) return;
  auto point = [&](int p) { return p >= 1 && p <= c.npoin; };
  auto face = [&](int g) { return g >= 1 && g <= c.nface; };
  auto tet = [&](int e) { return e >= 1 && e <= c.nelem; };
  // a vertex's position and metric
  auto place = [&](int p) {
    __builtin_prefetch(&lpoib[p]);
    __builtin_prefetch(xyz.col(p));
    __builtin_prefetch(met.col(p));
    __builtin_prefetch(met.col(p) + 5);
  };
  auto edges = [&](const int* t, int st) {
    for (int e = 0; e < 3; ++e) {
      const int a = t[kTriEdge[e][0] - 1], b = t[kTriEdge[e][1] - 1];
      vardoa_prefetchHash3Table(table, std::min(a, b), std::max(a, b), st);
    }
  };
  const int t = v[3];
  if (stage == 2) {
    for (int q = 0; q < 3; ++q)
      if (point(v[q])) place(v[q]);
    for (int q = 0; q < 3; ++q) {
      if (!face(nb[q])) continue;
      __builtin_prefetch(bf.col(nb[q]));
      __builtin_prefetch(fs.col(nb[q]));
    }
    if (tet(t)) {
      __builtin_prefetch(tm.col(t));
      __builtin_prefetch(vs.col(t));
    }
    edges(v, 1);
    return;
  }
  for (int q = 0; q < 3; ++q) {
    if (!point(v[q])) continue;
    const int ib = lpoib[v[q]];
    if (ib < 1 || ib > c.nbpoi) continue;
    __builtin_prefetch(bconi.col(ib));
    __builtin_prefetch(bconr.col(ib));
    __builtin_prefetch(bconr.col(ib) + 4);
  }
  for (int q = 0; q < 3; ++q) {
    if (!face(nb[q])) continue;
    const int* w3 = bf.col(nb[q]);
    for (int j = 0; j < 3; ++j) {
      const int p = w3[j];
      if (p != v[0] && p != v[1] && p != v[2] && point(p)) place(p);
    }
  }
  edges(v, 2);
  const int g = nb[k - 1];
  if (face(g) && bf(1, g) > 0) edges(bf.col(g), 1);
  if (tet(t))
    for (int q = 1; q <= 4; ++q) {
      const int e = vs(q, t);
      if (tet(e)) __builtin_prefetch(tm.col(e));
    }
}

void Split::run() {
  for (int i = 1; i <= el.nlong; ++i) {
    ahead(i + 3, 1);
    ahead(i + 2, 2);
    ahead(i + 1, 3);
    // after a compaction the same entry again, renumbered
    share = 0.5;
    aside_tried = false;
    for (bool compacted = false;;) {
      const Entry e = entry(i, compacted);
      if (e == Entry::kStop) return report();
      if (e == Entry::kNext) break;
      if (e == Entry::kAgain) compacted = true;
    }
  }
  report();
}

void Split::report() const {
  if (at(m.iopt, Iopt::verbosity) < 4) return;
  kline("  ... insertion ... ");
  kprint(nline, " rejected for line cavity ");
  kprint(ngeo, " rejected for geometric app/cavity ");
  kprint(nclose, " rejected too close to boundary ");
  kprint(nproj, " rejected cnnot be projected ");
  kprint(nsteiner, " rejected during insertion ");
}

}  // namespace

void inssrfedge_(SrfEdgeMesh& m, int* insiopt, double* insropt, SrfEdgeLists& el, SrfFront& front, SrfOpCounts& cnt,
                 SrfEdgeWork& w, int& ierr) {
  inssetopt_(0, insiopt, insropt);
  inssetiblsrf_(0, insiopt, insropt, 1);
  insseticol_(0, insiopt, insropt, 1);
  inssetngwstp_(0, insiopt, insropt, 50);
  inssetiblkfa_(0, insiopt, insropt, 1);
  inssetgeoapp_(0, insiopt, insropt, -1.0);
  inssetnoremline_(0, insiopt, insropt, 1);
  Split s{m, insiopt, insropt, el, front, cnt, w, ierr};
  s.tol = at(m.dopt, Dopt::geoapp);
  s.run();
}
