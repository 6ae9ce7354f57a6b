// Numbers the distinct values of an int array, in order of first appearance (mode -1) or of value.
#include <cstdint>

#include "gridlib/ug/ug.hpp"

int ug_renumber_int_values(int n, int* mode_count, int* max, int* min, const int* values, int* new_values,
                           int** map) {
  int mode = *mode_count;
  int lo = n, hi = 0;
  for (int i = 1; i <= n; ++i) {
    if (values[i] < lo) lo = values[i];
    if (values[i] > hi) hi = values[i];
  }
  *min = lo;
  *max = hi;
  std::int64_t span = std::int64_t(hi) - std::int64_t(lo) + 1;
  int e = 0;
  int* m = static_cast<int*>(ug_calloc(&e, std::size_t(span), sizeof(int)));
  if (e > 0 || !m) {
    ug_error_message("*** ERROR 100410 : unable to allocate space for renumbering data ***");
    return 100410;
  }
  int next = 0;
  if (mode == -1) {
    for (int i = 1; i <= n; ++i) {
      int& slot = m[std::int64_t(values[i]) - lo];
      if (slot == 0) slot = ++next;
    }
  } else {
    for (int i = 1; i <= n; ++i) m[std::int64_t(values[i]) - lo] = 1;
    for (std::int64_t k = 0; k < span; ++k)
      if (m[k]) m[k] = ++next;
  }
  *mode_count = next;
  if (new_values)
    for (int i = 1; i <= n; ++i) new_values[i] = m[std::int64_t(values[i]) - lo];
  *map = m;
  return 0;
}
