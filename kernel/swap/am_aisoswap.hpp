// The edge swap of the older anisotropic swap family: the shell of one edge of a tetrahedron (at
// most 7 tetrahedra) is replaced by the best tabulated triangulation of its ring polygon
// (kernel/swap/am_swaptab.hpp), each ring triangle joined to both ends of the edge. The new
// tetrahedra are appended after nelem; the old ones get first vertex 0 and mark 0.
//
// Swap marks: -1 swapped in this pass, -2 constrained, 0 or more free; new tetrahedra get 1.
// Criteria icrit: 0 volume and flatness only, the largest smallest volume wins (the later one on a
// tie); 1 the metric quality (qualtetswap_), the worst new quality strictly below the worst old one,
// the earlier one on a tie; 2 circumcentre, 3 and 4 dihedral variants 1 and 2 (measured on the
// plain coordinates: the metric is no stretching record), no worse than the old shell on a closed
// shell, then the largest smallest volume; -c imposes triangulation c. Other values end the run.
// volel, quael and the squared heights (hgt) are kept for the new tetrahedra (quael only with
// icrit >= 1).
#pragma once

#include "support/cols.hpp"

// Largest number of candidate tetrahedra of one shell (35 triangulations of 10 for a ring of 7).
inline constexpr int kAisoMaxCand = 350;

// Tries the edges of ielem (edge choice 0: all six in table order, 1..6 that one) and swaps the
// first one it can. iswap: 0 none, else the local edge swapped (with itest 1: the first swappable,
// nothing changed). iopsw 0 skips open shells. hthr > 0 rejects candidates of squared height below
// min(hthr, smallest squared height of the shell). qbest: the chosen worst quality (icrit 1), else
// 0. nerng: the shell size of the last edge tried. ifull 1: no room for the candidates of a shell
// (melem < nelem + candidates); the call then stops.
void aisoswap3def_(int ndim, int nnode, int nmet, int melem, int& nelem, int npoin, int ielem, int iedge, int itest,
                   int iopsw, int icrit, double hthr, int* intmat, int* esuel, int* mark, const double* coord,
                   const double* met, double* volel, double* quael, double* hgt, int& iswap, double& qbest,
                   int& nerng, int& ifull);

// As aisoswap3def_, but a shell tetrahedron worse than ielem does not stop the edge, every marked
// one is reported, and after a swap the removed tetrahedra are appended to lrem (nrem entries; the
// caller gives room for all it may remove).
void aisoswap3defnew_(int ndim, int nnode, int nmet, int melem, int& nelem, int npoin, int ielem, int iedge,
                      int itest, int iopsw, int icrit, double hthr, int* intmat, int* esuel, int* mark,
                      const double* coord, const double* met, double* volel, double* quael, double* hgt,
                      int& iswap, double& qbest, int& nerng, int& nrem, int* lrem, int& ifull);

// Evaluates (and unless itest is 1 performs) the swap of the shell of (ip1, ip2) given by its ring
// (isoswapring_ outputs; an open shell is closed here by one side of empty face records). iflag 1
// when swapped or swappable. htheff <= 0 disables the flatness test. itrace is not read.
void aisoswap3dge_(int ndim, int nnode, int nmet, int icrit, double htheff, int melem, int& nelem, int npoin,
                   int ip1, int ip2, int iopen, int itrace, int* intmat, int* esuel, int* mark, const double* coord,
                   const double* met, double* volel, double* quael, double* hgt, int mring, int mside, int mface,
                   int nerng, int& nside, int& nface, const int* shell, int* sides, int* faces, int itest,
                   int& iflag, double& qbest, int& ifull);

// After a 2-3 face swap: in outer tetrahedron o (none when not positive), the neighbour entries
// equal to old now name ne; when o is met twice around the swap, only the entry across the face of
// the three vertices f[0..2].
void swap23_repoint_(Cols<const int> tm, Cols<int> vs, int o, int old, int ne, const int* f, bool twice);

// The report of a 2-3 face swap whose two tetrahedra ielem and jelem do not match: both
// connectivities, then " ==> skipped".
void swap23_skipped_(Cols<const int> tm, int ielem, int jelem);

// The boundary triangles (f, l, ip2) and (f, ip1, l) of an open edge shell counted over the `per`
// candidate tetrahedra from i0 (four vertices each in cand), in orientation: icfa1 and icfa2. A
// candidate holding one of them twice prints its lines under the caller's name `who` and ends the
// run (code 13).
void aisoswap_openfaces_(const char* who, const int* cand, int i0, int per, int f, int l, int ip1, int ip2, int& icfa1,
                         int& icfa2);

// The candidates of the tabulated triangulations of an edge shell's ring (isoswapring_ outputs,
// nside sides, nface face records; sd: ld 2, fc: ld 5): an open shell (iopen non-zero) is first
// closed by the side (last, first) with two empty face records. Triangle t of triangulation c gives
// candidates (a, c3, b, ip1) and (a, b, c3, ip2) at 2t - 1 and 2t of its block of per = 2 ntria in
// cand. false with ifull 1 (the ring left closed, nothing built) when melem < nelem + nelel; more
// than kAisoMaxCand candidates, or a criterion above 4, prints its lines under isoswap3dge and ends
// the run.
struct AisoCands {
  int ntria = 0, blk = 0, ncomb = 0, per = 0, nelel = 0;
};
bool aisoswap_ringcands_(int iopen, int icrit, int melem, int nelem, int nerng, int ip1, int ip2, int& nside,
                         int& nface, Cols<int> sd, Cols<int> fc, int* cand, AisoCands& k, int& ifull);

// Writes the candidates cand (2 (nside - 2) tetrahedra, 4 vertices each) of triangulation icmax of
// the ring (nside sides after the closing of an open ring, nside0 before) as tetrahedra nelem + 1..,
// mark 1, links them to each other and to the outer neighbours of the ring faces, checks them
// (chkesuen_, messages when iprint is 1) and removes the shell (first vertex 0, mark 0). On a
// failure the outer neighbours are restored, nelem is reset and false returned; the slots written
// beyond nelem are left. The caller stores the measures of the new tetrahedra. iprint 2 also names
// an outer neighbour not found on the side of the first end of the edge.
bool aisoswap_rebuild_(int nnode, int& nelem, int* intmat, int* esuel, int* mark, int nerng, int nside0, int nside,
                       const int* shell, const int* faces, int icmax, const int* cand, int iprint);

// 6V of n candidates (groups of m, not read) and their flags: 1 when 6V <= 0 or within rounding of
// 0, 2 when hthr > 0 and the squared height is below hthr, else 0.
void isoquavol_(int ndim, int nnode, int unused1, int n, int m, const int* cand, int unused2, const double* coord,
                double* vol, int* iroff, double hthr);

// The 2-3 face swap: tetrahedron ielem and its neighbour jelem across face k (face choice 0: faces
// 1..nnode in order) become T1 = (e, d, a, b), T2 = (e, d, b, c), T3 = (e, d, c, a), where (a, b, c)
// is the face, d the vertex of ielem off it and e that of jelem. Tried only from the worse (or
// equal) of the two, never towards a boundary triangle or a marked tetrahedron. Accepted when the
// three are valid and not flat (hthr > 0: squared height below the smaller one of the pair) and,
// with icrit >= 1, their worst quality strictly below the pair's. ielem receives T1, jelem T2 and
// T3 is appended (nelem + 1); lnew holds the three, iswap the face, qbest the worst new quality.
// With itest 1 nothing changes. ifull 1 when nelem >= melem. icrit 0 stores the metric quality
// (criterion 1) of the new tetrahedra; 3 and 4 measure on the plain coordinates.
void aisoswap3d23_(int ndim, int nnode, int nmet, int melem, int& nelem, int npoin, int ielem, int iface, int itest,
                   int icrit, double hthr, int* intmat, int* esuel, int* mark, const double* coord, const double* met,
                   double* volel, double* quael, double* hgt, int* lnew, int& iswap, double& qbest, int& ifull);

// As aisoswap3d23_, but T2, T1, T3 are appended as nelem + 1, + 2, + 3 (lnew still lists T1, T2, T3),
// ielem and jelem are removed (first vertex 0) and appended to lrem (nrem entries); ifull 1 when
// melem < nelem + 3.
void aisoswap3d23new_(int ndim, int nnode, int nmet, int melem, int& nelem, int npoin, int ielem, int iface,
                      int itest, int icrit, double hthr, int* intmat, int* esuel, int* mark, const double* coord,
                      const double* met, double* volel, double* quael, double* hgt, int* lnew, int& iswap,
                      double& qbest, int& nrem, int* lrem, int& ifull);
