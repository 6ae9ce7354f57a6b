// Wall units of a velocity, flat plate, laminar (type 1) or turbulent (type 2).
#include "gridlib/vrent3/bl1_lines.hpp"

double bl1_yp_u(int type, double re, double x, double u) { return bl1_yp_up(type, bl1_up_u(type, re, x, u)); }
