// The volume generator of "-gen3d": the points of a boundary mesh (and of its tetrahedra when it
// has some) inserted by cavities into a box of six tetrahedra around them, together with one point
// at the centre of every leaf octant of the point filter. The stage meshes are written as they
// come; the record ends up holding the tessellation and its metric.
#pragma once

struct msh;

// Generates the tessellation in the record. Without tetrahedra on entry a box is built around the
// points, the octant centres and then the points are inserted, and the record's boundary becomes
// the box's twelve faces (references 1 to 6, the box corners its only boundary points). With
// tetrahedra the points are inserted into them (no box, the octant centres stay out of the mesh)
// and the input triangles stay. Writes "octree.meshb", "box.solb", "box.meshb", "box-tessel.meshb"
// (no box), "box-std.solb", "box-std.meshb" and "box-swap.meshb". Returns 0 when done, 14 for an
// empty point set or, without tetrahedra, one flat on an axis, 5 when the box or the octant
// centres do not fit (each with its message).
int am_mshgen_(msh& m);
