// Smallest element of an index range; element i2 for an empty range.
#include "gridlib/ug/ug.hpp"

double ug_min_double(int i1, int i2, const double* array) {
  double v = array[i2];
  for (int i = i1; i <= i2; ++i)
    if (array[i] < v) v = array[i];
  return v;
}
