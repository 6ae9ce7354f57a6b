// Removes a file: 0, -1 when it is not there, -2 on any other failure.
#include <cerrno>
#include <cstdio>

#include "gridlib/ug/ug.hpp"

int ug_remove(const char* path) {
  if (std::remove(path) == 0) return 0;
  return errno == ENOENT ? -1 : -2;
}
