// Gradient of a vertex field on a tetrahedral mesh by a mass-lumped L2 projection of the element
// gradients, and the boundary correction of such gradients (the gradient of a wall distance).
#pragma once
#include "support/cols.hpp"

// Gradient (3 per vertex) of `field` over the ne tetrahedra: at each vertex the |det|-weighted mean
// of the element gradients around it. On return `weight` holds the reciprocal weight sum of every
// connected vertex; a vertex in no tetrahedron gets a zero gradient. Arguments named unused are
// never read.
void gradrcvy_(int unused1, int ne, int np, int unused4, Cols<const int> intmat, int unused6,
               Cols<const double> coord, Vec1<const double> field, Cols<double> grad, Vec1<double> weight);

// Boundary correction of a gradient, front by front from the done vertices over the edge list
// (at most 50 sweeps): method 1 replaces the gradient of every vertex of a boundary triangle,
// method 2 only the boundary vertices whose gradient is shorter than 0.1 (a distance gradient;
// the others are made unit, and an interior vertex with a gradient below 1e-6 ends the run with
// code 13 after its report). Another method ends the run with code 13. `state` and `count` are work
// of one double per vertex.
void gradcorr_(int method, int unused2, int unused3, int np, int nbfa, int nedge, int unused7,
               Cols<const int> bface, Cols<const int> ledge, Vec1<const int> lpoib, int unused11,
               Cols<double> grad, Vec1<double> state, Vec1<double> count);
