// Sets an int entry of the library's record.
#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::state;

int vrent3_set_int_param(const char* name, int value) { return ug_set_int_param(name, value, state().param); }
