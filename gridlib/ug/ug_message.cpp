// The suite's two message routines, their hooks, silencing flags and log file.
#include <cstring>

#include "gridlib/ug/ug.hpp"

namespace {

struct MessageState {
  FILE* log = nullptr;
  int standard_output = 1;
  UgMessageHook message_hook = nullptr;
  UgErrorMessageHook error_hook = nullptr;
  int message_off = 0;
  int error_off = 0;
};
MessageState state;

// Each line is flushed, so text already reported does not sit in a buffer if the program dies.
void write_line(FILE* stream, const char* text) {
  std::fputs(text, stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

int ug_message(const char* text) {
  // The switch texts are tested before the flag; otherwise output once turned off could not be
  // turned on again. They are not printed.
  if (std::strcmp(text, "TURN_OFF_ug_message_OUTPUT") == 0) {
    state.message_off = 1;
    return 0;
  }
  if (std::strcmp(text, "TURN_ON_ug_message_OUTPUT") == 0) {
    state.message_off = 0;
    return 0;
  }
  if (state.message_off) return 0;
  // A hook replaces both outputs: it receives the log and the flag, and its return value is passed
  // on.
  if (state.message_hook) return state.message_hook(state.log, state.standard_output, text);
  if (state.standard_output == 1) write_line(stdout, text);
  if (state.log) write_line(state.log, text);
  return 0;
}

// Without a hook the text goes to stderr whatever standard_output says, and error_off is
// independent of message_off.
int ug_error_message(const char* text) {
  if (std::strcmp(text, "TURN_OFF_ug_error_message_OUTPUT") == 0) {
    state.error_off = 1;
    return 0;
  }
  if (std::strcmp(text, "TURN_ON_ug_error_message_OUTPUT") == 0) {
    state.error_off = 0;
    return 0;
  }
  if (state.error_off) return 0;
  if (state.error_hook) return state.error_hook(state.log, text);
  write_line(stderr, text);
  if (state.log) write_line(state.log, text);
  return 0;
}

void ug_register_message(UgMessageHook hook) { state.message_hook = hook; }

void ug_register_error_message(UgErrorMessageHook hook) { state.error_hook = hook; }

// The former log is not closed here; a caller that replaces it fetches it first with
// ug_output_file.
void ug_set_output_file(FILE* log, int standard_output_flag) {
  state.log = log;
  state.standard_output = standard_output_flag;
}

FILE* ug_output_file() { return state.log; }

void ug_message_reset() { state = MessageState{}; }
