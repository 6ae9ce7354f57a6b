// Clocks of the bench programs: seconds since a start on the steady clock, and the peak resident
// memory of the process.
#pragma once

#include <sys/resource.h>

#include <chrono>

namespace bench {

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Peak resident memory in KiB.
inline long peak_kib() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_maxrss;
}

}  // namespace bench
