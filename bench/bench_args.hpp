// Command-line numbers of the bench programs: a word that is not a whole number (or a real) in
// range ends the bench with a line naming the argument, instead of running on a silent 0.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace bench {

[[noreturn]] inline void bad_arg(const char* what, const char* text, const char* expected) {
  std::fprintf(stderr, "bad %s \"%s\": %s expected\n", what, text, expected);
  std::exit(2);
}

inline int int_arg(const char* text, const char* what, int lo = 1,
                   int hi = std::numeric_limits<int>::max()) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || v < lo || v > hi) {
    char expected[96];
    std::snprintf(expected, sizeof expected, "a whole number from %d to %d", lo, hi);
    bad_arg(what, text, expected);
  }
  return static_cast<int>(v);
}

inline double real_arg(const char* text, const char* what, double lo = 0.0,
                       double hi = std::numeric_limits<double>::max()) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(v) || v < lo || v > hi) {
    char expected[96];
    std::snprintf(expected, sizeof expected, "a real number from %g to %g", lo, hi);
    bad_arg(what, text, expected);
  }
  return v;
}

// The words of a bench that runs the program: the positive numbers in order, and the last other
// word as the program (empty when there is none).
inline std::string numbers_and_program(int argc, char** argv, std::vector<double>& numbers) {
  std::string exe;
  for (int i = 1; i < argc; ++i) {
    char* end = nullptr;
    const double v = std::strtod(argv[i], &end);
    if (end != argv[i] && *end == '\0' && v > 0)
      numbers.push_back(v);
    else
      exe = argv[i];
  }
  return exe;
}

}  // namespace bench
