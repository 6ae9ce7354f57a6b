// The whole help of a program: its usage line, its description and its parameters with their
// registered defaults.
#include <string>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"

int ug_write_prog_info(int help_flag, char* const argv[], int argc, const char* usage_text,
                       const char* description_text) {
  if (help_flag == 0) return 0;
  char name[UG_PATH_SIZE] = "", suffix[UG_PATH_SIZE] = "";
  if (argc > 0 && argv[0]) ug_splitpath(argv[0], nullptr, nullptr, name, suffix);
  std::string usage = std::string(name) + suffix + " " + (usage_text ? usage_text : "") + " [param_options]";
  ug_message(" ");
  ug_message(usage.c_str());
  ug_message(" ");
  if (help_flag == 2 || help_flag == 4) ug_parse_text_string(0, description_text);
  if (!ug_check_prog_param_functions()) return 0;
  UG_Param_Struct* record = nullptr;
  int err = ug_set_prog_param(argv, argc, 0, 1, 0, &record);
  if (err) return err;
  err = ug_write_param_info(help_flag, record);
  ug_free_param(record);
  return err;
}
