// A stage timer on the chrono service, released on every way out, a fatal end included.
#pragma once
#include <cstdint>

#include "support/am_chrono.hpp"

struct RunTimer {
  int64_t h = 0;
  RunTimer() {
    for (int code : {-2, 0, 1}) fchrono2_(&code, &h);
  }
  ~RunTimer() {
    const int code = -1;
    fchrono2_(&code, &h);
  }
  RunTimer(const RunTimer&) = delete;
  RunTimer& operator=(const RunTimer&) = delete;
  // Stops the timer and prints its times after the label (len characters).
  void print(const char* label, long len) {
    const int stop = 2;
    fchrono2_(&stop, &h);
    fprinttime2_(label, &h, len);
  }
};
