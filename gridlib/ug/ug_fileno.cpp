// The suite's one place for this system call.
#include <cstdio>

#include "gridlib/ug/ug.hpp"

int ug_fileno(FILE* stream) { return fileno(stream); }
