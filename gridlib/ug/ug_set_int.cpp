// Fill of an index range.
#include "gridlib/ug/ug.hpp"

void ug_set_int(int i1, int i2, int value, int* array) {
  for (int i = i1; i <= i2; ++i) array[i] = value;
}
