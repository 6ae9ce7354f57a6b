// Velocity in wall units, flat plate, laminar (type 1) or turbulent (type 2).
#include "gridlib/vrent3/bl1_lines.hpp"

using bl1l::u_tau;

double bl1_up_u(int type, double re, double x, double u) {
  if (type == 1) return u;
  if (type == 2) return u / u_tau(re, x);
  return 0;
}
