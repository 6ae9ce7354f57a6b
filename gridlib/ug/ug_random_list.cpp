// A list of pseudo-random numbers modulo m, seeded with the time.
#include <ctime>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_print.hpp"

int ug_random_list(int n, int m, int* list) {
  if (n <= 0) return 0;
  if (m <= 0 || !list) {
    ugl::fail(446, "unable to make a random list");
    ugl::error("*** %s (n=%i m=%i) ***", list ? "the modulus m must be positive" : "no list given", n, m);
    return 446;
  }
  ug_srandom(unsigned(std::time(nullptr)));
  for (int i = 1; i <= n; ++i) list[i] = ug_random() % m;
  return 0;
}
