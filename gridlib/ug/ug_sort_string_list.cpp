// Order of fixed-width strings in the locale's collation order (0-based indices); mode not 0
#include <cstdlib>
#include <cstring>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_sort.hpp"

// rewrites the strings in sorted order.


int ug_sort_string_list(int mode, int n, int width, char* strings, int* order) {
  if (n <= 0) return 0;
  int e = 0;
  auto* pairs = static_cast<UgStringSortPair*>(ug_malloc(&e, sizeof(UgStringSortPair) * std::size_t(n)));
  char* copy = static_cast<char*>(ug_malloc(&e, std::size_t(n) * std::size_t(width)));
  if (e > 0) {
    ug_free(pairs);
    ug_free(copy);
    ug_error_message("*** ERROR 100421 : unable to allocate space for sorting data ***");
    return 100421;
  }
  std::memcpy(copy, strings, std::size_t(n) * std::size_t(width));
  for (int i = 0; i < n; ++i) pairs[i] = {copy + std::size_t(i) * std::size_t(width), i};
  std::qsort(pairs, std::size_t(n), sizeof(UgStringSortPair), ug_sort_string_list_test);
  for (int i = 0; i < n; ++i) {
    order[i] = pairs[i].index;
    if (mode != 0) std::memcpy(strings + std::size_t(i) * std::size_t(width), pairs[i].text, std::size_t(width));
  }
  ug_free(pairs);
  ug_free(copy);
  return 0;
}
