// Edge lengths sampled along the background metric: n interior points at equal spacing, the metric
// at each interpolated from the background tetrahedron holding it, and the metric lengths of the
// n + 1 segments added up; and the edge-length table of an edge list with every metric length so
// measured.
#pragma once

#include "kernel/locate/am_locvol.hpp"
#include "support/cols.hpp"

// Sampled length of edge (a, b) of the mesh (coord, met) with n interior samples, each segment
// measured by getlenedg3_ in `mode`. The first sample is looked for from start[a], each next one
// from the tetrahedron of the previous. ierr: 0 after a successful walk, 1 after a failed one (the
// result is then the length up to the last sample found); with n < 1 the result is 0 and ierr is
// left as it was.
double getlenedgsamp_(Cols<const double> met, Cols<const double> coord, const VolBack& back,
                      Vec1<const int> start, int a, int b, int n, int mode, int& ierr);

// The edge-length table of the nedg edges of `edges` with sampled lengths. An edge whose walk
// fails counts in the Euclidean extremes only; percentages and average are over nedg. The first
// argument (vertex count) is not used; with n < 1 nothing is printed.
void histlenedg_samp_(int np, int nedg, Cols<const double> coord, Cols<const double> met,
                      Cols<const int> edges, const VolBack& back, Vec1<const int> start, int n, int mode);
