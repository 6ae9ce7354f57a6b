// Registration of a string entry of a parameter record.
#include <cstdio>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_param_group.hpp"

namespace ugparam {

// A text longer than its field would overrun the record: it is refused, naming the entry.
int text_too_long(const char* entry, const char* what, int limit) {
  char line[1200];
  std::snprintf(line, sizeof line, "*** ERROR 434 : parameter %.*s %s longer than %i characters ***", 60, entry, what,
                limit);
  ug_error_message(line);
  return 434;
}

}  // namespace ugparam

int ug_set_char_param_struct(const char* name, const char* alt_names, const char* description, const char* info,
                             const char* default_text, int rank, int kind, UG_Param_Struct* record) {
  if (int err = ugparam::check_entry_texts(name, alt_names, description)) return err;
  if (ugparam::too_long(default_text, UG_PARAM_TEXT_SIZE))
    return ugparam::text_too_long(name, "default text", UG_PARAM_TEXT_SIZE - 1);
  int i = ugparam::take_slot(record, record->Char_Param_Count);
  if (i < 0) return -i;
  if (!ugparam::copy_info(record->Char_Param_Info[i], info)) {
    --record->Char_Param_Count;
    ug_error_message("*** ERROR 100418 : unable to allocate required memory ***");
    return 100418;
  }
  ugparam::copy_text(record->Char_Param_Name[i], name);
  ugparam::copy_text(record->Char_Param_Alt_Names[i], alt_names);
  ugparam::copy_text(record->Char_Param_Description[i], description);
  ugparam::copy_text(record->Char_Param_Default[i], default_text);
  record->Char_Param_Rank[i] = rank;
  record->Char_Param_Kind[i] = kind;
  return 0;
}
