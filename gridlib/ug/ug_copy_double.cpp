// Copy of an index range.
#include "gridlib/ug/ug.hpp"

void ug_copy_double(int i1, int i2, const double* source, double* destination) {
  for (int i = i1; i <= i2; ++i) destination[i] = source[i];
}
