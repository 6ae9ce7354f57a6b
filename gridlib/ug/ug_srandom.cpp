// The suite's one place for this system call.
#include <cstdlib>

#include "gridlib/ug/ug.hpp"

void ug_srandom(unsigned seed) { std::srand(seed); }
