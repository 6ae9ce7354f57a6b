// Opens the log file of the messages, "case.name.log", keeping a former one as ".bak".
#include <cerrno>
#include <cstdio>

#include "gridlib/ug/ug.hpp"

void ug_open_output_file(const char* case_name, const char* name, int mode) {
  if (mode == 0) return;
  char path[UG_PATH_SIZE];
  if (std::snprintf(path, sizeof path, "%s.%s.log", case_name, name) >= int(sizeof path)) {
    ug_file_error(path, ENAMETOOLONG);
    return;
  }
  if (ug_check_file(path, 0) == 0) ug_backup_file(path);
  FILE* log = ug_fopen(path, mode > 0 ? "w" : "a");
  if (!log) {
    ug_file_error(path, errno);
    return;
  }
  FILE* old = ug_output_file();
  int standard_output = (mode == 2 || mode == -2) ? 0 : 1;
  ug_set_output_file(log, standard_output);
  if (old && old != log) ug_fclose(old);
}
