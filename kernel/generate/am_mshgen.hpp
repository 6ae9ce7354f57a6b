// The volume generator of "-gen3d": the points of a boundary mesh (and of its tetrahedra when it
// has some) inserted by cavities into a box of six tetrahedra around them, together with one point
// at the centre of every leaf octant of the point filter. The stage meshes are written as they
// come; the record ends up holding the tessellation and its metric.
#pragma once
#include <memory>
#include <vector>

#include "kernel/generate/am_mshbox.hpp"
#include "kernel/generate/am_mshgenfr.hpp"
#include "support/lazy_array.hpp"

struct msh;

// The generator's state after its insertion stages, before the record takes the tessellation: the
// cavity view of the record (its boundary the box faces with a box), the cavity options and work
// lists, the point filter, the insertion list list(1..nlist) (the boundary points, without the octant
// centres), the per-point marks and sliver flags, and the numbers of the box's eight points
// (box_first..box_last, both 0 without a box). The cavity view points into `box`: the record stays
// where it was filled.
struct GenState {
  std::unique_ptr<GenMesh> g;
  BoxFaces box;
  std::unique_ptr<GenFilter> filter;
  int nlist = 0;
  std::vector<int> list;  // entry i at [i]
  LazyArray<int> mark, sliver;
  bool withbox = false;
  int box_first = 0, box_last = 0;
  GenState() = default;
  GenState(const GenState&) = delete;
  GenState& operator=(const GenState&) = delete;
};

// Generates the tessellation in the record. Without tetrahedra on entry a box is built around the
// points, the octant centres and then the points are inserted, and the record's boundary becomes
// the box's twelve faces (references 1 to 6, the box corners its only boundary points). With
// tetrahedra the points are inserted into them (no box, the octant centres stay out of the mesh)
// and the input triangles stay. Writes "octree.meshb", "box.solb", "box.meshb", "box-tessel.meshb"
// (no box), "box-std.solb", "box-std.meshb" and "box-swap.meshb". Returns 0 when done, 14 for an
// empty point set or, without tetrahedra, one flat on an axis, 5 when the box or the octant
// centres do not fit (each with its message).
int am_mshgen_(msh& m);
// The same generation up to the stage meshes, leaving the tessellation in `st` (the record keeps its
// own boundary and counts until am_mshgen_finish_). Same codes.
int am_mshgen_(msh& m, GenState& st);
// The record takes the tessellation of `st`: its counts, with a box the box's faces and corners as its
// boundary (and their edge table), then a compaction.
void am_mshgen_finish_(msh& m, GenState& st);
