// High-order nodes of mesh edges and triangles on the CAD model: the CAD parameters of the
// interior nodes of a degree-k (2 to 4) edge or triangle, spread evenly along the true curve or
// surface rather than in the parameters. The entity is measured on the degree-10 lattice (11 nodes
// on an edge, 66 on a triangle): arc-length (edge) or area (triangle) barycentric coordinates of
// the lattice nodes, and each degree-k node takes the parameters of the lattice node whose
// measured coordinates are nearest to its reference coordinates (ties to the lowest node number);
// the reference nodes are those of the element library (qwk_CreatePkGeometry).
//
// Parameters: an edge on a CAD face by the (u,v) of its two ends, an edge on a CAD edge by the t of
// its two ends, a triangle by the (u,v) of its three vertices; a point of barycentric weights w gets
// sum w_i p_i. Every returned node is one row of 5 doubles (a bconr row): entry 1 u or t, entry 2 v
// (faces only); the other entries are not written. ierr reports the last CAD evaluation (0 done, 1
// refused); a refused evaluation keeps the previous point for the sum in progress.
#pragma once
#include <cstdint>

struct msh;

// Interior nodes 2..k of an edge: on CAD face `id` when kind is 1 (pa, pb: (u,v)), else on CAD
// edge `id` (pa, pb: t); k - 1 rows into out. Degrees below 2 return at once; above 4 print
// "**** cad_projsurfedgehonodes : wrong degree in input" and write nothing.
void cad_projedgehonodes_(msh* mesh, int k, int kind, int id, const double* pa, const double* pb, double* out,
                          int& ierr);
// All nodes but the vertices of a triangle on CAD face isurf: (k + 1)(k + 2)/2 - 3 rows.
void cad_projsurfhonodes_(msh* mesh, int k, int isurf, const double* pa, const double* pb, const double* pc,
                          double* out, int& ierr);
// Area of the face patch over the parameter triangle (pa, pb, pc) on the degree-10 lattice (ref10:
// the 66 reference triples).
double vardoa_computeCurvedAreaP10(msh* mesh, int isurf, const double* pa, const double* pb, const double* pc,
                                   const double* ref10, int& ierr);
// The 11 arc-length barycentric pairs of the degree-10 edge (ref10: its 11 reference pairs).
void vardoa_getArcBaryP10(msh* mesh, int kind, int id, const double* pa, const double* pb, double* out,
                          const double* ref10, int& ierr);
// The 66 area barycentric triples of the degree-10 triangle.
void vardoa_getTriangleBaryP10(msh* mesh, int isurf, const double* pa, const double* pb, const double* pc,
                               double* out, const double* ref10, int& ierr);
// c = a x b, returns |c|; the area of the flat triangle (a, b, c).
double vardoa_CrsNorm(const double* a, const double* b, double* c);
double vardoa_TriArea(const double* a, const double* b, const double* c);
