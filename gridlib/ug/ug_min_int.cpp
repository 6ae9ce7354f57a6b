// Smallest element of an index range; element i2 for an empty range.
#include "gridlib/ug/ug.hpp"

int ug_min_int(int i1, int i2, const int* array) {
  int v = array[i2];
  for (int i = i1; i <= i2; ++i)
    if (array[i] < v) v = array[i];
  return v;
}
