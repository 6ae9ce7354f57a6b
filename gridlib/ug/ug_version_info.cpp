// Version reports of the suite's libraries and the running build number, their sum.
#include <cstdio>
#include <cstring>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_reset.hpp"

namespace {
int build[3] = {0, 0, 0};
}

int ug_version_info(const char* name, UgVersionFunction version_function) {
  char line[200];
  if (std::strcmp(name, "Build_Number") == 0 || std::strcmp(name, "*Build_Number") == 0) {
    if (name[0] == '*') {
      std::snprintf(line, sizeof line, "%i.%i.%i", build[0], build[1], build[2]);
    } else {
      ug_message("");
      std::snprintf(line, sizeof line, "Executable   : Build Number   %i.%i.%i", build[0], build[1], build[2]);
    }
    ug_message(line);
    build[0] = build[1] = build[2] = 0;
    return 0;
  }
  char compile_date[81] = "", compile_os[81] = "", version_date[81] = "", version_number[81] = "";
  if (version_function) version_function(compile_date, compile_os, version_date, version_number);
  ug_message("");
  std::snprintf(line, sizeof line, "Lib Info     : Library Name   %.80s", name);
  ug_message(line);
  std::snprintf(line, sizeof line, "Lib Info     : Version Number %-50s", version_number);
  ug_message(line);
  std::snprintf(line, sizeof line, "Lib Info     : Version Date   %-50s", version_date);
  ug_message(line);
  std::snprintf(line, sizeof line, "Lib Info     : Compile OS     %-50s", compile_os);
  ug_message(line);
  std::snprintf(line, sizeof line, "Lib Info     : Compile Date   %-50s", compile_date);
  ug_message(line);
  int v[3] = {0, 0, 0};
  std::sscanf(version_number, "%i.%i.%i", &v[0], &v[1], &v[2]);
  for (int k = 0; k < 3; ++k) build[k] += v[k];
  return v[0];
}

void ug_version_reset() { build[0] = build[1] = build[2] = 0; }
