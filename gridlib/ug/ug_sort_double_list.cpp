// Order of a double list by value through int keys; values closer than a 1e-9 share of the range
#include <cmath>

#include "gridlib/ug/ug.hpp"

// count as equal. Mode 1 sorts the values too.

int ug_sort_double_list(int mode, int n, double* values, int* order) {
  if (n <= 0) return 0;
  double lo = values[1], hi = values[1];
  for (int i = 2; i <= n; ++i) {
    if (values[i] < lo) lo = values[i];
    if (values[i] > hi) hi = values[i];
  }
  int e = 0;
  int* keys = static_cast<int*>(ug_malloc(&e, sizeof(int) * (std::size_t(n) + 1)));
  if (e > 0) {
    ug_error_message("*** ERROR 100401 : unable to allocate space for sorting data ***");
    return 100401;
  }
  // all values equal: one key (the range would divide by zero)
  double scale = hi > lo ? 1.0e9 / (hi - lo) : 0.0;
  for (int i = 1; i <= n; ++i) keys[i] = int(std::lround((values[i] - lo) * scale));
  int err = ug_sort_int_list(0, n, keys, order);
  ug_free(keys);
  if (err) return err;
  if (mode == 1) {
    auto* copy = static_cast<double*>(ug_malloc(&e, sizeof(double) * (std::size_t(n) + 1)));
    if (e > 0) {
      ug_error_message("*** ERROR 100402 : unable to allocate space for sorting data ***");
      return 100402;
    }
    for (int i = 1; i <= n; ++i) copy[i] = values[i];
    for (int i = 1; i <= n; ++i) values[i] = copy[order[i]];
    ug_free(copy);
  }
  return 0;
}
