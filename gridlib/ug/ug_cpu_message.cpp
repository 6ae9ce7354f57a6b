// The suite's CPU-time report: stage intervals and the overall interval on the processor clock.
#include <algorithm>
#include <cstring>

#include "gridlib/ug/ug.hpp"

namespace {

double platform_clock() { return double(std::clock()) / 1000000.0; }

struct CpuClocks {
  double old_time = -1.0;      // start of the stage interval; negative: unset
  double initial_time = -1.0;  // start of the overall interval
  double (*clock)() = platform_clock;
};
CpuClocks clocks;

void print_seconds(const char* label, double seconds) {
  char line[160];
  std::snprintf(line, sizeof line, "%s CPU Time          =%10.3f   seconds", label, seconds);
  ug_message(line);
}

// The clock's state machine; prints when print is set, stores the measured time in seconds.
void cpu_step(const char* label, bool print, double* seconds) {
  if (std::strcmp(label, "reset") == 0) {
    clocks.old_time = -1.0;
    return;
  }
  double t = ug_clock_gettime();
  double d = clocks.old_time < 0.0 ? t : clocks.old_time;
  clocks.old_time = t;
  double stage = std::max(t - d, 0.0);
  if (std::strcmp(label, "start_overall") == 0) {
    clocks.initial_time = t;
    clocks.old_time = -1.0;
    if (seconds) *seconds = stage;
  } else if (std::strcmp(label, "end_overall") == 0) {
    // An overall interval that was never started measures nothing rather than the time since start.
    double overall = clocks.initial_time < 0.0 ? 0.0 : t - clocks.initial_time;
    if (print) {
      char line[160];
      std::snprintf(line, sizeof line, "OVERALL  : CPU Time          =%10.3f   seconds", overall);
      ug_message(line);
    }
    clocks.old_time = -1.0;
    clocks.initial_time = -1.0;
    if (seconds) *seconds = overall;
  } else {
    if (label[0] != '\0' && print) print_seconds(label, stage);
    if (seconds) *seconds = stage;
  }
}

}  // namespace

double ug_clock_gettime() { return clocks.clock(); }

void ug_set_clock(double (*clock)()) {
  clocks = CpuClocks{};
  if (clock) clocks.clock = clock;
}

void ug_cpu_message(const char* label) { cpu_step(label, true, nullptr); }

void ug_cpu_time(const char* label, int print_flag, double* seconds) { cpu_step(label, print_flag != 0, seconds); }
