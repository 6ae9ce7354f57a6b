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

// The per-vertex edge lists of one walk over a store: whether the edge (a, b) is already listed
// under a. A vertex whose list the walk has not started (its entry of vmark, numbered from 0, is
// not `stamp`) is stamped and its list started empty. A stamped vertex always heads an entry, so a
// head that is not one is an inconsistent store: its lines are printed and the run ends (code 13).
[[noreturn]] void badedgelist_(int head, int a, int stamp, int mark);
inline bool edgelisted_(LongEdges& le, int* vmark, int stamp, int a, int b) {
  if (vmark[a - 1] != stamp) {
    vmark[a - 1] = stamp;
    le.heads[a - 1] = 0;
    return false;
  }
  int r = le.heads[a - 1];
  if (r <= 0) badedgelist_(r, a, stamp, vmark[a - 1]);
  for (; r > 0; r = le.edges[2 * (r - 1)])
    if (le.edges[2 * (r - 1) + 1] == b) return true;
  return false;
}
// Appends the edge (a, b) to a's list (the caller has checked the capacity medge).
inline void listedge_(LongEdges& le, int a, int b) {
  ++le.nedge;
  le.edges[2 * (le.nedge - 1)] = le.heads[a - 1];
  le.edges[2 * (le.nedge - 1) + 1] = b;
  le.heads[a - 1] = le.nedge;
}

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

// Locates p in the background from `host` (in and out: the tetrahedron found) and gives its metric
// there (the walk weights normalised to their magnitudes) with the size sources; false when the walk
// leaves the background mesh (host unchanged).
bool locate_backmetric(msh* mesh, VolBack& bk, const double* p, int& host, double* met);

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

// The short-edge counterpart of londge3_el_: counts, with a first stamp value in pmark, how many
// of the live listed tetrahedra hold each vertex (in `count`, one entry per vertex; 0 on the first
// occurrence), then, with the next stamp value, visits the six edges of each live listed
// tetrahedron once through the per-vertex edge lists of `le`: the end with the smaller count comes
// first (the first local vertex on ties), edges with both ends on the boundary are skipped, and an
// edge whose end-metric length is below `thresh` becomes a (tetrahedron, local edge) record with
// its length (le.nlong records). cav.imark advances by 2. A full edge store prints
// "  ## ERROR: SHODGE3_EL: INCREASE MEDGE " and returns at once with ierr 1; the records made so far
// stay valid.
void shodge3_el_(VolMesh& m, int nlist, const int* list, double thresh, int* count, LongEdges& le, int& ierr);

// The vertices of the live tetrahedra of `list` whose exclusion entry (one per vertex) is 0, each
// once (a new pmark stamp), in list order into prem (nprem); each records in `base` the
// tetrahedron it was found in.
void lefro2prem_(CavMesh& c, int nlist, const int* list, const int* excl, int* base, int& nprem, int* prem);

// The same collection over the two end vertices of nrec (tetrahedron, local edge) records (pairs
// in recs, kLnoed3 order).
void edge2prem_(CavMesh& c, int nrec, const int* recs, const int* excl, int* base, int& nprem, int* prem);

// Turns nrec (tetrahedron e, local edge j) records into the end vertices (p, q) of the edge, in
// place; the source of new vertex offset + k (record k) becomes p, and base(p) = base(q) = e, so
// that both ends start their walks in a tetrahedron that holds the edge.
void edgegermins0_(VolMesh& m, int nrec, int* recs, int offset, int* srcpoi);
