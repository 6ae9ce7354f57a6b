// Lower limit over an index range.
#include "gridlib/ug/ug.hpp"

void ug_lim_min_int(int i1, int i2, int limit, int* array) {
  for (int i = i1; i <= i2; ++i)
    if (array[i] < limit) array[i] = limit;
}
