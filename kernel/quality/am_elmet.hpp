// Element-implied metrics: the metric in which a tetrahedron or a boundary triangle is unit (every
// edge of length 1), and the weight with which a triangle's metric is averaged at its vertices.
//
// A metric is 6 doubles m11, m12, m13, m22, m23, m33. The face routines work in the triangle's own
// frame: t1 along P2 - P1, t2 the in-plane direction orthogonal to it; their 2-D metric is completed
// by a size h_n across the plane chosen by `hnor`: a positive value is h_n itself; at most -3 the
// mean of the two in-plane sizes, at most -2 (above -3) the larger, above -2 (0 included) the
// smaller.
#pragma once

#include "support/cols.hpp"

// The implied metric of the tetrahedron `tet` (4 vertex numbers) from the 6x6 system of its edges,
// solved by gauss_. ierr 0 on success; 1 for a deleted tetrahedron (first vertex not positive,
// silently) or a singular system (the solver's line): `met` is then not written. The metric is not
// tested for definiteness.
void btetmet_(Cols<const double> coord, const int* tet, double* met, int& ierr);

// The implied metrics of the faces 1..nface (three vertex numbers first in each column of `faces`)
// into the columns of `met` (ld >= 6). A deleted face (first vertex below 1) gets the identity. A
// degenerate face (a null first edge, collinear points) or a singular system is invalid: its column
// is left as it was. With invalid faces prints
// "  ## WARNING <count> INVALID/SLIVER FACES IN SURFACE METRIC "; ierr is their count.
void bfacemet_(int nface, Cols<const double> coord, Cols<const int> faces, Cols<double> met, double hnor,
               int& ierr);

// As bfacemet_, with h_n the largest of the three vertices' sizes in `size` (one per vertex), and no
// warning line (ierr is still the count of invalid faces).
void bfacemetsize_(int nface, Cols<const double> coord, Cols<const int> faces, Cols<double> met,
                   Vec1<const double> size, int& ierr);

// As bfacemet_, with the rows of the system built from (x^5, y^5) in place of the local coordinates
// (x, y), h_n = hnor when positive, else the larger in-plane size; before each solve the three rows
// and then the right-hand side are printed; no warning line (ierr is the count of invalid faces).
void bfacemetcart_(int nface, Cols<const double> coord, Cols<const int> faces, Cols<double> met, double hnor,
                   int& ierr);

// The weight of the triangle `tri` (3 vertex numbers) when face metrics are averaged at vertices:
// 0.5 |(P2 - P1) x (P3 - P1)|^2, twice the squared area.
double airtri3_(Cols<const double> coord, const int* tri);
