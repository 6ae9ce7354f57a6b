// The suite's one place for this system call.
#include <cstdio>

#include "gridlib/ug/ug.hpp"

FILE* ug_popen(const char* command, const char* mode) { return popen(command, mode); }
