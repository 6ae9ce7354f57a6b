// Oct-tree bins of the grid-library suite: a spatial index over a set of nodes, each node with an
// optional tolerance radius (its local spacing), answering which leaf bins contain a location,
// which node is nearest to it and which node lies within a distance of it; and the renumbering of
// one mesh's boundary nodes to match another mesh's.
//
// Arrays are 1-based (entry 0 unused): node i at xyz[3i..3i+2], its spacing at df[i]. Bins are
// numbered from 0 (the root, always subdivided) in breadth-first order; the eight children of a
// bin are consecutive, child k offset by (k mod 2, (k div 2) mod 2, k div 4) in child sizes. Boxes
// are closed. Every routine returns 0 or an error number (19xx; 100000 added for an allocation
// failure), printed once by the routine that finds it; "mode" 2 prints progress lines. A record
// belongs to whoever built it and is released with otb_free; the suite keeps no state of its own
// here. A record serves one search at a time (otb_srch writes its own result list).
#pragma once

struct OTB_Struct {
  int nbin = 0;    // bins in use, the root included
  int nbind = 0;   // capacity of the per-bin arrays (entries 0..nbind)
  int nlistd = 0;  // capacity of the node list (entries 0..nlistd)
  int* lsrch = nullptr;  // leaf bins found by the last otb_srch, from entry 0 (2 nbind + 1 entries)
  int* lnode = nullptr;  // the node runs of the leaves in bin order, positions from 1
  // per bin: minus its first child when subdivided, else the start of its run in lnode;
  // entry nbin holds one past the last used position
  int* lbin = nullptr;
  double xmax = 0, xmin = 0, ymax = 0, ymin = 0, zmax = 0, zmin = 0;  // the node set's padded box
  double* tolbin = nullptr;  // per bin, the largest node tolerance it received
  double* dxbin = nullptr;   // per bin, the box size along x, y, z
  double* x0bin = nullptr;   // per bin, the lowest corner of the box
};

// The run of leaf bin `bin` (one that is not subdivided) in lnode: positions [*begin, *end), the
// end at the start of the next leaf's run.
inline void otb_leaf_run(const OTB_Struct* otb, int bin, int* begin, int* end) {
  int next = bin + 1;
  while (next < otb->nbin && otb->lbin[next] < 0) ++next;
  *begin = otb->lbin[bin];
  *end = otb->lbin[next];
}
int otb_create(int mode, int n, int nnpb, const double* df, const double* xyz, OTB_Struct** otb, double factor);
int otb_sort(int n, int nnpb, int* work, const double* df, const double* xyz, double factor, OTB_Struct* otb);
int otb_srch(int search_mode, int mbox, int* nfound, OTB_Struct* otb, double scale, double tol, double x, double y,
             double z);
int otb_find(int inode_skip, int mode, const double* xyz, OTB_Struct* otb, double x, double y, double z);
int otb_find_dup(int inode_skip, int mode, const double* xyz, OTB_Struct* otb, double tol, double x, double y,
                 double z, double factor);
int otb_malloc(int n, OTB_Struct** otb);
int otb_realloc(int nbind_new, int nlistd_new, OTB_Struct* otb);
void otb_free(OTB_Struct* otb);

// Renumbers the boundary nodes (1..nnodeb, numbered first in both meshes) of the first mesh as the
// second mesh numbers them, matching each with otb_find_dup over bins of the second boundary; moves
// the first mesh's coordinates and optional per-node values (v1, v2: one 8-byte value a node, may
// be null) and renumbers its faces, elements and nine-node entries. Fails with 1902 (counts differ)
// or 1903 (a node without a match, or two nodes matching one) leaving the first mesh as it was.
int otb_reorder_bsurf(int mode, int nbface, int nquad, int nelem, int nelemc5, int nelemc6, double bin_factor,
                      double match_factor, int nelemc8, int n9, int nbface2, int nquad2, int nnpb, int* inibf,
                      int* iniq, int* iniel, int* inielc5, int* inielc6, int* inielc8, int* in9, const int* inibf2,
                      const int* iniq2, double* v1, double* v2, double* x, const double* x2);

// Combines a second mixed-element grid into the first: its faces, elements and nodes appended
// (faces: triangles of both, then quads of both; nodes: boundary nodes of both, then interior
// nodes of both), and with mmatch non-zero the coincident boundary nodes merged (1: the first
// grid's node kept, else the second's) and the coincident candidate faces dropped (mface 0: the
// earlier of each pair, else both), boundary nodes numbered first again. Every array is passed by
// address (ug_malloc blocks, replaced here); a per-face or per-boundary-node array one grid lacks
// takes its default for that grid's entries, the six-real array zeros. The spacings df, df2 are
// carried when both are given; otherwise spacings are computed for the match and the first grid's
// is released (null), the second's too with mfree2. Fails with 101904 (allocation; both grids as
// they were), or the error of the bins or the face-around-node lists (the first grid holding the
// combined grid).
int otb_glue(int mfree2, int mmatch, int mface, int mmsg, int* nbface, int* nnode, double binfactor,
             double matchfactor, int* nnodeb, int* nquad, int* nelem, int* nelemc5, int* nelemc6, int* nelemc8,
             int* nbface2, int* nnode2, int* nquad2, int* nelem2, int* nelemc52, int* nelemc62, int* nelemc82,
             int nnpb, int** fa1, int** fa2, int** fa3, int** fa4, int** inibf, int** iniq, int** iniel,
             int** inielc5, int** inielc6, int** inielc8, int** fa1_2, int** fa2_2, int** fa3_2, int** fa4_2,
             int** inibf2, int** iniq2, int** iniel2, int** inielc52, int** inielc62, int** inielc82, double** db1,
             double** db2, double** df, double** d6, double** x, double** db1_2, double** db2_2, double** df2,
             double** d6_2, double** x2);

// The version texts (buffers of 41 characters): compile date and system empty, the version date
// as "mm/dd/yy @ hh:mm AM" and the version number as three integers.
void otb_version(char* compile_date, char* compile_os, char* version_date, char* version_number);
