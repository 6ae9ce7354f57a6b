// Shape measures of candidate and mesh tetrahedra for the older swap families. Larger is worse:
//   edge-to-inradius  hmax S / V6, the longest edge over the inscribed radius (2 sqrt 6 regular);
//   dihedral          variant 1: cosine of the smallest dihedral angle (1/3 regular);
//                     variant 2: minus the cosine of the largest one (-1/3 regular);
//   circumcentre      minus the smallest signed distance of the circumcentre to a face plane over
//                     the rms edge length (-sqrt 6 / 12 regular, positive once it lies outside).
// Every measure writes the signed six-fold volume V6 beside the quality. The edge-to-inradius and
// dihedral measures first map a stretched tetrahedron through the element stretching record made
// from the vertex stretching array vstre (leading dimension lds; lds 1 is no stretching, else at
// least 13: axes 1-3 and 4-6, length scale 10, factors 11 and 12, a scalar 13). A tetrahedron is
// stretched when the largest factor 11 of its vertices differs from 1 by more than 0.1.
//
// Three forms of each measure:
//   candidate (..el_)  ntot candidates in groups of m, visited position by position; a candidate
//                      after one worse than qmax in its group is not measured (quality 2 qmax,
//                      volume left), an inverted one gets 2 qmax. msg 1 prints a line when some
//                      measured volume lies within rounding of 0.
//   mesh (..et_)       tetrahedra 1..n of intmat in nblock blocks (isoqualblock_), inverted 1e16.
//   range (..et_p_)    tetrahedra ibeg..iend, inverted qinv.
// Deleted tetrahedra (first vertex not positive) are passed over by the mesh and range forms, their
// entries left. A stretched tetrahedron with a mean length scale or factor below 1e-12 prints its
// record and ends the run (code 13). Arguments marked unused are not read.
#pragma once

void isoquaelel_(int ldc, int lde, int lds, int unused, int ntot, int m, const int* cand, int msg,
                 const double* coord, const double* vstre, double qmax, double* vol, double* qual);
void isoqccelel_(int ldc, int lde, int lds, int unused, int ntot, int m, const int* cand, int msg,
                 const double* coord, const double* vstre, double qmax, double* vol, double* qual);
void isoqmmelel_(int ldc, int lde, int lds, int unused, int ntot, int m, const int* cand, int msg,
                 const double* coord, const double* vstre, double qmax, int variant, double* vol, double* qual);

void isoquaelet_(int ldc, int lde, int lds, int unused, int n, const int* intmat, const double* coord,
                 const double* vstre, double* vol, double* qual, int nblock);
void isoqccelet_(int ldc, int lde, int lds, int unused, int n, const int* intmat, const double* coord,
                 const double* vstre, double* vol, double* qual, int nblock);
void isoqmmelet_(int ldc, int lde, int lds, int unused, int n, int variant, const int* intmat,
                 const double* coord, const double* vstre, double* vol, double* qual, int nblock);

void isoquaelet_p_(int ldc, int lde, int lds, int unused1, int unused2, int ibeg, int iend, const int* intmat,
                   const double* coord, const double* vstre, double qinv, double* vol, double* qual);
void isoqccelet_p_(int ldc, int lde, int lds, int unused1, int unused2, int ibeg, int iend, const int* intmat,
                   const double* coord, const double* vstre, double qinv, double* vol, double* qual);
void isoqmmelet_p_(int ldc, int lde, int lds, int variant, int unused1, int unused2, int ibeg, int iend,
                   const int* intmat, const double* coord, const double* vstre, double qinv, double* vol,
                   double* qual);

// Block k (1..nblock) of the mesh forms' split of 1..n: chunk = n / nblock, block k covers
// (k - 1)(chunk + 1) + 1 .. min(k (chunk + 1), n); iend < ibeg for an empty block.
void isoqualblock_(int n, int nblock, int k, int& ibeg, int& iend);

// The element stretching record of the tetrahedron of vertices ip[0..3]: the right-handed unit
// frame (a, e, c) in entries 1-9, the vertex means of entries 10-13 in 10-13.
void locelstr_(int unused1, int lds, int unused2, const int* ip, const double* vstre, double* ustre);
