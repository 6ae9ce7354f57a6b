// Fill of an index range.
#include "gridlib/ug/ug.hpp"

void ug_set_double(int i1, int i2, double value, double* array) {
  for (int i = i1; i <= i2; ++i) array[i] = value;
}
