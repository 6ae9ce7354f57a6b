// Setting of a double vector entry by name or by index: the values are appended to the group's shared
// storage, which is reallocated, so earlier pointers to it are no longer valid.
#include <cstdio>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_param_group.hpp"

int ug_set_double_param_vector_(int index, int message_flag, int n, const double* values, UG_Param_Struct* record) {
  if (!record) return -1;
  if (n < 0) return -2;
  auto g = ugparam::double_group(record);
  if (index < 0 || index >= g.count) return -1;
  if (ugparam::append_vector(g, index, n, reinterpret_cast<const double*>(values))) {
    ug_error_message("*** ERROR 100406 : unable to allocate space for vector paramater ***");
    return 100406;
  }
  if (message_flag > 0)
    for (int k = 0; k < n; ++k)
      if (k < 100 || k == n - 1) {
        char line[160];
        std::snprintf(line, sizeof line, "UG PARAM : %-24s[%2i]= %-10g", g.name[index], k,
                      g.vector_data[g.vector_start[index] + k]);
        ug_message(line);
      }
  return 0;
}

int ug_set_double_param_vector(const char* query, int n, const double* values, UG_Param_Struct* record) {
  if (!record) return -1;
  auto g = ugparam::double_group(record);
  int i = ugparam::find(g.name, g.alt_names, g.count, query);
  if (i < 0 || g.vector_length[i] == -1 || ugparam::suffix_of(query) != ugparam::Suffix::none) return -1;
  if (n < 0) return -2;
  int err = ug_set_double_param_vector_(i, 0, n, values, record);
  return err ? err : 1;
}
