// Smallness of tetrahedra against the local length scale of the vertex stretching array vstre
// (kernel/swap/am_swapqual.hpp; leading dimension lds, at least 13, entry 10 the length scale):
// the least of the shortest edge over h, twice the smallest face area over h^2 and the six-fold
// volume over h^3, h the smallest length scale of the four vertices (the regular tetrahedron of
// edge h gives 1/sqrt 2). A stretched tetrahedron (largest factor 11 of its vertices off 1 by more
// than 0.1) is measured on its mapped points, which are already divided by the length scale. The
// volume array receives V6 as measured; V6 <= 0 gives the inverted value. Deleted tetrahedra
// (first vertex not positive) are passed over.
//
// lds below 13, a plain tetrahedron whose smallest length scale is not positive, and a stretched
// one with a degenerate record print their lines and end the run (code 13).
#pragma once

// Tetrahedra 1..n in nblock blocks; inverted value 1e-12.
void lremrksmal_(int ldc, int lde, int lds, int unused, int n, const int* intmat, const double* coord,
                 const double* vstre, double* vol, double* small, int nblock);

// Tetrahedra ibeg..iend (nothing when iend < ibeg); inverted value qinv.
void lremrksmal_p_(int ldc, int lde, int lds, int unused1, int unused2, int ibeg, int iend, const int* intmat,
                   const double* coord, const double* vstre, double qinv, double* vol, double* small);
