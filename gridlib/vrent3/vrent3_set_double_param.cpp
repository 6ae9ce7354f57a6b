// Sets a double entry of the library's record.
#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::state;

int vrent3_set_double_param(const char* name, double value) {
  return ug_set_double_param(name, value, state().param);
}
