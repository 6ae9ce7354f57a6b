// Makes a directory; a directory that is there already counts as made.
#include <cerrno>

#include <sys/stat.h>

#include "gridlib/ug/ug.hpp"

int ug_mkdir(const char* path, mode_t mode) {
  if (mkdir(path, mode) == 0) return 0;
  struct stat status {};
  if (errno == EEXIST && stat(path, &status) == 0 && S_ISDIR(status.st_mode)) return 0;
  return -1;
}
