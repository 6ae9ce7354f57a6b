// The shell of an edge appended to a list of tetrahedra (insertion cavities built from edges): one
// routine with its entries for a given germ or a germ searched in a list.
#pragma once
#include <string_view>

#include "support/cols.hpp"

class StampCounter;

// Capacity of the shell of one edge.
inline constexpr int kShlTetMshell = 1000;

// Appends to list(1..n) (capacity cap) the tetrahedra around the edge (a, b) that it does not hold
// yet, in shell order. The germ: without a search list (srch null) `germ`; otherwise the first
// positive tetrahedron of srch(1..nsrch) holding both ends (none: "  ## ERROR: ADDSHLTET: ADDING A NOT CONNECTED " and its
// lines, ierr 1, the list unchanged). germ comes back as the last tetrahedron examined (the last of
// the shell; with an empty shell the last list entry). A shell that cannot be built prints its
// lines and returns its code, the list unchanged; a full list prints `full` with cap and
// "  RE-COMPILATION NEEDED " and ends the run (code 13). `stamp` (per tetrahedron) takes fresh
// values of `counter`.
void addshltetx_(int a, int b, int nsrch, Vec1<const int> srch, int& germ, std::string_view full,
                 Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter, Vec1<int> stamp, int cap,
                 int& n, Vec1<int> list, int& ierr);

// From the germ given ("  ## ERROR: ADDSHLTET2: INCREASE MESUL ").
void addshltet2_(int a, int b, int& germ, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                 Vec1<int> stamp, int cap, int& n, Vec1<int> list, int& ierr);
// From a germ of the search list ("  ## ERROR: ADDSHLTET: INCREASE MESUL ").
void addshltet_(int a, int b, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter, Vec1<int> stamp,
                int cap, int& n, Vec1<int> list, int nsrch, Vec1<const int> srch, int& ierr);
// From the germ given, the germ left as it is ("  ## ERROR: ADDSHLTET2: INCREASE MESUL ").
void addshltet3_(int a, int b, int germ, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                 Vec1<int> stamp, int cap, int& n, Vec1<int> list, int& ierr);
