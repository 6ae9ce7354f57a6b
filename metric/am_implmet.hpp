// The implied metric of a mesh: at each vertex the weighted mean, in log space, of the implied
// metrics of the elements around it (kernel/quality/am_elmet.hpp), so that the field carries the
// sizes and stretching of the mesh itself ("-hmsh", "-hmsh-surf", "-hmsh-line").
//
// `met` holds 6 doubles per vertex (m11, m12, m13, m22, m23, m33); `work` one double per vertex.
// During the element pass the columns of `met` hold the weighted sums of the element log-metrics
// and `work` the sums of the weights; the vertex pass turns each column into the metric, or into
// the default (value, 0, 0, value, 0, value) where nothing contributed. An element whose metric
// fails (deleted, singular, degenerate) or has an eigenvalue that is not positive contributes
// nothing. ierr is the flag of the last element metric computed.
#pragma once

#include "support/cols.hpp"

struct msh;

// Volume: the tetrahedra 1..ntet, each weighted by its determinant 6V; a tetrahedron whose 6V is
// not positive (inverted or flat) contributes nothing.
void am_tetmet0_(int npoin, int ntet, Cols<const double> coord, Cols<const int> intmat, Cols<double> met,
                 double value, Vec1<double> work, int& ierr);

// Surface: the triangles 1..nface (three vertex numbers first), each weighted by airtri3_ (twice
// its squared area), their metrics from bfacemet_ with the smaller in-plane size across the face.
void am_facmet0_(int npoin, int nface, Cols<const double> coord, Cols<const int> faces, Cols<double> met,
                 double value, Vec1<double> work, int& ierr);

// Lines: the isotropic metric 1/h^2 of the mean length h of the line edges at each vertex. The
// line edges of the mesh's edge table go to `list` (rows of 4, capacity mlist rows; nlist rows
// listed). ierr 2 when they exceed the capacity: `met` is then untouched. `work` and `iwork` hold
// one value per vertex.
void am_edgmet0_(msh* mesh, int npoin, int mlist, int& nlist, Cols<const double> coord, Cols<int> list,
                 Cols<double> met, double value, Vec1<double> work, Vec1<int> iwork, int& ierr);

// Volume with the caller's weights (one per tetrahedron) and the default 1/L^2, L the largest extent
// of the vertices' bounding box.
void am_tetmet_(int npoin, int ntet, Cols<const double> coord, Cols<const int> intmat, Vec1<const double> weight,
                Cols<double> met, Vec1<double> work, int& ierr);

// Volume over the live tetrahedra that have a vertex whose scalar is at most `threshold`, with the
// caller's weights and default metric (6 values). A non-positive eigenvalue of an element metric is
// reported (five lines) and replaced by |lambda|, at least 1e-12, instead of dropping the element.
void am_backmet_(int npoin, int ntet, Cols<const double> coord, Cols<const int> intmat, Vec1<const double> weight,
                 Vec1<const double> scalar, double threshold, Cols<double> met, const double* defmet,
                 Vec1<double> work, int& ierr);
