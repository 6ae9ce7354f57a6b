// Writes an argument vector as an argument file: a comment line with the program, then one
// argument a line.
#include <cerrno>
#include <cstdio>

#include "gridlib/ug/ug.hpp"

int ug_write_arg_file(int argc, char* const* argv, const char* file_name) {
  if (!file_name || !*file_name) return 0;
  FILE* f = ug_fopen(file_name, "w");
  if (!f) {
    ug_error_message("*** ERROR 422 : error opening input argument file for writing ***");
    ug_file_error(file_name, errno);
    return 422;
  }
  bool ok = std::fprintf(f, "#%s\n", argc > 0 && argv[0] ? argv[0] : "") >= 0;
  for (int i = 1; i < argc && ok; ++i) ok = std::fprintf(f, "%s\n", argv[i]) >= 0;
  int saved = errno;
  if (ug_fclose(f) != 0) {
    saved = errno;
    ok = false;
  }
  if (!ok) {
    ug_error_message("*** ERROR 423 : error writing input argument file ***");
    ug_file_error(file_name, saved);
    return 423;
  }
  return 0;
}
