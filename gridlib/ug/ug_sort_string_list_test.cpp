// Comparison of two (string, index) pairs of the string sort, in the locale's collation order.
#include <cstring>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_sort.hpp"

int ug_sort_string_list_test(const void* a, const void* b) {
  int c = std::strcoll(static_cast<const UgStringSortPair*>(a)->text, static_cast<const UgStringSortPair*>(b)->text);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
