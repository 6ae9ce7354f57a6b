// The 4-4 swap of a split boundary-layer quadrilateral: a lateral quadrilateral face of a layer of
// prisms cut into tetrahedra is split by one diagonal joining the two point layers; the swap
// replaces the two tetrahedra on each side of it (or, on the domain boundary, the two tetrahedra
// and the two boundary triangles) by those of the other diagonal, slot for slot. No quality test:
// the callers decide when to swap.
//
// The quadrilateral q = (A, lower(B), B, upper(A)), A the end of the diagonal in the lower point
// layer (the smaller `colpoi`): sides (q1, q2) below, (q3, q4) above, extrusion edges (q1, q4) and
// (q2, q3); the diagonal (q1, q3) becomes (q2, q4). Arrays are column views (tetrahedra and
// triangles with 4 entries a column), entities numbered from 1; `esuel` holds -f across a boundary
// triangle f.
#pragma once

#include "support/cols.hpp"

struct StampCounter;

// Error codes of swap44bl_: the mesh is untouched unless the code is 0.
inline constexpr int kSwap44Done = 0, kSwap44BadTet = 1, kSwap44SameLayer = 2, kSwap44ShellSize = 3,
                     kSwap44Colours = 4, kSwap44Surfaces = 5, kSwap44Volume = 6, kSwap44NoCorner = 7;

// Swaps the diagonal (ip1, ip2) of tetrahedron `tet`. On every return but codes 1 and 2, ip1 and
// ip2 hold A and B. Codes: 1 tet out of range; 2 both ends in one point layer; 3 a closed shell
// without 4 tetrahedra, an open one without 2 (or a shell that cannot be gathered); 4 a closed shell
// not made of two pairs of one colour, an open one of two colours; 5 the two boundary triangles of
// an open shell on different surfaces; 6 a new tetrahedron of six-fold volume <= 0; 7 a corner of
// the quadrilateral missing (lower(B) or upper(A) not a vertex). On success the new tetrahedra
// (`nnew`, listed in `newtet`: the shell, by colour pairs when closed) sit in the old slots with
// their six-fold volumes in `vol6` and 1.0 in `tetmark`; the swapped boundary triangles get 1.0 in
// `facmark`. A topology that cannot be rebuilt prints its diagnostic and ends the run (code 13).
void swap44bl_(int npoin, int nface, int nelem, Cols<const double> coord, Cols<int> bface, Cols<int> fsufa,
               Vec1<const int> lfasu, Cols<int> intmat, Cols<int> esuel, Vec1<const int> colpoi, Vec1<const int> coltet,
               StampCounter& counter, Vec1<int> stamp, Vec1<double> vol6, Vec1<double> tetmark, Vec1<double> facmark,
               Vec1<const int> lower, Vec1<const int> upper, int& ip1, int& ip2, int tet, int& nnew, int* newtet,
               int& ierr);

// The new tetrahedra of the quadrilateral q (4 vertex numbers) over the n (2 or 4) shell tetrahedra
// `list`: vertices `nv` and neighbours `nn`, 4 per tetrahedron, in list order (the partner of list
// position 1, 2, 3, 4 is 2, 1, 4, 3; the old tetrahedra of its side are positions 1-2 or 3-4).
void sw44topo_(const int* q, Cols<const int> intmat, Cols<const int> esuel, int n, const int* list, int* nv, int* nn);

// The boundary step of an open shell: the triangles f1 (A, B, X) and f2 (B, A, Y) become (Y, B, X)
// and (A, X, Y) in place, their links and their neighbours' links follow, and the two tetrahedra
// t1, t2 point at the right one.
void sw44topofa_(Cols<const int> intmat, Cols<int> esuel, Cols<int> bface, Cols<int> fsufa, int a, int b, int f1,
                 int f2, int t1, int t2);

// The face of `tet` (4 vertex numbers, faces in the order of kTetFace) whose three vertices are
// those of `tri`: the value `fval` attached to it and its local number k; 0 and 0 when none.
void findface_(const int* tet, const int* fval, const int* tri, int& val, int& k);
