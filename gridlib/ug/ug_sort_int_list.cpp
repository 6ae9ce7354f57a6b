// Order of an int list by value (1-based indices); mode 1 sorts the values too.
#include <cstdlib>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_sort.hpp"

int ug_sort_int_list(int mode, int n, int* values, int* order) {
  if (n <= 0) return 0;
  int e = 0;
  auto* pairs = static_cast<UgSortPair*>(ug_malloc(&e, sizeof(UgSortPair) * std::size_t(n)));
  if (e > 0) {
    ug_error_message("*** ERROR 100400 : unable to allocate space for sorting data ***");
    return 100400;
  }
  for (int i = 1; i <= n; ++i) pairs[i - 1] = {i, values[i]};
  std::qsort(pairs, std::size_t(n), sizeof(UgSortPair), ug_sort_list_test);
  for (int i = 1; i <= n; ++i) {
    order[i] = pairs[i - 1].index;
    if (mode == 1) values[i] = pairs[i - 1].value;
  }
  ug_free(pairs);
  return 0;
}
