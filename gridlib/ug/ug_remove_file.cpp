// Removal and renaming with the uniform result: 0 done, -1 not there, -2 any other failure.
#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "gridlib/ug/ug.hpp"

int ug_remove_file(const char* path) {
  struct stat s {};
  if (lstat(path, &s) != 0) return -1;
  if (S_ISDIR(s.st_mode)) return -2;
  return unlink(path) == 0 ? 0 : -2;
}

int ug_remove_dir(const char* path) { return ug_rmdir(path); }

int ug_rename_file(const char* old_path, const char* new_path) { return ug_rename(old_path, new_path); }
