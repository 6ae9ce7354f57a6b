// The shell of an edge appended to a list of tetrahedra (insertion cavities built from edges).
#pragma once

#include "support/cols.hpp"

class StampCounter;

// Capacity of the shell of one edge.
inline constexpr int kShlTetMshell = 1000;

// Appends to the list (count n, capacity cap) the tetrahedra around the edge (a, b) that it does not
// hold yet, in shell order, the shell grown from `germ`. germ comes back as the last tetrahedron
// examined (the last of the shell; with an empty shell the last list entry). A shell that cannot be
// built prints its lines and returns its code, the list unchanged; a full list prints "INCREASE
// MESUL" and ends the run (code 13). `stamp` (per tetrahedron) takes fresh values of `counter`.
void addshltet2_(int a, int b, int& germ, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                 Vec1<int> stamp, int cap, int& n, int* list, int& ierr);
