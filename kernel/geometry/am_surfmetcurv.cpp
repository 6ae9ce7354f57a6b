/*
 * Turns principal curvatures, or the curvature of a curve, into a metric by building an
 * orthonormal frame and one eigenvalue 1/h^2 per axis. Except for the scalar curve form, each
 * routine first stores the isotropic metric of size hmax, so an early return still leaves a usable
 * result. Sizes are kept squared throughout and are inverted only when the eigenvalues are formed.
 * The routines share no state beyond the constants and small helpers at the top.
 */
#include "kernel/geometry/am_surfmetcurv.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"

namespace {

// Also the floor under curvatures before inversion, which caps a radius at 1e10 and avoids a
// division by zero.
constexpr double kSmcFlat = 1e-10;   // a curvature this small is none
constexpr double kSmcDegen = 1e-15;  // squared tangent or normal lengths below this are degenerate
constexpr double kSmcPi = 3.14159265358979;

double smc_sq3(const double* a) { return a[0] * a[0] + a[1] * a[1] + a[2] * a[2]; }

void smc_cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

void smc_isotropic(double hmax, double* met) {
  const double l = 1.0 / (hmax * hmax);
  met[0] = l, met[1] = 0, met[2] = 0, met[3] = l, met[4] = 0, met[5] = l;
}

// The metric over the frame (a, b, c) with eigenvalues l.
void smc_frame(const double* a, const double* b, const double* c, const double* l, double* met) {
  // Each axis fills three consecutive entries, in the same order as the eigenvalues: l[0] belongs
  // to a, l[1] to b, l[2] to c.
  double r[9];
  for (int i = 0; i < 3; ++i) r[i] = a[i], r[3 + i] = b[i], r[6 + i] = c[i];
  getmet3_(l, r, met);
}

}  // namespace

void am_surfmetcurv_(const int32_t& ip, const double& eps, const double& hmin, const double& hmax, const int32_t& law,
                     const double& ratio, const double* deriv, const double* curv, double* met, double* nor,
                     int32_t& ierr) {
  smc_isotropic(hmax, met);
  const double* su = deriv + 3;
  const double* sv = deriv + 6;
  const double lu = smc_sq3(su), lv = smc_sq3(sv);
  // Must precede the normalisation, which divides by this length. On this return and the next one
  // nor is not written.
  if (lu < kSmcDegen) {
    kprint("  ## WARNING : AM_SURFMETCURV: DEGENERATED (TANGENT1) SURFACE AT POINT ", ip, lu);
    ierr = 1;
    return;
  }
  if (lv < kSmcDegen) {
    kprint("  ## WARNING : AM_SURFMETCURV: DEGENERATED (TANGENT2) SURFACE AT POINT ", ip, lv);
    ierr = 1;
    return;
  }
  double a[3], b[3], n[3];
  for (int i = 0; i < 3; ++i) a[i] = su[i] / std::sqrt(lu), b[i] = sv[i] / std::sqrt(lv);
  // The cross product of unit tangents has the squared sine of their angle as squared length, so
  // the test on ln does not depend on how fast the parameters run.
  smc_cross(a, b, n);
  const double ln = smc_sq3(n);
  if (ln <= kSmcDegen) {
    for (int i = 0; i < 3; ++i) nor[i] = n[i];
    kprint("  ## WARNING : AM_SURFMETCURV: DEGENERATED SURFACE AT POINT ", ip, ln);
    kprint(" point ", deriv[0], deriv[1], deriv[2]);
    kprint(" t1 - norm ", lu);
    kprint(" t2 - norm ", lv);
    bystep_();
    ierr = 1;
    return;
  }
  for (int i = 0; i < 3; ++i) nor[i] = n[i] / std::sqrt(ln);
  const double k1 = std::abs(curv[0]), k2 = std::abs(curv[4]);
  const double R1 = 1.0 / std::max(k1, kSmcFlat), R2 = 1.0 / std::max(k2, kSmcFlat);
  // With eps = 0.01 this is 0.0796; a radius of 10 then gives h^2 = 7.96, a size of about 2.82.
  const double chord = 4.0 * eps * (2.0 - eps);
  double h1, h2;
  // Both directions get the same absolute chord error, eps times the smaller radius, through h^2 =
  // 4 s (2 R - s). For eps = 0.01, R1 = 1 and R2 = 10, s is 0.01, h1 = 0.0796 and h2 = 0.7996.
  if (R1 <= R2) {
    h1 = chord * R1 * R1;
    h2 = 4.0 * eps * R1 * (2.0 * R2 - eps * R1);
  } else {
    h2 = chord * R2 * R2;
    h1 = 4.0 * eps * R2 * (2.0 * R1 - eps * R2);
  }
  const double hmax2 = hmax * hmax;
  if (law == 1) {
    if (k1 <= kSmcFlat) h1 = hmax2;
    if (k2 <= kSmcFlat) h2 = hmax2;
  } else if (k1 <= kSmcFlat || k2 <= kSmcFlat) {
    h1 = h2 = hmax2;
  } else {
    h1 = h2 = chord * std::min(R1 * R1, R2 * R2);
  }
  // The lower bound comes last, so hmin wins if it exceeds hmax.
  h1 = std::min(h1, hmax2), h2 = std::min(h2, hmax2);
  if (hmin > 0.0) h1 = std::max(h1, hmin * hmin), h2 = std::max(h2, hmin * hmin);
  double l[3] = {1.0 / h1, 1.0 / h2, 0.0};
  // Eigenvalues go as 1/h^2, hence the squared ratio. Only the coarser direction is refined:
  // eigenvalues 100 and 1 with ratio 5 become 100 and 4, sizes 0.1 and 0.5.
  if (ratio >= 1.0) {
    if (l[1] < l[0])
      l[1] = std::max(l[0] / (ratio * ratio), l[1]);
    else
      l[0] = std::max(l[1] / (ratio * ratio), l[0]);
  }
  l[2] = std::max(l[0], l[1]);
  smc_frame(curv + 1, curv + 5, nor, l, met);
  ierr = 0;
}

void am_linmetcurv_(const int32_t&, const double& eps, const double& hmin, const double& hmax, const double* deriv,
                    const double* curv, double* met, int32_t& ierr) {
  smc_isotropic(hmax, met);
  ierr = 0;
  const double kappa = std::abs(curv[0]);
  // A straight curve leaves here with ierr 0 and size hmax; its zero X' x X'' would otherwise be
  // taken for an error below.
  if (!(kappa > 0.0)) return;
  double b[3];
  smc_cross(deriv + 3, deriv + 6, b);
  const double lb = smc_sq3(b);
  const double* d = curv + 1;
  if (lb <= 0.0 || smc_sq3(d) <= 0.0) {
    ierr = 1;
    return;
  }
  for (double& x : b) x /= std::sqrt(lb);
  double e2[3], e3[3];
  // The binormal only serves to complete the frame around d, which is used as given and so has to
  // be a unit vector. The sign of e3 has no effect on the metric.
  smc_cross(d, b, e2);
  smc_cross(d, e2, e3);
  const double hmax2 = hmax * hmax;
  const double h2 = kappa <= kSmcFlat ? hmax2 : std::min(4.0 * eps * (2.0 - eps) / (kappa * kappa), hmax2);
  const double l1 = hmin > 0.0 && h2 <= hmin * hmin ? 1.0 / (hmin * hmin) : 1.0 / h2;
  const double l[3] = {l1, 1.0 / hmax2, 1.0 / hmax2};
  smc_frame(d, e2, e3, l, met);
}

void am_surfmetcurvold_(const int32_t&, const double& s, const double& angle, const double& hmin, const double& hmax,
                        const double* deriv, const double* curv, double* met, double* nor, int32_t& ierr) {
  smc_isotropic(hmax, met);
  double n[3];
  smc_cross(deriv + 3, deriv + 6, n);
  const double ln = smc_sq3(n);
  if (ln <= 0.0) {
    for (int i = 0; i < 3; ++i) nor[i] = n[i];
    ierr = 1;
    return;
  }
  for (int i = 0; i < 3; ++i) nor[i] = n[i] / std::sqrt(ln);
  const double k1 = std::abs(curv[0]), k2 = std::abs(curv[4]);
  const double R1 = 1.0 / std::max(k1, kSmcFlat), R2 = 1.0 / std::max(k2, kSmcFlat);
  const double hmin2 = hmin * hmin, hmax2 = hmax * hmax;
  // Clamps a squared size; hmax is applied last and wins over hmin, unlike in am_surfmetcurv_.
  auto bound = [&](double q, double k) { return k <= kSmcFlat ? hmax2 : std::min(std::max(q, hmin2), hmax2); };
  const double q1 = bound(4.0 * s * (2.0 * R1 - s), k1), q2 = bound(4.0 * s * (2.0 * R2 - s), k2);
  const double w = R2 * (1.0 - std::cos(kSmcPi * angle / 180.0));
  const double p1 = bound(4.0 * std::abs((2.0 * R1 - w) * w), k1), p2 = bound(4.0 * std::abs(w * (2.0 * R2 - w)), k2);
  // The largest eigenvalue is the smallest of the four squared sizes, so both tangent directions
  // meet the strictest bound, while the normal keeps hmax.
  const double lam = std::max({1.0 / q1, 1.0 / q2, 1.0 / p1, 1.0 / p2});
  const double l[3] = {lam, lam, 1.0 / hmax2};
  smc_frame(curv + 1, curv + 5, nor, l, met);
  ierr = 0;
}

void am_linmetcurvold_(const int32_t&, const double& s, const double& angle, const double& hmin, const double& hmax,
                       const double*, const double* curv, double& met, int32_t& ierr) {
  const double R = 1.0 / std::abs(curv[0]);
  const double sn = std::sin(kSmcPi * angle / 180.0);
  // The second term is the chord subtending twice the angle. For R = 1, s = 0.1 and 30 degrees the
  // terms are 0.76 and 1, so the chord error decides if hmax is larger.
  const double h2 = std::min({4.0 * std::abs(s * (2.0 * R - s)), 4.0 * R * R * sn * sn, hmax * hmax});
  met = 1.0 / std::max(h2, hmin * hmin);
  ierr = 0;
}
