// The front-driven surface remeshing loop, an instrumented relative of the edge-based surface
// adaptation for tuning its operators: from a front of boundary triangles it lists the edges too
// long (sqrt(2) or more in the metric) or too short (1/sqrt(2) or less), then runs cycles of
// collapse, split, swaps and smoothing through the cavity operator until a cycle changes nothing or
// 251 cycles have run, counting the refusals of the collapses and splits per error code. It ends
// with a summary line, the error counts and the surface quality tables. No road of the program
// calls it; am_adapsurfmain_ runs it on the triangles of surface 6.
#pragma once
#include "kernel/surface/am_srfedge.hpp"
#include "kernel/surface/am_srfedgeop.hpp"
#include "support/cols.hpp"

struct msh;

// Kinds of edges the loop adapts.
inline constexpr int kFrontAllEdges = 0;      // line and surface edges
inline constexpr int kFrontLineEdges = 1;     // line edges only
inline constexpr int kFrontSurfaceEdges = 2;  // surface edges only
// Counters of the error tables (error codes 1..kFrontCodes).
inline constexpr int kFrontCodes = 1002;
// The last cycle that may run.
inline constexpr int kFrontCycles = 251;

// The loop on the operators' mesh m (m.cav.srfflag is set to fxsurf). iopt(71) is the verbosity.
//   kind: 0, 1 or 2 (kFront*); any other value prints "  ## ERROR: INVALID TYPE : ADAPTATION
//   SKIPPED " with the valid choices and changes nothing.
//   tol1, tol2: the quality tolerances, printed on entry; tol2 becomes 166.66666666666669.
//   doins, dorem, dowsw, domov: 1 runs the split, the collapse, the swaps, the smoothing.
//   nfront, front: the front triangles; on return the count of those still present, compacted.
//   lists: the operators' lists of the triangles they create; lists.n1 is set to 0 before every
//   listing between cycles, so that it lists the edges of every accepted boundary triangle.
//   el: the long and short edge lists (capacity el.medge each).
//   tagsurf: the adapted surfaces (lister); fxsurf: the fixed surfaces (swaps).
//   stop: set to 0, then to 1 when a list or work space is full (the summary is then skipped).
void am_adapsurffront_unused_(msh* mesh, SrfEdgeMesh& m, int* iopt, int kind, double tol1, double& tol2, int doins,
                              int dorem, int dowsw, int domov, int& nfront, int* front, SrfFront& lists,
                              SrfEdgeLists& el, Vec1<const int> tagsurf, Vec1<int> fxsurf, int& stop);

// The test entry: the live boundary triangles of surface 6 in increasing number into `front`
// (capacity m.cav.mface), "nfabk " with the background triangle count, the vertex count, nsurf, 0,
// the front size and the triangle count; fxsurf(r) = 0 for every surface r <= nsurf with
// tagsurf(r) = 1; the front written to "front.meshb"; the loop with kind 2, split, collapse and
// swaps on, smoothing off and tolerances 0.0 and 0.0; " new number of faces for surface iref " with
// the front size it returns, and "front.meshb" again. Returns 0, or 1 when the loop stopped on a
// full list or work space.
int am_adapsurfmain_(msh* mesh, SrfEdgeMesh& m, int* iopt, int nsurf, Vec1<const int> tagsurf, Vec1<int> fxsurf,
                     int* front, SrfFront& lists, SrfEdgeLists& el, int& stop);
