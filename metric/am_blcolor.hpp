// Domains of meshes with boundary layers: topological levels of the vertices from chosen boundary
// surfaces, the colouring of the first layers of tetrahedra into domains of their own, and the
// blending of the metric of flagged domains with the implied metrics of their elements.
//
// Domains are the tetrahedron references `coltet`, numbered 1..ndom. Levels: 0 on the chosen
// triangles' vertices, n for the vertices n edges away (breadth first), -1 where never reached.
// Arrays are column views, entities numbered from 1.
#pragma once

#include "support/cols.hpp"

struct RefBook;

// Levels from the triangles of the surface reference `isurf` (prints " isurf "). `rstart`/`rlist`:
// the vertex rings of am_psupoin_. `list` (room for npoin) receives the reached vertices in order,
// nlist their count. One " level " line per level: its count and the list position of its first.
void zub_votopolen_(int isurf, int npoin, int nface, Cols<const int> bface, Vec1<const int> lfasu,
                    Vec1<const int> rstart, Vec1<const int> rlist, int& nlist, Vec1<int> level, Vec1<int> list);
// The same from the triangles whose reference r has a positive flag tag[r] (r in 1..ntag; a reference
// beyond the table is not flagged).
void zub_votopolentag_(int ntag, Vec1<const int> tag, int npoin, int nface, Cols<const int> bface, Vec1<const int> lfasu,
                       Vec1<const int> rstart, Vec1<const int> rlist, int& nlist, Vec1<int> level, Vec1<int> list);
// Iso-surfaces of the levels: nothing to do; returns at once.
void zub_meshisosrf_();

// The implied metric `met` of the tetrahedron `tet` (4 vertex numbers), its determinant
// det(P2 - P1, P3 - P1, P4 - P1) and its shortest-edge bound q = 1/l^2 (0 for a null edge). flag 1
// for a deleted tetrahedron (det and q 0, met untouched), else the solver's flag.
void zub_tetmetric_(Cols<const double> coord, const int* tet, double* met, double& det, double& q, int& flag);

// In the domains whose flag `dflag` is 1, intersects the metric of every vertex with the mean, in
// log space and weighted by |det|, of the implied metrics of its tetrahedra of those domains, each
// eigenvalue capped by the element's shortest-edge bound. `logsum` (6 per vertex) and `wsum` (one
// per vertex) are work. Prints the count of corrected vertices; returns before any work (nothing
// printed) when no domain is flagged. status: 0 when nothing was blended, else the flag of the last
// solve or intersection.
void zub_blendbltetmet_(int npoin, int nelem, Cols<const double> coord, Cols<const int> intmat,
                        Vec1<const int> coltet, Cols<double> met, Cols<double> logsum, Vec1<double> wsum, int ndom,
                        Vec1<const int> dflag, int& status);

// Colours the first nlev levels of tetrahedra off the boundary-layer surfaces (those whose record
// in `bsurf` has entry 3 equal to 1; `stag` receives 1 for them, 0 for the others): a tetrahedron
// whose four vertices have levels 0..nlev-1 takes the domain ndom + the smallest of them. The
// domain table of `book` then grows to the new references. `ledge` (2 x medge) and `work1`, `work2`
// (one per vertex) are work; an edge list that does not fit in medge is built again in a list of
// its own. Nothing happens for nlev <= 0.
void zub_colorblmesh_(int nlev, RefBook* book, int npoin, int nelem, int nface, Cols<const int> intmat,
                      Cols<const int> bface, Vec1<const int> lfasu, int nsurf, Cols<const int> bsurf, Vec1<int> stag,
                      int ndom, int medge, int* ledge, Vec1<int> work1, Vec1<int> work2, Vec1<int> coltet);
