// Setting of a string entry by name or by index. An entry whose value is "?" is unavailable and
// refuses a new value by name; a text longer than the field is refused.
#include <cstdio>
#include <cstring>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_param_group.hpp"

int ug_set_char_param_(int index, int message_flag, const char* text, UG_Param_Struct* r) {
  if (!r) return 0;
  if (index < 0 || index >= r->Char_Param_Count) return -1;
  if (ugparam::too_long(text, UG_PARAM_TEXT_SIZE))
    return ugparam::text_too_long(r->Char_Param_Name[index], "value", UG_PARAM_TEXT_SIZE - 1);
  if (std::strcmp(text, r->Char_Param_Default[index]) == 0 && std::strcmp(text, r->Char_Param_Value[index]) == 0)
    return 0;
  ugparam::copy_text(r->Char_Param_Value[index], text);
  if (message_flag > 0) {
    char line[160];
    std::snprintf(line, sizeof line, "UG PARAM : %-24s    = %-39.39s", r->Char_Param_Name[index],
                  r->Char_Param_Value[index]);
    ug_message(line);
  }
  return 0;
}

int ug_set_char_param(const char* query, const char* text, UG_Param_Struct* r) {
  if (!r) return -2;
  int i = ugparam::find(r->Char_Param_Name, r->Char_Param_Alt_Names, r->Char_Param_Count, query);
  if (i < 0) return -1;
  ugparam::Suffix s = ugparam::suffix_of(query);
  if (s != ugparam::Suffix::none && s != ugparam::Suffix::def) return -1;
  if (std::strcmp(r->Char_Param_Value[i], "?") == 0) return -1;
  int err = ug_set_char_param_(i, 0, text, r);
  return err ? err : 1;
}
