// Test fields and reference transfer of the driver: a built-in direction field, a census of the
// boundary points by type, an analytic per-tetrahedron field written to "soltet.sol", and the
// transfer of background surface references to the boundary triangles of reference 1.
#pragma once

struct Parser;
struct msh;

// dir (6 doubles per point, points 1..npoin) from the option record's dirFun as "-dirfun" gives it
// (1 to 3); another value leaves dir unchanged. `spare` is not read.
void vardoa_setdirection1(const Parser* opt, const msh* mesh, const void* spare, int npoin, double* dir);
// Prints the counts of points inside surfaces (any type but 0 and 1), along lines (type 1) and
// corners (type 0) among the n boundary points of bconi (6 integers a point, entry 4 the type).
void countbdry(int n, const int* bconi);
// Writes "soltet.sol": per tetrahedron cos(x^2 y z) at the mean (x, y, z) of its vertices.
void vardoa_createsolet(const msh* mesh);
// Every boundary triangle of reference 1 takes the reference of the nearest background triangle
// into which its centre projects (none: it keeps 1). The background is read as the run reads it.
// Returns 1. `spare` is not read.
int vardoa_mapRef(const Parser* opt, msh* mesh, const void* spare);
