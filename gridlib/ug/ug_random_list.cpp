// A list of pseudo-random numbers modulo m, seeded with the time.
#include <ctime>

#include "gridlib/ug/ug.hpp"

void ug_random_list(int n, int m, int* list) {
  ug_srandom(unsigned(std::time(nullptr)));
  for (int i = 1; i <= n; ++i) list[i] = ug_random() % m;
}
