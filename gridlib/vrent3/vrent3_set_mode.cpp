// Sets the library mode.
#include "gridlib/vrent3/vrent3_lines.hpp"

void vrent3_set_mode(int mode) { vrent3l::state().mode = mode; }
