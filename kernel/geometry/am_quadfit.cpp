/*
 * Fits an implicit quadric to surface points by a smallest-eigenvector problem, then evaluates it
 * for gradient, curvature, foot point and tangency. Points are shifted to the origin and divided
 * by the scale before fitting, and the coefficients stay in those scaled coordinates, so each
 * query converts its input and rescales its result. The ring fit gathers the vertices around a
 * mesh vertex through the neighbour links and hands them to the plain fit. A fit must have
 * returned true before its QuadFit is queried, because the queries divide by the stored scale.
 */
#include "kernel/geometry/am_quadfit.hpp"

#include <algorithm>
#include <cmath>

#include "support/uti_liblapack.hpp"

namespace quadfit {

// Sizes the fixed arrays of both fitting routines: the plain fit ignores points past this count,
// and the ring fit stops collecting there.
constexpr int kMaxPoints = 64;

double dot(const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

void monomials(const double* X, double* m) {
  m[0] = X[0] * X[0], m[1] = X[1] * X[1], m[2] = X[2] * X[2];
  m[3] = X[0] * X[1], m[4] = X[0] * X[2], m[5] = X[1] * X[2];
  m[6] = X[0], m[7] = X[1], m[8] = X[2], m[9] = 1.0;
}

// F and its gradient in the scaled coordinates.
void eval_scaled(const double* c, const double* X, double& F, double* g) {
  double m[10];
  monomials(X, m);
  F = 0.0;
  for (int i = 0; i < 10; ++i) F += c[i] * m[i];
  // The factor 2 belongs to the squared terms only; each mixed coefficient feeds two components.
  // The order must match monomials.
  g[0] = 2 * c[0] * X[0] + c[3] * X[1] + c[4] * X[2] + c[6];
  g[1] = 2 * c[1] * X[1] + c[3] * X[0] + c[5] * X[2] + c[7];
  g[2] = 2 * c[2] * X[2] + c[4] * X[0] + c[5] * X[1] + c[8];
}

}  // namespace quadfit

bool am_quadfit_(int np, const double* pts, const double* origin, QuadFit& fit, QuadFitQuality& q) {
  using namespace quadfit;
  q = QuadFitQuality{};
  np = std::min(np, kMaxPoints);
  // Nine points in general position already determine a quadric, so a larger number is needed for
  // the residual to say something about the fit.
  if (np < 12) return false;
  double rho = 0.0;
  for (int i = 0; i < np; ++i) {
    const double d[3] = {pts[3 * i] - origin[0], pts[3 * i + 1] - origin[1], pts[3 * i + 2] - origin[2]};
    rho = std::max(rho, std::sqrt(dot(d, d)));
  }
  if (!(rho > 0.0)) return false;
  double M[100] = {}, X[kMaxPoints][3];
  for (int i = 0; i < np; ++i) {
    // Dividing by the largest distance keeps each coordinate within -1 and 1, so the quadratic,
    // linear and constant terms have comparable size. Unscaled points 1e-3 away would give squares
    // of 1e-6 beside the constant 1.
    for (int c = 0; c < 3; ++c) X[i][c] = (pts[3 * i + c] - origin[c]) / rho;
    double m[10];
    monomials(X[i], m);
    // M is the sum of m m^T, so c^T M c is the sum of F^2 for coefficients c, and the unit vector
    // making it least is the eigenvector of the smallest eigenvalue.
    for (int r = 0; r < 10; ++r)
      for (int s = 0; s < 10; ++s) M[r + 10 * s] += m[r] * m[s];
  }
  const int n = 10, lwork = 200;
  double ev[10], work[200];
  int info = 0;
  // dsyev overwrites M with the eigenvectors by column, eigenvalues ascending, so M[0..9] is the
  // wanted one. A second eigenvalue near zero means the quadric is not unique: for points in Z =
  // 0, the forms XZ, YZ, Z^2 and Z all vanish. The sign of an eigenvector is arbitrary, and so is
  // the side to which the gradient points.
  dsyev_("V", "U", &n, M, &n, ev, work, &lwork, &info, 1, 1);
  // points in a plane leave a space of quadrics through them (the plane times any linear form)
  if (info != 0 || !(ev[9] > 0.0) || ev[1] <= 1e-10 * ev[9]) return false;
  for (int c = 0; c < 3; ++c) fit.c[c] = origin[c];
  fit.c[3] = rho;
  for (int k = 0; k < 10; ++k) fit.c[4 + k] = M[k];
  double gmean = 0.0, worst = 0.0;
  for (int i = 0; i < np; ++i) {
    double F, g[3];
    eval_scaled(fit.c + 4, X[i], F, g);
    const double gn = std::sqrt(dot(g, g));
    // A vanishing gradient at one point sets 1e30, and the maximum carries it through the
    // remaining points, so the fit cannot pass as smooth.
    worst = gn > 0.0 ? std::max(worst, std::fabs(F) / gn) : 1e30;
    gmean += gn / np;
  }
  const double zero[3] = {0, 0, 0};
  double F0, g0[3];
  eval_scaled(fit.c + 4, zero, F0, g0);
  q.residual = worst;
  q.regular = gmean > 0.0 ? std::sqrt(dot(g0, g0)) / gmean : 0.0;
  const double g0n = std::sqrt(dot(g0, g0));
  q.centre = g0n > 0.0 ? std::fabs(F0) / g0n : 1e30;
  // the spread of the points: the eigenvalues of their covariance
  double mean[3] = {0, 0, 0}, C[9] = {};
  for (int i = 0; i < np; ++i)
    for (int c = 0; c < 3; ++c) mean[c] += X[i][c] / np;
  // The sum is not divided by np because only a ratio of eigenvalues is used. Eigenvalues 4 and
  // 0.16 give a spread of sqrt(0.04) = 0.2.
  for (int i = 0; i < np; ++i)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) C[r + 3 * c] += (X[i][r] - mean[r]) * (X[i][c] - mean[c]);
  const int three = 3, lw3 = 32;
  double e3[3], w3[32];
  dsyev_("N", "U", &three, C, &three, e3, w3, &lw3, &info, 1, 1);
  // The clamp removes a slightly negative eigenvalue left by rounding. If this second solve fails,
  // the spread is 0 but the fit itself is still returned.
  q.spread = info == 0 && e3[2] > 0.0 ? std::sqrt(std::max(e3[1], 0.0) / e3[2]) : 0.0;
  return true;
}

void am_quadeval_(const QuadFit& f, const double* x, double& F, double* grad) {
  double X[3];
  for (int k = 0; k < 3; ++k) X[k] = (x[k] - f.c[k]) / f.c[3];
  quadfit::eval_scaled(f.c + 4, X, F, grad);
  // Chain rule: X changes by 1/scale per unit of x. F itself needs no conversion.
  for (int k = 0; k < 3; ++k) grad[k] /= f.c[3];
}

double am_quadcurv_(const QuadFit& f, const double* x, const double* t) {
  double F, g[3];
  am_quadeval_(f, x, F, g);
  const double g2 = quadfit::dot(g, g);
  if (!(g2 > 0.0)) return 0.0;
  const double tg = quadfit::dot(t, g) / g2;
  double u[3] = {t[0] - tg * g[0], t[1] - tg * g[1], t[2] - tg * g[2]};
  const double u2 = quadfit::dot(u, u);
  if (!(u2 > 0.0)) return 0.0;
  // the Hessian in the unscaled coordinates: that of the scaled ones over the scale squared
  const double* c = f.c + 4;
  const double h[3][3] = {{2 * c[0], c[3], c[4]}, {c[3], 2 * c[1], c[5]}, {c[4], c[5], 2 * c[2]}};
  double uhu = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) uhu += u[i] * h[i][j] * u[j];
  // For a sphere of radius 2 stored with scale 1 as X^2 + Y^2 + Z^2 - 4, the gradient has length 4
  // and u'Hu is 2 u2, giving -0.5: the surface bends away from its outward gradient. Reversing the
  // sign of all coefficients reverses the result.
  return -uhu / (f.c[3] * f.c[3] * u2 * std::sqrt(g2));
}

bool am_quadfoot_(const QuadFit& f, const double* x, double reach, double* foot) {
  const double rho = f.c[3];
  double X[3], X0[3];
  for (int k = 0; k < 3; ++k) X[k] = X0[k] = (x[k] - f.c[k]) / rho;
  bool done = false;
  for (int it = 0; it < 12 && !done; ++it) {
    double F, g[3];
    quadfit::eval_scaled(f.c + 4, X, F, g);
    const double g2 = quadfit::dot(g, g);
    if (!(g2 > 0.0)) return false;
    double step2 = 0.0;
    for (int k = 0; k < 3; ++k) {
      // Each step goes to the zero of the linearised F along the gradient. From X = 2 on the unit
      // sphere, F = 3 and g = 4 give a step of 0.75, then 1.25 moves to 1.025.
      const double s = F * g[k] / g2;
      X[k] -= s;
      step2 += s * s;
    }
    done = step2 <= 1e-26;
  }
  const double d[3] = {X[0] - X0[0], X[1] - X0[1], X[2] - X0[2]};
  // The displacement is in scaled units, so reach is compared without the scale. On failure foot
  // is left untouched.
  if (!done || !(quadfit::dot(d, d) <= reach * reach)) return false;
  for (int k = 0; k < 3; ++k) foot[k] = f.c[k] + rho * X[k];
  return true;
}

bool am_quadtangent_(const QuadFit& f, const double* a, const double* b, const double* c, const double* nor) {
  const double cen[3] = {(a[0] + b[0] + c[0]) / 3.0, (a[1] + b[1] + c[1]) / 3.0, (a[2] + b[2] + c[2]) / 3.0};
  double F, g[3];
  am_quadeval_(f, cen, F, g);
  const double gn = std::sqrt(quadfit::dot(g, g)), nn = std::sqrt(quadfit::dot(nor, nor));
  // The absolute value makes the test independent of the arbitrary sign of the fit, and
  // multiplying by both lengths avoids a division.
  return gn > 0.0 && nn > 0.0 && std::fabs(quadfit::dot(g, nor)) >= std::cos(30.0 * 3.14159265358979 / 180.0) * gn * nn;
}

namespace quadfit {

// The triangles around v from k through the neighbour links (both ways when the fan is open):
// false when the walk meets a non-manifold edge or more than kQuadFanCap triangles.
bool fan_of(Cols<const int> bface, Cols<const int> fsufa, int k, int v, int* fan, int& nfan) {
  nfan = 0;
  auto local = [&](int t) { return bface(1, t) == v ? 1 : bface(2, t) == v ? 2 : bface(3, t) == v ? 3 : 0; };
  const int ik = local(k);
  if (ik == 0) return false;
  fan[nfan++] = k;
  // These are the links across the two edges that contain v, each opposite one of the other two
  // vertices; for ik = 3 they are links 1 and 2.
  const int starts[2] = {fsufa(ik % 3 + 1, k), fsufa((ik + 1) % 3 + 1, k)};
  for (int side = 0; side < 2; ++side) {
    int prev = k, t = starts[side];
    // Returning to k closes the fan and the second direction is skipped. A link of 0 is an open
    // border, after which the walk resumes from k the other way.
    while (t != k) {
      if (t < 0) return false;
      if (t == 0) break;
      const int i = local(t);
      if (i == 0 || nfan >= kQuadFanCap) return false;
      fan[nfan++] = t;
      const int a = fsufa(i % 3 + 1, t), b = fsufa((i + 1) % 3 + 1, t);
      // Of the two edges at v, the walk leaves by the one it did not enter through; prev must be
      // updated with t or it would turn back.
      const int next = a != prev ? a : b;
      prev = t;
      t = next;
    }
    if (t == k) break;
  }
  return true;
}

}  // namespace quadfit

bool am_quadfitring_(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, int k, int v, int* fan,
                     int& nfan, QuadFit& fit, QuadFitQuality& q) {
  using namespace quadfit;
  q = QuadFitQuality{};
  if (!fan_of(bface, fsufa, k, v, fan, nfan) || nfan < 3) return false;
  int pts[kMaxPoints], np = 0;
  auto add = [&](int p) {
    for (int i = 0; i < np; ++i)
      if (pts[i] == p) return;
    if (np < kMaxPoints) pts[np++] = p;
  };
  add(v);
  for (int i = 0; i < nfan; ++i)
    for (int j = 1; j <= 3; ++j) add(bface(j, fan[i]));
  // The count is frozen here so that vertices added below are not expanded into a third ring.
  // Entry 0 is v, whose fan is already done. A regular vertex with six neighbours ends with 1 + 6
  // + 12 = 19 points.
  const int nring1 = np;
  for (int i = 1; i < nring1; ++i) {
    int germ = 0;
    for (int j = 0; j < nfan && germ == 0; ++j)
      for (int l = 1; l <= 3; ++l)
        if (bface(l, fan[j]) == pts[i]) germ = fan[j];
    int fanu[kQuadFanCap], nfanu = 0;
    // A neighbour whose own fan cannot be walked only loses its contribution to the second ring;
    // the fit goes on with the points gathered.
    if (germ == 0 || !fan_of(bface, fsufa, germ, pts[i], fanu, nfanu)) continue;
    for (int j = 0; j < nfanu; ++j)
      for (int l = 1; l <= 3; ++l) add(bface(l, fanu[j]));
  }
  double xyz[3 * kMaxPoints];
  for (int i = 0; i < np; ++i)
    for (int c = 0; c < 3; ++c) xyz[3 * i + c] = coord(c + 1, pts[i]);
  return am_quadfit_(np, xyz, coord.col(v), fit, q);
}
