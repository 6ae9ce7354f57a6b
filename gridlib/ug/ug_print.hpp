// The message, error and error-number lines every layer of the grid suite prints, on the suite's
// output routines. Private to the suite's folders.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "gridlib/ug/ug.hpp"

namespace ugl {

inline void message(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void message(const char* format, ...) {
  char text[2 * UG_PATH_SIZE + 200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ug_message(text);
}

// The error message of a format and its argument list (the variadic callers' one body).
inline void verror(const char* format, va_list args) {
  char text[2 * UG_PATH_SIZE + 200];
  std::vsnprintf(text, sizeof text, format, args);
  ug_error_message(text);
}

inline void error(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  verror(format, args);
  va_end(args);
}

// An error line: "*** ERROR <code> : <text> ***"; returns the code.
inline int fail(int code, const char* text) {
  error("*** ERROR %i : %s ***", code, text);
  return code;
}

}  // namespace ugl
