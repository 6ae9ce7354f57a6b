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
  char*** argv;
  int* argc;
  int message_level;
  UG_Param_Struct* record;
  std::string file_name;
  int line_number = 0;
  int rejected = 0;

  void reject(const char* what, const std::string& shown) {
    char line[1200];
    std::snprintf(line, sizeof line, "UG PARAM : %-28s= %s", shown.c_str(), what);
    if (message_level >= 1) ug_message(line);
    // whatever the message level, the line at fault is named
    ug_error_message(line);
    ug_file_error_text(file_name.c_str(), ("line " + std::to_string(line_number)).c_str());
    ++rejected;
  }

  int append(const char* name, const char* value) {
    if (int err = ug_add_char_arg(name, argc, argv)) return err;
    return ug_add_char_arg(value, argc, argv);
  }

  // The name of a vector still gathering its values from the following lines.
  std::string vector_name;

  // Converts a vector value (list, count or one more value of a pending vector); a complete
  // vector is appended as its name and one list text: 0 or an error that stops the reading.
  int vector_value(const char* value) {
    ugarg::ArgState& st = ugarg::state();
    char converted[UG_PARAM_TEXT_SIZE];
    int int_value = 0;
    double double_value = 0.0;
    int err = ug_get_param_from_value(converted, value, &st.entries, &int_value, &st.type, &st.int_values,
                                      &double_value, &st.double_values);
    if (err == -4) {
      ugarg::drop_vector();
      reject("PARAMETER VALUE MISSING", vector_name);
      return 0;
    }
    if (err > 0) {
      ugarg::drop_vector();
      return err;
    }
    if (st.type != ugarg::int_vector && st.type != ugarg::double_vector) return 0;  // more to come
    err = ug_add_char_arg(vector_name.c_str(), argc, argv);
    if (!err)
      err = st.type == ugarg::int_vector ? ug_add_int_vector_arg(st.entries, st.int_values, argc, argv)
                                         : ug_add_double_vector_arg(st.entries, st.double_values, argc, argv);
    ugarg::drop_vector();
    return err;
  }

  bool pending() const {
    int t = ugarg::state().type;
    return t == ugarg::int_vector_pending || t == ugarg::double_vector_pending;
  }

  // One assignment (a line, or an item of an expansion): 0, or an error that stops the reading.
  int take(const std::string& text, bool in_expansion) {
    char name[UG_PARAM_TEXT_SIZE], value[UG_PARAM_TEXT_SIZE];
    int split = ug_get_param_name_from_string(text.c_str(), name, value);
    if (split == -1) return 0;
    if (split == -2) {
      reject("UNREADABLE PARAMETER STRING", text);
      return 0;
    }
    if (pending()) {
      // one more value of the vector: a word alone, or the value part of name=value
      if (split == -4) return vector_value(name);
      if (split == 0) return vector_value(value);
      reject("PARAMETER VALUE MISSING", vector_name);
      return 0;
    }
    if (split == -4 && std::strcmp(name, "RESET") == 0) return ug_add_char_arg("RESET", argc, argv);
    int type = 0, index = 0;
    if (!ugarg::look_up(name, record, type, index)) {
      reject("UNKNOWN PARAMETER NAME", name);
      return 0;
    }
    if (type == ugarg::general || type == ugarg::general_with_value) {
      if (in_expansion) {
        ug_error_message("*** ERROR 411 : error processing input parameters ***");
        return 411;
      }
      std::string expansion = record->Char_Param_Default[index];
      if (type == ugarg::general_with_value) {
        if (split != 0) {
          reject("PARAMETER VALUE MISSING", name);
          return 0;
        }
        expansion += value;
      }
      std::size_t at = 0;
      while (at < expansion.size()) {
        std::size_t blank = expansion.find(' ', at);
        if (blank == std::string::npos) blank = expansion.size();
        if (blank > at)
          if (int err = take(expansion.substr(at, blank - at), true)) return err;
        at = blank + 1;
      }
      return 0;
    }
    if (split != 0) {
      reject("PARAMETER VALUE MISSING", name);
      return 0;
    }
    if (type == ugarg::int_scalar || type == ugarg::double_scalar) {
      char converted[UG_PARAM_TEXT_SIZE];
      int count = 0, int_value = 0, t = type;
      int* iv = nullptr;
      double double_value = 0.0;
      double* dv = nullptr;
      int err = ug_get_param_from_value(converted, value, &count, &int_value, &t, &iv, &double_value, &dv);
      if (err > 0) return err;
      if (int e = ug_add_char_arg(name, argc, argv)) return e;
      return type == ugarg::int_scalar ? ug_add_int_arg(int_value, argc, argv)
                                       : ug_add_double_arg(double_value, argc, argv);
    }
    if (type == ugarg::int_vector || type == ugarg::double_vector) {
      ugarg::drop_vector();
      ugarg::ArgState& st = ugarg::state();
      st.type = type;
      st.index = index;
      st.record = record;
      vector_name = name;
      return vector_value(value);
    }
    return append(name, value);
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
  ParamFileReader reader{argv, argc, message_level, record, file_name, 0, 0, std::string()};
  // lines of any length, counted so that a rejected one can be named; "#" makes a comment
  std::string text;
  ugarg::drop_vector();
  for (int c = 0; c != EOF;) {
    text.clear();
    while ((c = std::getc(f)) != EOF && c != '\n') text += char(c);
    if (c == EOF && text.empty()) break;
    ++reader.line_number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find('#') != std::string::npos) continue;
    if (int err = reader.take(text, false)) {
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
    reader.reject("PARAMETER VALUE MISSING", reader.vector_name);
  }
  if (reader.rejected > 0) {
    ug_error_message("*** ERROR 412 : error in input parameters ***");
    return 412;
  }
  return 0;
}
