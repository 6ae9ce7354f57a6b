// Renames a file: 0, -1 when the source is not there, -2 on any other failure.
#include <cstdio>

#include <sys/stat.h>

#include "gridlib/ug/ug.hpp"

int ug_rename(const char* source, const char* destination) {
  struct stat status {};
  if (lstat(source, &status) != 0) return -1;
  return std::rename(source, destination) == 0 ? 0 : -2;
}
