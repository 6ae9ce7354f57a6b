// Value of a scalar double entry by name, with its default and bounds through "@def", "@max", "@min".
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_param_group.hpp"

int ug_get_double_param(const char* query, double* value, UG_Param_Struct* record) {
  if (!record) return -2;
  return ugparam::get_scalar(ugparam::double_group(record), query, value, false);
}

int ug_get_double_param_(const char* query, double* value, UG_Param_Struct* record) {
  if (!record) return -2;
  return ugparam::get_scalar(ugparam::double_group(record), query, value, true);
}
