// An int vector entry of the library's record.
#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::state;

int vrent3_get_int_param_vector(const char* name, int* count, int** values) {
  return ug_get_int_param_vector(name, count, values, state().param);
}
