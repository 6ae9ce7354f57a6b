// Boundary-layer metrics of fixed parameters imposed on the metric of the run: the layer law of
// first spacing 0.001 and growth 1.2 from the plane z = 0 (vardoa_source_), or from the boundary
// triangles of surfaces 7, 8 and 9 and the plane z = 0, the closer of the two (vardoa_source0_),
// intersected into the vertex metric. Nothing on the command-line road calls them.
#pragma once

struct msh;

// ierr 1 on entry, and for a missing or empty mesh record (nothing done); afterwards the flag of
// the last metric intersection. The distance, its gradient and the layer metric are work of the
// call. vardoa_source0_ writes the wall distance as "dist.meshb" and "dist.solb".
void vardoa_source_(msh* mesh, int& ierr);
void vardoa_source0_(msh* mesh, int& ierr);
