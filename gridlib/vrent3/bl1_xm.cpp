// A smooth lower limit.
#include "gridlib/vrent3/bl1_lines.hpp"

// Lifts fractions below s along a parabola that meets the line smoothly.
double bl1_xm(double s, double hi, double lo, double v) {
  const double t = (v - lo) / (hi - lo);
  const double r = s > t ? (s + t * t / s) / 2 : t;
  return lo + r * (hi - lo);
}
