// Edge and point tags of the layer walls. Every edge of the wall triangles is numbered, given the
// dihedral angle its two triangles make through the mesh volume (180 flat, less when the surface
// folds towards the volume) and a tag by what lies across it: 5 (another wall, at most 160
// degrees), 4 (another wall, at least 240), 3 (a symmetry plane), 2 (any other surface), 0 else.
// Every layer point then carries the largest tag of its edges (word 2 of its bldat record).
//
// Triangles: bface (ld 4, words 1..3 the vertices; word 1 not positive: deleted), fsufa (word k the
// triangle across local edge k, opposite vertex k), lfasu (reference), fanor (unit normals); lcode:
// the layer code per reference (1 wall, -1 symmetry plane, 0 other). blprv: per vertex plus or minus
// its bldat record. Edge tables: edgvx (2 vertices), faedg (ld 4, 3 edges per triangle, word k the
// edge opposite vertex k), edgtg, edgan (degrees), capacity medge.
#pragma once

#include "support/cols.hpp"

class StampCounter;

// The angle in degrees of the edge shared by the triangles of unit normals n1, n2; vol the signed
// volume of (first triangle reversed, the second's vertex off the edge). c: n1.n2 unclamped.
double bledgeangle_(const double* n1, const double* n2, double vol, double& c);

// The wall edges of the triangles of layer code 1, their tags and angles, and the point tags; local
// edges (2,3), (1,3), (1,2). A wall next to a surface of code 0 that is nearly coplanar (|c| above
// cos 45) warns once per surface. An open edge (neighbour 0) is reported and left untagged. Writes
// "bcpoint2.meshb". medge < 3 nface, a full table, a neighbour that does not point back and a
// bldat link out of 1..nbl print their lines and end the run (code 13).
void blcad_(int npoin, int nface, Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa,
            Vec1<const int> lfasu, int nsurf, Vec1<int> lcode, int ldbl, int nbl, Vec1<int> bldat,
            Vec1<const int> blprv, Cols<const double> fanor, int medge, int& nedge, Cols<int> edgvx, Vec1<int> edgtg,
            Cols<int> faedg, Vec1<double> edgan);

// Numbers the edges of the nlist triangles of `list` (local edges (2,3), (3,1), (1,2)), each once.
// An open edge is reported and left unnumbered on its far side; the other failures as blcad_.
void bledg_(int nface, Cols<const int> bface, Cols<const int> fsufa, int medge, int& nedge, Cols<int> edgvx,
            Cols<int> faedg, int nlist, Vec1<const int> list);

// The coarse point tags through the volume mesh: the boundary edges (getedgfr2_ with its flag, map,
// stamps and counter), each with the angle of its two boundary triangles (180 when either surface
// has code 0); both ends of an edge of at most 160 degrees are raised to at least 2, of at least 240
// to at least 1. Writes "bcpoint.meshb" and "edge.meshb". An edge in no boundary face of its
// tetrahedron and a neighbour that does not point back end the run (code 13).
void bltagp_(int npoin, int nelem, int nface, Cols<const double> coord, Vec1<const int> flag, Vec1<const int> map,
             Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface, Cols<const int> fsufa,
             Vec1<const int> lfasu, Vec1<const int> lcode, Vec1<const int> base, Vec1<int> pstamp, Vec1<int> tstamp,
             StampCounter& counter, int ldbl, int nbl, Vec1<int> bldat, Vec1<const int> blprv, int medge, int& nedge,
             Cols<int> edges, Vec1<int> etet, Vec1<double> edgan);
