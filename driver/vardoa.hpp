// The roads of a run that the entry chooses between. Each receives its own copy of the option
// record and frees it at its end.
#pragma once
#include "driver/vardoa_parser.hpp"

// The serial run: read, adapt, write.
void vardoa_run(Parser opt);
// The analytic-test road ("-err-sphere", "-err-sphere-diff", "-err-cube").
void vardoa_module(Parser opt);
