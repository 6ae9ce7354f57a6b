// The analytic test functions of the metric tool.
#include "highorder/qwk_anafun.hpp"

#include <cmath>
#include <limits>

#include "support/kprint.hpp"

namespace {

constexpr double kPi = 3.141592653589793;

double fun2d(int ifun, double x, double y) {
  switch (ifun) {
    case 1:
      // In expanded form this is 0.1 x^3 + x^2 + 0.00001 y^4 + y^2.
      return (0.1 * x * x + x) * x + (0.00001 * y * y * y + y) * y;
    case 2:
      // The value peaks at 1 on the circle x^2 + y^2 = 0.06, where the absolute value leaves a
      // crease.
      return std::exp(-std::fabs(x * x + y * y - 0.06));
    case 3:
      return std::cos(0.5 * kPi * x) * std::cos(0.5 * kPi * y);
    case 4:
      return x > 0.0 ? 1.0 : 0.0;
    case 5:
      // The step follows the ellipse centred at (0.5, 0) with half-axes 0.5 and 1; the curve
      // itself belongs to the zero side.
      return 4.0 * (x - 0.5) * (x - 0.5) + y * y > 1.0 ? 1.0 : 0.0;
    case 6: {
      // The exponent equals -A^2 with A between 0 and 20, so the fast sine shows only where cos(15
      // r) is close to -1. At A = 10 its factor is already e^-100.
      const double R = x * x + (y + 0.6) * (y + 0.6), r = std::sqrt(R), c = std::cos(15.0 * r), A = 10.0 + 10.0 * c;
      return (0.5 + R) * (0.5 + R) * (A + std::exp((-10.0 - 10.0 * c) * A) * std::sin(250.0 * r));
    }
    case 7: {
      // Each half-plane has its own centre, (-0.5, 0.5) or (0.5, -0.5). The two forms of c agree
      // on x = 0 only at y = 0, so the field generally jumps across that line.
      const double c = x <= 0.0 ? 10.0 * ((x + 0.5) * (x + 0.5) + (y - 0.5) * (y - 0.5))
                                : 10.0 * ((x - 0.5) * (x - 0.5) + (y + 0.5) * (y + 0.5));
      return std::exp(c * std::sin(c));
    }
    case 8:
      // Rings around (1, 1) that repeat every 0.5 of distance.
      return std::sin(12.566370614359172 * std::sqrt((x - 1.0) * (x - 1.0) + (y - 1.0) * (y - 1.0)));
    case 9:
      return ((27.0 - 40.5 * y - 18.0 * x) * x + (18.0 - 13.5 * y) * y - 7.0) * x + ((22.5 * y - 36.0) * y + 15.5) * y -
             1.0;
    case 10:
      return std::cos(kPi * std::sqrt(x * x + y * y));
    default:
      return 0.0;
  }
}

// Functions 7 and 10 of 3-D on R.
double ripple(double R) {
  // The fast cosine fades as s4 nears 1, just where the second term is strongest. R = 0 gives 0.1,
  // and R = 0.1 gives about 0.8 because the sine is then 1. R can be negative when number 10
  // passes x y z.
  const double s = std::sin(15.707963268 * R), s4 = s * s * s * s, t = 1.0 - s4;
  const double t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
  return 0.1 * t8 * std::cos(314.15926536 * R) + 8.0 * R * s4;
}

double fun3d(int ifun, double x, double y, double z) {
  constexpr double c = 0.041887902048;
  switch (ifun) {
    case 0:
      return 0.0;
    case 1:
      return std::sin(630.5176455775199 * x) + 80.0 * std::cos(3.1415926536 * x * y) +
             200.0 * std::sin(2.5132741228800004 * z);
    case 2: {
      const double t = x * y * z;
      // The bounds are uneven on purpose of the comparison: t = -c takes the slow, weak sine and t
      // = c the fast one. The two sines differ at both bounds, so the field jumps there.
      return (t <= -c || t > c) ? 0.1 * std::sin(25.0 * t) : std::sin(125.0 * t);
    }
    case 3:
      return x <= 0.0 ? 1.0 : -1.0;
    case 4:
      return (z - 4.0 * y) * y + 2.0 * x * x + z;
    case 5:
      return std::exp(x) + std::cos(0.1 * y) + std::sin(0.1 * z);
    case 6:
      // A steep front at x = 0: the arctangent term climbs from about -7.85 at x = -0.01 to 7.85
      // at x = 0.01.
      return std::cos(y * z) + 10.0 * std::atan(x / 0.01);
    case 7:
      return ripple(x * x + y * y + z * z);
    case 8:
      return 10.0 * (500.0 * std::cos(10.0 * x) * std::sin(10.0 * y) + 50.0 * std::cos(10.0 * y) * std::sin(10.0 * z) +
                     10.0 * std::cos(10.0 * z) * std::sin(10.0 * x)) -
             10.0 -
             2.0 * (std::cos(2.0 * x) * (std::cos(2.0 * y) + std::cos(2.0 * z)) + 0.5 * std::cos(2.0 * y) * std::cos(2.0 * z));
    case 9:
      // The weight of z^2 is 1: a point carries three coordinates.
      return ((128.0 * x - 524.0 * y + 32.0) * y - 72.0 * x * x) * x + 32.0 * y * y * y + 51.0 - z * z;
    case 10:
      return ripple(x * y * z);
    case 11:
      return (x - 4.0 * x * x + 2.0) * x + ((5.0 * y - 7.0) * y * y + 3.0) * y * y + std::sin(6.2831853072 * z);
    case 12:
      // Differs from number 8 only in the first bracket, whose frequencies are 1 instead of 10.
      return 10.0 * (500.0 * std::cos(x) * std::sin(y) + 50.0 * std::cos(y) * std::sin(z) + 10.0 * std::cos(z) * std::sin(x)) -
             10.0 -
             2.0 * (std::cos(2.0 * x) * (std::cos(2.0 * y) + std::cos(2.0 * z)) + 0.5 * std::cos(2.0 * y) * std::cos(2.0 * z));
    case 13:
      // z plays no part, so the step surface is an elliptic cylinder, with -1 inside and on it.
      return 4.0 * (x - 0.5) * (x - 0.5) + y * y > 1.0 ? 1.0 : -1.0;
    case 14:
      return 2.0 * x + 0.5 * y + 0.3 * z < 0.5 ? 1000.0 : 0.0;
    default: {
      const double s = x + y + z, d = x - y - 3.0 * z;
      return s * s * s * d * d;
    }
  }
}

}  // namespace

// Dimension 3 is settled first, so number 0 needs a surface only in dimension 2.
double qwk_anafun(int dim, int ifun, const double* x, double* cadPoint, const QwkSurface* surface) {
  if (dim == 3) return fun3d(ifun, x[0], x[1], x[2]);
  if (dim != 2) return 0.0;
  if (ifun != 0) return fun2d(ifun, x[0], x[1]);
  if (surface == nullptr || surface->evaluate == nullptr) {
    kline("  ## ERROR: qwk_anafun: in dimension 2, if ifun=0, then you must provide a surface");
    return std::numeric_limits<double>::quiet_NaN();
  }
  // Only the first three values, the surface point, are used here; the array gives the evaluator
  // room for 18.
  double ev[18] = {};
  const double uv[2] = {x[0], x[1]};
  if (surface->evaluate(surface->face, uv, ev) != 0) {
    kline("  ## ERROR: qwk_anafun: cannot open CAD");
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (cadPoint != nullptr)
    for (int c = 0; c < 3; ++c) cadPoint[c] = ev[c];
  return std::sqrt(ev[0] * ev[0] + ev[1] * ev[1] + ev[2] * ev[2]);
}
