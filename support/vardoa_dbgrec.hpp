// The crash-report record: the kernel routines that the crash report names write their number,
// their two points, a key and three values here; the driver's debug signal handler prints it.
#pragma once
#include <cstdint>

struct DbgInfo {
  int32_t routine = 0;
  int32_t p1 = 0;
  int32_t p2 = -1;
  int32_t key = 0;
  double last[3] = {0, 0, 0};
  const double* coord = nullptr;
  const void* second = nullptr;
  const double* met = nullptr;
};

// The record, read by the crash report.
const DbgInfo& vardoa_dbginfo();
// Clears the record and keeps the arrays the report prints the recorded points from.
void vardoa_dbgreset(const double* coord, const void* second, const double* met);

extern "C" {
// Routine number and its two points (the key is cleared).
void dbgmsg_(const int* id, const int* p1, const int* p2);
void dbgkey_(const int* key);
void dbgdble_(const double* a, const double* b, const double* c);
}
