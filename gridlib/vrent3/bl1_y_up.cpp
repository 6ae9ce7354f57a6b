// Wall distance of a velocity in wall units, flat plate, laminar (type 1) or turbulent (type 2).
#include "gridlib/vrent3/bl1_lines.hpp"

double bl1_y_up(int type, double re, double x, double up) {
  if (type == 1) return bl1_y_u(1, re, x, up);
  if (type == 2) return bl1_y_yp(2, re, x, bl1_yp_up(2, up));
  return 0;
}
