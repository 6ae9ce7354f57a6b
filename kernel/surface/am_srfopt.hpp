// Surface optimisation by edge flips towards a quality target, each flip made by the face swap
// operator and so through the cavity operator.
#pragma once
#include "kernel/surface/am_facswp.hpp"
#include "kernel/surface/am_srfedgeop.hpp"
#include "support/cols.hpp"

// Passes (at most 11, while one flips something) over the live triangles whose quality is at
// least `target` (normalised: 1 the equilateral triangle) on surfaces whose lock flag is not 1,
// worst first: the flips of each triangle's edges (tryfacswp_, ordered by srtfacswp_ with the
// tolerance dopt slot 84) are tried in order, each new triangle no worse than 1.05 times the
// predicted quality, keeping the triangle's opposite vertex, then the neighbour's. The cavity
// options: the defaults, constrained tetrahedra and surfaces, geometric check 0.5, no point removed,
// no height control. Prints the count and the target, then " reinsinterd " with the flips of each
// pass (verbosity 1 or more), and the per-surface quality table at the end. Returns the flips made;
// ierr 1 when the cavity operator ran out of room (the passes stop).
int optsrfedge_(SrfEdgeMesh& m, int* insiopt, double* insropt, Vec1<const int> lock, double target, FaceSwapWork& w,
                int& ierr);
