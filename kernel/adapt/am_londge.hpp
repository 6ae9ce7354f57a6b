// Long-edge splitting points of the volume remeshing: new vertices proposed on the edges that are
// too long in the metric, with their metric (interpolated from the background mesh, then the size
// sources) and their background host tetrahedron.
#pragma once
#include "kernel/adapt/am_volmesh.hpp"

struct msh;

// Edge store of one split pass: the per-vertex edge lists (a head per vertex in `heads`, records of
// two integers (next, other end) in `edges`, capacity medge) and the long-edge records (tetrahedron,
// local edge in kLnoed3 order) with the recomputed metric length of the edge, capacity mlong; every
// vertex created on an edge carries that edge's record.
struct LongEdges {
  int medge = 0, nedge = 0;
  int* heads = nullptr;   // per vertex
  int* edges = nullptr;   // 2 * medge
  int mlong = 0, nlong = 0;
  int* recs = nullptr;    // 2 * mlong
  double* len = nullptr;  // mlong
};

// Error flags of londge3_el_ (bits).
inline constexpr int kLongEdgeStoreFull = 1;  // the edge lists or the long-edge records are full
inline constexpr int kLongVertexFull = 2;     // the vertex capacity stopped the placements

// Visits the edges of the nlist tetrahedra of `list` (each edge once), measures them through the
// metric and appends 1 to 3 vertices on each edge longer than `thresh` after a re-measure through
// the metric interpolated at its midpoint: one at metric distance L/2 (L < 2) or 1 from the smaller
// numbered end, a second at 1 from the other end when L > 3, a third at L/2 from the other end when
// L >= 4 (a failed placement tries the next). Boundary-surface edges and edges touching the frozen
// interface surface (iopt slot 25) are never split. New vertices get coord, met, lpoib 0, pmark 0,
// gerbk. Advances cav.imark once. ierr: 0, or the bits above; a full store prints
// "  ## ERROR: SHODGE3_EL: INCREASE MEDGE " and returns at once, a full vertex capacity prints
// its warning once and the routine goes on measuring without placing. At verbosity 1 or more the
// routine prints its two counts.
void londge3_el_(const int* iopt, VolMesh& m, int nlist, const int* list, double thresh, LongEdges& le,
                 VolBack& bk, int& ierr);

// Places one vertex at metric distance t (window [0.9 t, 1.1 t]) from P0 (metric M0) on the
// segment towards P1: on entry P1, M1 are the far point and its metric and `host` a background
// tetrahedron near P1 (the start of the walks); on success (ierr 0) they hold the placed vertex,
// its metric and its background host. On failure (ierr 1) P1 and M1 are left as they came.
void adaplen2_(msh* mesh, VolBack& bk, double t, const double* p0, const double* m0, double* p1, double* m1,
               int& host, int& ierr);

// The relative position s along an edge at metric length c from its start, when the size varies
// geometrically from a (the edge length in the start metric) to b (in the end metric); c / a when
// a and b agree to 1e-6.
void am_finddx1_(double a, double b, double c, double& s);
