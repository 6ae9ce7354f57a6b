// Filters of the candidate partners of a triangle in the triangle-to-quadrilateral recombination:
// each candidate is a pair (k, t), k the edge of the reference triangle (opposite its vertex k)
// shared with triangle t. Both filters compact the candidate list in place to the pairs that pass,
// in their input order, and return their number in `nkept`. Arguments named `unused` are never read.
#pragma once

// Keeps the candidates whose normal makes a cosine above 0.8 (single precision) with the normal of
// triangle `iref`.
void tqtifltn_(int ldcoor, int ldtri, int iref, int unused1, int unused2, int ncand, int& nkept, const int* tris,
               int* cand, const double* coord);

// Keeps the candidates whose quadrilateral with triangle `iref` has a squared diagonal ratio of at
// most rmax, four corner sines of at least 0.2 and is convex; ratio(i) is the squared diagonal ratio
// of kept pair i. A candidate made of the reference triangle's own vertices stops the run.
void tqtiflta_(int ldcoor, int ldtri, int iref, double rmax, int unused1, int unused2, int ncand, int& nkept,
               const int* tris, int* cand, const double* coord, double* ratio);
