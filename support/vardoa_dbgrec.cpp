#include "support/vardoa_dbgrec.hpp"

namespace {
// Process-wide by design: the crash report reads it from the signal handler.
DbgInfo g_dbg;
}  // namespace

const DbgInfo& vardoa_dbginfo() { return g_dbg; }

void vardoa_dbgreset(const double* coord, const void* second, const double* met) {
  g_dbg = DbgInfo{};
  g_dbg.coord = coord;
  g_dbg.second = second;
  g_dbg.met = met;
}

extern "C" {

void dbgmsg_(const int* id, const int* p1, const int* p2) {
  g_dbg.routine = *id;
  g_dbg.p1 = *p1;
  g_dbg.p2 = *p2;
  g_dbg.key = 0;
}

void dbgkey_(const int* key) { g_dbg.key = *key; }

void dbgdble_(const double* a, const double* b, const double* c) {
  g_dbg.last[0] = *a;
  g_dbg.last[1] = *b;
  g_dbg.last[2] = *c;
}
}
