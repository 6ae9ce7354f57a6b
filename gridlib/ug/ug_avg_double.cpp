// Average of a non-empty index range.
#include "gridlib/ug/ug.hpp"

double ug_avg_double(int i1, int i2, const double* array) {
  double sum = 0.0;
  for (int i = i1; i <= i2; ++i) sum += array[i];
  return sum / double(i2 - i1 + 1);
}
