// The suite's one place for this system call.
#include <cstdlib>

#include "gridlib/ug/ug.hpp"

int ug_random() { return std::rand(); }
