// The swap-improvement driver of the older isotropic family: every tetrahedron is rated by a shape
// measure (icrit 1 edge-to-inradius, threshold 8; 2 circumcentre, -0.1; 3 and 4 the dihedral
// variants, -1.1, every tetrahedron bad), and in passes of at most 20 the bad ones that are marked
// are taken worst first from a heap, in batches of 1024 that are first tested (2-3 face swap, then
// the edge swaps of the six edges) and then applied, each swap re-checked. New tetrahedra are
// appended (mark 1), removed ones left as holes (four zero vertex numbers) that the driver's own
// compaction closes.
//
// The family's neighbour table holds 0 across a face without a neighbour. Swap marks: 1 marked, 0
// not marked, -1 tried in this pass without a swap, -2 excluded for this pass; negative marks are
// cleared after each pass. nblock is the block count of the run (1 on the command-line road).
// Capacity and criterion stops print their lines and end the run (code 13).
#pragma once

// Batch size of the pass driver.
inline constexpr int kIsoBatch = 1024;
// Room the pass driver keeps free in the element arrays.
inline constexpr int kIsoRoom = 250;

// The entry: builds esuel of tetrahedra 1..nelem, cuts the prescribed faces (nrepf - 1 faces of
// prface(lde, *)), marks tetrahedra nfrozen + 1..nelem and runs the pass driver.
// Work array 1 (mxsto integers) first holds the point-to-tetrahedron list, then the marks (1..melem)
// and the heap items (melem + 1..2 melem); work array 2 (at least max(npoin + 1, melem) integers)
// the list pointers, then the candidate list and the compaction list; work array 3 (melem doubles)
// the heap keys and the compaction buffer. A mesh larger than melem, or arrays too small for what
// is written into them (mxsto below 2 melem, a list longer than mxsto), end the run with a line
// naming the array. nswtot: the number of swaps made.
void isoimprswap_(int ldc, int lde, int lds, int iopsw, int icrit, int melem, int mxsto, int& nelem, int npoin,
                  int nrepf, int nfrozen, int* intmat, int* esuel, int* work1, int* work2, const int* prface,
                  const double* coord, const double* vstre, double* volel, double* quael, double* work3, int& nswtot,
                  int nblock);

// The pass driver. irestr 1: at the start of each pass every mark 0 becomes -2. cand (melem), the
// heap items (melem) and keys (melem) are work arrays. iprint 1 prints the log lines.
void isoimprswp_(int ldc, int lde, int lds, int irestr, int iopsw, int icrit, int melem, int& nelem, int npoin,
                 int* intmat, int* esuel, int* mark, int* cand, int* heapit, const double* coord, const double* vstre,
                 double* volel, double* quael, double* heapkey, int& nswtot, int iprint, int nblock);

// The test of one batch, nothing changed: batch(1, r) the tetrahedron, then batch(2, r) the kind
// found (0 none, 1 a 2-3 face swap, 2 an edge swap) and batch(3, r) its face or edge.
void isoimprswpt_(int ldc, int lde, int lds, int iopsw, int icrit, int melem, int nelem, int npoin, int nbatch,
                  int* intmat, int* esuel, int* mark, int* batch, const double* coord, const double* vstre,
                  double* volel, double* quael);

// Cuts the prescribed faces 1..nrepf - 1 of prface(lde, *): every positive esuel entry across such a
// face becomes 0 (esup1/esup2 the point-to-tetrahedron list). Prints the counts of faces and of
// entries cut.
void avoiswprpf_(int lde, int unused1, int unused2, int unused3, int unused4, int nrepf, const int* intmat,
                 const int* esup1, const int* esup2, int* esuel, const int* prface);

// Compaction: the live tetrahedra (first vertex not 0) keep their order and become 1..nelem with
// their neighbours, marks, qualities and volumes; list(1..nelem) holds their old numbers. iwork
// (melem integers) and rwork (melem doubles) are work arrays.
void isoswapcprse_(int lde, int melem, int& nelem, int nblock, int* intmat, int* esuel, int* mark, int* list,
                   int* iwork, double* quael, double* volel, double* rwork);
