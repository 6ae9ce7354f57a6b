// Skin friction coefficient, flat plate, laminar (type 1) or turbulent (type 2).
#include "gridlib/vrent3/bl1_lines.hpp"

using bl1l::re_x;

double bl1_cf(int type, double re, double x) {
  const double r = re_x(re, x);
  if (type == 1) return 0.664 / std::sqrt(r);
  if (type == 2) {
    const double l = std::log(0.06 * r);
    return 0.455 / (l * l);
  }
  return 0;
}
