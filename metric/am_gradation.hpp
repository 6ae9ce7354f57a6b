// Size gradation of a metric field over an edge list, on the thread pool.
//
// For every edge (i1, i2) the metric of each end is grown along the edge by the growth law (the
// metric that end imposes at the other end, kernel/quality/am_growmetric.hpp), and the metric of the
// other end is replaced by its intersection with that grown metric unless it already lies inside
// it within the 1 % tolerance of the inclusion test. Passes over the edges repeat until a pass
// corrects nothing, so that no size grows along an edge faster than the law allows. Sizes only
// shrink: a corrected metric is an intersection with the metric it replaces.
//
// The sorted edges are graded in blocks of consecutive edges, the blocks in colour classes: no two
// blocks of a class share a vertex, so the blocks of a class run side by side on the pool's
// threads, each writing the metrics and stamps of its own vertices without locks, and the classes
// follow one another in a fixed order. The classes depend on the edge list alone, so the graded
// field and the number of passes are the same for every thread count and every schedule.
#pragma once

#include "support/cols.hpp"

// Grades `met` (6 reals per vertex, corrected in place) over the nedge edges of `edges` (2 vertex
// numbers each, sorted here in place by their first vertex), with the factor beta, the growth law
// (1 isotropic, 2 anisotropic, 3 mixed, any other the isotropic formula), at most maxpass passes
// (below 1: 50, written back) and the factor raised by `inc` after each pass when inc > 0.
// `stamps` (npoin entries) receives for each vertex 1 + the last pass that corrected it. The
// thread count is iopt(26) when positive, else the online processors, at most 32. With beta <= 1
// only the skip line is printed and `met` is untouched (the edges still come back sorted). The
// first argument is not read; ldc is the leading dimension of `coord`.
//
// A metric that cannot be decomposed skips its edge with a report. A failed intersection of the
// first end's metric stops the gradation: the worker reports the edge, the launching thread adds
// the pass at which it stopped and the run ends with code 13 (FatalExit), the pool released.
void gradation3_tp_(int ignored, Vec1<const int> iopt, int ldc, int npoin, int nedge, double beta, int law,
                    int& maxpass, double inc, Cols<const double> coord, Cols<int> edges, Cols<double> met,
                    Vec1<int> stamps);

// The loop body: grades the edges first..last (from 1, both included) of pass `pass` with the
// current factor beta, and adds its number of corrections to counters[thread] (threads from 0).
// An edge is skipped when both its stamps are below `pass`. npoin, nedge, inc and nthread are
// carried for the pool's calling sequence and not read.
//
// The decompositions of the vertex metrics are kept between edges and passes: `decomp` holds for
// each vertex 3 eigenvalues and 9 eigenvector entries (ld 12), `state` 0 when not made yet (or
// the metric has changed since), 1 when made, 2 when the metric cannot be decomposed. The caller
// zeroes `state` before the first pass. Like the metrics, an entry is only touched by the edges of
// its vertex.
void gradation3_thread_(int first, int last, int thread, int ldc, int npoin, int nedge, double beta, int law,
                        int pass, double inc, Cols<const double> coord, Cols<const int> edges, Cols<double> met,
                        Vec1<int> stamps, int nthread, int* counters, Cols<double> decomp, Vec1<int> state);

// The serial gradation in the local surface map: as gradation3_tp_ on one thread, the edges used in
// the order given (not sorted, not modified). With mapped > 0 each end's metric is first turned by
// the rotation that carries its own direction onto the other end's (dir: 3 reals per vertex, unit
// or zero), so that metrics of different tangent planes are compared in one plane; an edge whose
// end directions (both non-zero) have a dot product of at most 0.7 prints its " dot " notice; a
// zero direction leaves its metric unturned. Laws: 1 isotropic in
// the map (every size h grows to h + sqrt(ln beta) |u|), 2 anisotropic (the metric divided by
// (1 + ln beta sqrt(u^T M u))^2), 3 mixed (as the mixed law of gradation3_tp_); any other law grows
// as law 1. With beta <= 1 met is untouched; maxpass below 1 becomes 50 (written back); stamps
// (npoin) receive 1 + the last pass that corrected each vertex; headers, pass lines and the summary
// are printed when verbosity > 0. A metric that cannot be decomposed ends the run (code 15); a
// failed intersection prints its line and leaves that end as it was. The fifth argument is not read.
void zub_gradation3_p_(int verbosity, int mapped, int ldc, int npoin, int ignored, int nedge, double beta, int law,
                       int& maxpass, double inc, Cols<const double> coord, Cols<const int> edges, Cols<double> met,
                       Vec1<int> stamps, Cols<const double> dir);
