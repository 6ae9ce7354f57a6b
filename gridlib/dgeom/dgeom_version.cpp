// The version texts of the discrete geometry.
#include <cstdio>

#include "gridlib/dgeom/dgeom.hpp"

// Each buffer needs room for 41 characters: snprintf cuts longer text at 40 and still writes the
// terminating null.
void dgeom_version(char* compile_date, char* compile_os, char* version_date, char* version_number) {
  std::snprintf(compile_date, 41, "%s", "");
  std::snprintf(compile_os, 41, "%s", "");
  std::snprintf(version_date, 41, "%s", "12/28/26 @ 03:30 AM");
  std::snprintf(version_number, 41, "%s", "1.0.0");
}
