// Wall distance of wall units, flat plate, laminar (type 1) or turbulent (type 2).
#include "gridlib/vrent3/bl1_lines.hpp"

using bl1l::u_tau;

double bl1_y_yp(int type, double re, double x, double yp) {
  if (type == 1) return yp * bl1_del(1, re, x);
  if (type == 2) return yp / (re * u_tau(re, x));
  return 0;
}
