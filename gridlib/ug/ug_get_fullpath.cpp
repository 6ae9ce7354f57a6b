// The absolute form of a directory (without changing the working directory), the working
// directory and the home directory.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "gridlib/ug/ug.hpp"

// Resolves a directory to its absolute path, and reports the working and home directories. The
// result is emptied first, so failures leave an empty text; a null or unusable directory returns a
// negative code without a message.
int ug_get_fullpath(const char* directory, char* full_path) {
  full_path[0] = '\0';
  if (!directory) return -1;
  struct stat s {};
  if (stat(directory, &s) != 0 || !S_ISDIR(s.st_mode) || access(directory, X_OK) != 0) return -2;
  char resolved[PATH_MAX];
  if (!realpath(directory, resolved) || std::strlen(resolved) >= std::size_t(UG_PATH_SIZE)) {
    ug_error_message("*** ERROR 415 : directory not valid ***");
    ug_file_error(directory, errno ? errno : ENAMETOOLONG);
    return 415;
  }
  std::memcpy(full_path, resolved, std::strlen(resolved) + 1);
  return 0;
}

// The static buffer is overwritten by the next call; failure yields an empty text.
char* ug_get_cwd() {
  static char cwd[UG_PATH_SIZE];
  if (!ug_getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
  return cwd;
}

char* ug_get_home_dir() { return ug_getenv("HOME"); }
