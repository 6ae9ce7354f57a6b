// A string entry of the library's record.
#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::state;

int vrent3_get_char_param(const char* name, char* value) { return ug_get_char_param(name, value, state().param); }
