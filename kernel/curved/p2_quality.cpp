// Area and anisotropic quality of a quadratic triangle in a log-interpolated metric.
#include "kernel/curved/p2_quality.hpp"

#include <cmath>

#include "kernel/curved/aux_matexp.hpp"
#include "kernel/curved/p2_coefs.hpp"
#include "kernel/curved/p2_common.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// The six nodes of triangle k: positions (3 components) and control points.
struct P2Nodes {
  double pt[6][3];    // V1, V2, V3, then the high-order entries as read
  double ctrl[6][3];  // V1, V2, V3, C12, C23, C31
};

// `ncomp` is the number of coordinates kept: with 2 the third is set to 0, so a stray z cannot
// enter an area. With `lagrange` off, the `ho` entries are already control points and are copied
// through unchanged.
void read_nodes(Cols<const double> coord, Cols<const int> tri, Cols<const int> ho, int k, bool lagrange,
                int ncomp, P2Nodes& n) {
  for (int v = 0; v < 3; ++v) {
    const double* p = coord.col(tri(v + 1, k));
    const double* h = coord.col(ho(v + 1, k));
    for (int c = 0; c < 3; ++c) {
      n.pt[v][c] = c < ncomp ? p[c] : 0.0;
      n.pt[v + 3][c] = c < ncomp ? h[c] : 0.0;
    }
  }
  for (int v = 0; v < 3; ++v)
    for (int c = 0; c < 3; ++c) n.ctrl[v][c] = n.pt[v][c];
  // The control point inverts the curve at t = 1/2, m = (a + 2c + b)/4. With a = 0, b = 2 and m =
  // 1.5 it is (6 - 0 - 2)/2 = 2, while the straight midpoint m = 1 gives back 1.
  for (int e = 0; e < 3; ++e) {
    const int a = e, b = (e + 1) % 3;
    for (int c = 0; c < 3; ++c)
      n.ctrl[3 + e][c] = lagrange ? (4.0 * n.pt[3 + e][c] - n.pt[a][c] - n.pt[b][c]) / 2.0 : n.pt[3 + e][c];
  }
}

// Node log-metrics (3 values each) in the order V1, V2, V3, N12, N23, N31.
void node_logs(Cols<const int> tri, Cols<const int> ho, Cols<const double> met, int k, bool already_log,
               double (*L)[3]) {
  for (int v = 0; v < 6; ++v) {
    const int ip = v < 3 ? tri(v + 1, k) : ho(v - 2, k);
    double m3[3];
    cpymet3d2d_(met.col(ip), m3);
    if (already_log) {
      for (int c = 0; c < 3; ++c) L[v][c] = m3[c];
    } else {
      logmet2d_(m3, L[v]);
    }
  }
}

// Bernstein value of six node coefficients (V1, V2, V3, 12, 23, 31) at (l1, l2, l3).
inline double bern(const double* c, const double* l) {
  // The factor 2 makes the weights sum to (l1 + l2 + l3)^2 = 1, so six equal coefficients return
  // that constant. Slot 5 belongs to edge (V3, V1) and so pairs l[0] with l[2].
  return c[0] * l[0] * l[0] + c[1] * l[1] * l[1] + c[2] * l[2] * l[2] +
         2.0 * (c[3] * l[0] * l[1] + c[4] * l[1] * l[2] + c[5] * l[0] * l[2]);
}

// The blend is made on logarithms, so `out` is still a log-metric and must go through
// am_matexp_2d_ before a determinant is taken.
inline void bern_metric(const double (*L)[3], const double* l, double* out) {
  for (int c = 0; c < 3; ++c) {
    const double v[6] = {L[0][c], L[1][c], L[2][c], L[3][c], L[4][c], L[5][c]};
    out[c] = bern(v, l);
  }
}

// The lattice of order n: calls f(l, weight) for each point (weight 1/((n+1)(n+2)), the centroid
// with weight 1/2 for n = 0, nothing for n < 0).
template <class F>
void for_lattice(int n, F f) {
  if (n < 0) return;
  if (n == 0) {
    const double l[3] = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
    f(l, 0.5);
    return;
  }
  // There are (n+1)(n+2)/2 points, so the weights sum to 1/2, the area of the reference triangle.
  // For n = 2 that is 6 points of weight 1/12.
  const double w = 1.0 / (double(n + 1) * double(n + 2));
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n - i; ++j) {
      const double l[3] = {double(i) / n, double(j) / n, 1.0 - double(i) / n - double(j) / n};
      f(l, w);
    }
}

// The message text is shared by the three callers; `which` tells them apart: 1 for the mean
// metric, 2 for the lattice area, 3 for the quality.
[[noreturn]] [[gnu::cold]] void singular_exp(int which, double det, bool with_det) {
  kprint(" ## p2_triarea_mp0 caught =0 det of exp mat ... (", which, ")");
  if (with_det) kprint(" det = ", det);
  vardoa_internalexit_();
}

}  // namespace

void cpymet3d2d_(const double* in6, double* out3) {
  const double a = in6[0], b = in6[1], c = in6[3];
  out3[0] = a;
  out3[1] = b;
  out3[2] = c;
}

// The inputs are read into locals before the first write, so `in3` and `out6` may be the same
// array; otherwise the zero put in slot 2 would destroy m22.
void cpymet2d3d_(const double* in3, double* out6) {
  const double a = in3[0], b = in3[1], c = in3[2];
  out6[0] = a;
  out6[1] = b;
  out6[2] = 0.0;
  out6[3] = c;
  out6[4] = 0.0;
  out6[5] = 1.0;
}

// The Jacobian is quadratic and each of its Bernstein terms integrates to 1/12 over the reference
// triangle, so the result is exact. For (0,0), (1,0), (0,1) with straight edges the six
// coefficients are 1 and the area is 6/12 = 0.5. Folded parts count negatively and cancel against
// the rest.
double p2_triarea0_(const double* V1, const double* V2, const double* V3, const double* C12, const double* C23,
                    const double* C31) {
  double N[6];
  p2_jacob_coefs2d0_(V1, V2, V3, C12, C23, C31, N);
  return (N[0] + N[1] + N[2] + N[3] + N[4] + N[5]) / 12.0;
}

double p2_triarea_(Cols<const double> coord, Cols<const int> tri, Cols<const int> ho, int k) {
  if (tri(1, k) <= 0) return 0.0;
  P2Nodes n;
  read_nodes(coord, tri, ho, k, true, 2, n);
  return p2_triarea0_(n.ctrl[0], n.ctrl[1], n.ctrl[2], n.ctrl[3], n.ctrl[4], n.ctrl[5]);
}

// Triangle k must be live: its node metrics are read before p2_triarea_ tests for deletion. The
// result keeps the sign of the area.
double p2_triarea_mp0_(Cols<const int> tri, Cols<const int> ho, Cols<const double> coord, Cols<const double> met,
                       int k) {
  double L[6][3];
  node_logs(tri, ho, met, k, false, L);
  double lm[3] = {0, 0, 0}, m[3];
  for (int v = 0; v < 6; ++v)
    for (int c = 0; c < 3; ++c) lm[c] += L[v][c] / 6.0;
  am_matexp_2d_(lm, m);
  const double d = m[0] * m[2] - m[1] * m[1];
  // The determinant of an exponential is positive in exact arithmetic, so this catches underflow
  // and very coarse metrics. An isotropic metric 1/h^2 has determinant h^-4, which drops below
  // 2^-52 once h exceeds 8192.
  if (std::fabs(d) < kCurvedEps) singular_exp(1, d, true);
  return std::sqrt(std::fabs(d)) * p2_triarea_(coord, tri, ho, k);
}

double p2_triarea_mp2_(Cols<const int> tri, Cols<const int> ho, Cols<const double> coord, Cols<const double> met,
                       int k, int n) {
  if (n < 0) return 0.0;
  double L[6][3];
  node_logs(tri, ho, met, k, false, L);
  P2Nodes nd;
  read_nodes(coord, tri, ho, k, true, 2, nd);
  double N[6];
  p2_jacob_coefs2d0_(nd.ctrl[0], nd.ctrl[1], nd.ctrl[2], nd.ctrl[3], nd.ctrl[4], nd.ctrl[5], N);
  double sum = 0.0;
  for_lattice(n, [&](const double* l, double w) {
    double lg[3], m[3];
    bern_metric(L, l, lg);
    am_matexp_2d_(lg, m);
    const double sd = m[0] * m[2] - m[1] * m[1];
    const double d = std::fabs(sd);
    if (d < kCurvedEps) singular_exp(2, sd, true);
    // The absolute value is taken point by point, so inverted regions add to the sum here, whereas
    // they cancel in p2_triarea0_.
    sum += std::fabs(bern(N, l)) * std::sqrt(d) * w;
  });
  return sum;
}

double p2_triqualaniso_(int nfac, Cols<const int> tri, Cols<const int> ho, Cols<const double> coord,
                        Cols<const double> met, int k, int lagflag, int logflag, int p, int meanflag, int n) {
  if (k < 1 || k > nfac || tri(1, k) <= 0) return kP2QualInvalid;
  double L[6][3];
  node_logs(tri, ho, met, k, logflag >= 1, L);
  P2Nodes nd;
  read_nodes(coord, tri, ho, k, lagflag > 0, 3, nd);
  double N[6];
  p2_jacob_coefs2d0_(nd.ctrl[0], nd.ctrl[1], nd.ctrl[2], nd.ctrl[3], nd.ctrl[4], nd.ctrl[5], N);
  // A Bernstein form lies between its smallest and largest coefficient, so six positive
  // coefficients prove the Jacobian positive over the whole triangle, and the division by J below
  // cannot meet zero. The negated test also rejects NaN.
  for (double v : N)
    if (!(v >= kCurvedEps)) return kP2QualInvalid;
  double qmax = -1.0, sq = 0.0, sf = 0.0, sj = 0.0;
  for_lattice(n, [&](const double* l, double w) {
    double lg[3], m[3];
    bern_metric(L, l, lg);
    am_matexp_2d_(lg, m);
    const double d = std::fabs(m[0] * m[2] - m[1] * m[1]);
    if (d < kCurvedEps) singular_exp(3, 0.0, false);
    const double m6[6] = {m[0], m[1], 0.0, m[2], 0.0, 1.0};
    double fc[6];
    compute_p2_triangle_froebenius_coefficients_aniso_(&nd.ctrl[0][0], m6, fc);
    // position order (V2, 23, V3, 12, 31, V1) to node order (V1, V2, V3, 12, 23, 31)
    const double fn[6] = {fc[5], fc[0], fc[2], fc[3], fc[1], fc[4]};
    const double F = bern(fn, l), J = bern(N, l);
    const double q = F / (std::sqrt(d) * std::fabs(J));
    if (p < 1) {
      qmax = std::fmax(qmax, q);
    } else {
      double qp = 1.0, fp = 1.0, jp = 1.0;
      for (int i = 0; i < p; ++i) {
        qp *= q;
        fp *= F;
        jp *= J;
      }
      sq += qp * w;
      // `sf` and `sj` leave out w because it is the same at every lattice point and cancels in
      // their ratio.
      sf += fp;
      sj += jp;
    }
  });
  // For the usual n = 2 this is the worst value over the three vertices and the three edge
  // midpoints in parameter space.
  if (p < 1) return kP2QualNorm * qmax;
  // no lattice point: the empty aggregate is 0
  if (n < 0) return 0.0;
  if (meanflag >= 1) return kP2QualNorm * std::pow(sq, 1.0 / p);
  return kP2QualNorm * std::pow(sf, 1.0 / p) / std::pow(sj, 1.0 / p);
}
