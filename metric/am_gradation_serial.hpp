// Serial size gradation over an edge list: every vertex metric is intersected with the metrics of
// its neighbours grown along the joining edge by the factor beta, pass after pass, until a pass
// changes nothing. The edges are visited in list order and a correction is seen by the edges that
// follow in the same pass. The threaded gradation of the adaptation run is in am_gradation.hpp.
//
// Common arguments: `coord` (3 per vertex), npoin vertices, nedge edges (`edges`: 2 vertex numbers
// each), the factor beta, the growth law, the largest number of passes `maxpass` (below 1: 50,
// written back), the increment `inc` (added to beta after each pass when positive), `met` (6 per
// vertex, corrected in place) and `marks` (one per vertex, work): a vertex is active in pass p when
// its mark is at least p, a vertex corrected in pass p gets p + 1, and an edge is processed when one
// of its vertices is active.
//
// Growth of a metric M along the edge vector e, L = ln(beta): law 2 scales M by
// 1 / (1 + L sqrt(e^T M e))^2; any other law divides each eigenvalue lambda by
// (1 + sqrt(L |e|^2 lambda))^2 (gradation3sd_: |e| in place of |e|^2). A failed intersection
// prints the edge and its metrics and ends the run (code 13).
#pragma once

#include "support/cols.hpp"

// The reference member: marks start at 2; one line per pass and a total.
void gradation3_(int npoin, int nedge, double beta, int law, int& maxpass, double inc, Cols<const double> coord,
                 Cols<const int> edges, Cols<double> met, Vec1<int> marks);

// Marks start at 1; decomposes each metric with the reporting solver (a failure names the vertex
// and ends the run, code 13), grows |lambda|, and prints its cpu time in place of the total.
void gradation3_p_(int npoin, int nedge, double beta, int law, int& maxpass, double inc, Cols<const double> coord,
                   Cols<const int> edges, Cols<double> met, Vec1<int> marks);

// The boundary-layer region only: an edge both of whose vertices have `dist` above `threshold` is
// skipped.
void gradation3_pbl_(int npoin, int nedge, double beta, int law, int& maxpass, double inc,
                     Cols<const double> coord, Cols<const int> edges, Cols<double> met, Vec1<const double> dist,
                     double threshold, Vec1<int> marks);

// The boundary hierarchy: a vertex is corrected from the other end only when it is interior
// (`lpoib` 0), or when both are boundary points and its type (entry 4 of `bconi`) is lower than the
// other's, or the types and the line or surface numbers (entry 5) are equal.
void gradation3sd_(int npoin, int nedge, double beta, int law, int& maxpass, double inc, Cols<const double> coord,
                   Vec1<const int> lpoib, Cols<const int> bconi, Cols<const int> edges, Cols<double> met,
                   Vec1<int> marks);
