// Point insertion by cavities into the tetrahedral mesh of the volume generator: each point is
// located from the germ of a filtered point near it, its initial cavity (its tetrahedron, and the
// neighbour or the edge shell when it lies on a face or an edge) grown by the Euclidean Delaunay
// criterion, reduced to what the ball of the point may replace and re-meshed by the cavity operator.
#pragma once
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/generate/am_mshgenfr.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"
#include "support/lazy_array.hpp"

// The initial cavity of a point located in tetrahedron ielem with barycentric coordinates bary
// (clamped at 0 and normalised in place): appended to elsup(1..nesup) after ielem itself (which the
// caller has put first), the neighbour across the face that carries the point (one coordinate
// <= 1e-5) or the shell of the edge that carries it (two). ierr: the shell's code ("  ##### error
// !!! " printed).
void cavbase_(Cols<const int> intmat, Cols<const int> esuel, int ielem, double* bary, StampCounter& counter,
              Vec1<int> lelem, int mesul, int& nesup, Vec1<int> elsup, int& ierr);

// The volume mesh the insertion works on: the cavity operator's view (its boundary the box faces
// or the input triangles), the germs, the per-point marks and the point filter of the mesh's points.
struct GenVolume {
  CavMesh& cav;
  Vec1<int> base;
  Vec1<const int> mark;
  GenFilter& filter;
  CavWork& work;
  StampCounter& counter;
};

// The result of one insertion call.
struct GenTesselCounts {
  int inserted = 0, rejected = 0, removed = 0, discarded = 0, passes = 0, n33 = 0, n42 = 0;
  std::vector<int> bycode = std::vector<int>(1024, 0);  // failures per code (entry c - 1)
};

// Inserts list(1..nlist) in passes of strides 37, 13, 7, 5, 3, then 1 until a stride-1 pass
// inserts or rejects nothing (60 passes at most); sets noremconspts to 1 from the second pass on.
// Entries already present (live germ tetrahedron) are skipped. Inserted points join the filter and
// the tetrahedra of their balls are appended to `created`. When the operator runs out of
// tetrahedra the deleted ones are compacted away (created, sliver and the germs follow) and the
// point is tried again. Ends with the report, the Delaunay
// check, "box.solb" / "box.meshb" (boundary: the cavity view's faces) and the sliver flags
// (`sliver`, one per tetrahedron) under the options' sliver threshold.
void am_gentessel_(msh* mesh, int* insiopt, double* insropt, int nlist, Vec1<const int> list, GenVolume& g,
                   std::vector<int>& created, LazyArray<int>& sliver, GenTesselCounts& out);
