// Boundary-layer variant of the older anisotropic edge swap: a triangulation of an edge shell is
// rated first by how many of its candidate tetrahedra fit the layer structure (the layer test, 1 or
// 0 per candidate, summed) and then by its smallest volume; no metric quality and no flatness test.
// Everything else (edge table, ring, candidates, capacity rules, closing of an open ring, rebuild and
// roll-back) is that of aisoswap3def_ / aisoswap3dge_ (kernel/swap/am_aisoswap.hpp).
//
// icrit 0 rates with the layer test; -1 is the trace mode: it prints the ring and, for a shell of
// other than 2 tetrahedra, lists the triangulations and changes nothing (a shell of 2 is evaluated
// with every candidate rated 0). Other values end the run. Selection mode isel: -1 the largest
// smallest volume (a swap always happens when one triangulation is valid, the first one on a tie);
// otherwise a larger layer sum, or an equal sum and a strictly larger smallest volume, than the old
// shell and the triangulations before; 1 also takes the first with a sum at least the old one's.
// qlay (in the place of quael) holds the layer rating of each tetrahedron; elstamp is set to 0 for
// new tetrahedra. The boundary data vface (a boundary triangle through each vertex), bface, fsufa,
// surf1 and surf2 are read only by the layer test.
#pragma once

// The layer test of one candidate tetrahedron (four vertices): result 1 when it fits the layer
// structure between the layers ilay1 and ilay2, else 0: isinbl_ (kernel/quality/am_isinbl.hpp) over
// bface, fsufa, vface, laynum and laylink, unless another test is registered in its place; the
// arguments follow the mesh arrays of the swap.
using LayerTestFn = void (*)(int ndim, int nnode, int npoin, int nelem, int nface, const double* coord,
                             const int* tet, const int* bface, const int* fsufa, const int* surf1, const int* surf2,
                             const int* vface, const int* laynum, const int* laylink, int ilay1, int ilay2,
                             int& result);
// Registers a layer test in the place of isinbl_ (nullptr restores isinbl_).
void register_layer_test(LayerTestFn fn);

// Volumes of n candidates (groups of m, not read) and their flags: 1 when 6V lies within rounding
// of 0 (below 1.4000000000000022e-15 times the sum of the absolute terms of the determinant).
void isoquavolbl_(int ndim, int nnode, int unused1, int n, int m, const int* cand, int unused2, const double* coord,
                  double* vol, int* iflag);

// The edges of ielem (iedge 0: all six, else that one) until the first swap; iswap the edge swapped
// (0 none), nerng the shell size of the last edge tried, ifull 1 when melem < nelem + candidates.
void aisoswap3defbl_(int ndim, int nnode, int nmet, int melem, int& nelem, int npoin, int nface, int ielem, int iedge,
                     int itest, int iopsw, int icrit, int isel, int* intmat, int* esuel, int* mark,
                     const double* coord, const double* met, const int* laynum, int* elstamp, const int* laylink,
                     int ilay1, int ilay2, const int* vface, const int* bface, const int* fsufa, const int* surf1,
                     const int* surf2, double* volel, double* qlay, int& iswap, int& nerng, int& ifull);

void aisoswap3dgebl_(int ndim, int nnode, int nmet, int icrit, int isel, int melem, int& nelem, int npoin, int nface,
                     int ip1, int ip2, int iopen, int* intmat, int* esuel, int* mark, const double* coord,
                     const double* met, double* volel, double* qlay, const int* laynum, int* elstamp,
                     const int* laylink, int ilay1, int ilay2, const int* vface, const int* bface, const int* fsufa,
                     const int* surf1, const int* surf2, int mring, int mside, int mface, int nerng, int& nside,
                     int& nfacr, const int* shell, int* sides, int* faces, int itest, int& iflag, int& ifull);

// Swaps the edge (ipa, ipb) of ielem (either 0 or less: any of its six edges) with open shells
// refused, then makes the new tetrahedra own their boundary triangles (and those triangles the
// boundary triangle of their vertices in vface), clears their stamps and element stamps and checks
// them with chkvoi_ ("SWAPBL"). ierr 1 when nothing was swapped or the last check failed; an edge
// not in ielem prints its lines and gives ierr 1 without change.
void swapbl_(int ndim, int nnode, int melem, int unused1, int unused2, int unused3, int ipa, int ipb, int ielem,
             int npoin, int& nelem, int nface, const double* coord, const double* met, int* intmat, int* esuel,
             int* bface, const int* fsufa, const int* lfasu, int* stamp, const int* surf1, const int* surf2,
             const int* laynum, int* elstamp, const int* laylink, int* vface, int ilay1, int ilay2, double* volel,
             double* qlay, int* mark, int icrit, int isel, int& ifull, int& ierr);

// The same arguments; reports failure (ifull 0, ierr 1) and does nothing else.
void swapfrbl_(int ndim, int nnode, int melem, int unused1, int unused2, int unused3, int ipa, int ipb, int ielem,
               int npoin, int& nelem, int nface, const double* coord, const double* met, int* intmat, int* esuel,
               int* bface, const int* fsufa, const int* lfasu, int* stamp, const int* surf1, const int* surf2,
               const int* laynum, int* elstamp, const int* laylink, int* vface, int ilay1, int ilay2, double* volel,
               double* qlay, int* mark, int icrit, int isel, int& ifull, int& ierr);
