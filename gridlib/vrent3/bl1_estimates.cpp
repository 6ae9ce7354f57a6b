// Flat-plate boundary-layer estimates, laminar (type 1) or turbulent (type 2): skin friction,
// thickness and the conversions between velocity, wall distance and their wall-unit forms.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::round_half;

namespace {

// Converts between wall distance and velocity in a flat-plate boundary layer, with velocities as
// fractions of the free stream and re taken per unit length. The laminar profile is a sine over
// the thickness, so its y+ is y over that thickness and its u+ is plain u. The turbulent one
// scales both by the friction velocity and follows a wall law that gives y+ from u+ directly,
// while the opposite direction is iterated. Types other than 1 and 2 give 0, or leave the
// arguments of bl1_param untouched.
constexpr double kappa = 0.41;
constexpr double e_kb = 0.12873490358780423;       // e^(-kappa B), B = 5
constexpr double kappa_e_kb = 0.05278131047099973;  // kappa e^(-kappa B)
constexpr double pi = 3.14159265358979323846;

double re_x(double re, double x) { return re * std::max(x, 0.0); }
// For re x = 1e6 the friction coefficient is 0.00376 and the result 0.0434, which puts the free
// stream at u+ = 23.1.
double u_tau(double re, double x) { return std::sqrt(std::fabs(bl1_cf(2, re, x)) / 2.0); }

// The wall law y+ of u+ (u+ at least 3).
double wall_law(double v) {
  const double g = kappa * v;
  return v + e_kb * (std::exp(g) - 1 - g - g * g / 2 - g * g * g / 6);
}

}  // namespace

double bl1_cf(int type, double re, double x) {
  const double r = re_x(re, x);
  if (type == 1) return 0.664 / std::sqrt(r);
  if (type == 2) {
    const double l = std::log(0.06 * r);
    return 0.455 / (l * l);
  }
  return 0;
}

double bl1_del(int type, double re, double x) {
  const double r = re_x(re, x);
  if (type == 1) return 5 * std::max(x, 0.0) / std::sqrt(r);
  if (type == 2) return 0.16 * std::max(x, 0.0) * std::pow(r, -1.0 / 7.0);
  return 0;
}

double bl1_yp_y(int type, double re, double x, double y) {
  if (type == 1) return y / bl1_del(1, re, x);
  if (type == 2) return y * re * u_tau(re, x);
  return 0;
}

double bl1_y_yp(int type, double re, double x, double yp) {
  if (type == 1) return yp * bl1_del(1, re, x);
  if (type == 2) return yp / (re * u_tau(re, x));
  return 0;
}

double bl1_up_u(int type, double re, double x, double u) {
  if (type == 1) return u;
  if (type == 2) return u / u_tau(re, x);
  return 0;
}

// The cap at the free stream makes this the inverse of bl1_up_u only up to u = 1.
double bl1_u_up(int type, double re, double x, double up) {
  if (type == 1) return up;
  if (type == 2) return std::min(up * u_tau(re, x), 1.0);
  return 0;
}

double bl1_yp_up(int type, double up) {
  if (type == 1) return (2 / pi) * std::asin(std::clamp(up, 0.0, 1.0));
  if (type == 2) {
    const double v = std::max(up, 0.0);
    // The two branches nearly meet: at u+ = 3 the wall law gives y+ = 3.016.
    return v < 3 ? v : wall_law(v);
  }
  return 0;
}

double bl1_u_y(int type, double re, double x, double y) {
  if (type == 1) {
    const double del = bl1_del(1, re, x);
    return std::sin((pi / 2) * std::clamp(y, 0.0, del) / del);
  }
  if (type != 2) return 0;
  const double yp = bl1_yp_y(2, re, x, std::max(y, 0.0));
  double up = yp;
  if (yp >= 3) {
    // Further out the logarithmic law is the closer start: y+ = 100 gives ln(100) / 0.41 + 5 =
    // 16.2.
    const double start = yp < 10 ? yp : std::log(yp) / kappa + 5;
    double f = start;
    bool converged = false;
    for (int it = 0; it < 100 && !converged; ++it) {
      const double g = kappa * f, h = std::exp(g);
      // A Newton step on wall_law(f) - yp; the denominator is the derivative of the law and is
      // written with the same exponential h.
      const double step = -(f - yp + (h - 1 - g - (g / 6 + 0.5) * g * g) * e_kb) /
                          ((h - 1 - (0.5 * g + 1) * g) * kappa_e_kb + 1);
      f += step;
      converged = std::fabs(step) <= 1e-6;
    }
    up = converged ? f : start;
  }
  return bl1_u_up(2, re, x, std::min(up, bl1_up_u(2, re, x, 1.0)));
}

double bl1_y_u(int type, double re, double x, double u) {
  if (type == 1) return (2 * bl1_del(1, re, x) / pi) * std::asin(std::clamp(u, 0.0, 1.0));
  if (type != 2) return 0;
  const double c = bl1_y_yp(2, re, x, 1.0);
  const double up = std::max(u, 0.0);
  // Taking y+ = u+ drops the positive exponential part of the law, so y0 does not lie beyond the
  // sought distance.
  const double y0 = bl1_y_yp(2, re, x, up / u_tau(re, x));
  double e = bl1_u_y(2, re, x, y0) - up;
  double f = c + y0, g = c, h = 2 * c + 1;
  for (int it = 0; it < 100; ++it) {
    const double diff = bl1_u_y(2, re, x, f) - up;
    // Equal residuals would divide by zero. The point then stays where it is, the remaining passes
    // repeat it and y0 is returned.
    if (diff != e) {
      g = g * diff / (e - diff);
      f += g;
      h = std::fabs(g);
    }
    e = diff;
    if (h <= 0.001 * c) return f;
  }
  return y0;
}

double bl1_y_up(int type, double re, double x, double up) {
  if (type == 1) return bl1_y_u(1, re, x, up);
  if (type == 2) return bl1_y_yp(2, re, x, bl1_yp_up(2, up));
  return 0;
}

double bl1_u_yp(int type, double re, double x, double yp) { return bl1_u_y(type, re, x, bl1_y_yp(type, re, x, yp)); }
double bl1_up_y(int type, double re, double x, double y) { return bl1_up_u(type, re, x, bl1_u_y(type, re, x, y)); }
double bl1_up_yp(int type, double re, double x, double yp) {
  return bl1_up_y(type, re, x, bl1_y_yp(type, re, x, yp));
}
double bl1_yp_u(int type, double re, double x, double u) { return bl1_yp_up(type, bl1_up_u(type, re, x, u)); }

// In fractions of lo..hi, values below s follow a parabola that joins the line at s with slope 1
// and bottoms out at s / 2. With lo = 0, hi = 1 and s = 0.2, v = 0.1 gives 0.125 and v = 0 gives
// 0.1.
double bl1_xm(double s, double hi, double lo, double v) {
  const double t = (v - lo) / (hi - lo);
  const double r = s > t ? (s + t * t / s) / 2 : t;
  return lo + r * (hi - lo);
}

// A zero marks the first-cell value to be derived from the other, with *y1p tested first. For
// turbulent flow, *u1p = 1 and a loose *ratemax give *ratemax = 1.507 and *rate = 1.051.
void bl1_param(int* nl, int type, double* u1p, double* y1p, double* rate, double* one, double re, double x,
               double* ratemax) {
  if (type != 1 && type != 2) return;
  if (*y1p == 0) *y1p = bl1_yp_up(type, *u1p);
  else if (*u1p == 0) *u1p = bl1_up_yp(type, re, x, *y1p);
  *one = 1;
  if (type == 1) {
    auto y = [&](double u) { return bl1_y_u(1, re, x, u); };
    const double y1 = bl1_y_yp(1, re, x, *y1p), yh = y(0.5);
    const double du = *u1p;
    *nl = round_half(yh / y1) + 2;
    *rate = 2 * du <= 0.5 ? (yh - y(0.5 - du)) / (y(0.5 - du) - y(0.5 - 2 * du)) : 1;
    if (2 * du <= 0.9) *ratemax = std::min(*ratemax, (y(0.9) - y(0.9 - du)) / (y(0.9 - du) - y(0.9 - 2 * du)));
    return;
  }
  *ratemax = std::min(std::exp(kappa * *u1p), *ratemax);
  *rate = 1 + kappa * *u1p * (*ratemax - 1) / (*ratemax * std::log(15.0));
  *nl = round_half(4 / *y1p) + 1;
}

// Each buffer must have room for 41 characters, the terminator included.
void bl1_version(char* compile_os, char* compile_date, char* version_date, char* version_number) {
  std::snprintf(compile_os, 41, "%s", "");
  std::snprintf(compile_date, 41, "%s", "");
  std::snprintf(version_date, 41, "%s", "12/28/26 @ 05:00 AM");
  std::snprintf(version_number, 41, "%s", "1.0.0");
}
