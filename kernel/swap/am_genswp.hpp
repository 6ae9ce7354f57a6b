// The combinatorial edge swap: the shell of one edge of a tetrahedron (3 to 7 tetrahedra closed, 2
// to 6 open) is replaced by one tabulated triangulation of its ring polygon (kernel/swap/am_swaptab.hpp),
// each triangle joined to both ends of the edge, and every step is traced on standard output.
//
// Marks: -1 and -2 keep a shell out of the swap; new tetrahedra get 1, removed ones 0 (with four zero
// vertices and neighbours, left in place for a later compaction). volel (six-fold volume) and quael
// (quality, larger is worse) are kept for the new tetrahedra (quael only with icrit >= 1).
// Criteria icrit: 0 volume and flags only (isoquavol_); 1 the metric quality (qualtetswap_); 2 the
// circumcentre quality of qualtet_ with the flags of isoquavol_; 3 and 4 the dihedral variants 1 and 2
// (isoqmmelel_, no flags: every candidate flag is 0); -c forces triangulation c without any test.
// Accepted triangulations: every candidate positive and unflagged and, with icrit >= 1, none worse
// than the worst old tetrahedron. Choice: icrit <= 1 the largest smallest volume (the later one on a
// tie); icrit >= 2 the smallest worst quality, strictly below the old one (the earlier one on a tie).
// An icrit above 4 and a boundary face formed twice on an open shell print their lines and end the
// run (code 13); a forced triangulation out of range prints "  ## ERROR: WRONG ICMAX IN SWAP " and
// the swap is refused with the mesh unchanged.
#pragma once

// Swaps the local edge iedge (1..6, table (1,2) (2,3) (3,1) (1,4) (2,4) (3,4)) of ielem. itest 1
// evaluates and chooses only. iopsw 0 leaves an edge with an open shell alone. iswap: 0, or iedge when
// swapped (or swappable with itest 1). nerng: shell size; iopen: open flag; icmax: chosen
// triangulation (0 none); nside: polygon size; lring (room for 8): ring vertices; ifull 1 when melem
// has no room for every candidate of the shell (nelem + candidates > melem). trace 1 prints the
// trace lines of the shell and of every candidate triangulation (a debug switch: 0 prints only the
// errors and warnings).
void swpedge_(int ndimn, int nnode, int nmet, int melem, int& nelem, int npoin, int ielem, int iedge, int itest,
              int iopsw, int icrit, double htar2, int* intmat, int* esuel, int* mark, const double* coord,
              const double* met, double* volel, double* quael, int& iswap, int& nerng, int& iopen, int& icmax,
              int& nside, int trace, int* lring, int& ifull);

// The work of swpedge_ on the ring of (ip1, ip2) as isoswapring_ left it (capacities mring, mside,
// mface; not read). An open shell is closed here by one side and two empty face records (nside + 1,
// nface + 2). iswap 1 when a triangulation was chosen (and, unless itest is 1, put in place).
void tryswpedge_(int ndimn, int nnode, int nmet, int icrit, double htar2, int melem, int& nelem, int npoin, int ip1,
                 int ip2, int iopen, int* intmat, int* esuel, int* mark, const double* coord, const double* met,
                 double* volel, double* quael, int mring, int mside, int mface, int nerng, int& nside, int& nface,
                 const int* shell, int* sides, int* faces, int& icmax, int trace, int* lring, int itest,
                 int& iswap, int& ifull);
