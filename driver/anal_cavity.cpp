/*
 * Sums a truncated partial-wave series for the displacement on the unit sphere, first as radial
 * and polar components, then as Cartesian ones. For each order, field takes the Bessel and Hankel
 * values, solves a 2x2 system for the two scattered amplitudes when they are wanted, and weights
 * the terms by a Legendre polynomial and its polar derivative. anal_cavity_ runs it with the
 * scattered waves on; pl_ stands apart and shares nothing with the series.
 */
#include "driver/anal_cavity.hpp"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "support/kprint.hpp"
#include "support/vardoa_bessel.hpp"

namespace {

using cplx = std::complex<double>;

// Number of Legendre terms of the series.
constexpr int kTerms = 23;
// Below it the point stands on the z axis (the single-precision value of 1e-8, widened).
constexpr double kAxis = double(1e-8f);

// Spherical Bessel function j_n(k) and spherical Hankel function of the first kind h_n(k), from the
// cylindrical functions of order n + 1/2.
double sph_j(int n, double k) { return std::sqrt(std::numbers::pi / (2 * k)) * besselj_(n, 0.5, k); }
cplx sph_h(int n, double k) {
  double h[2];
  besselh_(h, n, 0.5, k);
  return std::sqrt(std::numbers::pi / (2 * k)) * cplx(h[0], h[1]);
}

}  // namespace

void anal_cavity_detail::field(const double* x, double ks, double kp, bool scattered, double* u) {
  const double ct = x[2];
  const double rho = std::sqrt(x[0] * x[0] + x[1] * x[1]);
  const cplx i(0.0, 1.0);
  cplx ur = 0.0, uth = 0.0;
  cplx in = 1.0;  // i^n
  for (int n = 0; n < kTerms; ++n, in *= i) {
    const cplx g = in / (i * kp);
    const double jn = sph_j(n, kp), jn1 = sph_j(n + 1, kp);
    const cplx hn = sph_h(n, kp), hn1 = sph_h(n + 1, kp);
    const cplx hsn = sph_h(n, ks), hsn1 = sph_h(n + 1, ks);
    const double dn = n;
    cplx a = 0.0, b = 0.0;
    if (scattered) {
      const cplx e11 = (dn * dn - dn - ks * ks / 2) * hn + 2 * kp * hn1;
      const cplx e12 = dn * (dn + 1) * ((dn - 1) * hsn - ks * hsn1);
      const cplx e21 = (dn - 1) * hn - kp * hn1;
      const cplx e22 = (dn * dn - 1 - ks * ks / 2) * hsn + ks * hsn1;
      const double f1 = (dn * dn - dn - ks * ks / 2) * jn + 2 * kp * jn1;
      const double f2 = (dn - 1) * jn - kp * jn1;
      // Cramer's rule: d is the determinant of the 2x2 system, and a and b share it. Without the
      // scattered waves both stay zero and only the incident terms are summed.
      const cplx d = e11 * e22 - e12 * e21;
      a = -(2 * dn + 1) * g * (f1 * e22 - f2 * e12) / d;
      b = (2 * dn + 1) * g * (f1 * e21 - f2 * e11) / d;
    }
    // P_n and P_{n-1} at cos(theta), from P_0 for every order.
    double p = 1.0, pm = 0.0;
    for (int m = 0; m < n; ++m) {
      const double next = ((2 * m + 1) * ct * p - m * pm) / (m + 1);
      pm = p;
      p = next;
    }
    // Derivative of P_n with respect to theta. For n = 1 it is (ct * ct - 1) / rho, that is -rho.
    // It vanishes on the axis, where the quotient would divide by zero.
    const double dp = (n == 0 || rho <= kAxis) ? 0.0 : dn * (ct * p - pm) / rho;
    ur += p * ((2 * dn + 1) * g * (dn * jn - kp * jn1) + a * (dn * hn - kp * hn1) + b * dn * (dn + 1) * hsn);
    uth += dp * ((2 * dn + 1) * g * jn + a * hn + b * ((dn + 1) * hsn - ks * hsn1));
  }
  double cphi = 0.0, sphi = 0.0;
  // On the axis the azimuth is undefined; leaving both at zero makes u_x and u_y zero there.
  if (rho > kAxis) {
    cphi = x[0] / rho;
    sphi = x[1] / rho;
  }
  const cplx h = rho * ur + ct * uth;
  const cplx comp[3] = {cphi * h, sphi * h, ct * ur - rho * uth};
  for (int k = 0; k < 3; ++k) {
    u[2 * k] = comp[k].real();
    u[2 * k + 1] = comp[k].imag();
  }
}

void anal_cavity_(const double* x, const double& ks, const double& kp, double* u) {
  anal_cavity_detail::field(x, ks, kp, true, u);
}

double pl_(const double& x, const int& n) {
  constexpr int kMax = 500;
  if (n < 0 || n > kMax) {
    kprintf("  ## ERROR: PL: ORDER %d OUTSIDE 0 TO %d \n", n, kMax);
    return std::numeric_limits<double>::quiet_NaN();
  }
  double p[kMax + 1];
  p[0] = 1.0;
  if (n >= 1) p[1] = x;
  // Three-term recurrence: for x = 0.5, p[2] = (3 * 0.5 * 0.5 - 1) / 2 = -0.125.
  for (int m = 1; m < n; ++m) p[m + 1] = (float(2 * m + 1) * x * p[m] - m * p[m - 1]) / (m + 1);
  return p[n];
}
