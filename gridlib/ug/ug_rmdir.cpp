// Removes an empty directory: 0, -1 when it is not there, -2 on any other failure.
#include <cerrno>

#include <unistd.h>

#include "gridlib/ug/ug.hpp"

int ug_rmdir(const char* path) {
  if (rmdir(path) == 0) return 0;
  return errno == ENOENT ? -1 : -2;
}
