// Names of the positions of the cavity operator's real option array `insropt` (kInsRoptLen slots,
// numbered from 1). Each enumerator carries the slot number of the option table, so
// `InsRopt::htar2` is slot 1 wherever it is read; code reads a slot through `at` (or its getter),
// never by a bare number.
#pragma once

#include "support/cols.hpp"

enum class InsRopt : int {
  htar2 = 1,      // squared height target; -1 off
  angm = 2,       // largest angle (degrees) of a new boundary triangle through the vertex
  dotm = 3,       // smallest dot product of unit normals of a new boundary triangle
  qfmax = 4,      // above 0: largest quality of a new boundary triangle
  qemax = 5,      // above 0: largest quality of a new tetrahedron
  geoapp = 6,     // above 0: smallest agreement of a new boundary triangle with the stored normals
  angsliver = 7,  // sliver angle in degrees
  remhtar = 8,    // squared height target for removals
};

// Slot k of the array, through its one-based view.
inline double& at(Vec1<double> insropt, InsRopt k) { return insropt[static_cast<int>(k)]; }
inline double at(Vec1<const double> insropt, InsRopt k) { return insropt[static_cast<int>(k)]; }
inline double& at(double* insropt, InsRopt k) { return at(Vec1<double>(insropt), k); }
inline double at(const double* insropt, InsRopt k) { return at(Vec1<const double>(insropt), k); }
