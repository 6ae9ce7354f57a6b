// The version texts of the boundary-layer library.
#include <cstdio>

#include "gridlib/vrent3/vrent3.hpp"

// Each buffer must hold at least 41 characters, since snprintf writes up to 40 and the closing
// null.
void vrent3_version(char* compile_os, char* compile_date, char* version_date, char* version_number) {
  std::snprintf(compile_os, 41, "%s", "");
  std::snprintf(compile_date, 41, "%s", "");
  std::snprintf(version_date, 41, "%s", "12/28/26 @ 05:00 AM");
  std::snprintf(version_number, 41, "%s", "1.0.0");
}
