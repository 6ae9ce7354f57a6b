// Removal of surface points by collapse onto the neighbour that gives the best new triangles, after
// the frontal insertion of a surface patch has put its new points in.
#pragma once
#include "kernel/surface/am_srfedgeop.hpp"
#include "kernel/surface/am_srfswap.hpp"
#include "support/cols.hpp"

// The counters of remsrfpoin1_, added to (never reset here).
struct SrfRemoveCounts {
  int removed = 0;   // points removed
  int removed2 = 0;  // the caller's second removal counter (raised with the first)
  int failed = 0;    // points that could not be removed
  bool full = false;  // a removal found no room even once the call's holes were closed (the mesh is
                      // then marked incomplete)
  SrfErrTable errs;  // failures per cavity-operator error code
};

// Approximation rule of a removal target: refused when the tolerance t is on (positive) and the new
// value a1 is below both the present value a0 and t.
inline bool srfremove_refuses(double t, double a0, double a1) { return t > 0.0 && a1 < a0 && a1 < t; }

// Removes the points list[0..n-1] one by one: a surface point (type 2 or 3) with a live germ
// triangle m.base (a stale germ is cleared), no protection mark (protect) and a ball in adapted
// domains (m.tagvol) on surfaces that are not locked (m.cav.srfflag), is collapsed onto the one of
// its first 128 distinct surface neighbours whose new triangles have the best worst quality
// (am_chkgeoapp1_), among those that do not bring the approximation value below both the tolerance
// dopt slot 84 and its present value. The ball of the point goes to the cavity operator as the ball
// of that neighbour, with the Steiner point as fall-back; when the operator runs out of room, the
// holes of the call's removals are compacted away (cmpresfacfast_, cmprestetfast_) and the point is
// tried once more; out of room a second time, the removal stops short (cnt.full, the mesh's
// incomplete mark) and is not counted as failed. A failure is counted with its code and printed
// (" ierro "). The new triangles are appended to newf[0..nnewf-1] (capacity m.cav.mface, squeezed
// to its live entries when full) and become the germs of their vertices; their edges are checked
// against the edge table, whose fault ends the run after its lines and "surf-remsrf.meshb".
// hbound > 0: the squared height bound. The cavity options are set here.
void remsrfpoin1_(SrfEdgeMesh& m, int* insiopt, double* insropt, Vec1<const int> protect, double hbound, int n,
                  const int* list, SrfRemoveCounts& cnt, int& nnewf, int* newf, SrfEdgeWork& w);
