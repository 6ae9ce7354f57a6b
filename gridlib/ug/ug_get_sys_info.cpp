// The host's hardware name, operating-system release and operating-system name.
#include <cstdio>

#include <sys/utsname.h>

#include "gridlib/ug/ug.hpp"

// Asks uname for the host data and writes it into three caller buffers of at least 65 bytes each;
// if uname fails, all three read "unknown".
void ug_get_sys_info(char* machine, char* release, char* system) {
  struct utsname u {};
  if (uname(&u) != 0) {
    std::snprintf(machine, 65, "unknown");
    std::snprintf(release, 65, "unknown");
    std::snprintf(system, 65, "unknown");
    return;
  }
  std::snprintf(machine, 65, "%.64s", u.machine);
  std::snprintf(release, 65, "%.64s", u.release);
  std::snprintf(system, 65, "%.64s", u.sysname);
}
