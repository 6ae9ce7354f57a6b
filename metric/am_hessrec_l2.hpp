// Gradient and Hessian recovery of a vertex field on a tetrahedral mesh from the piecewise-constant
// element gradients, with lumped masses: by two successive L2 projections (smooth-shock recovery), or
// in one step by the Green formula (sharp-shock recovery).
//
// Both take the argument list of the recovery dispatch (am_hessrec.hpp) and read from it: the
// gradient mode (1 recover the gradients, otherwise keep those already in `grad`), the counts of
// tetrahedra and vertices, `intmat`, `coord` and the field (one value per vertex); they write the
// Hessians (6 per vertex in the order of `met`), the gradients in mode 1, and use `weight` (one per
// vertex) as work. Every tetrahedron up to the count is used: the mesh must hold no deleted one.
#pragma once
#include "support/cols.hpp"

// Gradient(i) = sum_K det_K grad u_K / sum_K |det_K| over the tetrahedra K around i, and Hessian(i)
// likewise from the element gradients of the linear interpolant of the recovered gradients. On
// return `weight` holds the reciprocal of the sum of |det| of each vertex, 0 for a vertex that lies
// in no tetrahedron (such a vertex is reported in mode 1 and ends with zero gradient and Hessian).
void hessrcvyl2_(int mode, int ne, int np, Cols<const int> intmat, Cols<const double> coord,
                 Vec1<const double> field, Cols<double> grad, Cols<double> hess, Vec1<double> weight);

// Hessian(i) = minus the integral over the ball of i of grad u (x) grad phi_i, divided by the lumped
// mass of i (boundary terms left out, so boundary vertices are inaccurate); in mode 1 the gradient is
// the volume-weighted mean of the element gradients, as in the L2 projection. On return `weight`
// holds the sum of |det| of each vertex. A vertex whose tetrahedra are all flat is reported at each
// of them and keeps a zero Hessian; a flat tetrahedron adds nothing to the Hessians.
void hessrcvygreen_(int mode, int ne, int np, Cols<const int> intmat, Cols<const double> coord,
                    Vec1<const double> field, Cols<double> grad, Cols<double> hess, Vec1<double> weight);
