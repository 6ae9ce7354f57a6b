// Removes the files whose names match a shell-style pattern, matched in-process (no shell sees the
// pattern); directories are left alone and a pattern matching nothing is no failure.
#include <glob.h>

#include <sys/stat.h>
#include <unistd.h>

#include "gridlib/ug/ug.hpp"

int ug_remove_files(const char* pattern) {
  glob_t found{};
  int rc = glob(pattern, GLOB_NOSORT, nullptr, &found);
  if (rc == GLOB_NOMATCH) return 0;
  if (rc != 0) {
    globfree(&found);
    return -2;
  }
  int result = 0;
  for (std::size_t i = 0; i < found.gl_pathc; ++i) {
    struct stat s {};
    if (lstat(found.gl_pathv[i], &s) != 0 || S_ISDIR(s.st_mode)) continue;
    if (unlink(found.gl_pathv[i]) != 0) result = -2;
  }
  globfree(&found);
  return result;
}
