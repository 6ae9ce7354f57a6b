// Velocity in wall units at a wall distance, flat plate, laminar (type 1) or turbulent (type 2).
#include "gridlib/vrent3/bl1_lines.hpp"

double bl1_up_y(int type, double re, double x, double y) { return bl1_up_u(type, re, x, bl1_u_y(type, re, x, y)); }
