// High-order nodes of degree k (2 to 4) of the triangles of a meshed CAD face: their numbering
// inside a triangle, their creation as new boundary points placed on the face through the CAD
// projection services, and the sharing of an edge's nodes by the triangles around it; and the
// renumbering of a triangle's nodes when two of its vertices are exchanged.
//
// Node order of a degree-k triangle ((k+1)(k+2)/2 nodes, lattice multi-indices (a1, a2, a3)): the
// vertices, the k - 1 nodes of edge (1,2) from vertex 1, of edge (2,3) from vertex 2, of edge (3,1)
// from vertex 3, then the interior nodes (xov_NodeOrdering). A triangle's high-order array holds its
// nodes 4 onward: slot s (from 1) is node s + 3.
#pragma once

#include "support/cols.hpp"

struct msh;

// Reference nodes of the degree-k edge (refedge: k + 1 pairs) and triangle (reftri: 3 a node) and
// the edge table lnoed (3 rows of k + 1 node numbers from 1: the edge's first and second vertex,
// then its inner nodes from the first vertex), for k = 1 to 10.
void am_inithogeom_(int k, double* refedge, double* reftri, int* lnoed);

// The high-order slots of a triangle whose two vertices of edge `code` (1: (2,3), 2: (3,1), 3:
// (1,2)) were exchanged: dst[s] receives src of the node that now stands at slot s. Nothing for
// k = 1; a code outside 1..3 or a degree above 10 ends the run (code 13).
void am_fliphoface_(int k, int code, int* dst, const int* src);

// Creates the high-order nodes of the live triangles of a face mesh meshed on CAD face `face` of
// `cad`: each edge's k - 1 nodes once, shared in the right direction by the triangles around it,
// and each triangle's interior nodes. A new point gets its place on the face (coord), its face
// parameters (bconr entries 1-2, the rest of the row from the edge's first vertex or the triangle's
// first vertex), a boundary record (bconi: its number, then the row of that vertex, entry 4 the type:
// 1 for the nodes of a line edge of the mesh's edge table, 2 otherwise) and lpoib. ho (ld (k+1)(k+2)/2
// - 3) receives the node numbers. ierr: 1 when mpoin points or mbpoi boundary points cannot hold
// them (nothing is created), 2 when a projection or evaluation on the face failed (the nodes made so
// far stay, the face is to be dropped), 3 for a full edge list.
void am_curvetripk_(msh* mesh, msh* cad, int k, int mpoin, int mbpoi, int& np, int& npb, int ntri, Cols<double> coord,
                    Vec1<int> lpoib, Cols<int> bconi, Cols<double> bconr, Cols<const int> tri, Cols<int> ho, int face,
                    int& ierr);

// Creates the degree-k (2 to 4) high-order nodes of the nedgel line edges of a whole surface mesh
// on its CAD model `cad` and gives them to the triangles around each line edge. ledge (ld 4): the
// line edges (two vertices, then the neighbouring line edge at the first and at the second end,
// below 1 at an open end); ledgcad: the CAD edge of each line edge. A line of one edge gets its
// nodes on the straight segment, a longer line on the cubic curve through each edge's end points
// with the CAD tangents of the line's edge there; a node's CAD parameter (bconr entry 1) is the
// same mix of its edge's end parameters, the line's end points get theirs and their CAD edge
// (bconi entry 5) from the model. hoedge (ld k - 1) receives each line edge's nodes from its first
// vertex; ho (ld (k+1)(k+2)/2 - 3) the slots of the triangles' line edges, in the direction of the
// triangle. The other slots are left as they are; a live triangle with a slot still 0 at the end is
// reported. stamp is advanced. ierr 1 when mpoin points or mbpoi boundary points cannot hold the
// nodes of the line edges, or mpoin cannot also hold those of the other mesh edges whose slots are
// still unset (left to the caller; no slot is written then). A line table whose consecutive vertices are joined by no line
// edge, or a line edge whose nodes were not all made, ends the run (code 13).
void am_setmeshpk_(msh* cad, int k, int mpoin, int mbpoi, int& np, int& npb, int ntri, int nedgel,
                   Cols<double> coord, Vec1<int> lpoib, Cols<int> bconi, Cols<double> bconr, Cols<const int> tri,
                   Cols<int> ho, Cols<const int> ledge, Cols<int> hoedge, Vec1<const int> ledgcad, int& stamp,
                   int& ierr);
