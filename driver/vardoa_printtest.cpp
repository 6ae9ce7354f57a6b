/*
 * Sends fixed sample lines through zub_print_, with escapes left as backslash and letter for the
 * printer to rewrite, then ends the run.
 */
#include "driver/vardoa_printtest.hpp"

#include <cstring>

#include "driver/vardoa_print.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// One call of the printer: the format, the number of arguments, their addresses, the format's
// length.
template <class... A>
void zprint(const char* format, const A*... args) {
  // Counts addresses, not conversions: "%d =[%10D]" passes three, as the array needs its count
  // too.
  const int count = int(sizeof...(A));
  zub_print_(format, &count, args..., int(std::strlen(format)));
}

}  // namespace

void am_test_print_() {
  const int npoin = 664;
  kprint(" npoin ", npoin);
  zprint("demo print: A simple string, dont t forget to tell there is no argument \\n");
  zprint("demo print npoin=%d npoin=%10d \\n", &npoin, &npoin);
  zprint("demo print: tout le monde %\\n");
  const int count = 4;
  const int faces[4] = {-11, 0, 4, -1000};
  zprint("demo print: face %d =[%10D]\\n", &npoin, &count, faces);
  const double quality[4] = {1.0, -5.0, 100.0, 1000000.0};
  zprint("demo print: quality of face %4d =[%10LG]\\n", &npoin, &count, quality);
  for (int i = 1; i <= 10; ++i) {
    const int percent = 10 * i;
    zprint(" progress %3d % \\r", &percent);
  }
  const int done = 100;
  // The preceding carriage return makes this line overwrite the last progress line on a terminal.
  zprint(" progress %3d % completed\\n", &done);
  vardoa_normalexit_();
}
