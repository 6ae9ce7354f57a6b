// Absolute value of an int.
#include "gridlib/ug/ug.hpp"

int ug_abs(int value) { return value < 0 ? -value : value; }
