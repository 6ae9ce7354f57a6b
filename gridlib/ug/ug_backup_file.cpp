// A copy of a file under its name followed by ".bak", kept before the caller overwrites it.
//
// Only a regular file is kept: a name that is a device, a pipe or a link to one holds no file to
// keep (-1, nothing read), and the copy never goes through a ".bak" name that is not a regular file
// (a link the caller did not name, a device): -2 with its line.
#include <sys/stat.h>

#include <string>

#include "gridlib/ug/ug.hpp"

int ug_backup_file(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const std::string backup = std::string(path) + ".bak";
  struct stat bak {};
  if (lstat(backup.c_str(), &bak) == 0 && !S_ISREG(bak.st_mode)) {
    ug_file_error_text(backup.c_str(), "not a regular file: no backup copy written through it");
    return -2;
  }
  return ug_copy_file(path, backup.c_str());
}
