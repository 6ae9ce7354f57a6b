// The end of a run, as the entry dispatches the code that reached its return point.
#pragma once
#include <functional>

#include "support/am_chrono.hpp"

// Whether `code` (compared without sign) takes the fatal end: 2, 5 and 7 to 16.
bool vardoa_isfatal(int code);
// Prints the code's message lines and the closing line; returns the exit status (the code).
int vardoa_fatalend(int code);
// On the master: the total time line (stopping `timer`) and the closing line.
void vardoa_normalend(int rank, ChronoRecord& timer);
// Runs `road` as the entry runs a run: the code of a FatalExit, 5 for an allocation failure, 13
// (after a line on standard error) for any other exception, std:: or not; 0 when it returns.
int vardoa_guarded(const std::function<void()>& road);
