// Metric densities of point sets and surfaces, and the finite-volume (dual) cells of vertices: each
// vertex gets an equal share of every element around it (a quarter of a tetrahedron's volume, a
// third of a triangle's area, a quarter of a quadrilateral's area). Elements whose first vertex
// number is not positive are deleted and skipped.
//
// The restricted metric of M at a point of unit normal n is the 2x2 matrix of M in the tangents
// t1, t2 of frenet3_; its density is sqrt|a11 a22 - a12^2|.
#pragma once

#include "support/cols.hpp"

// The metric area of n points: the sum over the points of positive weight of weight x the density
// of their metric (`met`, 6 per point) restricted to their normal (`nrm`, 3 per point).
double metdenscad_(int n, Cols<const double> met, Cols<const double> nrm, Vec1<const double> weight);

// At every surface point (entry 4 of `bconi` equal to 2; vertex in entry 1, normal in entries 3 to
// 5 of `bconr`) over nbpoi boundary points: keeps the size along the normal, scales the two
// tangential eigenvalues of the restricted metric by s and drops the normal-tangent coupling.
void nrmdenssurf_(int nbpoi, Cols<const int> bconi, Cols<const double> bconr, Cols<double> met, double s);

// The dual volume of vertices 1..npoin over the ntet tetrahedra (absolute volumes).
void am_fvvolcell_(int npoin, int ntet, Cols<const double> coord, Cols<const int> intmat, Vec1<double> vol);

// The dual area of vertices 1..npoin over nelem triangles (nvert = 3) or quadrilaterals (any other
// nvert, split into (a, b, c) and (c, d, a)).
void am_fvaircell_(int nvert, int npoin, int nelem, Cols<const double> coord, Cols<const int> elems,
                   Vec1<double> area);

// det(b - a, c - a, d - a) of the tetrahedron (a, b, c, d); 0 when a is not positive.
double fvoltet_(Cols<const double> coord, const int* tet);
