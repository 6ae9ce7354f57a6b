// Parameter values from an argument vector: "name=value", "name value", a leading "-" before any
// name, general parameters that stand for assignments, vectors as a list or as a count followed by
// values, "#" comments and "RESET". Every argument it cannot use is reported and counted.
#include <cstdio>
#include <cstring>
#include <string>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_arg_state.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace ugarg {

ArgState& state() {
  static ArgState s;
  return s;
}

void drop_vector() {
  ArgState& s = state();
  ug_free(s.int_values);
  ug_free(s.double_values);
  s = ArgState{};
}

// The entry a name stands for: its type and index within its group, or false.
bool look_up(const char* name, UG_Param_Struct* r, int& type, int& index) {
  for (int i = 0; i < r->Char_Param_Count; ++i)
    if (ug_get_param_name_from_alt_names(r->Char_Param_Name[i], r->Char_Param_Alt_Names[i], name) == 1) {
      index = i;
      type = r->Char_Param_Kind[i] == 2   ? ugarg::general
             : r->Char_Param_Kind[i] == 3 ? ugarg::general_with_value
                                          : ugarg::string_param;
      return true;
    }
  for (int i = 0; i < r->Double_Param_Count; ++i)
    if (ug_get_param_name_from_alt_names(r->Double_Param_Name[i], r->Double_Param_Alt_Names[i], name) == 1) {
      index = i;
      type = r->Double_Param_Vector_Length[i] == -1 ? ugarg::double_scalar : ugarg::double_vector;
      return true;
    }
  for (int i = 0; i < r->Int_Param_Count; ++i)
    if (ug_get_param_name_from_alt_names(r->Int_Param_Name[i], r->Int_Param_Alt_Names[i], name) == 1) {
      index = i;
      type = r->Int_Param_Vector_Length[i] == -1 ? ugarg::int_scalar : ugarg::int_vector;
      return true;
    }
  return false;
}

// Message flag of the setters by index: rank-0 entries are set silently.
int flag_of(UG_Param_Struct* r, int type, int index, int message_level) {
  int rank = 0;
  switch (type) {
    case ugarg::string_param: rank = r->Char_Param_Rank[index]; break;
    case ugarg::double_scalar:
    case ugarg::double_vector: rank = r->Double_Param_Rank[index]; break;
    default: rank = r->Int_Param_Rank[index]; break;
  }
  return rank != 0 ? message_level : 0;
}

// Stores a converted value (a complete vector frees its gathered values): 0 or an error number.
int apply(UG_Param_Struct* r, int message_level, const char* text, int int_value, double double_value) {
  ugarg::ArgState& s = ugarg::state();
  int flag = flag_of(r, s.type, s.index, message_level);
  int err = 0;
  switch (s.type) {
    case ugarg::string_param: err = ug_set_char_param_(s.index, flag, text, r); break;
    case ugarg::double_scalar: err = ug_set_double_param_(s.index, flag, double_value, r); break;
    case ugarg::int_scalar: err = ug_set_int_param_(s.index, flag, int_value, r); break;
    case ugarg::double_vector:
      err = ug_set_double_param_vector_(s.index, flag, s.entries, s.double_values, r);
      ugarg::drop_vector();
      break;
    case ugarg::int_vector:
      err = ug_set_int_param_vector_(s.index, flag, s.entries, s.int_values, r);
      ugarg::drop_vector();
      break;
    default: break;
  }
  return err > 0 ? err : 0;
}

}  // namespace ugarg

void ug_reset_param_from_arg() { ugarg::drop_vector(); }

namespace {

void reject(const char* what, const std::string& shown) {
  char line[1200];
  std::snprintf(line, sizeof line, "UG PARAM : %-28s= %s", shown.c_str(), what);
  ug_error_message(line);
}

// The walk's working texts, released however it ends.
struct WalkTexts {
  char* expansion = nullptr;
  int capacity = 0;
  char* kept_name = nullptr;
  ~WalkTexts() {
    ug_free(expansion);
    ug_free(kept_name);
  }
};

}  // namespace

int ug_set_params_from_arg(char* const argv[], int argc, int ignore_flag, int message_level, UG_Param_Struct* r) {
  if (!r || argc <= 1) return 0;
  ugarg::ArgState& s = ugarg::state();
  // a vector left pending for another record does not continue here
  if (s.record != r) ugarg::drop_vector();
  if (message_level >= 1) {
    ug_message(" ");
    ug_message("UG PARAM : SETTING INPUT PARAMETERS FROM ARGUMENT VECTOR");
    ug_message(" ");
  }
  WalkTexts texts;
  int rejected = 0;
  int mode = 0;  // 0 reading arguments, 2 or 3 expanding a general parameter
  std::string items;  // what is left of the expansion
  int i = 1;
  while (i < argc) {
    std::string word, next;
    if (mode != 0) {
      if (items.empty() || items[0] == ' ') {
        mode = 0;
        ++i;
        continue;
      }
      std::size_t blank = items.find(' ');
      word = items.substr(0, blank);
      items = blank == std::string::npos ? std::string() : items.substr(blank + 1);
    } else {
      word = argv[i] ? argv[i] : "";
      next = i + 1 < argc && argv[i + 1] ? argv[i + 1] : "";
    }
    if (word.empty()) {
      mode = 0;
      ++i;
      continue;
    }
    int was = mode;
    // the walk sets, it appends nothing: no vector is needed
    int result = ug_set_param_from_string(nullptr, &texts.expansion, &texts.kept_name, word.c_str(), next.c_str(),
                                          nullptr, message_level, &texts.capacity, &mode, 0, 1, r);
    if (result == -2 || result == -3 || result == -4) {
      if (!ignore_flag) {
        reject(result == -2   ? "UNREADABLE PARAMETER STRING"
               : result == -3 ? "UNKNOWN PARAMETER NAME"
                              : "PARAMETER VALUE MISSING",
               result == -2 ? word : std::string(texts.kept_name ? texts.kept_name : ""));
        ++rejected;
      }
    } else if (result > 0 && !ignore_flag) {
      return result;
    }
    bool skip_next = result == -6 && !ignore_flag;
    if (mode != 0) {
      if (was == 0) items = texts.expansion ? texts.expansion : "";
      // the items of the expansion are taken at this argument; a value it took is this argument's
      // next one, skipped when the expansion ends
      if (skip_next) ++i;
      continue;
    }
    i += skip_next ? 2 : 1;
  }
  if (rejected > 0) {
    ug_error_message("*** ERROR 426 : error in input parameters ***");
    return 426;
  }
  return 0;
}
