// Value (or with "@def" the default) of a string entry by name, copied into a caller's buffer of
// UG_PARAM_TEXT_SIZE bytes.
#include <cstring>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_param_group.hpp"

namespace {

// Looks a string entry up by name and copies its value or default, terminator included; the two
// public forms differ only in what success returns. Errors are negative: -2 for a null record, -1
// for an unknown name or unsupported suffix, -3 for a value of "?".
int get_char(const char* query, char* text, UG_Param_Struct* r, bool index_form) {
  if (!r) return -2;
  int i = ugparam::find(r->Char_Param_Name, r->Char_Param_Alt_Names, r->Char_Param_Count, query);
  if (i < 0) return -1;
  switch (ugparam::suffix_of(query)) {
    case ugparam::Suffix::none:
      if (std::strcmp(r->Char_Param_Value[i], "?") == 0) return -3;
      std::memcpy(text, r->Char_Param_Value[i], std::strlen(r->Char_Param_Value[i]) + 1);
      break;
    case ugparam::Suffix::def:
      std::memcpy(text, r->Char_Param_Default[i], std::strlen(r->Char_Param_Default[i]) + 1);
      break;
    default:
      return -1;
  }
  // In index form the first entry returns 0, so callers must test for negative results.
  return index_form ? i : 1;
}

}  // namespace

int ug_get_char_param(const char* query, char* text, UG_Param_Struct* record) {
  return get_char(query, text, record, false);
}

int ug_get_char_param_(const char* query, char* text, UG_Param_Struct* record) {
  return get_char(query, text, record, true);
}
