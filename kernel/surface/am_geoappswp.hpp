// A local pass of boundary face swaps that raises the approximation value of a list of triangles.
#pragma once
#include "kernel/surface/am_facswp.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "support/cols.hpp"

// For each live triangle f of list(start..n), n the count on entry, on a surface whose `fixed` flag
// is 0 (null: none fixed): the swaps of its three edges are evaluated against the background `b`
// (tryfacswp_), chosen and ordered by the rule of `mode` (1 srtfacswpgapp_, 2 srtfacswpqgapp_, any
// other srtfacswp_ with the bound qbound) and tried in that order (dofaceswp_, keeping the vertex of
// f opposite the edge, then that of its neighbour); the first swap done ends the work on f: nswap
// grows by one, the new triangles are appended to the list (capacity mlist; compacted to its live
// triangles first when they would not fit) and become the germ `base` of their vertices. The cavity
// operator's own geometric check is off during the pass and restored after it. tagvol: per
// tetrahedron colour, 1 when its elements may change. ierr 0; 1 when the list cannot take the new
// triangles of a swap even after compaction (the pass stops there; the swap is done).
void optsrfgapploc_(CavMesh& m, int* insiopt, double* insropt, Vec1<const int> fixed, Vec1<const int> tagvol,
                    const SrfBackground& b, FaceSwapWork& w, int mode, double qbound, int mlist, int& nlist,
                    Vec1<int> list, int start, Vec1<int> base, int& nswap, int& ierr);
