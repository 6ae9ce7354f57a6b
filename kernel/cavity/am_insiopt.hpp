// Names of the positions of the cavity operator's integer option array `insiopt` (kInsIoptLen slots,
// numbered from 1). Each enumerator carries the slot number of the option table, so
// `InsIopt::debug` is slot 15 wherever it is read; code reads a slot through `at` (or its getter),
// never by a bare number.
#pragma once

#include "support/cols.hpp"

enum class InsIopt : int {
  icrit = 1,          // quality criterion of the recomputed qualities
  iblsrf = 2,         // constrained tetrahedra: components on a blocked surface are kept
  icol = 3,           // constrained surfaces: the cavity may not cross from one domain to another
  ngwstp = 4,         // bound on the growth steps of step 1
  isym = 5,           // symmetry flag
  ipsym = 6,          // symmetry-plane flag
  mrestart = 7,       // largest number of restarts of step 1
  iblkfa = 8,         // the boundary triangles added by step 2 are blocked
  iblkel = 9,         // the initial tetrahedron list may not grow
  norempts = 10,      // the ball may remove no point (1), or fewer than that many (2 or more)
  noremconspts = 11,  // the ball may remove no flagged point
  ivolonly = 12,      // boundary triangles reached by a boundary vertex are volume-tested
  check = 13,         // check flag
  isrfonly = 14,      // the ball may remove no line point
  debug = 15,         // reports and debug meshes
  icart = 16,         // Cartesian insertion flag
  addsliver = 17,     // sliver-adding flag
  remsliver = 18,     // sliver-removal flag
  noremline = 19,     // the ball may remove no line point
  blivol = 20,        // boundary-layer volume flag
  bldebug = 21,       // boundary-layer debug flag
  blevalnor = 22,     // boundary-layer normal-evaluation flag
  mdomn = 23,         // 0: the initial tetrahedra of an interior vertex lie in one domain
};

// Slot k of the array, through its one-based view.
inline int& at(Vec1<int> insiopt, InsIopt k) { return insiopt[static_cast<int>(k)]; }
inline int at(Vec1<const int> insiopt, InsIopt k) { return insiopt[static_cast<int>(k)]; }
inline int& at(int* insiopt, InsIopt k) { return at(Vec1<int>(insiopt), k); }
inline int at(const int* insiopt, InsIopt k) { return at(Vec1<const int>(insiopt), k); }
