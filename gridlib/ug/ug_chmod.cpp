// The suite's one place for this system call.
#include <sys/stat.h>

#include "gridlib/ug/ug.hpp"

int ug_chmod(const char* path, mode_t mode) { return chmod(path, mode); }
