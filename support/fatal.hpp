// The run's one return point. A fatal site throws FatalExit with its exit code; the entry (and the
// in-process launch) catches it, prints the code's message and the closing line, restores the
// output and returns the status. Destructors run on the way, so files close and memory is freed.
#pragma once

// What the closing line of a fatal end names. Most codes are raised for the one cause their
// message says; a code raised for another cause carries it, and the closing line names that cause
// instead of the code's message (the status is the code in every case).
enum class FatalCause : int {
  code_message = 0,    // the code's own message
  output_not_written,  // 14: a file of the result could not be written; no input file is at fault
  reference_too_large, // 7: a surface reference above the largest the run takes
  own_file_unread,     // 14: a file the run wrote for itself could not be read back; no input file is at fault
};

struct FatalExit {
  int code;
  FatalCause cause = FatalCause::code_message;
};

// Ends the run through the return point with `code` (and the cause its closing line names).
[[noreturn]] void vardoa_exit(int code, FatalCause cause = FatalCause::code_message);

// The kernel-callable exit routines, one per code.
extern "C" {
[[noreturn]] void vardoa_f77throw_();        // 2
[[noreturn]] void vardoa_normalexit_();      // 3
[[noreturn]] void vardoa_errorexit_();       // 4
[[noreturn]] void vardoa_memoryexit_();      // 5
[[noreturn]] void vardoa_invalidtopo_();     // 8
[[noreturn]] void vardoa_invalidtopoexit_(); // 8
[[noreturn]] void vardoa_invalidmetric_();   // 11
[[noreturn]] void vardoa_internalexit_();    // 13: every plain stop after an error
[[noreturn]] void vardoa_ioerror_();         // 14
[[noreturn]] void vardoa_outputerror_();     // 14: an output file could not be written
[[noreturn]] void vardoa_invalidusage_();    // 15
}
