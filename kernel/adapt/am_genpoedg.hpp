// Older edge and point routines of the volume remeshing that the remeshing loop does not call: a
// one-pass edge generator, a point filter over the point octree, a trial smoothing of one vertex and
// the empty domain count.
#pragma once
#include "kernel/adapt/am_londge.hpp"
#include "kernel/adapt/am_volmesh.hpp"

// What one call of genpoedg_ found.
struct GenEdgeCounts {
  int created = 0;  // vertices created at edge midpoints
  int good = 0;     // edges of length in [0.71, 1.41]
  int nedge = 0;    // edges measured
};

// One pass over the edges of the live listed tetrahedra. Each edge is taken from the first listed
// tetrahedron that holds it: the walk around the edge (at most 100 steps) skips it when it meets
// the boundary or a tetrahedron already done in this call (a tetrahedron is done, stamped in
// cav.lelem with a new cav.imark, once its six edges are); a walk that loses the edge's face prints
// " error in shell3nm:", " face not found in jelem= " and " ==> exited (should stop)" and ends the
// call with ierr 1. An edge of squared Euclidean length below 1e-20 prints
// "  ## ERROR: LONEDGVO: INVALID TETS ", "  NULL LENGHTH EDGE " and "  REPORT CASE " and is skipped.
// A measured edge (end-metric length, mode 1) longer than `tlong` gets one vertex at its Euclidean
// midpoint while the vertex capacity allows (metric interpolated halfway, lpoib 0, pmark 0, base the
// tetrahedron); one shorter than `tshort` becomes a (tetrahedron, local edge) record of `le` with
// its length while le.mlong allows. Prints " number of created points " and " edges-length ".
void genpoedg_(VolMesh& m, int nlist, const int* list, double tlong, double tshort, LongEdges& le,
               GenEdgeCounts& counts, int& ierr);

// Point filter over the point octree (locta/bocta, built over the points (x - shift) / scale):
// every vertex starts kept (keep 1, vertices 1..npoin); each new vertex np0 + 1..npoin in turn
// queries the octree with the box of its unit metric ellipsoid and is discarded (keep 0) when a kept
// vertex other than itself lies at a metric length (mode 1) below 0.7. A query the octree cannot
// answer keeps the vertex. Prints " number of discarded " and " remaining "; nkept is the number of
// new vertices kept.
void filpoin_(int np0, int npoin, Cols<const double> coord, Cols<const double> met, const double* shift,
              double scale, const int* locta, const double* bocta, Vec1<int> keep, int& nkept);

// Trial smoothing of vertex ip towards unit distance from its nnei neighbours nei (at most 10
// iterations): in an iteration each neighbour q whose connecting vector has a length W of at least
// 1e-10 in the metric interpolated halfway proposes the point of the line ip-q at unit distance from
// q (parameter 1 - 1/W or 1 + 1/W from ip, the smaller in magnitude), printing " ite ", " is ",
// " len " and " lennew "; then ip moves to 0.6 times its position plus 0.4 times the mean proposal.
// An iteration without a proposal ends the routine. Returns the number of moves made.
int smopoin_(int ip, int nnei, const int* nei, Cols<double> coord, Cols<const double> met);

// The domain count of the tetrahedra: does nothing.
void am_countcoltet_();
