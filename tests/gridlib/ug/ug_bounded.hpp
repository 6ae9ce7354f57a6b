// What one call costs: its wall time and the growth of the process's peak resident size while it
// runs (the peak is reset first through /proc/self/clear_refs, so earlier work does not hide it).
// For the tests that a file or an argument claiming a huge size is refused at once.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ugtest {

// The peak resident size of the process in kB, -1 when unknown.
inline long peak_kb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  std::fclose(f);
  return kb;
}

// Sets the peak back to the present resident size; false where the system does not allow it.
inline bool reset_peak() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

struct Cost {
  double seconds = 0;
  long peak_growth_kb = 0;  // 0 when the peak could not be measured
};

template <class F>
Cost cost_of(F&& call) {
  const bool peak = reset_peak();
  const long before = peak ? peak_kb() : -1;
  const auto t0 = std::chrono::steady_clock::now();
  call();
  Cost c;
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (before >= 0) c.peak_growth_kb = peak_kb() - before;
  return c;
}

// The bounds every refusal of a huge claim keeps: within 1 s and 50 MB.
constexpr double kRefusalSeconds = 1.0;
constexpr long kRefusalPeakKb = 50 * 1024;

}  // namespace ugtest
