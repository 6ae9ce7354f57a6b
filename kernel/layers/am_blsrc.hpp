// Metrics of the boundary layer from the wall: the wall metric of the front triangles in the flat
// frame, and a layer-law metric from the wall distance.
#pragma once

#include "support/cols.hpp"

class StampCounter;

// blmet (6 per point, 1..npoin, overwritten): at every vertex of a front triangle the area-weighted
// mean of the logarithms of the triangles' implied metrics (unit edges), each written in the flat
// frame (the triangle's normal turned onto e_z); zero elsewhere. A triangle of zero area, or one
// whose implied metric cannot be solved for, adds nothing. `tags` (per point) takes one fresh value
// of `counter`.
void am_blsrcmetsurf_(int ldc, int ldf, int unused, int npoin, int nfabo, Cols<const double> coord,
                      Cols<const int> bfabo, StampCounter& counter, Vec1<int> tags, Cols<double> blmet);

// The layer index of the geometric law of first height h0 and ratio r at wall distance d: the
// integer part of ln(((d (r - 1) + h0) / h0) / r) / ln r, at least 0.
int am_bllayerindex_(double d, double h0, double r);

// Every point's metric `met` intersected with the layer metric of its wall distance `dist`: the
// background metric interpolated in the host triangle `host` of the point (bakmet on the vertices
// of baktri, weights `local`, clipped to 0 and renormalised in place), its eigenvectors turned so
// that e_z goes to the distance gradient (recovered on the tetrahedra into `grad`), its smallest
// eigenvalue replaced by max(1/h^2, the two others) with h = h0 r^N (N = am_bllayerindex_).
void am_hnormetbak_(int npoin, int nelem, Cols<const double> coord, Cols<const int> intmat, Vec1<const double> dist,
                    Cols<double> met, Cols<double> grad, double h0, double r, Cols<const int> baktri,
                    Cols<const double> bakmet, Cols<double> local, Vec1<const int> host, Vec1<double> work);

// Per triangle of `tris` (vertices in entries 1-3): logs (ln l1, ln l2, 0) of its implied metric and
// its frame (E1, E2, N by columns: the eigenvectors in the triangle's plane and their cross product,
// not turned). ierr: the solver's flag of the last triangle (1 for a degenerate one, whose entries
// are then zero).
void bfacemetlog_(int ldc, int ldf, int, int, int ntri, Cols<const double> coord, Cols<const int> tris,
                  Cols<double> logs, Cols<double> frames, int, int& ierr);

// Entries of the layer size sources that do nothing.
void am_blsrcfrontpoin_();
void am_blsrcmetpoin_();
