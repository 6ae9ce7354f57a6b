// Setting of a int vector entry by name or by index: the values are appended to the group's shared
// storage, which is reallocated, so earlier pointers to it are no longer valid.
#include <cstdio>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_param_group.hpp"

int ug_set_int_param_vector_(int index, int message_flag, int n, const int* values, UG_Param_Struct* record) {
  if (!record) return -1;
  if (n < 0) return -1;
  auto g = ugparam::int_group(record);
  if (index < 0 || index >= g.count) return -1;
  if (ugparam::append_vector(g, index, n, reinterpret_cast<const std::int32_t*>(values))) {
    ug_error_message("*** ERROR 100407 : unable to allocate space for vector data ***");
    return 100407;
  }
  if (message_flag > 0)
    for (int k = 0; k < n; ++k)
      if (k < 100 || k == n - 1) {
        char line[160];
        std::snprintf(line, sizeof line, "UG PARAM : %-24s[%2i]= %-10i", g.name[index], k,
                      g.vector_data[g.vector_start[index] + k]);
        ug_message(line);
      }
  return 0;
}

int ug_set_int_param_vector(const char* query, int n, const int* values, UG_Param_Struct* record) {
  if (!record) return -1;
  auto g = ugparam::int_group(record);
  int i = ugparam::find(g.name, g.alt_names, g.count, query);
  if (i < 0 || g.vector_length[i] == -1 || ugparam::suffix_of(query) != ugparam::Suffix::none) return -1;
  if (n < 0) return -1;
  int err = ug_set_int_param_vector_(i, 0, n, values, record);
  return err ? err : 1;
}
