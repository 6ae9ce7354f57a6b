// Upper limit over an index range.
#include "gridlib/ug/ug.hpp"

void ug_lim_max_double(int i1, int i2, double limit, double* array) {
  for (int i = i1; i <= i2; ++i)
    if (array[i] > limit) array[i] = limit;
}
