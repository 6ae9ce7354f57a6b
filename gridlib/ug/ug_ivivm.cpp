// The distinct values of an int array in increasing order, from one sort of a copy.
#include <algorithm>

#include "gridlib/ug/ug.hpp"

int ug_ivivm(int n, int* count, const int* values, int** list) {
  int e = 0;
  int* sorted = static_cast<int*>(ug_malloc(&e, sizeof(int) * (std::size_t(n > 0 ? n : 0) + 1)));
  if (e > 0) {
    ug_error_message("*** ERROR 100412 : unable to allocate space for sequential data ***");
    return 100412;
  }
  int distinct = 0;
  if (n > 0) {
    std::copy(values + 1, values + n + 1, sorted + 1);
    std::sort(sorted + 1, sorted + n + 1);
    distinct = int(std::unique(sorted + 1, sorted + n + 1) - (sorted + 1));
  }
  // trimmed to its count; a failed trim keeps the longer block
  int trim_error = 0;
  int* out = static_cast<int*>(ug_realloc(&trim_error, sorted, sizeof(int) * (std::size_t(distinct) + 1)));
  *count = distinct;
  *list = out;
  return 0;
}
