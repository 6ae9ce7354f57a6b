// Adaptation option files: the 20-line file that names the main adaptation options of the kernel's
// option arrays (a heading line above each line of values, values read by position), and the
// one-line boundary-layer option file. Slots count from 1 as the kernel's option table numbers
// them; `iopt` holds n integer slots, `dopt` at least 84 real slots.
#pragma once
#include <string_view>

#include "support/cols.hpp"

// Most integer slots the option file routines take.
inline constexpr int kAdapOptMax = 100;

// Most bytes of a line of an option file (its values are at most ten numbers): a longer line is
// refused once that many bytes are read.
inline constexpr int kOptLineMost = 4096;
// What the readers return when a file there is refused (the run's code of a file it cannot read):
// a file under one of their names that is no regular file or cannot be read, or a line longer
// than kOptLineMost. A line naming the file says why; no slot changes.
inline constexpr int kOptFileRefused = 14;

// Reads name + ".adap", else "DEFAULT.adap" (neither: nothing changes, nothing printed). Every
// value that converts sets its slot (integer slots only up to n). Then a positive real first in
// "complexity.dat" replaces the complexity (real slot 11). Returns 0, 1 when n exceeds 100
// (the error is printed and no slot changes), or kOptFileRefused.
int readadapopt_(const char* name, int n, Vec1<int> iopt, int unused, Vec1<double> dopt);
// Writes "vardo.out.adap" with the slots of the layout and the explanation block; integer slots
// above n are written as 0. Returns 0, or 1 when n exceeds 100 (nothing is written).
int writeadapopt_(int n, Vec1<const int> iopt, int unused, Vec1<const double> dopt);
// Reads line 2 of base + ".bl", base being the name cut at its first ".mesh" (missing: nothing
// changes, nothing printed): real slots 40, 41, integer slots 40 to 46, real slots 42, 43, in that
// order, up to the first value that does not convert. Returns the number of values read (at most
// 11), or kOptFileRefused.
int readblopt_(std::string_view name, int unused, Vec1<int> iopt, int unused2, Vec1<double> dopt);
