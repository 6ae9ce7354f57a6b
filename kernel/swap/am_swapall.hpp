// Single-tetrahedron drivers over the older anisotropic swaps (the 2-3 face swap and the edge swap of
// kernel/swap/am_aisoswap.hpp): each makes at most one swap around the tetrahedron it is given, sets
// the owner entries of the boundary triangles that now lie on new tetrahedra, checks the new
// tetrahedra with chkvoi_ and reports in ierr 0 when a swap was made and the last check was clean,
// else 1. The loop over a mesh belongs to the caller; removed tetrahedra keep first vertex 0 until it
// compacts the mesh. The metric has 6 values per vertex.
//
// Common arguments (positions 1 to 22 of swapall_, swapallbest_ and swapalle_): ndim, nnode (4),
// melem (tetrahedron capacity), three unused, ielem, npoin, nelem (in/out), nface, coord, met,
// intmat, esuel, bface (4 per triangle: vertices, owner), fsufa (entry 4: the second tetrahedron of
// an internal-surface triangle), lfasu, stamp (per tetrahedron), volel, quael, hgt (squared heights),
// mark (swap marks: -1 swapped in this pass, -2 constrained, 0 or more free).
//
// A boundary triangle whose owner and second tetrahedron are both alive after an edge swap, or that
// a face swap left without an owner among the pair, is an internal fault: its lines are printed and
// the run ends (code 13).
#pragma once

// Face swap first (faces 1..4); when none is made and `mode` was not 1 on entry, the edge swap on
// edges 1..6 (open shells refused). On return mode 1: the face swap was the last operator called
// (lnew its three tetrahedra), 2: the edge swap (new tetrahedra beyond the count at entry). ifull is
// the capacity error of the last operator called.
void swapall_(int ndim, int nnode, int melem, int unused1, int unused2, int unused3, int ielem, int npoin,
              int& nelem, int nface, const double* coord, const double* met, int* intmat, int* esuel, int* bface,
              int* fsufa, const int* lfasu, int* stamp, double* volel, double* quael, double* hgt, int* mark,
              int& mode, int* lnew, int icrit, double hthr, int& ifull, int& ierr);

// Evaluates the four face swaps and the six edge swaps of ielem without change, then performs the one
// whose new worst quality is lowest and strictly below quael(ielem) (ties: faces 1..4, then edges
// 1..6, the earlier). iop: 0 none, 1 face swap, 2 edge swap. nerng: the shell size of the last edge
// swap call.
void swapallbest_(int ndim, int nnode, int melem, int unused1, int unused2, int unused3, int ielem, int npoin,
                  int& nelem, int nface, const double* coord, const double* met, int* intmat, int* esuel, int* bface,
                  int* fsufa, const int* lfasu, int* stamp, double* volel, double* quael, double* hgt, int* mark,
                  int& iop, int* lnew, int& nerng, int icrit, double hthr, int& ifull, int& ierr);

// The edge swap on edges 1..6 only; nerng: the shell size of the edge swap call.
void swapalle_(int ndim, int nnode, int melem, int unused1, int unused2, int unused3, int ielem, int npoin,
               int& nelem, int nface, const double* coord, const double* met, int* intmat, int* esuel, int* bface,
               int* fsufa, const int* lfasu, int* stamp, double* volel, double* quael, double* hgt, int* mark,
               int icrit, double hthr, int& nerng, int& ierr);

// The edge swap of the edge (ip1, ip2) of ielem (either vertex 0 or less: all six edges). Two
// vertices that are not an edge of ielem end the run.
void swap_(int ndim, int nnode, int melem, int unused1, int unused2, int unused3, int ip1, int ip2, int ielem,
           int npoin, int& nelem, int nface, const double* coord, const double* met, int* intmat, int* esuel,
           int* bface, int* fsufa, const int* lfasu, int* stamp, double* volel, double* quael, double* hgt,
           int* mark, int icrit, double hthr, int& ifull, int& ierr);

// The face swap of face iface of ielem (0: faces 1..4); the three tetrahedra of the result get stamp
// 0 and own their boundary triangles. The squared heights (hgt) are read and written by the face
// swap as by the other drivers.
void swapfa_(int ndim, int nnode, int melem, int unused1, int unused2, int unused3, int iface, int ielem, int npoin,
             int& nelem, int nface, const double* coord, const double* met, int* intmat, int* esuel, int* bface,
             int* fsufa, const int* lfasu, int* stamp, double* volel, double* quael, double* hgt, int* mark,
             int* lnew, int icrit, double hthr, int& ifull, int& ierr);

// iflag 1 when each vertex of the triangle is one of the quadrilateral's (or of the second
// triangle's), else 0; the order is not looked at.
void cmpfaqua_(const int* tri, const int* quad, int& iflag);
void cmpfafa_(const int* tri1, const int* tri2, int& iflag);

// Swaps over a list: each live listed tetrahedron whose mark is not negative is given to swapall_
// (face then edge swaps). A failure marks it -1; a success counts one swap and marks the new
// tetrahedra 1 (all those beyond the count at entry of the pass after edge swaps, else the three
// swapall_ names). `mark` is the swap mark array swapall_ reads and writes.
void am_swaploc_(int nlist, const int* list, int ndim, int nnode, int melem, int npoin, int& nelem, int nface,
                 const double* coord, const double* met, int* intmat, int* esuel, int* bface, int* fsufa,
                 const int* lfasu, int* stamp, double* volel, double* quael, double* hgt, int* mark, int icrit,
                 double hthr, int& nswap);

// Ranges of the legacy volume swap pass after its last pass (those of am_prtqua_): quality, six-fold
// volume, smallest squared height, and the triangle areas and qualities.
struct SwapVol0Ranges {
  double qmin = 0.0, qmax = 0.0, vmin = 0.0, vmax = 0.0, hmin = 0.0;
  double airmin = 0.0, airmax = 0.0, qfmin = 0.0, qfmax = 0.0;
};

// The legacy volume swap pass: two sweeps of at most 20 passes (the first face swaps only, the second
// face then edge swaps) over the live tetrahedra of normalised quality above 2 with a mark of 0 or
// more, through swapall_. Skipped when iopt(52) is 0 or iopt(90) below 1. imode 1 turns the marks
// once (1 to 0, 0 to -1); below 1 every sweep clears them. imask > 0: masked tetrahedra (mask != 0)
// get mark -2 at each sweep and are left out of the ranges; new tetrahedra are unmasked. One line
// per pass at verbosity iopt(71) > 0.
void am_swapvol0_(int imode, const int* iopt, int ndim, int nnode, int melem, int npoin, int& nelem, int nface,
                  const double* coord, const double* met, int* intmat, int* esuel, int* bface, int* fsufa,
                  const int* lfasu, int* stamp, double* volel, double* quael, double* hgt, const double* facare,
                  const double* facqua, int imask, int* mask, int* mark, int icrit, double hthr,
                  SwapVol0Ranges& ranges);
