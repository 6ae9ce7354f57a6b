// The suite's one place for this system call.
#include <unistd.h>

#include "gridlib/ug/ug.hpp"

int ug_unlink(const char* path) { return unlink(path); }
