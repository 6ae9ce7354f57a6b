// Mesh extent: bounding boxes of a point array and of the points used by live elements. A bounding
// box is 6 doubles (xmin, xmax, ymin, ymax, zmin, zmax); arrays are column views, entities numbered
// from 1.
#pragma once
#include "support/cols.hpp"

// Bounding box of points 1..n of `coord`; all 0 when n <= 0.
void getbb_(int n, const Cols<const double>& coord, double box[6]);

// Bounding box of the points used by live tetrahedra (first vertex > 0) and live boundary
// triangles (first vertex > 0). `stamp` is advanced once per call (not when npoin <= 0) and the
// used points get the new value in `mark` (never cleared). Vertex numbers outside 1..npoin are
// ignored. All 0 when no point is used.
void getbbcon_(int npoin, int nface, int nelem, const Cols<const double>& coord, const Cols<const int>& bface,
               const Cols<const int>& intmat, int& stamp, Vec1<int> mark, double box[6]);

