// Small vector helpers on three-entry arrays, shared by the kernel's geometric routines.
#pragma once

inline double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// r = a - b.
inline void sub3(const double* a, const double* b, double* r) {
  r[0] = a[0] - b[0], r[1] = a[1] - b[1], r[2] = a[2] - b[2];
}
// The handle length of the cubic that follows the circular arc leaving a curve end along a tangent
// at the angle b to the chord of length `len` (cosb = cos b): 2 len / (3 (1 + cos b)). Each caller
// bounds cos b below for tangents far off the chord.
inline double arc_handle(double len, double cosb) { return 2.0 * len / (3.0 * (1.0 + cosb)); }
