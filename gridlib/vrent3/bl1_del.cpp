// Boundary-layer thickness, flat plate, laminar (type 1) or turbulent (type 2).
#include "gridlib/vrent3/bl1_lines.hpp"

using bl1l::re_x;

double bl1_del(int type, double re, double x) {
  const double r = re_x(re, x);
  if (type == 1) return 5 * std::max(x, 0.0) / std::sqrt(r);
  if (type == 2) return 0.16 * std::max(x, 0.0) * std::pow(r, -1.0 / 7.0);
  return 0;
}
