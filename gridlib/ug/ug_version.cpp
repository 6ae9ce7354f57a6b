// The version texts of the suite's base library.
#include <cstdio>

#include "gridlib/ug/ug.hpp"

void ug_version(char* compile_date, char* compile_os, char* version_date, char* version_number) {
  std::snprintf(compile_date, 41, "%s", "");
  std::snprintf(compile_os, 41, "%s", "");
  std::snprintf(version_date, 41, "%s", "12/27/26 @ 10:00PM");
  std::snprintf(version_number, 41, "%s", "1.0.0");
}
