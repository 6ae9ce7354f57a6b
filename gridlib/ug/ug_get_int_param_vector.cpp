// Length and values of a int vector entry by name; the values stay valid until the next vector set
// of the group.
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_param_group.hpp"

int ug_get_int_param_vector(const char* query, int* length, int** values, UG_Param_Struct* record) {
  if (!record) return -2;
  return ugparam::get_vector(ugparam::int_group(record), query, length, values, false);
}

int ug_get_int_param_vector_(const char* query, int* length, int** values, UG_Param_Struct* record) {
  if (!record) return -2;
  return ugparam::get_vector(ugparam::int_group(record), query, length, values, true);
}
