// Value of a scalar int entry by name, with its default and bounds through "@def", "@max", "@min".
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_param_group.hpp"

int ug_get_int_param(const char* query, int* value, UG_Param_Struct* record) {
  if (!record) return -2;
  return ugparam::get_scalar(ugparam::int_group(record), query, value, false);
}

int ug_get_int_param_(const char* query, int* value, UG_Param_Struct* record) {
  if (!record) return -2;
  return ugparam::get_scalar(ugparam::int_group(record), query, value, true);
}
