#include "cad/vardoa_flatsupport.hpp"

#include "cad/vardoa_support_local.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/geometry/am_quadfit.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_tool.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr int kBallCap = 512;

inline void cross3(const double* u, const double* v, double* w) {
  w[0] = u[1] * v[2] - u[2] * v[1];
  w[1] = u[2] * v[0] - u[0] * v[2];
  w[2] = u[0] * v[1] - u[1] * v[0];
}

// The patch and its derivatives along w1 and w2 (w3 = 1 - w1 - w2) at normalised weights.
struct PatchEval {
  double s[3], s1[3], s2[3], s11[3], s12[3], s22[3];
};

void eval_patch(Cols<const double> coord, const int* tri, const int* cp, double w1, double w2, double w3,
                PatchEval& e) {
  const double* V1 = coord.col(tri[0]);
  const double* V2 = coord.col(tri[1]);
  const double* V3 = coord.col(tri[2]);
  const double* b[7];
  for (int k = 0; k < 7; ++k) b[k] = coord.col(cp[k]);
  for (int i = 0; i < 3; ++i) {
    const double v1 = V1[i], v2 = V2[i], v3 = V3[i];
    const double b1 = b[0][i], b2 = b[1][i], b3 = b[2][i], b4 = b[3][i], b5 = b[4][i], b6 = b[5][i], b7 = b[6][i];
    e.s[i] = w1 * w1 * w1 * v1 + w2 * w2 * w2 * v2 + w3 * w3 * w3 * v3 + 3 * w1 * w1 * w2 * b1 + 3 * w1 * w2 * w2 * b2 +
             3 * w2 * w2 * w3 * b3 + 3 * w2 * w3 * w3 * b4 + 3 * w3 * w3 * w1 * b5 + 3 * w3 * w1 * w1 * b6 +
             6 * w1 * w2 * w3 * b7;
    const double d1 = 3 * w1 * w1 * v1 + 6 * w1 * w2 * b1 + 3 * w2 * w2 * b2 + 3 * w3 * w3 * b5 + 6 * w3 * w1 * b6 +
                      6 * w2 * w3 * b7;
    const double d2 = 3 * w2 * w2 * v2 + 3 * w1 * w1 * b1 + 6 * w1 * w2 * b2 + 6 * w2 * w3 * b3 + 3 * w3 * w3 * b4 +
                      6 * w1 * w3 * b7;
    const double d3 = 3 * w3 * w3 * v3 + 3 * w2 * w2 * b3 + 6 * w2 * w3 * b4 + 6 * w3 * w1 * b5 + 3 * w1 * w1 * b6 +
                      6 * w1 * w2 * b7;
    const double d11 = 6 * w1 * v1 + 6 * w2 * b1 + 6 * w3 * b6;
    const double d22 = 6 * w2 * v2 + 6 * w1 * b2 + 6 * w3 * b3;
    const double d33 = 6 * w3 * v3 + 6 * w2 * b4 + 6 * w1 * b5;
    const double d12 = 6 * w1 * b1 + 6 * w2 * b2 + 6 * w3 * b7;
    const double d13 = 6 * w3 * b5 + 6 * w1 * b6 + 6 * w2 * b7;
    const double d23 = 6 * w2 * b3 + 6 * w3 * b4 + 6 * w1 * b7;
    e.s1[i] = d1 - d3;
    e.s2[i] = d2 - d3;
    e.s11[i] = d11 - 2 * d13 + d33;
    e.s12[i] = d12 - d13 - d23 + d33;
    e.s22[i] = d22 - 2 * d23 + d33;
  }
}

void unit_normal(const PatchEval& e, double* nor) {
  cross3(e.s1, e.s2, nor);
  const double l2 = dot3(nor, nor);
  if (l2 > 0.0) {
    const double l = std::sqrt(l2);
    for (int i = 0; i < 3; ++i) nor[i] /= l;
  }
}

struct CurveEval {
  double g[3], g1[3], g2[3];
};

void eval_curve(Cols<const double> coord, const int* ends, const int* cps, double wa, double wb, CurveEval& c) {
  const double* pa = coord.col(ends[0]);
  const double* pb = coord.col(ends[1]);
  const double* c1 = coord.col(cps[0]);
  const double* c2 = coord.col(cps[1]);
  for (int i = 0; i < 3; ++i) {
    c.g[i] = wa * wa * wa * pa[i] + 3 * wa * wa * wb * c1[i] + 3 * wa * wb * wb * c2[i] + wb * wb * wb * pb[i];
    c.g1[i] = 3 * wa * wa * pa[i] + (6 * wa * wb - 3 * wa * wa) * c1[i] + (3 * wb * wb - 6 * wa * wb) * c2[i] -
              3 * wb * wb * pb[i];
    c.g2[i] = 6 * wa * pa[i] + (6 * wb - 12 * wa) * c1[i] + (6 * wa - 12 * wb) * c2[i] + 6 * wb * pb[i];
  }
}

void unit(const double* v, double* u) {
  const double l2 = dot3(v, v);
  const double l = l2 > 0.0 ? std::sqrt(l2) : 1.0;
  for (int i = 0; i < 3; ++i) u[i] = v[i] / l;
}

double dist2(const double* a, const double* b) {
  double d = 0.0;
  for (int i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return d;
}

}  // namespace

namespace {

// Flat edges: the control points at the thirds.
class FlatEdges final : public support_local::EdgeRule {
 public:
  explicit FlatEdges(const SupportBuild& sb) : sb_(sb) {}
  void edge_points(int a, int b, int, support_local::LineEdgeTable&, double* ca, double* cb) override {
    support_local::mix(sb_.coord.col(a), sb_.coord.col(b), 2.0 / 3.0, 1.0 / 3.0, ca);
    support_local::mix(sb_.coord.col(a), sb_.coord.col(b), 1.0 / 3.0, 2.0 / 3.0, cb);
  }

 private:
  const SupportBuild& sb_;
};

}  // namespace

void am_cadp1_(SupportBuild& sb, int& np, int& stamp, int& ierr) {
  using namespace support_local;
  ierr = 0;
  StampCounter counter(stamp);
  counter.attach(sb.pmark.data(), &np);
  const int np0 = np;
  const int s1 = counter.fresh();
  const int s2 = counter.fresh();
  std::vector<int> list;
  const bool room = walk_lines(sb, s2, list, [&](Vec1<int> line, int n) {
    for (int i = 1; i < n; ++i) {
      const int e = line_edge_between(sb, line[i], line[i + 1]);
      const double* pa = sb.coord.col(sb.ledge(1, e));
      const double* pb = sb.coord.col(sb.ledge(2, e));
      double c1[3], c2[3];
      mix(pa, pb, 2.0 / 3.0, 1.0 / 3.0, c1);
      mix(pa, pb, 1.0 / 3.0, 2.0 / 3.0, c2);
      if (!add_line_points(sb, np, e, c1, c2)) return false;
    }
    return true;
  });
  if (!room) {
    capacity_error("AM_CADP1", sb.mpoin, np0 + 2LL * sb.nedg, ierr);
  } else {
    FlatEdges rule(sb);
    finish_build(sb, np, counter, s1, "AM_CADP1", rule, ierr);
  }
  stamp = counter.value;
}

void am_p3eval_(double w1, double w2, double w3, Cols<const double> coord, const int* tri, const int* cp,
                double* xyz, double* nor) {
  const double s = w1 + w2 + w3;
  PatchEval e;
  eval_patch(coord, tri, cp, w1 / s, w2 / s, w3 / s, e);
  for (int i = 0; i < 3; ++i) xyz[i] = e.s[i];
  unit_normal(e, nor);
}

void am_invp3eval_(double& w1, double& w2, double& w3, Cols<const double> coord, const int* tri, const int* cp,
                   const double* X, double* xyz, double* nor, int& ierr) {
  const double s = w1 + w2 + w3;
  double a = w1 / s, b = w2 / s, c = w3 / s;
  double pa = a, pb = b, pc = c, dprev = 0.0;
  // The evaluations of the last two passes with their weights: the final evaluation at weights one
  // of them was made at, to the bit, is that one.
  PatchEval ev[2];
  double at[2][3];
  bool made[2] = {false, false};
  for (int pass = 1; pass <= 11; ++pass) {
    PatchEval& e = ev[pass & 1];
    eval_patch(coord, tri, cp, a, b, c, e);
    at[pass & 1][0] = a, at[pass & 1][1] = b, at[pass & 1][2] = c;
    made[pass & 1] = true;
    double r[3];
    for (int i = 0; i < 3; ++i) r[i] = e.s[i] - X[i];
    const double d = dot3(r, r);
    if (pass >= 2 && d > dprev) {
      a = pa;
      b = pb;
      c = pc;
      break;
    }
    dprev = d;
    const double g1 = dot3(e.s1, r), g2 = dot3(e.s2, r);
    const double h11 = dot3(e.s1, e.s1) + dot3(e.s11, r);
    const double h12 = dot3(e.s1, e.s2) + dot3(e.s12, r);
    const double h22 = dot3(e.s2, e.s2) + dot3(e.s22, r);
    const double det = h11 * h22 - h12 * h12;
    if (det == 0.0) {
      for (int i = 0; i < 3; ++i) xyz[i] = e.s[i];
      ierr = 1;
      return;
    }
    pa = a;
    pb = b;
    pc = c;
    a -= (h22 * g1 - h12 * g2) / det;
    b -= (h11 * g2 - h12 * g1) / det;
    a = a < 0.0 ? 0.0 : (a > 1.0 ? 1.0 : a);
    b = b < 0.0 ? 0.0 : (b > 1.0 ? 1.0 : b);
    c = 1.0 - a - b;
    // at a fixed point every further update gives the same weights again
    if (a == pa && b == pb && c == pc) break;
  }
  const double t = a + b + c;
  w1 = a / t;
  w2 = b / t;
  w3 = c / t;
  const double wf[3] = {w1, w2, w3};
  int k = 0;
  while (k < 2 && !(made[k] && std::memcmp(at[k], wf, sizeof wf) == 0)) ++k;
  if (k == 2) eval_patch(coord, tri, cp, w1, w2, w3, ev[k = 0]);
  const PatchEval& e = ev[k];
  for (int i = 0; i < 3; ++i) xyz[i] = e.s[i];
  unit_normal(e, nor);
  ierr = 0;
}

namespace {

// The facet turn across an edge below which a triangle is not looked at for its fits: 12 degrees.
// Below that the cubic patch of the vertex normals holds the surface within a few thousandths of
// the facet size, and a flat or gently curved wall costs no fit.
constexpr double kNearFlatCos = 0.9781476007338057;

// The point of the support nearest X from the germ triangle (see am_ginvp3eval_).
void support_foot(const SupportSurface& s, StampCounter& counter, Vec1<int> stamp, const double* X, int& itri,
                  double& w1, double& w2, double& w3, double* xyz, double* nor, int& ierr) {
  if (itri < 1) {
    ierr = 1;
    return;
  }
  if (w1 < 0.0) w1 = 0.0;
  if (w2 < 0.0) w2 = 0.0;
  if (w3 < 0.0) w3 = 0.0;
  const double sum = w1 + w2 + w3;
  if (sum > 0.0) {
    w1 /= sum;
    w2 /= sum;
    w3 /= sum;
  } else {
    w1 = w2 = w3 = 1.0 / 3.0;
  }
  am_invp3eval_(w1, w2, w3, s.coord, s.bface.col(itri), s.bfap3.col(itri), X, xyz, nor, ierr);
  double dbest = dist2(X, xyz);
  const double w[3] = {w1, w2, w3};
  // Tries triangle n from the flat closest point on it; keeps it when nearer with a normal close to
  // the one kept so far.
  auto try_triangle = [&](int n) {
    double d = kDistUnset, b[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3}, q[3];
    int ans = 0, icase = 0;
    isinface2loc_(3, 0, s.coord.data(), s.bface.col(n), s.rface.col(n), X, d, b, q, ans, icase);
    double v1 = b[0] > 0.0 ? b[0] : 0.0, v2 = b[1] > 0.0 ? b[1] : 0.0, v3 = b[2] > 0.0 ? b[2] : 0.0;
    if (v1 + v2 + v3 <= 0.0) v1 = v2 = v3 = 1.0;
    double p[3], nn[3];
    int e = 0;
    am_invp3eval_(v1, v2, v3, s.coord, s.bface.col(n), s.bfap3.col(n), X, p, nn, e);
    ierr = e;
    if (e != 0) return;
    const double dn = dist2(X, p);
    if (dn < dbest && dot3(nn, nor) > 0.2) {
      dbest = dn;
      itri = n;
      w1 = v1;
      w2 = v2;
      w3 = v3;
      for (int i = 0; i < 3; ++i) {
        xyz[i] = p[i];
        nor[i] = nn[i];
      }
    }
  };
  int kv = 0;
  for (int k = 0; k < 3 && kv == 0; ++k)
    if (w[k] >= 0.9999) kv = k + 1;
  if (kv != 0) {
    const int v = s.bface(kv, itri);
    if (v <= 0) return;
    int list[kBallCap], pos[kBallCap];
    int n = 0, berr = 0;
    ballfr_(s.bface, s.fsufa, stamp, counter, v, itri, kBallCap, n, Vec1<int>(list), Vec1<int>(pos), berr);
    const int start = itri;
    for (int j = 0; j < n; ++j)
      if (list[j] != start) try_triangle(list[j]);
    return;
  }
  int ke = 0;
  for (int k = 0; k < 3 && ke == 0; ++k)
    if (w[k] <= 0.0001) ke = k + 1;
  if (ke != 0) {
    const int n = s.fsufa(ke, itri);
    if (n > 0) try_triangle(n);
  }
}

// Moves xyz (on the patch of triangle itri at weights w) onto the smooth surface the facets sample,
// where the facets fold against each other: each vertex of the triangle fits a quadric to its two
// rings of triangles, and xyz goes to the feet on the three quadrics blended by the weights, the
// normal to their blended gradients. A cubic patch built from vertex normals sags between the
// vertices of a facet as long as the curvature radius (the ends of a coarse ellipsoid); the
// quadrics hold the surface there, and wherever they hold their points they hold it better than
// the patch. Nothing changes unless a facet across the triangle's edges turns by more than
// kNearFlatCos allows, every fit holds its points (quadfit_smooth) and is tangent to the triangle,
// the three feet agree within a tenth of the triangle's longest edge and the move stays within a
// quarter of it: points in a plane (a flat patch) have no single quadric, a ring across a ridge
// no smooth one, a saddle whose curvature changes across its rings no close one, so all keep the
// patch; so does a patch that is its facet (facet_patch). The fits, not the turn of the normal
// between the vertices, decide.
// Whether the patch of triangle itri is its facet: the control points of its edges at their
// thirds, as the flat support puts them (and the cubic support on a flat wall). The flat support
// keeps the points on the facets.
bool facet_patch(const SupportSurface& s, int itri) {
  const int* tri = s.bface.col(itri);
  const int* cp = s.bfap3.col(itri);
  for (int e = 0; e < 3; ++e) {
    const double* a = s.coord.col(tri[e]);
    const double* b = s.coord.col(tri[(e + 1) % 3]);
    const double l2 = dist2(a, b);
    for (int j = 0; j < 2; ++j) {
      const int c = cp[2 * e + j];
      if (c < 1) return false;
      const double t = j == 0 ? 1.0 / 3.0 : 2.0 / 3.0;
      const double third[3] = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
      if (!(dist2(third, s.coord.col(c)) <= 1e-20 * l2)) return false;
    }
  }
  return true;
}

void onto_fitted_surface(const SupportSurface& s, int itri, const double* w, double* xyz, double* nor) {
  // where no facet across the triangle's edges turns by kNearFlatCos, no fit is made (flat and
  // gently curved walls cost nothing)
  double turn = 1.0;
  for (int k = 1; k <= 3; ++k) {
    const int n = s.fsufa(k, itri);
    if (n > 0) turn = std::fmin(turn, std::fabs(dot3(s.rface.col(itri), s.rface.col(n))));
  }
  if (!(turn < kNearFlatCos) || facet_patch(s, itri)) return;
  const int* tri = s.bface.col(itri);
  const double* v[3] = {s.coord.col(tri[0]), s.coord.col(tri[1]), s.coord.col(tri[2])};
  double edge2 = 0.0;
  for (int k = 0; k < 3; ++k) edge2 = std::fmax(edge2, dist2(v[k], v[(k + 1) % 3]));
  double foot[3][3], grad[3][3];
  for (int k = 0; k < 3; ++k) {
    int fan[kQuadFanCap], nfan = 0;
    QuadFit fit;
    QuadFitQuality q;
    if (!am_quadfitring_(s.coord, s.bface, s.fsufa, itri, tri[k], fan, nfan, fit, q) || !quadfit_smooth(q) ||
        !am_quadtangent_(fit, v[0], v[1], v[2], s.rface.col(itri)) || !am_quadfoot_(fit, xyz, 0.5, foot[k]))
      return;
    double F;
    am_quadeval_(fit, foot[k], F, grad[k]);
    const double gn = std::sqrt(dot3(grad[k], grad[k]));
    if (!(gn > 0.0)) return;
    const double sign = dot3(grad[k], nor) < 0.0 ? -1.0 : 1.0;
    for (int c = 0; c < 3; ++c) grad[k][c] *= sign / gn;
  }
  for (int k = 0; k < 3; ++k)
    if (!(dist2(foot[k], foot[(k + 1) % 3]) <= 0.01 * edge2)) return;
  double p[3], n[3];
  for (int c = 0; c < 3; ++c) {
    p[c] = w[0] * foot[0][c] + w[1] * foot[1][c] + w[2] * foot[2][c];
    n[c] = w[0] * grad[0][c] + w[1] * grad[1][c] + w[2] * grad[2][c];
  }
  const double nn = std::sqrt(dot3(n, n));
  if (!(dist2(p, xyz) <= 0.0625 * edge2) || !(nn > 0.0) || !(dot3(n, nor) >= 0.5 * nn)) return;
  for (int c = 0; c < 3; ++c) {
    xyz[c] = p[c];
    nor[c] = n[c] / nn;
  }
}

}  // namespace

void am_ginvp3eval_(const SupportSurface& s, StampCounter& counter, Vec1<int> stamp, const double* X, int& itri,
                    double& w1, double& w2, double& w3, double* xyz, double* nor, int& ierr) {
  support_foot(s, counter, stamp, X, itri, w1, w2, w3, xyz, nor, ierr);
  if (ierr != 0 || itri < 1) return;
  const double w[3] = {w1, w2, w3};
  onto_fitted_surface(s, itri, w, xyz, nor);
}

void am_p3evallin_(double wa, double wb, Cols<const double> coord, const int* ends, const int* cps, double* xyz,
                   double* tan) {
  const double s = wa + wb;
  CurveEval c;
  eval_curve(coord, ends, cps, wa / s, wb / s, c);
  for (int i = 0; i < 3; ++i) xyz[i] = c.g[i];
  unit(c.g1, tan);
}

void am_invp3evallin_(double& wa, double& wb, Cols<const double> coord, const int* ends, const int* cps,
                      const double* X, double* xyz, double* tan, int& ierr) {
  const double s = wa + wb;
  double a = wa / s, pa = a, dprev = 0.0;
  CurveEval c;
  for (int pass = 1; pass <= 11; ++pass) {
    eval_curve(coord, ends, cps, a, 1.0 - a, c);
    double r[3];
    for (int i = 0; i < 3; ++i) r[i] = c.g[i] - X[i];
    const double d = dot3(r, r);
    if (pass >= 2 && !(d < dprev)) {
      a = pa;
      break;
    }
    dprev = d;
    const double f1 = dot3(c.g1, r);
    const double f2 = dot3(c.g1, c.g1) + dot3(c.g2, r);
    if (f2 == 0.0) {
      for (int i = 0; i < 3; ++i) xyz[i] = c.g[i];
      ierr = 1;
      return;
    }
    pa = a;
    a -= f1 / f2;
    a = a < 0.0 ? 0.0 : (a > 1.0 ? 1.0 : a);
  }
  wa = a;
  wb = 1.0 - a;
  eval_curve(coord, ends, cps, wa, wb, c);
  for (int i = 0; i < 3; ++i) xyz[i] = c.g[i];
  unit(c.g1, tan);
  ierr = 0;
}

void am_ginvp3evallin_(Cols<const double> coord, Cols<const int> ledge, Cols<const int> ledgp3, const double* X,
                       int iedge, double& wa, double& wb, double* xyz, double* tan, int& ierr) {
  if (iedge < 1) {
    ierr = 1;
    return;
  }
  const int ends[2] = {ledge(1, iedge), ledge(2, iedge)};
  const int cps[2] = {ledgp3(1, iedge), ledgp3(2, iedge)};
  const double s = wa + wb;
  const double a0 = wa / s, b0 = wb / s;
  double a = wa, b = wb, t[3];
  am_invp3evallin_(a, b, coord, ends, cps, X, xyz, t, ierr);
  if (ierr != 0) {
    wa = a0;
    wb = b0;
    return;
  }
  wa = a;
  wb = b;
  for (int i = 0; i < 3; ++i) tan[i] = t[i];
}

// ---- conversions for the curved-surface writers -------------------------------------------------

void am_p2eval_(double w1, double w2, double w3, Cols<const double> coord, const int* tri, const int* mid,
                double* xyz, double* nor) {
  const double s = w1 + w2 + w3;
  const double a = w1 / s, b = w2 / s, c = w3 / s;
  const double* V1 = coord.col(tri[0]);
  const double* V2 = coord.col(tri[1]);
  const double* V3 = coord.col(tri[2]);
  const double* m12 = coord.col(mid[0]);
  const double* m23 = coord.col(mid[1]);
  const double* m31 = coord.col(mid[2]);
  for (int i = 0; i < 3; ++i) {
    xyz[i] = a * a * V1[i] + b * b * V2[i] + c * c * V3[i] + 2 * a * b * m12[i] + 2 * b * c * m23[i] +
             2 * c * a * m31[i];
    nor[i] = 0.0;
  }
}

void am_p3top2_(Cols<const double> coord, const int* tri, const int* cp, double* out) {
  static constexpr double kMid[3][3] = {{0.5, 0.5, 0.0}, {0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}};
  for (int k = 0; k < 3; ++k) {
    const double* v = coord.col(tri[k]);
    for (int i = 0; i < 3; ++i) out[3 * k + i] = v[i];
  }
  for (int k = 0; k < 3; ++k) {
    double m[3], n[3];
    am_p3eval_(kMid[k][0], kMid[k][1], kMid[k][2], coord, tri, cp, m, n);
    const double* p = coord.col(tri[k]);
    const double* q = coord.col(tri[(k + 1) % 3]);
    for (int i = 0; i < 3; ++i) out[9 + 3 * k + i] = 2.0 * m[i] - 0.5 * (p[i] + q[i]);
  }
}

void am_p3bez2p3lag_(int np, int nedg, int nfa, Cols<const double> coord, Cols<const int> ledge,
                     Cols<const int> ledgp3, Cols<const int> bface, Cols<const int> bfap3, Cols<double> out,
                     int& stamp, Vec1<int> pmark) {
  const int s = ++stamp;
  auto put = [&](int p, const double* x) {
    double* o = out.col(p);
    for (int i = 0; i < 3; ++i) o[i] = x[i];
    pmark[p] = s;
  };
  auto copy = [&](int p) {
    if (pmark[p] != s) put(p, coord.col(p));
  };
  for (int e = 1; e <= nedg; ++e) {
    const int a = ledge(1, e), b = ledge(2, e);
    if (a <= 0) continue;
    copy(a);
    copy(b);
    const int c1 = ledgp3(1, e), c2 = ledgp3(2, e);
    const double *pa = coord.col(a), *pb = coord.col(b), *q1 = coord.col(c1), *q2 = coord.col(c2);
    double x1[3], x2[3];
    for (int i = 0; i < 3; ++i) {
      x1[i] = (8.0 * pa[i] + 12.0 * q1[i] + 6.0 * q2[i] + pb[i]) / 27.0;
      x2[i] = (pa[i] + 6.0 * q1[i] + 12.0 * q2[i] + 8.0 * pb[i]) / 27.0;
    }
    if (pmark[c1] != s) put(c1, x1);
    if (pmark[c2] != s) put(c2, x2);
  }
  static constexpr double kLag[7][3] = {{2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {1, 1, 1}};
  for (int f = 1; f <= nfa; ++f) {
    if (bface(1, f) <= 0) continue;
    const int* tri = bface.col(f);
    const int* cp = bfap3.col(f);
    for (int k = 0; k < 3; ++k) copy(tri[k]);
    for (int k = 0; k < 7; ++k) {
      if (pmark[cp[k]] == s) continue;
      double x[3], n[3];
      am_p3eval_(kLag[k][0], kLag[k][1], kLag[k][2], coord, tri, cp, x, n);
      put(cp[k], x);
    }
  }
  for (int p = 1; p <= np; ++p) copy(p);
}

void am_p3bez2p2lag_(int nedg, int nfa, Cols<const double> coord, Cols<const int> ledge, Cols<const int> ledgp3,
                     Cols<const int> bface, Cols<const int> bfap3, int np1, int& np2, Cols<double> out,
                     Vec1<int> ednode, Cols<int> trinode, int& stamp, Vec1<int> pmark) {
  const int s = ++stamp;
  np2 = np1;
  HybridHashTable* table = nullptr;
  int ierr = 0;
  const int nb = nfa + nedg > 0 ? nfa + nedg : 1, ni = nedg + 3 * nfa > 0 ? nedg + 3 * nfa : 1;
  utif_newhybridhashtable_(&table, nb, ni, ierr);
  if (ierr != 0 || table == nullptr) {
    kprint("  ## ERROR: AM_P3BEZ2P2LAG: CANNOT CREATE THE EDGE TABLE ");
    vardoa_memoryexit_();
  }
  auto copy = [&](int p) {
    if (pmark[p] == s) return;
    double* o = out.col(p);
    for (int i = 0; i < 3; ++i) o[i] = coord(i + 1, p);
    pmark[p] = s;
  };
  auto add = [&](int a, int b, const double* x) {
    const int node = ++np2;
    double* o = out.col(node);
    for (int i = 0; i < 3; ++i) o[i] = x[i];
    const int rec[3] = {a < b ? a : b, a < b ? b : a, node};
    int jerr = 0;
    utif_addhybridhashtab_(&table, 1, 3, 2, rec, jerr);
    if (jerr != 0) {
      kprint("  ## ERROR: AM_P3BEZ2P2LAG: CANNOT STORE AN EDGE ");
      vardoa_memoryexit_();
    }
    return node;
  };
  for (int e = 1; e <= nedg; ++e) {
    const int a = ledge(1, e), b = ledge(2, e);
    if (a <= 0) continue;
    copy(a);
    copy(b);
    const double *pa = coord.col(a), *pb = coord.col(b), *q1 = coord.col(ledgp3(1, e)), *q2 = coord.col(ledgp3(2, e));
    double x[3];
    for (int i = 0; i < 3; ++i) x[i] = (pa[i] + 3.0 * q1[i] + 3.0 * q2[i] + pb[i]) / 8.0;
    ednode[e] = add(a, b, x);
  }
  static constexpr double kMid[3][3] = {{0.5, 0.5, 0.0}, {0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}};
  for (int f = 1; f <= nfa; ++f) {
    if (bface(1, f) <= 0) continue;
    const int* tri = bface.col(f);
    for (int k = 0; k < 3; ++k) copy(tri[k]);
    for (int k = 0; k < 3; ++k) {
      const int a = tri[k], b = tri[(k + 1) % 3];
      int key[3] = {a < b ? a : b, a < b ? b : a, 0}, found = 0, jerr = 0;
      utif_hybridhashtabfind_(&table, 1, 3, 2, key, found, key, jerr);
      if (found == 0) {
        double x[3], n[3];
        am_p3eval_(kMid[k][0], kMid[k][1], kMid[k][2], coord, tri, bfap3.col(f), x, n);
        key[2] = add(a, b, x);
      }
      trinode(k + 1, f) = key[2];
    }
  }
  utif_freehybridhashtable_(&table, ierr);
}
