// Volume point insertion: a batch of new vertices, already appended to the vertex arrays with
// their metric, inserted into the tetrahedral mesh one cavity at a time in Hilbert order.
#pragma once
#include "kernel/adapt/am_volmesh.hpp"

// A list of tetrahedron numbers with its count and capacity.
struct TetList {
  int n = 0, cap = 0;
  int* list = nullptr;  // list[0] is entry 1
};

inline constexpr int kInsStats = 1024;        // failure counters, indexed by error code
inline constexpr int kInsCavCap = 50000;      // tetrahedra of one cavity
inline constexpr int kInsCavFaceCap = 5096;   // boundary triangles of one cavity

// The bookkeeping of the volume loop that the insertions and collapses update.
struct VolBook {
  TetList lefro;          // tetrahedra created since the caller emptied it
  TetList freed;          // deleted tetrahedra awaiting compaction
  int* memspace = nullptr;  // growth budget of the cavity operator
  int* work = nullptr;    // per-tetrahedron sliver marks, cleared for each new tetrahedron
  int* fixpoi = nullptr;  // per vertex: the point filter's flag
  int* stats = nullptr;   // kInsStats failure counters (entry c at stats[c - 1])
  int mode = 1;           // Delaunay-criterion mode word
  int ifull = 0;          // the operator's memory-full flag
  double htar = -1.0;     // dopt slot 1: squared height bound (not positive: none)
};

// Counters of one call of insvolpoin0_.
struct InsCounts {
  int inserted = 0;   // vertices inserted
  int created = 0;    // tetrahedra made, those in freed slots included
  int failures = 0;   // failures of the last pass
  int entered = 0;    // set to 1 on entry
  bool nospace = false;  // the operator ran out of space and no compaction could help
};

// The stride of sweep `pass` (1, 2, ...) over the insertion order: 37, 13, 7, then 1.
int insvolstride_(int pass);

// Inserts the vertices np0 + 1 .. np (their coordinates and metric set; srcpoi leads from each to
// a vertex of the mesh whose germ is live) into the mesh through the cavity operator. Sweeps the
// Hilbert order with the strides of insvolstride_ while a sweep of stride 1 still inserts and fails.
// `base` of a batch vertex ends as its germ (inserted), -1 (dropped: within metric distance 0.7 of
// a boundary or interface face of its host) or 0 (not inserted). Once the mesh passes the free-slot
// slack the cavities make their tetrahedra in the slots the earlier ones freed before they append
// any; book.lefro then lists each live tetrahedron made once, where it was made last, and
// counts.created counts every tetrahedron made. The insertion options are the working set
// (insiopt, insropt); w is the operator's work record.
void insvolpoin0_(const int* iopt, VolMesh& m, int* insiopt, double* insropt, int np0, int np,
                  const int* srcpoi, VolBook& book, CavWork& w, InsCounts& counts);
