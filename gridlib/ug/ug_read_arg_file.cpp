// Splices an argument file into an argument vector: the file's lines take the place of its name,
// and the rest of the command line follows them, so that a setting given there wins.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_argv.hpp"

namespace {

bool ends_with_first(const char* text, const char* suffix) {
  const char* at = std::strstr(text, suffix);
  return at && at[std::strlen(suffix)] == '\0';
}

// The reason told for a line past the bound.
std::string long_line() {
  return "a line of more than " + std::to_string(UG_TEXT_LINE_MAX) + " characters, longer than any argument";
}

}  // namespace

int ug_read_arg_file(char*** argv, int* argc, int message_level) {
  if (*argc <= 1 || !*argv) return 0;
  char** v = *argv;
  std::string file_name;
  std::vector<bool> marked(std::size_t(*argc), false);
  if (ends_with_first(v[1], ".arg")) {
    file_name = v[1];
    marked[1] = true;
  }
  for (int i = 1; i <= *argc - 2; ++i) {
    const char* w = v[i];
    if (!std::strcmp(w, "Arg_File_Name") || !std::strcmp(w, "-Arg_File_Name") || !std::strcmp(w, "arg") ||
        !std::strcmp(w, "-arg")) {
      file_name = v[i + 1];
      marked[std::size_t(i)] = marked[std::size_t(i) + 1] = true;
    }
  }
  if (file_name.empty()) return 0;

  // the remaining command line set aside, the vector restarted with the program
  std::vector<std::string> rest;
  for (int i = 1; i < *argc; ++i)
    if (!marked[std::size_t(i)]) rest.push_back(v[i]);
  std::string program = v[0];
  ug_free_argv(v);
  *argv = nullptr;
  *argc = 0;
  if (ug_start_argv(program.c_str(), argc, argv)) {
    ug_error_message("*** ERROR 100436 : unable to allocate space for new argument vector ***");
    return 100436;
  }
  if (message_level >= 1) {
    ug_message(" ");
    ug_message("UG ARG   : READING ARG FILE");
    ug_message(" ");
    ug_message(("UG ARG   : ARG File Name = " + file_name).c_str());
  }
  FILE* f = ug_fopen(file_name.c_str(), "r");
  if (!f) {
    ug_error_message("*** ERROR 424 : error opening input argument file for reading ***");
    ug_file_error(file_name.c_str(), errno);
    return 424;
  }
  for (;;) {
    char* line = nullptr;
    int rc = ug_getline(&line, f);
    if (rc == -1) break;
    if (rc != 0) {
      int saved = errno;
      ug_fclose(f);
      ug_error_message("*** ERROR 425 : error reading input argument file ***");
      if (rc == -2) ug_file_error(file_name.c_str(), saved);
      if (rc == -3) ug_file_error_text(file_name.c_str(), long_line().c_str());
      return 425;
    }
    int err = ug_add_char_arg(line, argc, argv);
    ug_free(line);
    if (err) {
      ug_fclose(f);
      ug_error_message("*** ERROR 100442 : unable to allocate space for new input argument vector ***");
      return 100442;
    }
  }
  ug_fclose(f);
  for (const std::string& r : rest)
    if (ug_add_char_arg(r.c_str(), argc, argv)) {
      ug_error_message("*** ERROR 100445 : unable to allocate space for argument vector ***");
      return 100445;
    }
  return 0;
}
