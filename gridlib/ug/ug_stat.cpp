// The suite's one place for this system call.
#include <sys/stat.h>

#include "gridlib/ug/ug.hpp"

int ug_stat(const char* path, struct stat* status) { return stat(path, status); }
