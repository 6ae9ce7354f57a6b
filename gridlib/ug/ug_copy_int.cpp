// Copy of an index range.
#include "gridlib/ug/ug.hpp"

void ug_copy_int(int i1, int i2, const int* source, int* destination) {
  for (int i = i1; i <= i2; ++i) destination[i] = source[i];
}
