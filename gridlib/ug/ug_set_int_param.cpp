// Setting of a scalar int entry by name or by index; the value is kept inside the entry's bounds
// when its minimum is below its maximum.
#include <cstdio>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_param_group.hpp"

int ug_set_int_param(const char* query, int value, UG_Param_Struct* record) {
  if (!record) return -2;
  return ugparam::set_scalar(ugparam::int_group(record), query, std::int32_t(value));
}

int ug_set_int_param_(int index, int message_flag, int value, UG_Param_Struct* record) {
  if (!record) return 0;
  auto g = ugparam::int_group(record);
  if (index < 0 || index >= g.count) return -1;
  if (!ugparam::store_scalar(g, index, std::int32_t(value))) return 0;
  if (message_flag > 0) {
    char line[160];
    std::snprintf(line, sizeof line, "UG PARAM : %-24s    = %-10i", g.name[index], int(g.value[index]));
    ug_message(line);
  }
  return 0;
}
