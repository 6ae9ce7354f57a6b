// One step of the argument walk on one text: the parameter it names is looked up, its value
// converted and, as the caller asks, set into the record and/or appended to an argument vector as
// its name and value. A general parameter hands its expansion back to the caller, who feeds the
// items in one by one; a vector given by count gathers its values over the following steps.
#include <cstdio>
#include <cstring>
#include <string>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_arg_state.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace {

bool vector_pending() {
  int t = ugarg::state().type;
  return t == ugarg::int_vector_pending || t == ugarg::double_vector_pending;
}

// Copies text into a ug_malloc'd buffer that grows as needed: 0 or the error number printed.
int keep_text(char** buffer, int* capacity, const std::string& text, int error_number, const char* what) {
  int needed = int(text.size()) + 1;
  if (!*buffer || *capacity < needed) {
    int e = 0;
    char* grown = static_cast<char*>(ug_realloc(&e, *buffer, std::size_t(needed)));
    if (e > 0) {
      char line[120];
      std::snprintf(line, sizeof line, "*** ERROR %i : %s ***", error_number, what);
      ug_error_message(line);
      return error_number;
    }
    *buffer = grown;
    *capacity = needed;
  }
  std::memcpy(*buffer, text.c_str(), text.size() + 1);
  return 0;
}

int keep_name(char** kept_name, const std::string& name) {
  int capacity = *kept_name ? int(std::strlen(*kept_name)) + 1 : 0;
  return keep_text(kept_name, &capacity, name, 100438, "unable to allocate space for temporary string");
}

// A complete vector or scalar: set and/or appended; the gathered values are dropped.
int take_value(char*** argv, int* argc, const char* name, const char* value_text, int message_level, int add_flag,
               int set_flag, UG_Param_Struct* record, int int_value, double double_value) {
  ugarg::ArgState& s = ugarg::state();
  int err = 0;
  if (add_flag) {
    err = ug_add_char_arg(name, argc, argv);
    if (!err) {
      switch (s.type) {
        case ugarg::int_scalar: err = ug_add_int_arg(int_value, argc, argv); break;
        case ugarg::double_scalar: err = ug_add_double_arg(double_value, argc, argv); break;
        case ugarg::int_vector: err = ug_add_int_vector_arg(s.entries, s.int_values, argc, argv); break;
        case ugarg::double_vector: err = ug_add_double_vector_arg(s.entries, s.double_values, argc, argv); break;
        default: err = ug_add_char_arg(value_text, argc, argv); break;
      }
    }
  }
  if (!err && set_flag) err = ugarg::apply(record, message_level, value_text, int_value, double_value);
  if (s.type == ugarg::int_vector || s.type == ugarg::double_vector) ugarg::drop_vector();
  s.type = ugarg::none;
  return err;
}

}  // namespace

int ug_set_param_from_string(char*** argv, char** expansion, char** kept_name, const char* text,
                             const char* next_text, int* argc, int message_level, int* expansion_capacity,
                             int* expansion_mode, int add_flag, int set_flag, UG_Param_Struct* record) {
  ugarg::ArgState& s = ugarg::state();
  if (s.record != record) ugarg::drop_vector();
  std::string word = text ? text : "";
  std::string next = next_text ? next_text : "";
  if (word.empty()) return -1;
  if (word == "RESET") {
    if (!vector_pending()) return add_flag ? ug_add_char_arg("RESET", argc, argv) : -1;
    ugarg::drop_vector();
    ug_error_message("*** ERROR 409 : error processing input parameters ***");
    return 409;
  }
  bool pending = vector_pending();
  if (!pending) s.type = ugarg::none;
  bool two_word = word.find('=') == std::string::npos && !next.empty() && !pending;
  std::string examined = two_word ? word + " " + next : word;
  char name[UG_PARAM_TEXT_SIZE], value[UG_PARAM_TEXT_SIZE], converted[UG_PARAM_TEXT_SIZE];
  int split = ug_get_param_name_from_string(examined.c_str(), name, value);
  if (split == -1) return -1;
  if (split == -2) return -2;
  int int_value = 0;
  double double_value = 0.0;

  if (pending) {
    // one more value of the vector: the word alone, or the value part of name=value
    const char* v = split == -4 ? name : value;
    int err = ug_get_param_from_value(converted, v, &s.entries, &int_value, &s.type, &s.int_values, &double_value,
                                      &s.double_values);
    if (err > 0) {
      ugarg::drop_vector();
      return err;
    }
    if (vector_pending()) return -5;
    return take_value(argv, argc, *kept_name ? *kept_name : "", converted, message_level, add_flag, set_flag, record,
                      int_value, double_value);
  }

  int type = 0, index = 0;
  if (!ugarg::look_up(name, record, type, index)) {
    if (int err = keep_name(kept_name, name)) return err;
    return -3;
  }
  if (type == ugarg::general || type == ugarg::general_with_value) {
    if (*expansion_mode != 0) return 411;
    std::string items = record->Char_Param_Default[index];
    if (type == ugarg::general_with_value) {
      if (split != 0) {
        if (int err = keep_name(kept_name, name)) return err;
        return -4;
      }
      items += value;
    }
    if (int err = keep_text(expansion, expansion_capacity, items, 100440, "unable to allocate space for parameter string"))
      return err;
    *expansion_mode = type == ugarg::general ? 2 : 3;
    // a kind-2 parameter never takes the next text
    return type == ugarg::general_with_value && two_word ? -6 : 0;
  }
  if (split == -4 || split == -5) {
    if (int err = keep_name(kept_name, name)) return err;
    return -4;
  }
  s.type = type;
  s.index = index;
  s.record = record;
  int err = ug_get_param_from_value(converted, value, &s.entries, &int_value, &s.type, &s.int_values, &double_value,
                                    &s.double_values);
  if (err == -4) {
    ugarg::drop_vector();
    if (int e = keep_name(kept_name, name)) return e;
    return -4;
  }
  if (err > 0) {
    ugarg::drop_vector();
    return err;
  }
  if (vector_pending()) {
    if (int e = keep_name(kept_name, name)) {
      ugarg::drop_vector();
      return e;
    }
    return two_word ? -6 : -5;
  }
  err = take_value(argv, argc, name, converted, message_level, add_flag, set_flag, record, int_value, double_value);
  if (err) return err;
  return two_word ? -6 : 0;
}
