// The suite's one place for this system call.
#include <sys/stat.h>

#include "gridlib/ug/ug.hpp"

int ug_fstat(int descriptor, struct stat* status) { return fstat(descriptor, status); }
