// Progress and error lines of the oct-tree bins, and the walk over one leaf's node run. Private to
// the folder.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "gridlib/otb/otb.hpp"
#include "gridlib/ug/ug.hpp"

namespace otbl {

inline void message(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void message(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ug_message(text);
}

// An error line: "*** ERROR <code> : <text> ***"; returns the code.
inline int fail(int code, const char* text) {
  char line[256];
  std::snprintf(line, sizeof line, "*** ERROR %i : %s ***", code, text);
  ug_error_message(line);
  return code;
}

// The run of leaf `bin` in lnode: [*begin, *end).
inline void leaf_run(const OTB_Struct* otb, int bin, int* begin, int* end) {
  *begin = otb->lbin[bin];
  int next = bin + 1;
  while (next < otb->nbin && otb->lbin[next] < 0) ++next;
  *end = otb->lbin[next];
}

}  // namespace otbl
