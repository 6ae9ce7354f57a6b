// Velocity at a distance in wall units, flat plate, laminar (type 1) or turbulent (type 2).
#include "gridlib/vrent3/bl1_lines.hpp"

double bl1_u_yp(int type, double re, double x, double yp) { return bl1_u_y(type, re, x, bl1_y_yp(type, re, x, yp)); }
