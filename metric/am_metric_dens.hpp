// Metric density (complexity) of a mesh: the integral of sqrt(det M), which predicts the number of
// elements of a mesh adapted to the metric.
#pragma once

#include "support/cols.hpp"

// Volume density over the ntet tetrahedra (every row is taken: a compacted mesh), or, with no
// tetrahedron, the surface density of the live boundary triangles (metric restricted to each face
// plane at its barycentre), after printing " Computing surface density ".
double metdens_(Cols<const double> coord, int ntet, int nface, Cols<const int> intmat, Cols<const int> bface,
                Cols<const double> met);

// Scales the np metrics so that the density reaches `target`. Returns 0; 1 when the target or the
// measured density is not positive and finite (the metrics are then left as they were).
int am_normalizemetdens_(Cols<const double> coord, int np, int ntet, int nface, Cols<const int> intmat,
                         Cols<const int> bface, Cols<double> met, double target);
