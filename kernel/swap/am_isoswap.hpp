// The swaps of the older isotropic family: the edge swap that replaces the shell of an edge by its
// best tabulated triangulation under a shape measure, the 2-3 face swap, and the surface test of a
// swap that moves a boundary diagonal.
//
// The family works on its own neighbour table: esuel holds 0 across a face without a neighbour.
// A deleted tetrahedron has four zero vertex numbers, four zero neighbours and mark 0; every new
// one has mark 1. Swap marks: a negative mark keeps a tetrahedron out of every swap. Shape
// measures (kernel/swap/am_swapqual.hpp) by criterion icrit: 1 edge-to-inradius, 2 circumcentre,
// 3 and 4 the dihedral variants 1 and 2; larger is worse. volel and quael (one double per
// tetrahedron) hold the six-fold volume and the quality; the swaps write both for what they create.
// An icrit outside 1..4 prints its lines and ends the run (code 13).
#pragma once

// Candidates one edge swap may measure (35 triangulations of a ring of 7).
inline constexpr int kIsoMaxCand = 350;

// The surface test of a boundary diagonal swap: the triangles (A, E, B), (A, B, F) become (A, E, F)
// and (B, F, E). rejected 1 when their doubled areas differ by more than 5 % of their sum or two of
// the four unit normals have a cosine below cosmin, else 0.
void chknormsuswi_(int ldc, int unused, int ia, int ib, int ie, int iff, const double* coord, double cosmin,
                   int& rejected);

// Evaluates the shell of the edge (ip1, ip2) as built by isoswapring_ (capacity 101) and, unless
// itest is 1, replaces it by the chosen triangulation: the first whose worst candidate is the
// smallest, and strictly below the worst tetrahedron of the shell. Closed shells of 3..7 and open
// ones of 2..6 tetrahedra are treated; an open shell is closed here by one side and two empty
// ring-face records (nside + 1, nface + 2) and is swapped only when the volume, the boundary faces
// and the surface test (cosine 0.9) allow it. iswap 1 when a triangulation was chosen (and put in
// place), else 0. In apply mode ifull 1 (iswap 0, nothing changed) when the element arrays have no
// room for every candidate of the shell (nelem + candidates > melem). mring, mside, mface are not
// read.
void isoswap3dge_(int ldc, int lde, int lds, int icrit, int melem, int& nelem, int npoin, int ip1, int ip2,
                  int iopen, int* intmat, int* esuel, int* mark, const double* coord, const double* vstre,
                  double* volel, double* quael, int mring, int mside, int mface, int nerng, int& nside, int& nface,
                  const int* shell, int* sides, int* faces, int itest, int& iswap, int& ifull);

// Tries the edges of ielem (iedge 0: the six in the order of the edge table, else that one) and
// swaps the first one it can: iswap is its local number (found swappable with itest 1), else 0.
// iopsw 0 passes over open shells. nerng: the size of the last shell built. ifull as above (the
// edges are then left).
void isoswap3def_(int ldc, int lde, int lds, int melem, int& nelem, int npoin, int ielem, int iedge, int itest,
                  int iopsw, int icrit, int* intmat, int* esuel, int* mark, const double* coord, const double* vstre,
                  double* volel, double* quael, int& iswap, int& nerng, int& ifull);

// The 2-3 face swap: ielem and its neighbour jelem across face f (iface 0: faces 1..4 in turn)
// become T1 = (e, d, D, E) in ielem, T2 = (e, d, E, F) in jelem and T3 = (e, d, F, D) appended as
// nelem + 1, where (D, E, F) is the face, d the vertex of ielem off it and e that of jelem. Done when
// the worst of the three is strictly below the worse of the pair and all three are positive; never
// towards a tetrahedron of negative mark or across a face without a neighbour. iswap: the face
// swapped (found with itest 1), else 0. The caller leaves room for one more tetrahedron. A swap
// whose neighbours fail the check is undone (" ==> restored and skipped") and the next face tried.
void isoswap3d23_(int ldc, int lde, int lds, int melem, int& nelem, int npoin, int ielem, int iface, int itest,
                  int icrit, int* intmat, int* esuel, int* mark, const double* coord, const double* vstre,
                  double* volel, double* quael, int& iswap);
