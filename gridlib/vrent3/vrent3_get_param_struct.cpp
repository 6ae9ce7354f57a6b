// The library's parameter record, or null.
#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::state;

UG_Param_Struct* vrent3_get_param_struct() { return state().param; }
