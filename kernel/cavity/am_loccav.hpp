// Neighbour-consistency checks around one tetrahedron. They print what they find and set the flag
// (0 consistent, 1 not) and, on a fault, write the whole mesh to "debug.meshb"; they never end the
// run, the caller decides.
#pragma once
#include <string_view>

#include "support/cols.hpp"

// Knows internal surfaces (a triangle held by two tetrahedra) and skips open and non-manifold
// triangle edges. A deleted or out-of-range tetrahedron is not checked.
void chkvoi_(std::string_view label, int npoin, int nelem, int nface, Cols<const double> coord,
             Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface, Cols<const int> fsufa,
             Vec1<const int> lfasu, int t, int& ierr);
// For a mesh without internal surfaces whose triangles all have three neighbours.
void chkvoi2_(std::string_view label, int npoin, int nelem, int nface, Cols<const double> coord,
              Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface, Cols<const int> fsufa,
              Vec1<const int> lfasu, int t, int& ierr);
