// Wall units of a wall distance, flat plate, laminar (type 1) or turbulent (type 2).
#include "gridlib/vrent3/bl1_lines.hpp"

using bl1l::u_tau;

double bl1_yp_y(int type, double re, double x, double y) {
  if (type == 1) return y / bl1_del(1, re, x);
  if (type == 2) return y * re * u_tau(re, x);
  return 0;
}
