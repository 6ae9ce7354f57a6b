// The architecture texts of the host, by system and machine name.
#include <cstdio>
#include <cstring>

#include "gridlib/ug/ug.hpp"

namespace {

// Maps the host's system and machine names to a set of architecture texts through a fixed table.
// The lookup fetches the names, walks the rows in order and copies the texts of the first match
// into the caller's buffers. Names match by substring, so row order is part of the logic.
struct ArchRow {
  const char* systems[2];
  const char* machines[2];  // none: any machine
  const char* suffix32;
  const char* suffix64;
  const char* architecture;
  const char* system;
  const char* suffix;
};

// The "WIN" row has to follow the "CYGWIN" row: a name such as "CYGWIN_NT" contains both words and
// would otherwise be taken for plain "WIN".
constexpr ArchRow rows[] = {
    {{"CYGWIN", "MINGW"}, {nullptr, nullptr}, "", "64", "CYGWIN", "CYGWIN", ""},
    {{"Linux", nullptr}, {"i386", "x86_64"}, "", "-64", "Linux-x86", "Linux", "-64"},
    {{"Linux", nullptr}, {"ia64", nullptr}, "", "", "Linux-ia64", "Linux", ""},
    {{"Darwin", nullptr}, {"i386", nullptr}, "", "-64", "MacOSX-x86", "MacOSX", ""},
    {{"Darwin", nullptr}, {"x86_64", nullptr}, "", "-64", "MacOSX-x86", "MacOSX", "-64"},
    {{"IRIX", "IRIX64"}, {nullptr, nullptr}, "", "-64", "IRIX", "IRIX", ""},
    {{"SunOS", nullptr}, {nullptr, nullptr}, "", "-64", "SunOS", "SunOS", ""},
    {{"WIN", nullptr}, {nullptr, nullptr}, "32", "64", "WIN", "WIN", "32"},
};

bool contains_one(const char* text, const char* const (&words)[2]) {
  for (const char* w : words)
    if (w && std::strstr(text, w)) return true;
  return false;
}

}  // namespace

// Needs 130 bytes in full and 65 in each other buffer.
int ug_get_arch_info(char* suffix32, char* suffix64, char* architecture, char* system, char* suffix, char* full) {
  suffix32[0] = suffix64[0] = architecture[0] = system[0] = suffix[0] = full[0] = '\0';
  char machine[65], release[65], name[65];
  ug_get_sys_info(machine, release, name);
  for (const ArchRow& row : rows) {
    // a row that lists machines takes only those (a Linux host on another machine matches none)
    if (!contains_one(name, row.systems) || (row.machines[0] && !contains_one(machine, row.machines))) continue;
    std::snprintf(suffix32, 65, "%s", row.suffix32);
    std::snprintf(suffix64, 65, "%s", row.suffix64);
    std::snprintf(architecture, 65, "%s", row.architecture);
    std::snprintf(system, 65, "%s", row.system);
    std::snprintf(suffix, 65, "%s", row.suffix);
    // Linux on x86_64 gives "Linux-x86" plus "-64", so "Linux-x86-64".
    std::snprintf(full, 130, "%s%s", row.architecture, row.suffix);
    break;
  }
  // Every row has a non-empty architecture, so an empty text means no row matched.
  return full[0] ? 0 : -1;
}
