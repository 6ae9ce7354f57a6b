// Metric length of a curved edge, its derivatives in the mid-edge node, the node-mover costs and the
// optimisation of one mid-edge node.
#include "kernel/curved/p2_len.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/curved/aux_matexp.hpp"
#include "kernel/curved/optim_newton.hpp"
#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/p2_quality.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// Symmetric 2 by 2 matrices are packed 11, 12, 22 throughout, and this returns g^T m g.
inline double qform(const double* m, const double* g) {
  return m[0] * g[0] * g[0] + 2.0 * m[1] * g[0] * g[1] + m[2] * g[1] * g[1];
}

inline void mvec(const double* m, const double* g, double* out) {
  out[0] = m[0] * g[0] + m[1] * g[1];
  out[1] = m[1] * g[0] + m[2] * g[1];
}

// The integrand of the Bezier form at t.
inline double bezier_integrand(const double* a, const double* c, const double* b, const double* La,
                               const double* Lc, const double* Lb, double t) {
  // The logarithms are blended and the exponential is taken afterwards, which keeps the metric
  // positive definite for any weights; blending the metrics themselves would not when a weight or
  // a control value is negative.
  const double s = 1.0 - t;
  double L[3], M[3];
  for (int k = 0; k < 3; ++k) L[k] = s * s * La[k] + 2.0 * t * s * Lc[k] + t * t * Lb[k];
  am_matexp_2d_(L, M);
  // The tangent of the quadratic curve, which runs from a at t = 0 to b at t = 1.
  const double g[2] = {2.0 * ((c[0] - a[0]) * s + (b[0] - c[0]) * t), 2.0 * ((c[1] - a[1]) * s + (b[1] - c[1]) * t)};
  // fmax stops a slightly negative value from rounding from reaching the square root.
  return std::sqrt(std::fmax(qform(M, g), 0.0));
}

inline void to_bezier(const double* a, const double* m, const double* b, const double* La, const double* Lm,
                      const double* Lb, double* c, double* Lc) {
  // The log-metric is converted with the same formula as the position, because both are quadratics
  // through their middle value. End values 0 and 2 with 1.5 in the middle give 2.
  for (int k = 0; k < 2; ++k) c[k] = (4.0 * m[k] - a[k] - b[k]) / 2.0;
  for (int k = 0; k < 3; ++k) Lc[k] = (4.0 * Lm[k] - La[k] - Lb[k]) / 2.0;
}

// The doubled signed area and the barycentric numerators of x in the triangle (p1, p2, p3).
inline void bary_data(const double* p1, const double* p2, const double* p3, const double* x, double& A2,
                      double* w) {
  // The coordinates are w / A2. For (0,0), (1,0), (0,1) and x = (0.25, 0.25): A2 = 1 and w = (0.5,
  // 0.25, 0.25). A clockwise triangle turns the sign of all four values, and the ratios remain.
  A2 = (p1[0] - p3[0]) * (p2[1] - p3[1]) - (p1[1] - p3[1]) * (p2[0] - p3[0]);
  w[0] = (p2[1] - p3[1]) * (x[0] - p3[0]) - (p2[0] - p3[0]) * (x[1] - p3[1]);
  w[1] = (x[1] - p1[1]) * (p1[0] - p3[0]) - (x[0] - p1[0]) * (p1[1] - p3[1]);
  w[2] = A2 - w[0] - w[1];
}

// Only after Inside do A2 and w in the cache belong to x, so host_blend may be called in that case
// alone.
enum class HostStatus { Inside, Outside, Failed };

// Finds the background triangle that holds x (steps of the node-mover cost before the integration):
// Inside: the cache holds the host, its log-metrics and the barycentric data of x; Outside: dist and
// the projection xp are set; Failed: ierr holds the localisation's code.
HostStatus locate_node(const LocSurface& back, StampCounter& counter, Vec1<int> stamp, Cols<const double> logmet,
                       const double* x, P2NodeHost& h, double& dist, double* xp, int& ierr) {
  // The cached triangle is tried first, which saves the search while the node moves within it. A
  // vertex number below 1 means the cache is empty.
  if (h.P[0] >= 1 && h.P[1] >= 1 && h.P[2] >= 1) {
    bary_data(back.coord.col(h.P[0]), back.coord.col(h.P[1]), back.coord.col(h.P[2]), x, h.A2, h.w);
    // Multiplying by A2 makes the test independent of orientation. It is strict, so a node exactly
    // on an edge goes through the localisation.
    if (h.A2 * h.w[0] > 0.0 && h.A2 * h.w[1] > 0.0 && h.A2 * h.w[2] > 0.0) return HostStatus::Inside;
  }
  double nor[3] = {0, 0, 0};
  int iref = 0;
  // The normal and reference of the previous host are used as hints only if that triangle is in
  // range and not deleted; otherwise they stay zero.
  if (h.host >= 1 && h.host <= back.nface && back.faces(1, h.host) > 0) {
    gnorfa_(back.npoin, back.coord, back.faces.col(h.host), nor);
    iref = back.lfasu[h.host];
  }
  const double coop[3] = {x[0], x[1], 0.0};
  int ifclo = 0, lerr = 0;
  double bary[3], copro[3] = {x[0], x[1], 0.0};
  am_surloc1_(back, counter, stamp, coop, nor, iref, h.host, ifclo, bary, copro, dist, 0, lerr);
  if (lerr > 0 || ifclo < 1) {
    // If the localisation finds no triangle without giving a code of its own, the code becomes 1,
    // so that Failed comes with a positive ierr.
    ierr = lerr > 0 ? lerr : 1;
    return HostStatus::Failed;
  }
  // The vertices of the triangle found, and their log-metrics with them: a node that comes back
  // inside that triangle is then blended from its own vertices.
  for (int i = 0; i < 3; ++i) {
    h.P[i] = back.faces(i + 1, ifclo);
    cpymet3d2d_(logmet.col(h.P[i]), h.L[i]);
  }
  // The vertices and log-metrics are already replaced here, but A2 and w are not. The next call
  // recomputes both before it tests the cached triangle.
  if (dist > 1e-12) {
    xp[0] = copro[0];
    xp[1] = copro[1];
    return HostStatus::Outside;
  }
  h.host = ifclo;
  bary_data(back.coord.col(h.P[0]), back.coord.col(h.P[1]), back.coord.col(h.P[2]), x, h.A2, h.w);
  return HostStatus::Inside;
}

// Lm and the barycentric gradients of x from the cache.
void host_blend(const P2NodeHost& h, const LocSurface& back, double* Lm, double* d1, double* d2, double* d3) {
  // Lm is linear in x within the host, so these gradients are constant there. The coordinates sum
  // to 1, hence the third gradient is minus the sum of the other two.
  const double* p1 = back.coord.col(h.P[0]);
  const double* p2 = back.coord.col(h.P[1]);
  const double* p3 = back.coord.col(h.P[2]);
  for (int k = 0; k < 3; ++k) Lm[k] = (h.L[0][k] * h.w[0] + h.L[1][k] * h.w[1] + h.L[2][k] * h.w[2]) / h.A2;
  d1[0] = (p2[1] - p3[1]) / h.A2;
  d1[1] = -(p2[0] - p3[0]) / h.A2;
  d2[0] = (p3[1] - p1[1]) / h.A2;
  d2[1] = -(p3[0] - p1[0]) / h.A2;
  d3[0] = -d1[0] - d2[0];
  d3[1] = -d1[1] - d2[1];
}

// The integrand with its derivatives; dq receives the derivatives of q when given.
void integrand(const double* a, const double* m, const double* b, const double* La, const double* Lm,
               const double* Lb, const double* L1, const double* L2, const double* L3, const double* d1,
               const double* d2, const double* d3, double t, int ihess, double& f, double* grad, double* hess,
               double* dq, double* gp_out, double* G_out) {
  // K is the derivative of the middle weight 4t(1 - t), and so the derivative of the tangent in
  // the node. It is 4 at t = 0, 0 at t = 0.5 and -4 at t = 1; at the middle the tangent is b - a
  // wherever the node lies.
  const double K = 4.0 - 8.0 * t;
  const double gp[2] = {(4.0 * t - 3.0) * a[0] + K * m[0] + (4.0 * t - 1.0) * b[0],
                        (4.0 * t - 3.0) * a[1] + K * m[1] + (4.0 * t - 1.0) * b[1]};
  // The Lagrange weights of a, m and b, which sum to 1. They are applied to the log-metrics; the
  // tangent above uses their derivatives.
  const double ca = (1.0 - t) * (1.0 - 2.0 * t), cm = 4.0 * t * (1.0 - t), cb = t * (2.0 * t - 1.0);
  double L[3], D[6];
  for (int k = 0; k < 3; ++k) {
    L[k] = ca * La[k] + cm * Lm[k] + cb * Lb[k];
    // Only Lm depends on the node, so the derivative of L has the factor cm and vanishes at both
    // ends. D holds the x derivative in its first three entries and the y derivative in the last
    // three.
    D[k] = cm * (d1[0] * L1[k] + d2[0] * L2[k] + d3[0] * L3[k]);
    D[3 + k] = cm * (d1[1] * L1[k] + d2[1] * L2[k] + d3[1] * L3[k]);
  }
  // G holds the x and y derivatives of the metric, H its xx, xy and yy derivatives, three packed
  // entries each.
  double M[3], G[6], H[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (ihess > 0) {
    aux_matexp_diffhess2d_(L, D, M, G, H);
  } else {
    aux_matexp_diff2d_(L, D, M, G);
  }
  if (gp_out) {
    // gp_out needs room for three values: the tangent and then K.
    gp_out[0] = gp[0];
    gp_out[1] = gp[1];
    gp_out[2] = K;
  }
  if (G_out) std::copy(G, G + 6, G_out);
  double Mg[2], Mxg[2], Myg[2];
  mvec(M, gp, Mg);
  mvec(G, gp, Mxg);
  mvec(G + 3, gp, Myg);
  const double q = qform(M, gp);
  // The node moves both the metric and the tangent. The first part comes from the metric; the
  // second is 2 K (M gp), because the tangent changes by K per unit of the node.
  const double qx = qform(G, gp) + 2.0 * K * Mg[0];
  const double qy = qform(G + 3, gp) + 2.0 * K * Mg[1];
  if (dq) {
    dq[0] = qx;
    dq[1] = qy;
  }
  // Written as a negation so that a NaN also lands here and adds nothing to the sums.
  if (!(q > 0.0)) {
    // a vanishing tangent: the square root has no derivative there
    f = 0.0;
    grad[0] = grad[1] = 0.0;
    hess[0] = hess[1] = hess[2] = 0.0;
    return;
  }
  f = std::sqrt(q);
  grad[0] = qx / (2.0 * f);
  grad[1] = qy / (2.0 * f);
  if (ihess > 0) {
    // The product rule once more: metric twice, metric and tangent mixed, tangent twice. The mixed
    // part has a factor 4 in xx and yy; in xy it splits into two terms with factor 2.
    const double qxx = qform(H, gp) + 4.0 * K * Mxg[0] + 2.0 * K * K * M[0];
    const double qxy = qform(H + 3, gp) + 2.0 * K * (Myg[0] + Mxg[1]) + 2.0 * K * K * M[1];
    const double qyy = qform(H + 6, gp) + 4.0 * K * Myg[1] + 2.0 * K * K * M[2];
    // Second derivative of a square root: q'' / (2f) - q'^2 / (4 f^3), with q f standing for f^3.
    hess[0] = qxx / (2.0 * f) - qx * qx / (4.0 * q * f);
    hess[1] = qxy / (2.0 * f) - qx * qy / (4.0 * q * f);
    hess[2] = qyy / (2.0 * f) - qy * qy / (4.0 * q * f);
  } else {
    hess[0] = hess[1] = hess[2] = 0.0;
  }
}

}  // namespace

double quadra_lenp2_0_(const double* a, const double* c, const double* b, const double* La, const double* Lc,
                       const double* Lb, int n) {
  // The trapezoid rule on n equal intervals with n + 1 evaluations. The other length functions end
  // up here, so c and Lc must be control values, not values at the middle of the edge.
  if (n < 1) return 0.0;
  const double h = 1.0 / n;
  double fprev = bezier_integrand(a, c, b, La, Lc, Lb, 0.0), len = 0.0;
  // Covers all intervals but the last, which is added after the loop at exactly t = 1. For n = 1
  // the loop is skipped and the length is the mean of the two end values.
  for (int i = 0; i <= n - 2; ++i) {
    const double t = i * h + h;
    const double fv = bezier_integrand(a, c, b, La, Lc, Lb, t);
    len += (fprev + fv) * 0.5 * h;
    fprev = fv;
  }
  len += (fprev + bezier_integrand(a, c, b, La, Lc, Lb, 1.0)) * 0.5 * h;
  return len;
}

namespace {
// The logarithms of the three metrics of a quadratic edge, in their order.
void log_metrics(const double* M0, const double* M1, const double* M2, double L[3][3]) {
  logmet2d_(M0, L[0]);
  logmet2d_(M1, L[1]);
  logmet2d_(M2, L[2]);
}
}  // namespace

// Takes metrics instead of logarithms. The logarithm of Mc is used as a control value, so it is
// not the log-metric at the middle of the edge.
double quadra_lenp2_log_(const double* a, const double* c, const double* b, const double* Ma, const double* Mc,
                         const double* Mb, int n) {
  if (n < 1) return 0.0;
  double L[3][3];
  log_metrics(Ma, Mc, Mb, L);
  return quadra_lenp2_0_(a, c, b, L[0], L[1], L[2], n);
}

// The variant for a mid-edge node with log-metrics: both the node and its log-metric are turned
// into control values before the integration.
double quadra_lenp2_lag_(const double* a, const double* m, const double* b, const double* La, const double* Lm,
                         const double* Lb, int n) {
  if (n < 1) return 0.0;
  double c[2], Lc[3];
  to_bezier(a, m, b, La, Lm, Lb, c, Lc);
  return quadra_lenp2_0_(a, c, b, La, Lc, Lb, n);
}

// As quadra_lenp2_lag_, but takes the logarithms itself. The conversion to control values has to
// follow the logarithm, since it can give matrices that are not positive definite.
double quadra_lenp2_loglag_(const double* a, const double* m, const double* b, const double* Ma,
                            const double* Mm, const double* Mb, int n) {
  if (n < 1) return 0.0;
  double L[3][3];
  log_metrics(Ma, Mm, Mb, L);
  return quadra_lenp2_lag_(a, m, b, L[0], L[1], L[2], n);
}

// The same length from the tables. logflag > 0 says that met already holds logarithms; lagflag > 0
// says that im is a node on the curve, otherwise it is taken as a control point together with its
// log-metric.
double quadra_lenp2_(Cols<const double> coord, Cols<const double> met, int i1, int im, int i2, int lagflag,
                     int logflag, int n) {
  if (n < 1) return 0.0;
  const int ids[3] = {i1, im, i2};
  double L[3][3];
  for (int k = 0; k < 3; ++k) {
    double m3[3];
    // The table columns hold 3-D metrics, of which the planar part is extracted first.
    cpymet3d2d_(met.col(ids[k]), m3);
    if (logflag > 0) {
      std::copy(m3, m3 + 3, L[k]);
    } else {
      logmet2d_(m3, L[k]);
    }
  }
  const double* a = coord.col(i1);
  const double* m = coord.col(im);
  const double* b = coord.col(i2);
  if (lagflag > 0) return quadra_lenp2_lag_(a, m, b, L[0], L[1], L[2], n);
  return quadra_lenp2_0_(a, m, b, L[0], L[1], L[2], n);
}

void quadra_lenp2fdiffhess0_(const double* a, const double* m, const double* b, const double* La,
                             const double* Lm, const double* Lb, const double* L1, const double* L2,
                             const double* L3, const double* d1, const double* d2, const double* d3, double t,
                             int ihess, double& f, double* grad, double* hess) {
  integrand(a, m, b, La, Lm, Lb, L1, L2, L3, d1, d2, d3, t, ihess, f, grad, hess, nullptr, nullptr, nullptr);
}

// Differentiates the trapezoid sum term by term, so gradient and Hessian are those of the computed
// f and not separate approximations, except where the tangent vanishes. That consistency matters
// to a minimiser comparing them.
void quadra_lenp2fdiffhess_(const double* a, const double* m, const double* b, const double* La,
                            const double* Lm, const double* Lb, const double* L1, const double* L2,
                            const double* L3, const double* d1, const double* d2, const double* d3, int n,
                            int ihess, double& f, double* grad, double* hess) {
  f = 0.0;
  grad[0] = grad[1] = 0.0;
  hess[0] = hess[1] = hess[2] = 0.0;
  if (n < 1) return;
  const double h = 1.0 / n;
  double t = 0.0, fp, gpv[2], hpv[3];
  integrand(a, m, b, La, Lm, Lb, L1, L2, L3, d1, d2, d3, t, ihess, fp, gpv, hpv, nullptr, nullptr, nullptr);
  for (int i = 0; i < n; ++i) {
    // t is built by adding h, so the last point equals 1 up to rounding.
    t += h;
    double fv, gv[2], hv[3];
    integrand(a, m, b, La, Lm, Lb, L1, L2, L3, d1, d2, d3, t, ihess, fv, gv, hv, nullptr, nullptr, nullptr);
    f += (fp + fv) * 0.5 * h;
    for (int k = 0; k < 2; ++k) grad[k] += (gpv[k] + gv[k]) * 0.5 * h;
    // Without ihess the Hessian returned remains 0.
    if (ihess > 0)
      for (int k = 0; k < 3; ++k) hess[k] += (hpv[k] + hv[k]) * 0.5 * h;
    fp = fv;
    std::copy(gv, gv + 2, gpv);
    std::copy(hv, hv + 3, hpv);
  }
}

void quadra_lenp2fdiffhess0_dbg_(const double* a, const double* m, const double* b, const double* La,
                                 const double* Lm, const double* Lb, const double* L1, const double* L2,
                                 const double* L3, const double* d1, const double* d2, const double* d3, double t,
                                 int ihess, double& f, double* grad, double* hess, double* dq) {
  // Prints the tangent, its factor K and the metric derivatives at t. dq receives the gradient of
  // the squared integrand, before the square root.
  double gp[3], G[6];
  integrand(a, m, b, La, Lm, Lb, L1, L2, L3, d1, d2, d3, t, ihess, f, grad, hess, dq, gp, G);
  kprint(" dbg dp, ddp ", gp[0], gp[1], gp[2]);
  kprint(" dbg dexp ", G[0], G[1], G[2], G[3], G[4], G[5]);
}

// Cost of one node: localise it, blend its metric from the host, then integrate. Outside the
// background the length is replaced by a penalty on the distance, or by error 1 if pen is
// negative.
void fgh_p2len2d_(const LocSurface& back, StampCounter& counter, Vec1<int> stamp, Cols<const double> logmet,
                  const double* a, const double* x, const double* b, const double* La, double* Lm,
                  const double* Lb, P2NodeHost& cache, double pen, int n, int igrad, int ihess, int iverb,
                  double& f, double* grad, double* hess, double& dist, int& ierr) {
  ierr = 0;
  dist = 0.0;
  double xp[2] = {x[0], x[1]};
  const HostStatus st = locate_node(back, counter, stamp, logmet, x, cache, dist, xp, ierr);
  if (st == HostStatus::Failed) return;
  if (st == HostStatus::Outside) {
    if (pen < 0.0) {
      ierr = 1;
      return;
    }
    // At distance 0.1 with pen = 1 this is 1.01. The gradient points away from the projection, so
    // a descent leads the node back to the background.
    f = (dist * dist + 1.0) * pen;
    if (igrad > 0) {
      grad[0] = 2.0 * pen * (x[0] - xp[0]);
      grad[1] = 2.0 * pen * (x[1] - xp[1]);
    }
    if (ihess > 0) {
      hess[0] = 2.0;
      hess[1] = 0.0;
      hess[2] = 2.0;
    }
    if (iverb > 0) kprint("======================outside", x[0], x[1], 0.0);
    // Code 3 comes with f and the requested derivatives filled in, unlike other positive codes;
    // p2_optimlenedge2d_topo_ relies on telling it apart.
    ierr = 3;
    return;
  }
  double d1[2], d2[2], d3[2];
  // Lm is an output: the blend at x overwrites what the caller passed. It stays as it was if the
  // node is outside.
  host_blend(cache, back, Lm, d1, d2, d3);
  double g[2], h[3];
  quadra_lenp2fdiffhess_(a, x, b, La, Lm, Lb, cache.L[0], cache.L[1], cache.L[2], d1, d2, d3, n, ihess, f, g, h);
  if (igrad > 0) {
    grad[0] = g[0];
    grad[1] = g[1];
  }
  if (ihess > 0) std::copy(h, h + 3, hess);
}

// Sums (1 + length)^p over the edges of the cavity whose middle node is free. Each term depends on
// its own node only, so the Hessian is one small block per node.
void fgh_p2lencav2d_(int ldx, Cols<const double> coordc, Cols<const double> metc, int ioff, Vec1<const int> ivar,
                     const LocSurface& back, StampCounter& bcounter, Vec1<int> bstamp, Cols<const double> logmet,
                     int nfac, Cols<const int> tri, Cols<const int> ho, Cols<const int> neigh, Cols<const double> X,
                     StampCounter& counter, Vec1<int> mark, int igrad, int ihess, double& F, Cols<double> G,
                     Cols<double> H, double p, P2NodeHost* hosts, int n, int iverb, int& ncall, int& ierr) {
  ++ncall;
  // A fresh stamp makes all older marks smaller, so the mark array needs no clearing between
  // calls.
  const int stamp = counter.fresh();
  F = 0.0;
  ierr = 0;
  if (iverb > 0) kprint("----------------debug start ");
  // end points of edge k (local (2,3), (1,3), (1,2)) and the slot of its mid-edge node
  static constexpr int kEnds[3][2] = {{2, 3}, {1, 3}, {1, 2}};
  // Edge k is opposite vertex k, whereas `ho` is ordered 12, 23, 13: edge 1 with ends 2 and 3 has
  // its node in slot 2.
  static constexpr int kSlot[3] = {2, 3, 1};
  for (int t = 1; t <= nfac; ++t) {
    if (tri(1, t) <= 0) continue;
    // Marked before its edges are visited, so that the neighbours visited later leave out the
    // shared ones.
    mark[t] = stamp;
    for (int k = 1; k <= 3; ++k) {
      const int node = ho(kSlot[k - 1], t);
      // 0 or below means that the node is not a variable here; otherwise v is its column in X, G
      // and H.
      const int v = ivar[node] - ioff;
      if (v <= 0) continue;
      const int nb = neigh(k, t);
      if (iverb > 0) {
        kprint(" (2) have ipopl ifvoi", node, v, nb);
        kprint(" fmarkl ", nb >= 1 && nb <= nfac ? mark[nb] : 0, stamp);
      }
      // This must precede the mark test, since a neighbour beyond nfac is not one of the cavity's
      // triangles.
      if (nb > nfac) {
        kprint(" WRONG IFVOI LOC IN cstr_p2valcavc2d");
        kprint(" nfopt ", nfac);
        kprint(" ifvoi ", nb);
        vardoa_internalexit_();
      }
      // A shared edge is counted once, from the triangle visited first. A boundary edge has no
      // positive neighbour and is counted in any case.
      if (nb > 0 && mark[nb] >= stamp) continue;
      const int ia = tri(kEnds[k - 1][0], t), ib = tri(kEnds[k - 1][1], t);
      double La[3], Lb[3], m3[3];
      cpymet3d2d_(metc.col(ia), m3);
      logmet2d_(m3, La);
      cpymet3d2d_(metc.col(ib), m3);
      logmet2d_(m3, Lb);
      const double* xv = X.col(v);
      // One cache per variable, kept by the caller, so a later call finds each node's triangle
      // without a new search.
      P2NodeHost& h = hosts[v - 1];
      double dist = 0.0, xp[2];
      const HostStatus st = locate_node(back, bcounter, bstamp, logmet, xv, h, dist, xp, ierr);
      // Stops at the first node without a host. F, G and H then hold only the edges done so far
      // and must not be used.
      if (st != HostStatus::Inside) {
        if (st == HostStatus::Outside) {
          if (iverb > 0) kprint("======================outside", xv[0], xv[1], 0.0);
          ierr = 3;
        }
        if (iverb > 0) kprint("compute at ipopl", v);
        return;
      }
      double Lm[3], d1[2], d2[2], d3[2], le, g[2], hs[3];
      host_blend(h, back, Lm, d1, d2, d3);
      quadra_lenp2fdiffhess_(coordc.col(ia), xv, coordc.col(ib), La, Lm, Lb, h.L[0], h.L[1], h.L[2], d1, d2, d3, n,
                             ihess, le, g, hs);
      // The 1 keeps the base at 1 or more, so the powers and the division below hold for a length
      // of 0 as well.
      const double base = 1.0 + le;
      F += std::pow(base, p);
      if (iverb > 0) kprint(" debug fopl ", le, p);
      if (igrad <= 0) continue;
      // Chain rule factor: for a length of 1 and p = 2 the edge adds 4 to F and its gradient is
      // multiplied by 2 * 2 = 4.
      const double s = p * std::pow(base, p - 1.0);
      double* gv = G.col(v);
      // Assigned and not added, because a mid-edge node belongs to a single edge and that edge is
      // visited once.
      gv[0] = s * g[0];
      gv[1] = s * g[1];
      if (ldx == 3) gv[2] = 0.0;
      if (ihess <= 0) continue;
      double hb[3] = {s * hs[0], s * hs[1], s * hs[2]};
      // The outer part p (p - 1) base^(p - 2) g g^T, written with s: for a length of 1 and p = 2
      // the factor is 4 * 1 / 2 = 2. For p below 2 it is left out, and only the curvature of the
      // length enters.
      if (p >= 2.0) {
        hb[0] += s * (p - 1.0) * g[0] * g[0] / base;
        hb[1] += s * (p - 1.0) * g[0] * g[1] / base;
        hb[2] += s * (p - 1.0) * g[1] * g[1] / base;
      }
      double* hv = H.col(v);
      if (ldx == 3) {
        // The 3-D packing used here is 11, 12, 13, 22, 23, 33, with zeros wherever the third
        // direction takes part.
        const double packed[6] = {hb[0], hb[1], 0.0, hb[2], 0.0, 0.0};
        std::copy(packed, packed + 6, hv);
      } else {
        std::copy(hb, hb + 3, hv);
      }
    }
  }
}

void p2_optimlenedge2d_topo_(const LocSurface& back, StampCounter& counter, Vec1<int> stamp,
                             Cols<const double> logmet, int& host, const double* a, double* x, const double* b,
                             const double* Ma, const double* Mm, const double* Mb, int itermax, int n, double& f,
                             int iverb, int& ierr) {
  ierr = 0;
  double La[3], Lm[3], Lb[3], m3[3];
  cpymet3d2d_(Ma, m3);
  logmet2d_(m3, La);
  cpymet3d2d_(Mm, m3);
  // Only an initial value: each evaluation inside the background overwrites Lm with the blend at
  // the node's position.
  logmet2d_(m3, Lm);
  cpymet3d2d_(Mb, m3);
  logmet2d_(m3, Lb);
  // the cache starts without vertices, so that the first evaluation localises the node
  P2NodeHost cache;
  // The caller's host serves as the hint for the first search, and each exit hands the latest one
  // back.
  cache.host = host;
  int task = 0, iter = 0, oerr = 0;
  double g[2] = {0, 0}, h[3] = {0, 0, 0}, xopt[2] = {x[0], x[1]}, fopt = 1e30, dist = 0.0;
  double fbest = 1e30, xbest[2] = {x[0], x[1]};
  bool inside_seen = false;
  f = 0.0;
  for (;;) {
    // Taken before the minimiser moves x, as its step is the only measure of convergence used
    // below.
    const double xprev[2] = {x[0], x[1]};
    optim_newton_drivertype_(2, x, f, g, h, 1e-12, iter, itermax, task, iverb, xopt, fopt, oerr);
    if (oerr > 0) {
      ierr = oerr;
      host = cache.host;
      return;
    }
    if (task <= 0) break;
    // the full-step minimiser shows convergence through its step only
    if (iter > 1 && std::fmax(std::fabs(x[0] - xprev[0]), std::fabs(x[1] - xprev[1])) <= 1e-12) break;
    fgh_p2len2d_(back, counter, stamp, logmet, a, x, b, La, Lm, Lb, cache, 1.0, n, 1, 1, iverb, f, g, h, dist, ierr);
    // The length is flat along the chord of a straight edge: a full step there can leave the
    // background or stop lowering the length. Either ends the descent at the best node evaluated.
    if (ierr == 3 && inside_seen) {
      ierr = 0;
      break;
    }
    // Reached for a failed search, or when the first node evaluated is already outside. In the
    // latter case ierr is 3 and f holds the penalty, not a length.
    if (ierr > 0) {
      host = cache.host;
      return;
    }
    // Equal lengths and NaN end the descent too, so fbest falls strictly from one accepted node to
    // the next.
    if (inside_seen && !(f < fbest)) break;
    inside_seen = true;
    fbest = f;
    xbest[0] = x[0];
    xbest[1] = x[1];
  }
  host = cache.host;
  // x may have been moved past the best node by then, so position and length are put back
  // together.
  if (inside_seen) {
    x[0] = xbest[0];
    x[1] = xbest[1];
    f = fbest;
  }
}
