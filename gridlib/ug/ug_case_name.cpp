// The suite's saved case name, from which output and error-file names are made.
#include <cstdio>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_reset.hpp"

namespace {
char saved_case_name[UG_PATH_SIZE] = "";
int case_name_flag = 1;  // 1 not set, 2 set
}  // namespace

int ug_set_case_name(const char* name) {
  std::snprintf(saved_case_name, sizeof saved_case_name, "%s", name && *name ? name : "DEBUG");
  case_name_flag = 2;
  return 0;
}

void ug_case_name(char* name) {
  if (case_name_flag != 2) {
    ug_set_case_name(name);
    return;
  }
  if (name) std::snprintf(name, UG_PATH_SIZE, "%s", saved_case_name);
}

void ug_case_name_reset() {
  saved_case_name[0] = '\0';
  case_name_flag = 1;
}
