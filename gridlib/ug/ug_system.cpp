// The suite's one place for this system call.
#include <cstdlib>

#include "gridlib/ug/ug.hpp"

int ug_system(const char* command) { return std::system(command); }
