// Removes a directory and everything below it, walking the tree itself: a symbolic link is removed
// as a link, never followed.
#include <ftw.h>
#include <unistd.h>

#include <cstdio>

#include "gridlib/ug/ug.hpp"

namespace {
int remove_entry(const char* path, const struct stat*, int kind, struct FTW*) {
  if (kind == FTW_DP || kind == FTW_D)
    rmdir(path);
  else
    unlink(path);
  return 0;
}
}  // namespace

void ug_remove_dir_all(const char* path) { nftw(path, remove_entry, 32, FTW_DEPTH | FTW_PHYS); }
