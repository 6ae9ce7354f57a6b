#include "kernel/surface/am_srfnewpt.hpp"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_flatsupport.hpp"
#include "cad/vardoa_ucad.hpp"
#include "kernel/geometry/am_circlerim.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/geometry/am_subline.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/quality/am_growmetric.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/vardoa_msh.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// Growth of the sizes around a new point: ln(1.5) per unit distance.
constexpr double kGrowLn = 0.4054651081081644;
// The starting distance of the surface walks (1e20 in single precision).
constexpr double kFarAway = double(1e20f);


// Normalises v in place; false (v unchanged) when it has no length or is not finite.
bool normalise(double* v) {
  const double l2 = dot3(v, v);
  if (!(l2 > 0.0) || !std::isfinite(l2)) return false;
  const double l = std::sqrt(l2);
  for (int c = 0; c < 3; ++c) v[c] /= l;
  return true;
}

void copy3(const double* from, double* to) {
  for (int c = 0; c < 3; ++c) to[c] = from[c];
}

// Locates x on the background surface iref (0: any) from the germ triangle `germ`: the host
// triangle (0 when none), its weights (absolute values scaled to sum 1) and the nearest point.
int locate(const SrfBackground& s, const double* x, const double* nor, int iref, int germ, double* w, double* foot) {
  const LocSurface l = loc_surface_of(s);
  int guess = germ, ierr = 0;
  am_guesssurloc1_(l, nor, iref, germ, guess, ierr);
  int host = 0;
  double dist = kFarAway;
  am_surloc0_(l, *s.counter, s.fmark, x, nor, iref, guess, host, w, foot, dist, 0, ierr);
  if (ierr != 0 || host < 1) return 0;
  const double sum = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]);
  for (int k = 0; k < 3; ++k) w[k] = sum > 0.0 ? std::fabs(w[k]) / sum : 1.0 / 3.0;
  return host;
}

// The fit of a boundary line across the corners that a smooth curve, faceted coarsely against its
// curvature, turns through (a tip of an ellipse whose radius is under the facets' length): the
// corner detection cuts the line there, the support of an edge between two such corners is its
// chord, and the tangents the support takes next to them lean towards the tip. A corner is such a
// turn when its own turn is under 120 degrees, the line turns the same way in the same plane at
// both its neighbours, by at least a degree, and at one of them by at least a sixth of its own
// turn, one of its neighbours is no corner, and the line bends harder towards it on one side at
// least (the curvature grows towards a tip); a corner of the model is kept: a rectangle's, whose
// neighbours do not turn, a polygon's whose every vertex is a corner, and that of two arcs meeting
// at an angle, each of whose curvature holds up to the corner. A corner of a coarsely faceted
// circle's rim, every vertex of which is a corner (am_circleturn_), is a smooth turn too. Neither
// is a corner where more than two line edges meet (a side of a box ending at the rims of a second
// surface) or whose two lines run between different pairs of surfaces: a corner of the model.
constexpr double kSmoothTurn = M_PI / 180.0;
constexpr double kTurnShare = 6.0;
// The growth of the curvature towards a corner by which a coarsely faceted smooth turn shows.
constexpr double kBendGrowth = 1.25;
class CornerFit {
 public:
  // `s`: the background surface on the lines' vertices (null: none, and no corner is a circle's).
  CornerFit(const BackLines& l, const SrfBackground* s) : l_(l), s_(s), rim_(rim_view(l, s)) {}

  // When an end of line edge e is a corner of a smooth turn or next to one along the line: the
  // point at the fraction t from its first end on the cubic through its two ends along their
  // tangents (at a corner of a smooth turn or next to one that of corner_tangent, at another vertex
  // inside the line the mean of its two unit edge directions as the support takes it, at an open end
  // or a kept corner the chord), each end's handle that of a circular arc; its unit direction in
  // `dir`. False, nothing written, on the other edges.
  bool at(int e, double t, double* x, double* dir) const {
    const int a = l_.inpoeb(1, e), c = l_.inpoeb(2, e);
    const int ja = link(e, 3), jc = link(e, 4);
    const bool cut_a = l_.inpoeb(3, e) < 0, cut_c = l_.inpoeb(4, e) < 0;
    const bool smooth_a = cut_a && smooth_corner(e, a), smooth_c = cut_c && smooth_corner(e, c);
    // an end inside the line next to such a corner takes its tangent the same way
    const bool near_a = !cut_a && ja >= 1 && (smooth_c || beside_smooth(ja, a));
    const bool near_c = !cut_c && jc >= 1 && (smooth_a || beside_smooth(jc, c));
    if (!smooth_a && !smooth_c && !near_a && !near_c) return false;
    double d[3];
    sub3(l_.coorb.col(c), l_.coorb.col(a), d);
    const double len = std::sqrt(dot3(d, d));
    if (!(len > 0.0)) return false;
    double u[3] = {d[0] / len, d[1] / len, d[2] / len}, ta[3], tc[3];
    copy3(u, ta);
    copy3(u, tc);
    if (smooth_a || near_a)
      corner_tangent(e, a, ta);
    else if (ja >= 1 && !cut_a)
      mean_tangent(other(ja, a), a, c, ta);
    if (smooth_c || near_c)
      corner_tangent(e, c, tc);
    else if (jc >= 1 && !cut_c)
      mean_tangent(a, c, other(jc, c), tc);
    if (dot3(ta, u) < 0.0)
      for (double& v : ta) v = -v;
    if (dot3(tc, u) < 0.0)
      for (double& v : tc) v = -v;
    // handle 2 len / (3 (1 + cos phi)) for the angle phi between the tangent and the chord
    const double ca = std::fmax(dot3(ta, u), 0.1), cc = std::fmax(dot3(tc, u), 0.1);
    const double ha = arc_handle(len, ca), hc = arc_handle(len, cc);
    const double* pa = l_.coorb.col(a);
    const double* pc = l_.coorb.col(c);
    const double s = 1.0 - t;
    for (int k = 0; k < 3; ++k) {
      const double b1 = pa[k] + ha * ta[k], b2 = pc[k] - hc * tc[k];
      x[k] = s * s * s * pa[k] + 3.0 * s * s * t * b1 + 3.0 * s * t * t * b2 + t * t * t * pc[k];
      dir[k] = 3.0 * (s * s * (b1 - pa[k]) + 2.0 * s * t * (b2 - b1) + t * t * (pc[k] - b2));
    }
    if (!normalise(dir)) copy3(u, dir);
    return true;
  }

 private:
  const BackLines& l_;
  const SrfBackground* s_;
  const RimView rim_;

  static RimView rim_view(const BackLines& l, const SrfBackground* s) {
    RimView r;
    r.nedge = l.nedge, r.coord = l.coorb, r.ledge = l.inpoeb;
    if (s != nullptr) {
      r.npoin = s->npoib, r.nface = s->nfacb;
      r.bface = s->bfasb, r.fsufa = s->fsufb, r.norfa = s->rfacb, r.germ = s->fagermb;
    }
    return r;
  }

  // The neighbour edge of e across its link `slot` (3 at its first end, 4 at its second), cut or not.
  int link(int e, int slot) const {
    const int j = std::abs(l_.inpoeb(slot, e));
    return j >= 1 && j <= l_.nedge ? j : 0;
  }
  int other(int e, int v) const { return l_.inpoeb(1, e) == v ? l_.inpoeb(2, e) : l_.inpoeb(1, e); }
  // The edge beyond e at its end v.
  int beyond(int e, int v) const { return link(e, l_.inpoeb(1, e) == v ? 3 : 4); }
  bool unit(int from, int to, double* u) const {
    sub3(l_.coorb.col(to), l_.coorb.col(from), u);
    return normalise(u);
  }
  void mean_tangent(int p, int v, int q, double* t) const {
    double u[3], w[3];
    if (!unit(p, v, u) || !unit(v, q, w)) return;
    double m[3] = {u[0] + w[0], u[1] + w[1], u[2] + w[2]};
    if (normalise(m)) copy3(m, t);
  }
  // The tangent at the smooth corner v of edge e: that of the parabola through v and the next two
  // vertices on the flatter side (the side whose next vertex turns less, by half or less), or the
  // mean of the two sides' when they turn alike; parametrised by the chord lengths. A tip's own turn
  // then bends the edges at the tip, not the flanks beside it. A side that ends before its second
  // vertex (an open end of the line one or two vertices from v) gives no parabola: the other side's
  // tangent alone, or nothing written when neither side has one.
  void corner_tangent(int e, int v, double* t) const {
    // a turn of a circle where two lines cross at v or at a neighbour (the links at the crossing
    // lead onto the other line): that of the circle through v and its neighbours along it
    auto crossing = [&](int f, int w) {
      const int a = am_circlebeyond_(rim_, f, w);
      return a >= 1 && a != beyond(f, w);
    };
    const int jc = am_circleturn_(rim_, e, v) ? am_circlebeyond_(rim_, e, v) : 0;
    if (jc >= 1 && (crossing(e, v) || crossing(e, other(e, v)) || crossing(jc, other(jc, v)))) {
      double c[3];
      if (am_circletangent_(l_.coorb, other(jc, v), v, other(e, v), c)) {
        // along p -> v -> q as below
        for (int k = 0; k < 3; ++k) t[k] = c[k];
        return;
      }
    }
    const int j = beyond(e, v);
    const int q = other(e, v), jq = beyond(e, q);
    const int p = j >= 1 ? other(j, v) : 0, jp = j >= 1 ? beyond(j, p) : 0;
    double sq[3], sp[3];
    const bool okq = jq >= 1 && side_tangent(v, q, other(jq, q), sq);
    const bool okp = jp >= 1 && side_tangent(v, p, other(jp, p), sp);
    // a side there whose vertices coincide: no tangent (as when neither side is there)
    if ((jq >= 1 && !okq) || (jp >= 1 && !okp) || (!okq && !okp)) return;
    for (int k = 0; k < 3; ++k) sp[k] = -sp[k];  // both along p -> v -> q
    double tq = 0, tp = 0, axis[3], m[3];
    if (okq && okp) {
      turn(v, q, other(jq, q), tq, axis);
      turn(other(jp, p), p, v, tp, axis);
    }
    for (int k = 0; k < 3; ++k)
      m[k] = !okp ? sq[k] : !okq ? sp[k] : tq <= 0.5 * tp ? sq[k] : tp <= 0.5 * tq ? sp[k] : sq[k] + sp[k];
    if (normalise(m)) copy3(m, t);
  }
  // The unit tangent at v, pointing to n1, of the parabola through v, n1, n2 parametrised by the
  // chord lengths.
  bool side_tangent(int v, int n1, int n2, double* t) const {
    const double* x0 = l_.coorb.col(v);
    const double* x1 = l_.coorb.col(n1);
    const double* x2 = l_.coorb.col(n2);
    double d1[3], d2[3];
    sub3(x1, x0, d1);
    sub3(x2, x1, d2);
    const double h1 = std::sqrt(dot3(d1, d1)), h2 = std::sqrt(dot3(d2, d2));
    if (!(h1 > 0.0) || !(h2 > 0.0)) return false;
    const double l0 = -(1.0 / h1 + 1.0 / (h1 + h2)), l1 = (h1 + h2) / (h1 * h2), l2 = -h1 / (h2 * (h1 + h2));
    for (int k = 0; k < 3; ++k) t[k] = l0 * x0[k] + l1 * x1[k] + l2 * x2[k];
    return normalise(t);
  }
  // The turn at v from p -> v to v -> q: its angle and its axis (unit; false without a turn).
  bool turn(int p, int v, int q, double& angle, double* axis) const {
    return am_lineturn_(l_.coorb, p, v, q, angle, axis);
  }
  // Whether the line is cut at the end v of edge e (a corner).
  bool cut_at(int e, int v) const { return l_.inpoeb(l_.inpoeb(1, e) == v ? 3 : 4, e) < 0; }
  // Whether the far end of edge j from v is a corner of a smooth turn.
  bool beside_smooth(int j, int v) const {
    const int o = other(j, v);
    return cut_at(j, o) && smooth_corner(j, o);
  }
  // Whether the corner v of edge e is a smooth turn (see the class).
  bool smooth_corner(int e, int v) const {
    const int j = beyond(e, v);
    if (j < 1) return false;
    // a branch of lines (a side of a box meeting the rims of a second surface) or a meeting of
    // lines between different surfaces (asked last: it walks the fans) is a corner of the model,
    // however its edges turn; a circle goes on through v along the edge am_circlebeyond_ gives,
    // which is none at a branch of three edges and pairs four only where two lines cross (a seam
    // circle inside a wall crossing the seam round the ring)
    if (am_circleturn_(rim_, e, v)) {
      const int jc = am_circlebeyond_(rim_, e, v);
      return jc >= 1 && same_surfaces(e, jc, v);
    }
    if (!only_pair(e, j, v)) return false;
    const int q = other(e, v), p = other(j, v);
    const int jq = beyond(e, q), jp = beyond(j, p);
    if (jq < 1 || jp < 1) return false;
    double t0 = 0, tq = 0, tp = 0, n0[3], nq[3], np[3];
    if (!turn(p, v, q, t0, n0) || t0 > 2.0 * M_PI / 3.0) return false;
    if (!turn(v, q, other(jq, q), tq, nq) || !turn(other(jp, p), p, v, tp, np)) return false;
    // a neighbour that is not a corner itself: a polygon's corners (a square's, a cube's ridges
    // of one edge each) turn alike at every vertex
    if (!((!cut_at(e, q) || !cut_at(j, p)) && dot3(n0, nq) > 0.95 && dot3(n0, np) > 0.95 &&
          std::fmax(tq, tp) >= t0 / kTurnShare && std::fmin(tq, tp) >= kSmoothTurn))
      return false;
    // the curve bends harder towards v on one side at least: two arcs (or an arc and a segment)
    // that meet at v at an angle hold their own curvature up to it
    return (bends_towards(v, q, jq) || bends_towards(v, p, jp)) && same_surfaces(e, j, v);
  }
  // Whether e and j are the only line edges at v: each the other's continuation through the links
  // (at a branch they go round the vertex's edges) and, where the vertex counts its line edges, two.
  bool only_pair(int e, int j, int v) const {
    if (j == e || beyond(j, v) != e) return false;
    const int ib = v <= l_.npoin ? l_.lpobb[v] : 0;
    return ib < 1 || l_.bboni(6, ib) <= 2;
  }
  // The sorted references of the two surfaces along line edge e, read in the background fan of its
  // end v; false when the background does not tell (none, a fan not manifold, not two triangles).
  bool surfaces_of(int e, int v, int* pair) const {
    if (s_ == nullptr || s_->fagermb.data() == nullptr || s_->lfasb.data() == nullptr || v < 1 || v > s_->npoib)
      return false;
    const int g = s_->fagermb[v], q = other(e, v);
    if (g < 1 || g > s_->nfacb || s_->bfasb(1, g) <= 0) return false;
    int found = 0;
    auto visit = [&](int t) {
      if (s_->bfasb(1, t) == q || s_->bfasb(2, t) == q || s_->bfasb(3, t) == q) {
        if (found < 2) pair[found] = s_->lfasb[t];
        ++found;
      }
      return FanStep::kGo;
    };
    if (s_->bfasb(1, g) != v && s_->bfasb(2, g) != v && s_->bfasb(3, g) != v) return false;
    visit(g);
    if (walk_fan(s_->bfasb, s_->fsufb, g, v, visit) != FanEnd::kWalked || found != 2) return false;
    if (pair[0] > pair[1]) std::swap(pair[0], pair[1]);
    return true;
  }
  // Whether the line edges e and j at v run between the same two surfaces (or the background does
  // not tell).
  bool same_surfaces(int e, int j, int v) const {
    int a[2] = {0, 0}, b[2] = {0, 0};
    if (!surfaces_of(e, v, a) || !surfaces_of(j, v, b)) return true;
    return a[0] == b[0] && a[1] == b[1];
  }
  // The curvature of the circle through the three points.
  double curvature(int a, int b, int c) const {
    double u[3], w[3], d[3], x[3];
    sub3(l_.coorb.col(b), l_.coorb.col(a), u);
    sub3(l_.coorb.col(c), l_.coorb.col(b), w);
    sub3(l_.coorb.col(c), l_.coorb.col(a), d);
    x[0] = u[1] * w[2] - u[2] * w[1], x[1] = u[2] * w[0] - u[0] * w[2], x[2] = u[0] * w[1] - u[1] * w[0];
    const double den = std::sqrt(dot3(u, u) * dot3(w, w) * dot3(d, d));
    return den > 0.0 ? 2.0 * std::sqrt(dot3(x, x)) / den : 0.0;
  }
  // Whether the line from the corner v through its neighbour n (edge jn beyond n, away from v) bends
  // harder next to v than one vertex on: the circle through v and the next two vertices more curved,
  // by kBendGrowth, than the one through the three after v. Where the line ends too soon to tell,
  // it does.
  bool bends_towards(int v, int n, int jn) const {
    const int n2 = other(jn, n), j2 = beyond(jn, n2);
    if (j2 < 1) return true;
    const int n3 = other(j2, n2);
    if (n3 == v || n3 == n) return true;
    return curvature(v, n, n2) > kBendGrowth * curvature(n, n2, n3);
  }
};

// Whether the new point ipnew and its boundary entry ibnew are within the arrays; says so when not.
bool new_point_fits(int mpoin, int mboun, int ipnew, int ibnew) {
  if (ipnew <= mpoin && ibnew <= mboun && ipnew >= 1 && ibnew >= 1) return true;
  kline("  *** error inserting surface point ");
  kprint("  ipnew ", ipnew, " mpoin ", mpoin);
  kprint("  ibnew ", ibnew, " mboun ", mboun);
  return false;
}

}  // namespace

void edgnewpsurf_(const int* iopt, const double* dopt, int mpoin, int mboun, Cols<double> coord, Vec1<const int> lpoib,
                  Cols<int> bconi, Cols<double> met, int ip1, int ip2, int isurf1, int isurf2, const double* n1,
                  const double* n2, int ipnew, int ibnew, double* nor, const SrfPlaceBack& b, Vec1<int> bakref,
                  int& ierr, double share) {
  ierr = 0;
  if (!new_point_fits(mpoin, mboun, ipnew, ibnew)) {
    ierr = kNewPtCapacity;
    return;
  }
  int grad = 0;
  am_getsrfinsgrad_(0, iopt, dopt, grad);

  const double* p1 = coord.col(ip1);
  const double* p2 = coord.col(ip2);
  const double d[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
  const double d2 = dot3(d, d);
  if (d2 < 1e-20) {
    kline("  ## ERROR: EDGNEWPSURF: INVALID TRIANGLES ");
    kprint("  EDGE SIZE IS ", std::sqrt(d2));
    kline("  REPORT CASE ");
    ierr = kNewPtDegenerate;
    return;
  }
  double l1 = 0.0, l2 = 0.0;
  const double len = getlenedgfull_(d, met.col(ip1), met.col(ip2), l1, l2, 1);
  double t = 0.5;
  am_finddx_(l1, l2, share * len, t);
  const double w1 = 1.0 - t;
  if (std::isnan(w1) || std::isnan(t)) {
    kprint(" ipoi1 ipoi2 ", ip1, ip2);
    kprint("  **** invalid bary ", w1, t);
    kprint(" ,meten(1,ipoi1) ", met(1, ip1), met(2, ip1), met(3, ip1), met(4, ip1), met(5, ip1), met(6, ip1));
    kprint(" ,meten(1,ipoi2) ", met(1, ip2), met(2, ip2), met(3, ip2), met(4, ip2), met(5, ip2), met(6, ip2));
    kprint(" t ", t, " lm1,lm2 ", l1, l2);
    // a point at a position that is not a number would corrupt the mesh: the edge is refused
    ierr = kNewPtDegenerate;
    return;
  }

  double* x = coord.col(ipnew);
  for (int c = 0; c < 3; ++c) {
    x[c] = w1 * p1[c] + t * p2[c];
    nor[c] = w1 * n1[c] + t * n2[c];
  }
  normalise(nor);

  // Metric: from the background triangle that hosts the point, else between the two ends.
  double* mnew = met.col(ipnew);
  const int g1 = lpoib[ip1] >= 1 ? bconi(6, lpoib[ip1]) : 0;
  const int g2 = lpoib[ip2] >= 1 ? bconi(6, lpoib[ip2]) : 0;
  auto between_ends = [&]() {
    const int ends[2] = {ip1, ip2};
    const double w[2] = {w1, t};
    double m[6];
    interpmet_(2, ends, met, w, m);
    for (int k = 0; k < 6; ++k) mnew[k] = m[k];
  };
  const SrfBackground* ms = b.metsrf != nullptr ? b.metsrf : b.srf;
  const bool haveback = ms != nullptr && ms->nfacb > 0;
  if ((g1 < 1 && g2 < 1) || !haveback) {
    between_ends();
    bconi(6, ibnew) = 0;
  } else {
    const int iref = isurf1 == isurf2 ? isurf1 : 0;
    int host = 0;
    double w[3], foot[3];
    const int first = g1 >= 1 ? g1 : g2;
    host = locate(*ms, x, nor, iref, first, w, foot);
    if (host < 1 && first == g1 && g2 >= 1) host = locate(*ms, x, nor, iref, g2, w, foot);
    if (host >= 1) {
      interpmetlog_(3, ms->bfasb.col(host), b.logmet, w, mnew);
      bconi(6, ibnew) = host;
      if (bakref.data() != nullptr) bakref[ipnew] = ms->bfasb(4, host);
    } else {
      between_ends();
      bconi(6, ibnew) = g1 > g2 ? g1 : g2;
      if (bakref.data() != nullptr) bakref[ipnew] = bakref[ip1] != 0 ? bakref[ip1] : bakref[ip2];
    }
  }

  // Size growth from both ends, intersected.
  if (grad >= 1) {
    double ev[2][3], vec[2][9], grown[2][6], gv[2][3];
    bool ok = true;
    const int ends[2] = {ip1, ip2};
    for (int e = 0; e < 2 && ok; ++e) {
      const double* pe = coord.col(ends[e]);
      const double u[3] = {x[0] - pe[0], x[1] - pe[1], x[2] - pe[2]};
      const double du = std::sqrt(dot3(u, u));
      int jerr = 0;
      am_growmetric_(kGrowIsotropic, kGrowLn, du, kGrowLn * du, u, met.col(ends[e]), ev[e], vec[e], grown[e], gv[e],
                     jerr);
      ok = jerr == 0;
    }
    if (ok) {
      double res[6];
      int incl = 0, jerr = 0;
      intermet3_g_(grown[0], gv[0], vec[0], grown[1], gv[1], vec[1], res, incl, jerr);
      if (jerr == 0)
        for (int k = 0; k < 6; ++k) mnew[k] = res[k];
    }
  }
  ierr = 0;
}

void crenewpsurf_(msh* mesh, int ipmode, int mpoin, int mboun, Cols<double> coord, Vec1<int> lpoib, Cols<int> bconi,
                  Cols<double> bconr, const SrfPlaceBack& b, int ip1, int ip2, int iconi, int isurf1, int isurf2,
                  int lineref, const double* nor, int ipnew, int ibnew, int& status) {
  status = 0;
  if (!new_point_fits(mpoin, mboun, ipnew, ibnew)) {
    status = kNewPtNoRoom;
    return;
  }
  const int ib1 = lpoib[ip1], ib2 = lpoib[ip2];
  lpoib[ipnew] = ibnew;
  bconi(1, ibnew) = ipnew;
  bconi(2, ibnew) = 0;
  bconi(3, ibnew) = 0;
  bconi(4, ibnew) = iconi;
  bconi(5, ibnew) = iconi == 2 ? isurf1 : (lineref != -1 ? lineref : isurf1);
  double* x = coord.col(ipnew);
  double placed[3];
  copy3(x, placed);
  double* rec = bconr.col(ibnew);

  if (iconi == 2) {
    double n0[3];
    copy3(nor, n0);
    if (!normalise(n0)) {
      kline("  ## WARNING: CRENEWPSURF: INVALID INTERPOLTED NORMAL (2) ");
      status = kNewPtBadNormal;
      return;
    }
    const SrfBackground* s = b.srf;
    const int bv1 = ib1 >= 1 ? bconi(2, ib1) : 0, bv2 = ib2 >= 1 ? bconi(2, ib2) : 0;
    // From a background vertex: the triangle of its ball nearest to the point, then the walk.
    auto from_vertex = [&](int bv, int& host, double* w, double* foot, int& ierr) {
      host = 0;
      ierr = 1;
      if (s == nullptr || bv < 1 || s->fagermb[bv] < 1) return;
      const LocSurface l = loc_surface_of(*s);
      int guess = 0;
      am_guesssurloc2_(l, *s->counter, s->fmark, x, n0, isurf1, s->fagermb[bv], guess, ierr);
      double dist = kFarAway;
      am_surloc0_(l, *s->counter, s->fmark, x, n0, isurf1, guess, host, w, foot, dist, 0, ierr);
    };
    int host = 0, ierr = 1;
    double w[3] = {0, 0, 0}, foot[3];
    if (bv1 >= 1) from_vertex(bv1, host, w, foot, ierr);
    if (ierr != 0 || host < 1) {
      if (bv2 < 1) {
        bconi(2, ibnew) = 0;
        bconi(3, ibnew) = 0;
        rec[0] = rec[1] = 0.0;
        copy3(n0, rec + 2);
        status = kNewPtNoGerm;
        return;
      }
      from_vertex(bv2, host, w, foot, ierr);
      if (ierr != 0 || host < 1) {
        const int gref = s != nullptr && s->fagermb[bv2] >= 1 ? s->lfasb[s->fagermb[bv2]] : 0;
        if (refusal_traces(mesh != nullptr ? mesh->iopt : nullptr))
          kprint(" ## internal: crenewpsurf: projection failed on surface (2) ", isurf1, " iconi ", iconi, gref, ierr);
        status = kNewPtNotFound;
        return;
      }
    }
    copy3(foot, x);
    for (int k = 0; k < 5; ++k) rec[k] = 0.0;
    int index = 1, jerr = 0;
    double blend[3];
    projnormal_(6, 5, s->npoib, 4, s->lpobb, s->bboni, s->bbonr, s->bfasb.col(host), s->rfacb.col(host), w, index,
                blend, jerr);
    if (jerr != 0) {
      kline("  ## WARNING: CRENEWPSURF: INVALID INTERPOLTED NORMAL (2) ");
      status = kNewPtBadNormal;
      return;
    }
    copy3(blend, rec + 2);
    bconi(2, ibnew) = s->bfasb(index, host);
    bconi(3, ibnew) = host;

    // The support of the background surface.
    if (s->ldp3 > 0) {
      SupportSurface sup;
      sup.coord = s->coorb;
      sup.bface = s->bfasb;
      sup.fsufa = s->fsufb;
      sup.rface = s->rfacb;
      sup.bfap3 = s->bfap3;
      int itri = host, serr = 0;
      double p[3], n[3];
      copy3(x, p);
      copy3(rec + 2, n);
      {
        SupportClock clock(s->support_seconds);
        am_ginvp3eval_(sup, *s->counter, s->fmark, x, itri, w[0], w[1], w[2], p, n, serr);
      }
      if (serr == 0) {
        copy3(p, x);
        if (normalise(n)) copy3(n, rec + 2);
      } else {
        status = serr;
      }
    }
    // The user projection plug-in, from the placed position.
    if (ipmode == 1) {
      double q[3], guess[3], out[3], nq[3];
      copy3(placed, q);
      copy3(rec + 2, guess);
      int uerr = 0;
      am_ucadproj_(isurf1, q, guess, out, nq, uerr);
      if (uerr == 0) {
        copy3(out, x);
        if (normalise(nq)) copy3(nq, rec + 2);
      }
    }
    // The CAD face, from the placed position.
    int iguess = 0;
    if (ib1 >= 1 && ib2 >= 1 && bconi(4, ib1) == 2 && bconi(4, ib2) == 2) {
      rec[0] = 0.5 * (bconr(1, ib1) + bconr(1, ib2));
      rec[1] = 0.5 * (bconr(2, ib1) + bconr(2, ib2));
      iguess = 1;
    }
    double q[3];
    copy3(placed, q);
    int cerr = 0;
    cad_projsurf_(mesh, isurf1, iguess, rec, q, cerr);
    if (cerr == 0) copy3(q, x);
  } else {
    const BackLines* L = b.lines;
    const SrfBackground* s = b.srf;
    const int bv1 = ib1 >= 1 ? bconi(2, ib1) : 0, bv2 = ib2 >= 1 ? bconi(2, ib2) : 0;
    int edge = 0, lerr = 1;
    double w[2] = {0, 0}, foot[3], dist = 1e25;
    if (L != nullptr) {
      if (bv1 >= 1)
        am_linloc_(*L, *b.lcounter, b.lvstamp, b.lemark, x, bv1, isurf1, isurf2, edge, w, foot, dist, 0, lerr);
      if ((lerr != 0 || edge < 1) && bv2 >= 1)
        am_linloc_(*L, *b.lcounter, b.lvstamp, b.lemark, x, bv2, isurf1, isurf2, edge, w, foot, dist, 0, lerr);
      if (lerr != 0 || edge < 1) {
        const int e1 = ib1 >= 1 ? bconi(3, ib1) : 0, e2 = ib2 >= 1 ? bconi(3, ib2) : 0;
        auto carries = [&](int e) { return e >= 1 && e <= L->nedge && L->ledgb[e] == lineref; };
        const int germ = carries(e1) ? e1 : e2;
        if (germ >= 1 && germ <= L->nedge)
          am_linloc0_(*L, *b.lcounter, b.lemark, x, germ, lineref, edge, w, foot, dist, 0, lerr);
      }
    }
    if (L == nullptr || lerr != 0 || edge < 1) {
      if (refusal_traces(mesh != nullptr ? mesh->iopt : nullptr))
        kprint("  ## internal: interpolation failed on lines ", isurf1, isurf2, " iconi ", iconi);
      status = kNewPtNotFound;
      return;
    }
    copy3(foot, x);
    for (int k = 0; k < 5; ++k) rec[k] = 0.0;
    const int a = L->inpoeb(1, edge), c = L->inpoeb(2, edge);
    double dir[3] = {0, 0, 0};
    const int ia = s != nullptr ? s->lpobb[a] : 0, ic = s != nullptr ? s->lpobb[c] : 0;
    for (int k = 0; k < 3; ++k) {
      if (ia >= 1) dir[k] += w[0] * s->bbonr(3 + k, ia);
      if (ic >= 1) dir[k] += w[1] * s->bbonr(3 + k, ic);
    }
    bconi(3, ibnew) = edge;
    bconi(2, ibnew) = w[0] >= w[1] ? a : c;
    if (!normalise(dir)) {
      kprint("  ## ERROR: CRENEWPSURF: INVALID INTERPOLTED NORMAL(1) ", ibnew);
      status = kNewPtBadNormal;
      return;
    }
    copy3(dir, rec + 2);
    if (b.ledgp3.data() != nullptr) {
      double wa = w[0], wb = w[1], p[3], tan[3];
      int serr = 0;
      am_ginvp3evallin_(L->coorb, L->inpoeb, b.ledgp3, x, edge, wa, wb, p, tan, serr);
      if (serr == 0)
        copy3(p, x);
      else
        status = serr;
    }
    // Across the corners of a coarsely faceted smooth turn, the fit through them in place of the chord.
    {
      const double sum = w[0] + w[1];
      double p[3], tan[3];
      if (sum > 0.0 && CornerFit(*L, s).at(edge, w[1] / sum, p, tan)) {
        copy3(p, x);
        copy3(tan, rec + 2);
        status = 0;
      }
    }
    if (ipmode == 1 && lineref != -1) {
      double q[3], guess[3], out[3], nq[3];
      copy3(placed, q);
      copy3(rec + 2, guess);
      int uerr = 0;
      am_ucadline_(lineref, q, guess, out, nq, uerr);
      if (uerr == 0) copy3(out, x);
    }
    double q[3];
    copy3(x, q);
    double tpar = 0.0;
    int cerr = 0;
    cad_projline_(mesh, bconi(5, ibnew), tpar, q, cerr);
    if (cerr == 0) {
      copy3(q, x);
      rec[0] = tpar;
    }
  }
  if (status == 0 && lpoib[ipnew] < 1) {
    kprint("  ## FATAL ERROR: INVALID LINK TO BOUNDARY POINT ", ipnew, ibnew);
    kprint("  LPOIB ", lpoib[ipnew], " NOT EQUAL TO ", ibnew);
  }
}
