// Boundary correction of recovered Hessians: the recovery stencils are one-sided at the boundary,
// so the Hessian of a boundary vertex that shares a tetrahedron with an interior vertex is replaced
// by the mean of the Hessians of its edge neighbours whose value is final, front by front from the
// interior outwards (at most 50 fronts). Hessians are 6 doubles per vertex (order of `met`),
// corrected in place; `state` and `count` are work arrays of one double per vertex (state -1 for a
// final vertex, +1 for a pending one). A vertex that no front reaches keeps a zero Hessian.
#pragma once

#include "support/cols.hpp"

// With `map` 1 a borrowed Hessian is first turned by the rotation that carries the donor's
// gradient direction onto the receiver's (not when either gradient is shorter than 1e-12). An empty
// edge list prints a warning and leaves the Hessians unchanged. With `every_boundary_vertex` every
// boundary vertex is corrected, also those that share no tetrahedron with an interior vertex: the
// Green formula leaves out the boundary term, so none of its boundary Hessians can be trusted.
void hessrbdry_(int map, int ntet, int np, int nedge, Cols<const int> intmat, Cols<const int> edges,
                Vec1<const int> lpoib, Cols<const double> grad, Cols<double> hes, Vec1<double> state,
                Vec1<double> count, bool every_boundary_vertex = false);

// The older form: every vertex of the boundary triangles 1..nbfa is corrected, nothing is turned.
void hessbrdy_(int np, int nedge, int nbfa, Cols<const int> edges, Cols<const int> bface, Cols<double> hes,
               Vec1<double> state, Vec1<double> count);
