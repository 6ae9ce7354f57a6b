// The end of a run, as the entry dispatches the code that reached its return point.
#pragma once
#include <functional>
#include <string>

#include "support/am_chrono.hpp"
#include "support/fatal.hpp"

// Whether `code` (compared without sign) takes the fatal end: 2, 5 and 7 to 16.
bool vardoa_isfatal(int code);
// Prints the code's message lines (those of `cause` when the code is raised for it) and the closing
// line; returns the exit status (the code).
int vardoa_fatalend(int code, FatalCause cause = FatalCause::code_message);
// The message of `code` raised for `cause` as one line: the words of its message lines without
// their lead ("## FATAL ERROR: VARDOA:") and indents; empty for a code that has none.
std::string vardoa_fatalwords(int code, FatalCause cause = FatalCause::code_message);
// On the master: the total time line (stopping `timer`) and the closing line.
void vardoa_normalend(int rank, ChronoRecord& timer);
// Runs `road` as the entry runs a run: the code of a FatalExit, 5 for an allocation failure, 13
// (after a line on standard error) for any other exception, std:: or not; 0 when it returns.
// `cause`, when given, receives the cause a FatalExit carried (code_message for any other end).
int vardoa_guarded(const std::function<void()>& road, FatalCause* cause = nullptr);
