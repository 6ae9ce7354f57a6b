// The best tabulated edge swap: one bad tetrahedron is improved by re-triangulating the shell of one
// of its edges with the triangulation of the ring polygon (kernel/swap/am_swaptab.hpp) whose worst
// new tetrahedron is the best. It writes the new tetrahedra and their neighbour links itself, without
// the cavity operator.
//
// The mesh arrays are those of the cavity operator's record (CavMesh): m.vele1 holds the unnormalised
// qualities (larger is worse), m.velem 6V, m.helem the squared minimal heights, m.coltet the domains.
// Swap marks: 0 may be swapped, negative frozen.
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "support/cols.hpp"

// Capacity of the freed list handed to the tabulated swap.
inline constexpr int kSwapShell = 2056;

// Walks the shell of the edge (ia, ib) of tetrahedron ie, whose other vertices are ic and id with
// (ia, ib, ic, id) positive: ring vertex 1 is ic, ring vertex 2 is id, and every shell tetrahedron
// p, written (ia, ib, ring p, ring p + 1), is positive. Results, for p = 1..nshell:
//   shell(p)      the tetrahedron on ring edge p (shell(1) = ie);
//   pairs(1..2,p) its ring vertices p and p + 1;
//   sides(1..5,p) the tetrahedron, its neighbour across (ring p, ring p + 1, ia) and across
//                 (ring p, ring p + 1, ib) (a tetrahedron, or -f for boundary triangle f), and the
//                 ring vertices p and p + 1;
//   nring = nrec = nshell.
// open(1..3): 1, the last tetrahedron walked and its link when the walk reaches a face without a
// neighbour (an open shell), else 0 0 0. ierr 1 when the walk meets a tetrahedron worse than ie or
// with a negative mark, when the shell would pass mshell tetrahedra, or when a neighbour does not
// hold the face walked through (reported with its lines); else 0.
void qisoswapring_(int ie, int ia, int ib, int ic, int id, Cols<const int> intmat, Cols<const int> esuel,
                   Vec1<const int> mark, Vec1<const double> quael, int mshell, int& nshell, int& nring, int& nrec,
                   Vec1<int> shell, Cols<int> pairs, Cols<int> sides, int* open, int& ierr);

// Improves tetrahedron ie by the best edge swap among its six edges: for each edge whose shell is
// closed, holds 3 to 7 tetrahedra of ie's domain, none worse than ie nor marked negative, and whose
// two faces in ie have neighbouring tetrahedra, every tabulated triangulation of the ring is scored
// by its worst new tetrahedron (criterion icrit, no height test); the first one strictly better
// than ie and than every one before it wins. The shell is replaced by its 2 (n - 2) tetrahedra,
// appended after m.nelem with their 6V, quality and height, the domain of ie and every neighbour
// link; the old shell is deleted (first vertex 0) and listed in lfree (nfree entries, capacity
// mshell). iswap 2 and ierr 0 after a swap; else iswap 0 and ierr 1.
// Without room for the new tetrahedra: "  ## ERROR: ZUB_DOSWAPEDGE : NOT ENOUGH MEMORY TO CREATE NEW
// ELEMENTS ", ifull 1, nothing changed. Neighbour data that do not fit the shell print their INVALID
// TOPO line; the mesh is then left exactly as it was (ierr 1). dopt1 (the run's squared height
// target) changes no decision.
void swapallbest2_(CavMesh& m, Vec1<const int> mark, int ie, int& iswap, int mshell, int& nfree, int* lfree,
                   int icrit, double dopt1, int& ifull, int& ierr);
