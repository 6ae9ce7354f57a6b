// The run's one return point. A fatal site throws FatalExit with its exit code; the entry (and the
// in-process launch) catches it, prints the code's message and the closing line, restores the
// output and returns the status. Destructors run on the way, so files close and memory is freed.
#pragma once

struct FatalExit {
  int code;
};

// Ends the run through the return point with `code`.
[[noreturn]] void vardoa_exit(int code);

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
[[noreturn]] void vardoa_invalidusage_();    // 15
}
