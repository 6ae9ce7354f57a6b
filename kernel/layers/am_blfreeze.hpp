// Freezing front points where the proposed layer would fold: the dihedral angle of every interior
// front edge now and once every point is replaced by its proposed point.
#pragma once

#include "support/cols.hpp"

struct BlTables;

// dot = u . w and the dihedral angle (degrees) of the edge, with vol the signed volume of `tet`.
void am_edgeangle_(int, int, Cols<const double> coord, const int* tet, const double* u, const double* w, double& dot,
                   double& angle);

// Whether an edge whose angle goes from a0 to a1 freezes its points: |180 - a1| >= 1.05 |180 - a0|
// and a1 at most 150 or at least 250.
bool am_blfreezes_(double a0, double a1);

// Passes over the interior front edges until one freezes nothing: an edge that folds (am_blfreezes_)
// freezes its two points and the two opposite vertices (their records frozen, no child). Prints
// " nfreeze " and the count of each pass.
void am_blfreezeangle_(Cols<const double> coord, BlTables& t);
