// A fixed demonstration of the kernel's formatted printer zub_print_: sample lines of every kind of
// conversion (integers, integer and real arrays, a lone percent sign, the new-line and
// carriage-return sequences), then a normal end of the run through its return point (code 3).
#pragma once

[[noreturn]] void am_test_print_();
