// Setting of a scalar double entry by name or by index; the value is kept inside the entry's bounds
// when its minimum is below its maximum.
#include <cstdio>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_param_group.hpp"

int ug_set_double_param(const char* query, double value, UG_Param_Struct* record) {
  if (!record) return -2;
  return ugparam::set_scalar(ugparam::double_group(record), query, double(value));
}

int ug_set_double_param_(int index, int message_flag, double value, UG_Param_Struct* record) {
  if (!record) return 0;
  auto g = ugparam::double_group(record);
  if (index < 0 || index >= g.count) return -1;
  if (!ugparam::store_scalar(g, index, double(value))) return 0;
  if (message_flag > 0) {
    char line[160];
    std::snprintf(line, sizeof line, "UG PARAM : %-24s    = %-10g", g.name[index], g.value[index]);
    ug_message(line);
  }
  return 0;
}
