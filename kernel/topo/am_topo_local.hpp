// Private helpers of the linking, check and germ routines (not for use outside kernel/am_topo*).
#pragma once
#include "kernel/topo/am_lnum.hpp"
#include "support/cols.hpp"

#include <string_view>

namespace topo_local {

// Fewest tetrahedra per thread of the threaded steps of the linking and of the checks: below that
// starting the threads costs more than the step.
inline constexpr int kTetsPerThread = 20000;

// The faces of a tetrahedron as the local numbering gives them (kTriEdge is used as it stands).
inline constexpr const auto& kFace = kTetFace;

// The three vertices of face k of tetrahedron ie.
inline void face_vertices(Cols<const int> intmat, int ie, int k, int& a, int& b, int& c) {
  a = intmat(kFace[k - 1][0], ie);
  b = intmat(kFace[k - 1][1], ie);
  c = intmat(kFace[k - 1][2], ie);
}

// 1 when (d, e, f) holds the same three numbers as (a, b, c) in the same cyclic order, -1 in the
// reverse order, 0 when the sets differ.
inline int cyclic_relation(int a, int b, int c, int d, int e, int f) {
  if ((d == a && e == b && f == c) || (d == b && e == c && f == a) || (d == c && e == a && f == b)) return 1;
  if ((d == a && e == c && f == b) || (d == c && e == b && f == a) || (d == b && e == a && f == c)) return -1;
  return 0;
}

// Bad caller input (a vertex number out of range, a work array too small): prints the routine's
// error line and ends the run with the invalid-data exit. Never returns.
[[noreturn]] void bad_input(std::string_view routine, std::string_view what, long long a = 0, long long b = 0);

// A walk found an inconsistent neighbour or a fixed list overflowed: ends the run with the internal
// error exit after the caller's lines. Never returns.
[[noreturn]] void plain_stop();

}  // namespace topo_local
