// The suite's one place for this system call.
#include <cstdio>

#include "gridlib/ug/ug.hpp"

int ug_pclose(FILE* stream) { return pclose(stream); }
