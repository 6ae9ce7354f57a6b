// Existence tests of paths; the repeated one gives a file written on another host of a shared file
// system time to appear.
#include <sys/stat.h>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_reset.hpp"

namespace {
int repeat_count = 1000;
}

int ug_check_file(const char* path, int repeat) {
  struct stat s {};
  if (repeat == 0) return stat(path, &s) == 0 ? 0 : -1;
  if (repeat >= 2) repeat_count = repeat;
  for (int i = 0; i < repeat_count; ++i)
    if (stat(path, &s) == 0) return 0;
  return -1;
}

int ug_check_file_isdir(const char* path) {
  struct stat s {};
  return stat(path, &s) == 0 && S_ISDIR(s.st_mode) ? 0 : -1;
}

int ug_check_file_isreg(const char* path) {
  struct stat s {};
  return stat(path, &s) == 0 && S_ISREG(s.st_mode) ? 0 : -1;
}

void ug_check_file_reset() { repeat_count = 1000; }
