// Surface interpolation of per-vertex values: each boundary point (or vertex) of a mesh is
// projected onto a surface and takes the combination of the values at the three vertices of the
// triangle it lands on, weighted by the absolute values of its barycentric coordinates (normalised
// to sum 1). A point that does not project is reported on its own line and keeps its values.
#pragma once

struct msh;
struct BackMsh;
struct PointOctree;

// Onto the background surface `bak`: out (m values per mesh vertex) at the mesh's boundary points
// from values (m per background vertex); `oct` receives the octree of the background vertices
// (freed by the caller). 1, or 0 when an argument is missing.
int vardoa_interSrf(PointOctree* oct, msh* mesh, const BackMsh* bak, int m, double* out, const double* values);
// Onto the mesh's own boundary: vertices 1 .. count (a real, as the kernel passes it) as surface
// points, the values from the mesh's solution array (m per vertex). `unused` is not read. 1, or 0
// when an argument is missing.
int vardoa_interPoiSrf(PointOctree* oct, const void* unused, int m, double* out, msh* mesh, double count);
