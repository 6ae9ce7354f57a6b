// The machine round-off level used as the relative tolerance of the suite's geometric tests.
#include "gridlib/ug/ug.hpp"

void ug_round_off_error(double* tolerance) {
  volatile double t = 0.001;
  for (int k = 0; k < 17; ++k) {
    volatile double next = t * 0.1;
    volatile double one_minus = 1.0 - next;
    if (one_minus == 1.0) break;
    t = next;
  }
  *tolerance = t;
}
