#include "kernel/geometry/am_circlerim.hpp"

#include <cmath>
#include <cstdlib>

#include "kernel/geometry/am_normal.hpp"
#include "support/uti_vec3.hpp"

namespace {

// The largest turn at a vertex of a circle faceted coarsely: 50 degrees, past the 45 of eight facets
// round it, short of a heptagon's or a hexagon's corners; and the ratio within which its turns and
// edges are alike.
constexpr double kCircleTurn = 50.0 * M_PI / 180.0;
constexpr double kCircleAlike = 1.5;
// The edges at a vertex where two lines cross.
constexpr int kCrossing = 4;
// The cosine above which two triangles round a rim vertex lie in one plane: that of a degree.
constexpr double kOnePlane = 0.99984769515639127;

// The lines of a RimView walked from edge to edge.
class Walk {
 public:
  explicit Walk(const RimView& r) : r_(r) {}
  int other(int e, int v) const { return r_.ledge(1, e) == v ? r_.ledge(2, e) : r_.ledge(1, e); }
  // The edge beyond e at its end v, cut there or not (0 at a line end).
  int beyond(int e, int v) const {
    const int j = std::abs(r_.ledge(r_.ledge(1, e) == v ? 3 : 4, e));
    return j >= 1 && j <= r_.nedge ? j : 0;
  }
  // e and j are the only edges at v: each the other's continuation (at a branch the links go round
  // the edges of the vertex).
  bool only_pair(int e, int j, int v) const { return j >= 1 && j != e && beyond(j, v) == e; }
  // The edge along which the line of e goes on through v (am_circlebeyond_): at a crossing of two
  // lines, the edges at v are those of the cycle of links round it.
  int along(int e, int v) const {
    const int j = beyond(e, v);
    if (only_pair(e, j, v)) return j;
    int at[kCrossing] = {e, 0, 0, 0}, n = 1;
    for (int x = j; x != e; x = beyond(x, v)) {
      if (x < 1 || n == kCrossing || (r_.ledge(1, x) != v && r_.ledge(2, x) != v)) return 0;
      at[n++] = x;
    }
    if (n != kCrossing) return 0;
    // the edge of the others that turns least from at[i], through v
    auto least = [&](int i) {
      int best = -1;
      double turn = 0.0;
      for (int l = 0; l < kCrossing; ++l) {
        // a straight way on has no axis but its angle; coinciding points have neither
        double t = -1.0, axis[3];
        if (l == i || (!am_lineturn_(r_.coord, other(at[i], v), v, other(at[l], v), t, axis) && t < 0.0)) continue;
        if (best < 0 || t < turn) best = l, turn = t;
      }
      return best;
    };
    for (int i = 0; i < kCrossing; ++i) {
      const int l = least(i);
      if (l < 0 || least(l) != i) return 0;
    }
    return at[least(0)];
  }
  double length(int e) const {
    double d[3];
    sub3(r_.coord.col(r_.ledge(2, e)), r_.coord.col(r_.ledge(1, e)), d);
    return std::sqrt(dot3(d, d));
  }

 private:
  const RimView& r_;
};

// Whether the surface round the line vertex v is a rim between two sides, one at least not flat:
// the fan of v's triangles from its germ is manifold and closed and its triangles do not all lie
// in one plane.
bool curved_rim(const RimView& r, int v) {
  if (r.germ.data() == nullptr || r.norfa.data() == nullptr || v < 1 || v > r.npoin) return false;
  const int g = r.germ[v];
  if (g < 1 || g > r.nface || r.bface(1, g) <= 0) return false;
  auto local = [&](int t) { return r.bface(1, t) == v ? 1 : r.bface(2, t) == v ? 2 : r.bface(3, t) == v ? 3 : 0; };
  if (local(g) == 0) return false;
  const double* n0 = nullptr;
  bool open = false, folds = false;
  auto visit = [&](int t) {
    const int i = local(t);
    open = open || i == 0 || r.fsufa(i % 3 + 1, t) == 0 || r.fsufa((i + 1) % 3 + 1, t) == 0;
    const double* n = r.norfa.col(t);
    if (!(dot3(n, n) > 0.5)) return FanStep::kGo;  // a degenerate triangle has no plane
    if (n0 == nullptr)
      n0 = n;
    else
      folds = folds || std::fabs(dot3(n0, n)) < kOnePlane;
    return FanStep::kGo;
  };
  visit(g);
  return walk_fan(r.bface, r.fsufa, g, v, visit) == FanEnd::kWalked && !open && folds;
}

}  // namespace

bool am_lineturn_(Cols<const double> coord, int p, int v, int q, double& angle, double* axis) {
  double u[3], w[3];
  sub3(coord.col(v), coord.col(p), u);
  sub3(coord.col(q), coord.col(v), w);
  const double lu = std::sqrt(dot3(u, u)), lw = std::sqrt(dot3(w, w));
  if (!(lu > 0.0) || !(lw > 0.0) || !std::isfinite(lu) || !std::isfinite(lw)) return false;
  for (int c = 0; c < 3; ++c) u[c] /= lu, w[c] /= lw;
  double x[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  const double sn = std::sqrt(dot3(x, x));
  angle = std::atan2(sn, dot3(u, w));
  if (!(sn > 0.0)) return false;
  for (int c = 0; c < 3; ++c) axis[c] = x[c] / sn;
  return true;
}

bool am_circleturn_(const RimView& r, int e, int v) {
  if (e < 1 || e > r.nedge) return false;
  const Walk w(r);
  const int j = w.along(e, v);
  if (j < 1) return false;
  const int q = w.other(e, v), p = w.other(j, v);
  // beyond a neighbour where no line goes on (a branch), its first link
  const int aq = w.along(e, q), ap = w.along(j, p);
  const int jq = aq >= 1 ? aq : w.beyond(e, q), jp = ap >= 1 ? ap : w.beyond(j, p);
  if (jq < 1 || jp < 1) return false;
  double t0 = 0, tq = 0, tp = 0, n0[3], nq[3], np[3];
  if (!am_lineturn_(r.coord, p, v, q, t0, n0) || t0 > kCircleTurn) return false;
  if (!am_lineturn_(r.coord, v, q, w.other(jq, q), tq, nq) || !am_lineturn_(r.coord, w.other(jp, p), p, v, tp, np))
    return false;
  if (!(dot3(n0, nq) > 0.95 && dot3(n0, np) > 0.95)) return false;
  auto alike = [](double a, double b) { return a <= kCircleAlike * b && b <= kCircleAlike * a; };
  if (!alike(tq, t0) || !alike(tp, t0)) return false;
  const double le = w.length(e), lj = w.length(j);
  if (!alike(le, lj) || !alike(w.length(jq), le) || !alike(w.length(jp), lj)) return false;
  return curved_rim(r, v);
}

bool am_circletangent_(Cols<const double> coord, int p, int v, int q, double* t) {
  double u[3], w[3];
  sub3(coord.col(v), coord.col(p), u);
  sub3(coord.col(q), coord.col(v), w);
  const double lu = std::sqrt(dot3(u, u)), lw = std::sqrt(dot3(w, w));
  const bool both = lu > 0.0 && lw > 0.0;
  double m[3], mean[3];
  for (int c = 0; c < 3; ++c) {
    mean[c] = both ? u[c] / lu + w[c] / lw : u[c] + w[c];
    m[c] = both ? (lw / lu) * u[c] + (lu / lw) * w[c] : 0.5 * (u[c] + w[c]);
  }
  // the line turning back on itself has no tangent there
  const double l = std::sqrt(dot3(m, m));
  if (!(dot3(mean, mean) > 0.0) || !(l > 0.0) || !std::isfinite(l)) return false;
  for (int c = 0; c < 3; ++c) t[c] = m[c] / l;
  return true;
}

int am_circlebeyond_(const RimView& r, int e, int v) {
  if (e < 1 || e > r.nedge) return 0;
  return Walk(r).along(e, v);
}
