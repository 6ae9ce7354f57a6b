// Metric density (complexity) of a mesh: the integral of sqrt(det M), which predicts the number of
// elements of a mesh adapted to the metric.
#pragma once

#include "support/cols.hpp"

// Volume density over the ntet tetrahedra (every row is taken: a compacted mesh), or, with no
// tetrahedron, the surface density of the live boundary triangles (metric restricted to each face
// plane at its barycentre), after printing " Computing surface density ".
double metdens_(Cols<const double> coord, int ntet, int nface, Cols<const int> intmat, Cols<const int> bface,
                Cols<const double> met);

// The surface density of the live boundary triangles 1..nface (first vertex positive): the sum of
// area x sqrt|det| of the metric interpolated at the barycentre and restricted to the face plane;
// a triangle whose doubled area is not above 1e-15 (single precision) is skipped. Prints
// " Computing surface density " and then " total air " with the total area and the density.
double metdenssurf_(int nface, Cols<const int> bface, Cols<const double> coord, Cols<const double> met);

// Scales the np metrics so that the density reaches `target`. Returns 0; 1 when the target or the
// measured density is not positive and finite (the metrics are then left as they were).
int am_normalizemetdens_(Cols<const double> coord, int np, int ntet, int nface, Cols<const int> intmat,
                         Cols<const int> bface, Cols<double> met, double target);
