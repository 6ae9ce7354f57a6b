// Wall units of a velocity in wall units (the linear sublayer, then the wall law), flat plate, laminar (type 1) or turbulent (type 2).
#include "gridlib/vrent3/bl1_lines.hpp"

using bl1l::pi;
using bl1l::wall_law;

double bl1_yp_up(int type, double up) {
  if (type == 1) return (2 / pi) * std::asin(std::clamp(up, 0.0, 1.0));
  if (type == 2) {
    const double v = std::max(up, 0.0);
    return v < 3 ? v : wall_law(v);
  }
  return 0;
}
