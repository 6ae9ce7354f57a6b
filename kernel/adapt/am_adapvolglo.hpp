// The volume remeshing loop: the interior of the tetrahedral mesh remeshed to unit edge lengths in
// the metric, the boundary triangulation unchanged. One call runs the collapse passes (interior
// vertices of edges shorter than 0.9, shortest first, until a pass removes nothing), one swap pass
// and a fast compaction, the optional frontal point creation, then the split passes (vertices on
// edges longer than 1.41, filtered so that none lies within metric length 0.71 of another or of an
// interior vertex kept from before around its edge, a point too close to such a vertex pushed off its
// edge clear of it where it can be, inserted) until a pass inserts nothing.
#pragma once
#include "kernel/adapt/am_insvolpoin.hpp"
#include "kernel/adapt/am_volmesh.hpp"

struct msh;
struct LocWork;

// The caller's work arrays of the loop.
struct VolLoopWork {
  int medge2 = 0;             // capacity of the edge work array, in pairs of integers
  int* edges = nullptr;       // 2 * medge2 integers: records (first half) and edge lists (second half)
  double* elen = nullptr;     // medge2 / 2 doubles: the length of each record of the first half
  int* vwork = nullptr;       // per vertex: edge-list heads, then the removal list
  int* srcpoi = nullptr;      // per vertex: the source vertex of a vertex created on an edge
  TetList lefro;              // tetrahedra the next pass examines (capacity: the tetrahedron capacity)
  TetList freed;              // deleted tetrahedra awaiting compaction
  int ifull = 0;              // the cavity operator's capacity flag
  int splitflag = 0;          // set to 0 when the split phase starts
  LocWork* locwk = nullptr;   // set: the collapses run on this work record (am_adapvolglo_locwk_)
};

// What one call did.
struct VolLoopResult {
  int removed = 0;        // vertices removed by the collapse passes
  int inserted = 0;       // vertices inserted by the split passes
  int created = 0;        // tetrahedra created by the split passes
  int reconnected = 0;    // long edges removed by re-meshing their shells after the split passes
  bool underrefined = false;  // a capacity stopped the split passes before they were done
};

// The loop. iopt slots read: 55 (Delaunay-criterion mode), 71 (verbosity), 90 (below 1 the loop
// prints "  Volume Mesh adaptation skipped " and does nothing), 96 (frontal creation), 97 (1: stop
// after the collapse, swap and compaction); the swap pass runs with iopt(201) = 2 and dopt(200) =
// 100, both restored. dopt slot 1 is the squared height bound. The surface flags (m.cav.srfflag,
// m.nsurf entries) are all set to 1. After the split passes the mesh may hold deleted tetrahedra
// and vertices that were not inserted; the caller compacts. A capacity that stops the splitting
// (vertices, the edge store, the cavity operator's space) is reported and the result flagged
// under-refined, never skipped silently.
void am_adapvolglo_(msh* mesh, int insdum, int* iopt, double* dopt, VolMesh& m, VolBack& bk, VolLoopWork& wk,
                    VolLoopResult& res);
