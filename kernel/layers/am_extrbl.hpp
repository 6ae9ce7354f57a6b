// How far the boundary-layer points can travel towards the targets of a displacement field before
// a tetrahedron of their ball flattens: the distribution of the allowed fractions and the most
// constrained points, before anything is moved.
#pragma once

#include "support/cols.hpp"

struct StampCounter;

// The fraction of the move of vertex k (1-4) of the tetrahedron `tet` to x at which it flattens:
// with m the unnormalised normal of the face opposite k and s = (x - P_k) . m, -v / s (flag 0)
// when s < -1e-6, else -1 (flag 1: the tetrahedron does not shrink). v is the caller's volume
// value of the tetrahedron, six times its signed volume.
void getmaxmov_(Cols<const double> coord, const int* tet, double v, const double* x, int k, double& frac, int& flag);

// `blpts`: n entries (word 1 the point, word 2 set to 1 for a point at its target, word 4 its
// target in `target`, 3 doubles a target; a point whose word 4 is not positive has no target, is
// not measured and counts in class 11); `vol`: the volume value of every tetrahedron. Prints the
// classes of the allowed fractions (tenths; class 11 above 1 or at the target), the smallest
// fraction and largest displacement and the ten most constrained points, then ends the run
// normally (status 0): no point is moved. `frac`, `disp` (doubles) and `order` (integers) are work
// of n entries; `base`, `stamp` per vertex and tetrahedron. A failed ball or sort ends the run
// with code 13.
[[noreturn]] void am_extrbl_(int npoin, int nelem, Cols<const double> coord, Cols<const int> intmat,
                             Cols<const int> esuel, Vec1<int> base, StampCounter& counter, Vec1<int> stamp,
                             Vec1<const double> vol, int n, Cols<int> blpts, Cols<const double> target,
                             Vec1<double> frac, Vec1<double> disp, Vec1<int> order);
