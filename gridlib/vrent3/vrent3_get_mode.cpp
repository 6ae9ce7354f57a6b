// The library mode.
#include "gridlib/vrent3/vrent3_lines.hpp"

int vrent3_get_mode() { return vrent3l::state().mode; }
