// Turns a parameter file (one assignment a line) into arguments appended after the command line,
// each checked against the parameter record, so that the file's settings win. The record itself
// is not changed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_arg_state.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace {

bool names_param_file(const char* text) {
  const char* at = std::strstr(text, ".par");
  return at && at[4] == '\0';
}

struct ParamFileReader {
  ParamFileReader(char*** v, int* c, int level, UG_Param_Struct* r, const std::string& file)
      : argv(v), argc(c), message_level(level), record(r), file_name(file) {}
  ~ParamFileReader() {
    ug_free(expansion);
    ug_free(kept_name);
  }
  ParamFileReader(const ParamFileReader&) = delete;
  ParamFileReader& operator=(const ParamFileReader&) = delete;

  char*** argv;
  int* argc;
  int message_level;
  UG_Param_Struct* record;
  std::string file_name;
  int line_number = 0;
  int rejected = 0;
  char* expansion = nullptr;
  int expansion_capacity = 0;
  char* kept_name = nullptr;  // the name of a rejected parameter or of a vector still gathering

  void reject(const char* what, const std::string& shown) {
    char line[1200];
    std::snprintf(line, sizeof line, "UG PARAM : %-28s= %s", shown.c_str(), what);
    if (message_level >= 1) ug_message(line);
    // whatever the message level, the line at fault is named
    ug_error_message(line);
    ug_file_error_text(file_name.c_str(), ("line " + std::to_string(line_number)).c_str());
    ++rejected;
  }

  std::string kept() const { return kept_name ? kept_name : ""; }

  bool pending() const {
    int t = ugarg::state().type;
    return t == ugarg::int_vector_pending || t == ugarg::double_vector_pending;
  }

  // One text through the step, appending and not setting: 0 or an error that stops the reading.
  int step(const std::string& text, int& mode) {
    int rc = ug_set_param_from_string(argv, &expansion, &kept_name, text.c_str(), "", argc, message_level,
                                      &expansion_capacity, &mode, 1, 0, record);
    if (rc == -2) reject("UNREADABLE PARAMETER STRING", text);
    if (rc == -3) reject("UNKNOWN PARAMETER NAME", kept());
    if (rc == -4) reject("PARAMETER VALUE MISSING", kept());
    return rc > 0 ? rc : 0;
  }

  // One line, and the items of the expansion it started: 0 or an error that stops the reading.
  int take(const std::string& text) {
    int mode = 0;
    if (int err = step(text, mode)) return err;
    if (mode == 0) return 0;
    std::string items = expansion ? expansion : "";
    std::size_t at = 0;
    while (at < items.size()) {
      std::size_t blank = items.find(' ', at);
      if (blank == std::string::npos) blank = items.size();
      if (blank > at)
        if (int err = step(items.substr(at, blank - at), mode)) return err;
      at = blank + 1;
    }
    return 0;
  }
};

}  // namespace

int ug_read_param_file(char*** argv, int* argc, int message_level, UG_Param_Struct* record) {
  if (!record || *argc <= 1 || !*argv) return 0;
  char** v = *argv;
  std::string file_name;
  std::vector<bool> marked(std::size_t(*argc), false);
  if (names_param_file(v[1])) {
    file_name = v[1];
    marked[1] = true;
  }
  for (int i = 1; i <= *argc - 2; ++i) {
    const char* w = v[i];
    if (!std::strcmp(w, "Param_File_Name") || !std::strcmp(w, "-Param_File_Name") || !std::strcmp(w, "par") ||
        !std::strcmp(w, "-par")) {
      file_name = v[i + 1];
      marked[std::size_t(i)] = marked[std::size_t(i) + 1] = true;
    }
  }
  if (file_name.empty()) return 0;
  // the file-name arguments removed
  int kept = 0;
  for (int i = 0; i < *argc; ++i) {
    if (marked[std::size_t(i)])
      ug_free(v[i]);
    else
      v[kept++] = v[i];
  }
  v[kept] = nullptr;
  *argc = kept;

  if (message_level >= 1) {
    ug_message(" ");
    ug_message("UG PARAM : READING PARAM FILE");
    ug_message(" ");
    ug_message(("UG PARAM : PARAM File Name = " + file_name).c_str());
  }
  FILE* f = ug_fopen(file_name.c_str(), "r");
  if (!f) {
    ug_error_message("*** ERROR 413 : error opening input parameter file ***");
    ug_file_error(file_name.c_str(), errno);
    return 413;
  }
  ParamFileReader reader(argv, argc, message_level, record, file_name);
  // lines up to the bound, counted so that a rejected one can be named; "#" makes a comment
  std::string text;
  ugarg::drop_vector();
  for (int c = 0; c != EOF;) {
    text.clear();
    while ((c = std::getc(f)) != EOF && c != '\n') {
      if (text.size() == std::size_t(UG_TEXT_LINE_MAX)) {
        // a line past the bound (the endless zeros of a sparse file): no more of it is read
        ugarg::drop_vector();
        ug_fclose(f);
        ug_error_message("*** ERROR 413 : error reading input parameter file ***");
        ug_file_error_text(file_name.c_str(), ("line " + std::to_string(reader.line_number + 1) + ": more than " +
                                               std::to_string(UG_TEXT_LINE_MAX) + " characters, longer than any line")
                                                  .c_str());
        return 413;
      }
      text += char(c);
    }
    if (c == EOF && text.empty()) break;
    ++reader.line_number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find('#') != std::string::npos) continue;
    if (int err = reader.take(text)) {
      ugarg::drop_vector();
      ug_fclose(f);
      return err;
    }
  }
  if (std::ferror(f)) {
    int saved = errno;
    ugarg::drop_vector();
    ug_fclose(f);
    ug_error_message("*** ERROR 413 : error opening input parameter file ***");
    ug_file_error(file_name.c_str(), saved);
    return 413;
  }
  ug_fclose(f);
  if (reader.pending()) {
    // the file ended before the vector had all its values
    ugarg::drop_vector();
    reader.reject("PARAMETER VALUE MISSING", reader.kept());
  }
  if (reader.rejected > 0) {
    ug_error_message("*** ERROR 412 : error in input parameters ***");
    return 412;
  }
  return 0;
}
