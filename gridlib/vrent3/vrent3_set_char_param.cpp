// Sets a string entry of the library's record.
#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::state;

int vrent3_set_char_param(const char* name, const char* value) {
  return ug_set_char_param(name, value, state().param);
}
