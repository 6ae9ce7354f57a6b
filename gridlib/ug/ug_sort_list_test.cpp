// Comparison of two (index, value) pairs of the int sort, by value.
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_sort.hpp"

int ug_sort_list_test(const void* a, const void* b) {
  int va = static_cast<const UgSortPair*>(a)->value;
  int vb = static_cast<const UgSortPair*>(b)->value;
  return va < vb ? -1 : (va > vb ? 1 : 0);
}
