// The suite's one place for this system call.
#include <cstdlib>

#include "gridlib/ug/ug.hpp"

char* ug_getenv(const char* name) { return std::getenv(name); }
