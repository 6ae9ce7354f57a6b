// Fatal signals of a suite program: the report, the removal of the TMP directory the suite made,
// the registered clean-up and the signal number as exit status. Only a program that calls
// ug_signal gets the handler. The handler uses async-signal-safe calls only (write, rmdir, _exit):
// the anonymous TMP files need no closing, since they have no name and go with the process.
#include <csignal>
#include <cstring>

#include <unistd.h>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_reset.hpp"

namespace {

UgSignalCleanup cleanup_hook = nullptr;

struct SignalText {
  int number;
  const char* text;
};
constexpr SignalText texts[] = {
    {1, "*** terminal line hangup ***"},
    {2, "*** interrupt program (CTRL+C) ***"},
    {3, "*** quit program ***"},
    {4, "*** illegal instruction ***"},
    {5, "*** trace trap ***"},
    {6, "*** abnormal termination ***"},
    {7, "*** bus error ***"},
    {8, "*** floating-point exception ***"},
    {9, "*** kill program ***"},
    {10, "*** User defined signal 1 ***"},
    {11, "*** segmentation violation (illegal memory access) ***"},
    {12, "*** User defined signal 2 ***"},
    {13, "*** write on a pipe with no reader ***"},
    {14, "*** real-time timer expired ***"},
    {15, "*** software generated termination request ***"},
    {24, "*** cpu time limit exceeded ***"},
    {25, "*** file size limit exceeded ***"},
    {26, "*** virtual time alarm ***"},
    {27, "*** profiling timer alarm ***"},
    {31, "*** non-existent system call invoked ***"},
};

void write_text(const char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t w = write(2, text, n);
    if (w <= 0) return;
    text += w;
    n -= std::size_t(w);
  }
}

}  // namespace

const char* ug_signal_message(int signal) {
  for (const SignalText& t : texts)
    if (t.number == signal) return t.text;
  return "*** unknown system signal ***";
}

void ug_signal_handler(int signal) {
  // the number written without the formatting functions
  char line[64] = "*** FATAL SYSTEM ERROR SIGNAL ";
  std::size_t at = std::strlen(line);
  char digits[12];
  int nd = 0;
  unsigned v = signal < 0 ? 0u : unsigned(signal);
  do {
    digits[nd++] = char('0' + v % 10);
    v /= 10;
  } while (v && nd < 11);
  while (nd > 0) line[at++] = digits[--nd];
  std::memcpy(line + at, " ***\n", 6);
  write_text(line);
  write_text(ug_signal_message(signal));
  write_text("\n");
  if (ug_tmp_file_dir_flag() == 2) rmdir(ug_tmp_file_dir());
  if (cleanup_hook) cleanup_hook();
  _exit(signal);
}

void ug_signal() {
  struct sigaction action {};
  action.sa_handler = ug_signal_handler;
  sigemptyset(&action.sa_mask);
  for (const SignalText& t : texts)
    if (t.number != SIGKILL) sigaction(t.number, &action, nullptr);
}

void ug_register_signal_cleanup(UgSignalCleanup hook) { cleanup_hook = hook; }

void ug_signal_reset() { cleanup_hook = nullptr; }
