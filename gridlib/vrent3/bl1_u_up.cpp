// Velocity of a velocity in wall units, flat plate, laminar (type 1) or turbulent (type 2).
#include "gridlib/vrent3/bl1_lines.hpp"

using bl1l::u_tau;

double bl1_u_up(int type, double re, double x, double up) {
  if (type == 1) return up;
  if (type == 2) return std::min(up * u_tau(re, x), 1.0);
  return 0;
}
