// The global table of surface edges: its fill from the boundary triangulation, and the read-only
// consistency checks of the surface data base (triangle neighbours, non-manifold lists, the edge
// table against the triangles, edge references).
//
// Edge types of the table: 0 an ordinary edge inside one surface, 1 a feature edge (two surfaces,
// or an open edge), 2 a non-manifold edge. Arrays are 1-based column views: `bface` and `fsufa` 4
// per triangle (fsufa(k, f): the triangle across local edge k, 0 open, -g on a non-manifold edge
// with g the next triangle of its cyclic list), `bconi` 6 per boundary point.
#pragma once
#include "kernel/geometry/am_normal.hpp"
#include "support/cols.hpp"

// ---- fill ---------------------------------------------------------------------------------------
// Every open or shared edge of the live triangles, type 0 (one surface) or 1 (open, two surfaces);
// a stored edge of lower type is raised. A table that cannot store an edge ends the run (code 13).
void am_setglohshefr_(SurfMesh& m, int nface, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu);
// The edges between two surfaces not yet stored, type 1, with both ends registered as line points
// (npoib is the capacity too: no boundary point is created).
void am_setglohshefrtyp1_(SurfMesh& m, int npoin, int npoib, int nface, Vec1<int> lpoib, Cols<int> bconi,
                          Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu);

// ---- checks (each prints its faults; ierr 1 when one was found) ---------------------------------
// Neighbour links of triangle k (ierr set to 0 first).
void chkfavoi_(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int k, int& ierr);
// The non-manifold list of local edge j of triangle k; only ever sets ierr to 1.
void chkvoinme_(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int k, int j, int& ierr);
// Neighbour links and table edges of the triangles first..last; icall and ip are only printed.
void checkhashefr_(SurfMesh& m, int icall, int ip, int first, int last, Cols<const int> bface, Cols<const int> fsufa,
                   Vec1<const int> lfasu, int& ierr);
// Boundary points, neighbour links and the three edges of triangle k.
void checkhashefr0_(SurfMesh& m, int icall, int ip, int k, Vec1<const int> lpoib, Cols<const int> bface,
                    Cols<const int> fsufa, Vec1<const int> lfasu, int& ierr);
// Table edges of the triangles nold+1..nnew.
void checkhashefr2_(SurfMesh& m, int icall, int ip, int nold, int nnew, Cols<const int> bface, Cols<const int> fsufa,
                    Vec1<const int> lfasu, int& ierr);
// References of the edges between surfaces of the triangles nold+1..nnew (an absent edge is a fault).
void checkrefefr2_(SurfMesh& m, int nold, int nnew, Cols<const int> bface, Cols<const int> fsufa,
                   Vec1<const int> lfasu, int& ierr);
// Every entry of a front list of n triangles is at most nface.
void chkfro_(int nface, int n, Vec1<const int> list);
