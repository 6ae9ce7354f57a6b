// Compressed inverse of a map: the items of key k are items[start[k]] .. items[start[k+1] - 1]. Keys
// outside 1..m belong to no list, so that no entry is written beyond the arrays.
#include "gridlib/ug/ug.hpp"

void ug_iaib(int n, int m, const int* keys, int* items, int* start) {
  for (int k = 1; k <= m + 1; ++k) start[k] = 0;
  int kmin = m + 1;
  for (int i = 1; i <= n; ++i)
    if (keys[i] > 0 && keys[i] <= m) {
      ++start[keys[i]];
      if (keys[i] < kmin) kmin = keys[i];
    }
  if (kmin > m) {
    for (int k = 1; k <= m + 1; ++k) start[k] = 1;
    return;
  }
  int first = 1;
  for (int k = kmin; k <= m; ++k) {
    int count = start[k];
    start[k] = first;
    first += count;
  }
  for (int i = 1; i <= n; ++i)
    if (keys[i] > 0 && keys[i] <= m) items[start[keys[i]]++] = i;
  for (int k = m; k >= kmin; --k) start[k + 1] = start[k];
  for (int k = 1; k <= kmin; ++k) start[k] = 1;
}
