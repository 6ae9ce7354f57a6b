// The parameter help of a record: by rank, then by kind (General, Option, Numeric, String), the
// entries of each sorted by name, as a summary or as full documentation; and its headings.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace {

const char* const section_names[] = {"", "General", "Option", "Numeric", "String"};
const char* const rank_labels[] = {"", "Often Used", "Sometimes Used", "Seldom Used", "Very Rarely Used",
                                   "DO NOT CHANGE"};

const char* introduction =
    "; _______________________________________________________________________________ ; ; Input Parameter "
    "Options. ; _______________________________________________________________________________ ; ; Input "
    "parameter options that require a value may be specified in any one of the following forms. ; ; ^ "
    "param_name=param_value ; param_name param_value ; -param_name param_value ; ; ^ Some input parameters do not "
    "require a value and they may be specified in any one of the following forms. ; ; ^ param_name ; -param_name "
    "; ; ^ Also, note that some input parameter option names include a leading - and they must be specified with "
    "one or two leading - characters. In addition, some input parameter option names have synonyms and either one "
    "may be used. ; ; There are four basic types of parameters. ; ; ^ General Parameters : Parameters that set "
    "multiple option and/or numeric parameters or that set common main program options. A specified value may or "
    "may not be required. ; ; Option Parameters :  Integer parameters that set or control specific options. A "
    "specified value is always required. ; ; Numeric Parameters : Floating-point parameters that set values for or "
    "adjust specific algorithms. A specified value is always required. ; ; String Parameters :  Character string "
    "parameters that set specific names for files and directories or that set lists of items that are either "
    "integer or floating-point parameters. In list mode the value of the String Parameter must be given "
    "using a list of items separated by commas. If there is only one item in the list then it must be terminated "
    "with a comma. A specified value is always required. ; ; ^ Parameters are sorted by type and rank (based on "
    "typical usage) in the following descriptions.";

// What the listing needs of one entry.
struct Entry {
  const char* name;
  const char* alt_names;
  const char* description;
  const char* info;
  std::string extra;
};

std::string general_extra(const char* default_text, int kind, int help_flag) {
  bool full = help_flag == 2 || help_flag == 4;
  char text[1100] = "";
  if (default_text[0]) {
    if (full)
      std::snprintf(text, sizeof text, "Equivalent to %.932s", default_text);
    else
      std::snprintf(text, sizeof text, "%.996s", default_text);
  }
  std::string extra = text;
  if (full) {
    if (!extra.empty()) extra += " ; ";
    extra += kind == 2 ? "No parameter value should be specified."
                       : "Parameter value must be specified for the last equivalent parameter value.";
  }
  return extra;
}

template <class T>
std::string bounds_extra(bool vector, T value, T minimum, T maximum, const char* both, const char* alone) {
  if (vector) return {};
  char text[200];
  if (minimum < maximum)
    std::snprintf(text, sizeof text, both, value, minimum, maximum);
  else
    std::snprintf(text, sizeof text, alone, value);
  return text;
}

// The entries of one section and rank.
std::vector<Entry> entries_of(int section, int rank, int help_flag, UG_Param_Struct* r) {
  std::vector<Entry> list;
  if (section == 1 || section == 4) {
    for (int i = 0; i < r->Char_Param_Count; ++i) {
      int kind = r->Char_Param_Kind[i];
      bool general = kind == 2 || kind == 3;
      if (r->Char_Param_Rank[i] != rank || general != (section == 1)) continue;
      std::string extra = general ? general_extra(r->Char_Param_Default[i], kind, help_flag)
                                  : std::string("default=") + std::string(r->Char_Param_Default[i]).substr(0, 1015);
      list.push_back({r->Char_Param_Name[i], r->Char_Param_Alt_Names[i], r->Char_Param_Description[i],
                      r->Char_Param_Info[i], extra});
    }
  } else if (section == 2) {
    for (int i = 0; i < r->Int_Param_Count; ++i) {
      if (r->Int_Param_Rank[i] != rank) continue;
      std::string extra = bounds_extra(r->Int_Param_Vector_Length[i] != -1, int(r->Int_Param_Default[i]),
                                       int(r->Int_Param_Min[i]), int(r->Int_Param_Max[i]),
                                       "default=%-10i   min=%-10i   max=%-10i", "default=%-10i");
      list.push_back({r->Int_Param_Name[i], r->Int_Param_Alt_Names[i], r->Int_Param_Description[i],
                      r->Int_Param_Info[i], extra});
    }
  } else {
    for (int i = 0; i < r->Double_Param_Count; ++i) {
      if (r->Double_Param_Rank[i] != rank) continue;
      std::string extra = bounds_extra(r->Double_Param_Vector_Length[i] != -1, r->Double_Param_Default[i],
                                       r->Double_Param_Min[i], r->Double_Param_Max[i],
                                       "default=%-10g   min=%-10g   max=%-10g", "default=%-10g");
      list.push_back({r->Double_Param_Name[i], r->Double_Param_Alt_Names[i], r->Double_Param_Description[i],
                      r->Double_Param_Info[i], extra});
    }
  }
  return list;
}

void print_entry(const Entry& e, int section, int help_flag) {
  char line[300];
  if (help_flag == -1 || help_flag == 1 || help_flag == 3) {
    std::snprintf(line, sizeof line, "%-24s : %.52s", e.name, e.description);
    ug_message(line);
    if (e.alt_names[0]) {
      if (help_flag == -1)
        std::snprintf(line, sizeof line, "%-24s : %.52s", e.alt_names, e.description);
      else
        std::snprintf(line, sizeof line, "%-24s : synonymous names", e.alt_names);
      ug_message(line);
    }
    if (help_flag == -1) return;
    if (!e.extra.empty())
      ug_parse_text_string(27, e.extra.c_str());
    else if (section != 1)
      ug_parse_text_string(27, "default=");
    return;
  }
  std::snprintf(line, sizeof line, "%-s %-s", e.name, e.alt_names);
  ug_message(line);
  ug_message(std::string(std::strlen(line), '-').c_str());
  ug_parse_text_string(0, e.description);
  ug_parse_text_string(0, e.info);
  if (!e.extra.empty()) ug_parse_text_string(0, e.extra.c_str());
  ug_message(" ");
}

}  // namespace

void ug_write_param_info_heading_(int rank, int section, int help_flag) {
  if (rank == 0 && section == 0) {
    if (help_flag == -1 || help_flag == 1 || help_flag == 3) {
      ug_message(" ");
      ug_message("Parameter Name             Description");
      ug_message("________________________   _____________________________________________________");
      ug_message(" ");
    }
    return;
  }
  if (rank < 1 || rank > 5 || section < 1 || section > 4 || (help_flag != 2 && help_flag != 4)) return;
  char title[120];
  std::snprintf(title, sizeof title, "%s Parameters (Rank %i - %s)", section_names[section], rank, rank_labels[rank]);
  ug_message(" ");
  ug_message(title);
  ug_message(std::string(80, '_').c_str());
  ug_message(" ");
}

int ug_write_param_info(int help_flag, UG_Param_Struct* record) {
  if (help_flag == 0 || !record) return 0;
  if (help_flag == 2 || help_flag == 4) ug_parse_text_string(0, introduction);
  ug_write_param_info_heading_(0, 0, help_flag);
  int last_rank = help_flag == 3 || help_flag == 4 ? 5 : 4;
  for (int rank = 1; rank <= last_rank; ++rank)
    for (int section = 1; section <= 4; ++section) {
      std::vector<Entry> list = entries_of(section, rank, help_flag, record);
      if (list.empty()) continue;
      ug_write_param_info_heading_(rank, section, help_flag);
      int n = int(list.size());
      int e = 0;
      char* names = static_cast<char*>(ug_malloc(&e, std::size_t(n) * UG_PARAM_NAME_SIZE));
      int* order = static_cast<int*>(ug_malloc(&e, std::size_t(n) * sizeof(int)));
      if (e > 0) {
        ug_free(names);
        ug_free(order);
        ug_error_message("*** ERROR 100422 : unable to allocate required memory ***");
        return 100422;
      }
      for (int i = 0; i < n; ++i)
        std::snprintf(names + std::size_t(i) * UG_PARAM_NAME_SIZE, UG_PARAM_NAME_SIZE, "%s", list[std::size_t(i)].name);
      int err = ug_sort_string_list(0, n, UG_PARAM_NAME_SIZE, names, order);
      if (!err)
        for (int i = 0; i < n; ++i) print_entry(list[std::size_t(order[i])], section, help_flag);
      ug_free(names);
      ug_free(order);
      if (err) return err;
    }
  return 0;
}
