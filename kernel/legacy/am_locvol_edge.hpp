// The older edge-based volume remeshing: lists of interior edges measured once each, the collapse
// of the short ones and the split of the long ones through the cavity operator, the swap and
// smoothing passes over tagged tetrahedra, the older shell swap and long-edge lists, the split-point
// placement and line subdivision, and the edge length through the background metric. Its driver
// refuses every call; the stages are library operators a loop may combine. No run calls them.
//
// Local edges follow kLnoed3 (kernel/adapt/am_volmesh.hpp): edge j joins vertices kLnoed3[j][0..1]
// of its tetrahedron, and the faces opposite kLnoed3[j][2..3] hold it. An edge entry is the pair
// (tetrahedron, local edge 1..6) with its metric length beside it.
#pragma once
#include <memory>

#include "kernel/adapt/am_londge.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

struct msh;

// ---------------------------------------------------------------------------------------------
// Records of the stages

// An edge list: n entries of two integers (tetrahedron, local edge) in `pairs`, their lengths in
// `len`; the capacity is the caller's (medge).
struct EdgeList {
  int n = 0;
  int* pairs = nullptr;
  double* len = nullptr;
};

// Slots of the stages' failure table: slot c counts the cavity operator's refusals with code c
// (codes 1..kEdgeStageCodes; higher codes are not counted).
inline constexpr int kEdgeStageCodes = 1002;
// Code of an empty cavity.
inline constexpr int kEdgeEmptyCavity = 80;
// Capacity of the balls, shells and cavities of the stages.
inline constexpr int kEdgeStageCav = 50000;
// Per-vertex type of a front vertex, and the freeze flag of a new tetrahedron of unit edges.
inline constexpr int kFrontVertex = 1000;
inline constexpr int kFrozenTet = 1000;

// The mesh and the caller's arrays of the collapse and split stages. `m` holds the mesh arrays,
// the counts and the stamps (lelem with imark serve the balls and shells); `comp` the arrays a
// compaction carries (its lpoin, pmark, lelem, lface maps as fastmsh5_ takes them), with the edge
// lists `lng` and `sht`, which the compaction renumbers.
struct EdgeStage {
  CavMesh* m = nullptr;
  CavWork* w = nullptr;
  int mpoin = 0;                   // vertex capacity
  int iblsrf = 1;                  // value of the cavity option iblsrf
  double hbound = -1.0;            // height bound (not positive: no height target)
  Vec1<int> vmark;                 // per vertex: set to its own number by a change
  Vec1<int> vtag;                  // per vertex: 0 for a new vertex
  Vec1<const int> vtype;           // per vertex: kFrontVertex for a front vertex
  Vec1<int> freeze;                // per tetrahedron: kFrozenTet on a new tetrahedron of unit edges
  Vec1<int> fill;                  // per tetrahedron: receives fillval on each new tetrahedron
  int fillval = 0;
  // background mesh: its walk, its vertex metrics, the background germ of each mesh vertex
  VolBack* bk = nullptr;
  Cols<const double> bkmet{nullptr, 6};
  Vec1<int> gerbk;
  CompactArrays comp;
  EdgeList* lng = nullptr;
  EdgeList* sht = nullptr;
  // counters (incremented), failure table (kEdgeStageCodes slots), growth budget (8)
  int ncol = 0, nins = 0, nchg = 0, nfail = 0;
  Vec1<int> stats;
  int* memspace = nullptr;
  int memflag = 0;  // 1 when the operator ran out of room and a compaction could not help
  int ierr = 0;     // 1 when the vertex capacity ended the split stage
  // the stage's cavity options, filled on each call
  int insiopt[kInsIoptLen] = {};
  double insropt[kInsRoptLen] = {};
};

// ---------------------------------------------------------------------------------------------
// Driver

// Status of the refusing driver.
inline constexpr int kAdapVolRefused = 1;

// The entry of the edge-based volume remeshing: it cannot be used with the standard options and
// the fast compaction. Prints its three lines and returns kAdapVolRefused; reads and writes
// nothing of the stage.
int am_adapvol_(const EdgeStage& s);

// ---------------------------------------------------------------------------------------------
// Edge shells, edge lists and edge report

// Walks the shell of the edge (a, b) of t0 from its third vertex c (overwritten along the walk).
// Returns 1 when the edge is to be measured: a closed shell (ibound 0; its tetrahedra in
// shell(1..nshell) when they fit in mshell, else nshell 0 with ierr 1), or a failed walk (ierr 1: a
// face not found, with its three lines, or more than 101 tetrahedra). Returns 0 for a boundary
// edge (ibound 1) and for an edge whose shell meets a tetrahedron carrying `tag` (measured before).
int cmpedge_(Cols<const int> intmat, Cols<const int> esuel, int t0, int a, int b, int& c, int tag,
             Vec1<const int> tags, int mshell, int& nshell, int* shell, int& ibound, int& ierr);

// Scans the live tetrahedra of list(1..nlist) and measures each interior edge once (cmpedge_):
// L >= upper goes to `lng`, else L <= lower to `sht` (capacity medge each). counts: measured, long,
// short, strictly in (0.71, 1.41) (single-precision bounds); lstat: largest, smallest (from 1e25),
// 0, 0. A new tag value marks the scanned tetrahedra. A full list prints its INCREASE line, sets
// ierr 1 and ends the scan; a metric that is not positive on an edge is reported and the edge left
// out. Prints " edges-length " with the unit, long and short counts.
void lonedgvo_(Cols<const double> coord, Cols<const double> met, Cols<const int> intmat, Cols<const int> esuel,
               int* counts, double* lstat, int& tagc, Vec1<int> tags, double upper, double lower, int medge,
               int& nmeas, EdgeList& lng, EdgeList& sht, int nlist, const int* list, int& ierr);

// The report of the interior edges of the live tetrahedra 1..nelem: rep (10 integers) measured,
// shell failures, short (L <= lower), long (L > upper), between, near unit (0.9 < L <= 1.1), average,
// smallest (from 1000) and largest shell size, 0; rrep (10 doubles) 0, 0, 1e30, -1, 0 ...
void edgreportv_(int nelem, Cols<const double> coord, Cols<const double> met, Cols<const int> intmat,
                 Cols<const int> esuel, int* rep, double* rrep, int& tagc, Vec1<int> tags, double upper,
                 double lower);

// ---------------------------------------------------------------------------------------------
// Long-edge split and short-edge collapse

// The new vertex p on the edge (a, b): the unit step from a front end (vtype kFrontVertex, the
// other end 0) or the midpoint; its metric from the background (ibak > 0: located from the germ of
// a, then of b; both failing, or ibak not positive: interpolated between a and b) and its germ;
// lpoib(p) 0. Returns p.
int edgnewpvol_(Cols<double> coord, Vec1<int> lpoib, Vec1<const int> vtype, Cols<double> met, int a, int b, int p,
                int ibak, VolBack* bk, Cols<const double> bkmet, Vec1<int> gerbk);

// Enlarges the cavity cav(1..ncav) around the new vertex p (tetrahedra tagged `tag` in `tags`
// are in it) by the quality rule, at most 5 sweeps, within mcav (overflow 1 when full).
void quaselvo_(Cols<const double> coord, Cols<const double> met, Cols<const int> intmat, Cols<const int> esuel,
               int p, Vec1<int> tags, int tag, double htar, int mcav, int& ncav, int* cav, int& overflow);

// Splits the long edges of s.lng through the cavity operator.
void insvoledge_(EdgeStage& s);
// Collapses the short edges of s.sht through the cavity operator, boundary vertices kept.
void remvoledge_(EdgeStage& s);

// ---------------------------------------------------------------------------------------------
// Swap pass, smoothing pass and element tagging

// Counters of the swap and smoothing passes (incremented).
struct TagPassCounts {
  int nswap = 0, nmove = 0, nchg = 0, nfail = 0;
};

// The older swap (swapall_) on each live tetrahedron 1..nelem tagged `tag` whose type is not -2;
// the new tetrahedra get the tag and type 0. On a capacity flag: with fewer than 10 tetrahedra
// freed since the last compaction the pass prints its NO MORE AVAILABLE SPACE line and sets
// s.memflag, else it compacts the mesh; it returns in both cases. At verbosity above 5 prints the
// swaps, the counted codes of s.stats and the time.
void swpvoledge_(EdgeStage& s, const int* iopt, int tag, Vec1<int> tags, Vec1<int> ttype, TagPassCounts& n);

// Moves each interior vertex of the live tetrahedra tagged `tag` once (stamp vcounter + 1 in
// vstamp; vcounter + 1 on return) to 0.8 x + 0.2 c, c the mean of its neighbours' unit points (each
// step clamped to half the edge), through movptoemet_ (map(p) = p for a vertex that may move); the
// ball of a moved vertex gets the tag and type 1. At verbosity above 5 prints the moves and time.
void movvoledge_(EdgeStage& s, const int* iopt, int tag, Vec1<int> tags, Vec1<int> ttype, Vec1<int> vstamp,
                 int& vcounter, Vec1<const int> map, TagPassCounts& n);

// Measures the tetrahedra ne0+1..ne and triangles nf0+1..nf as updatevhq2_ does, then gives every
// new tetrahedron the tag and flag 1.
void updatevhq_vol_(int ne0, int nf0, int ne, int nf, const CompactArrays& a, int tag, Vec1<int> tags,
                    Vec1<int> flag);

// Sets tags(1..n) to 1.
void am_rsttagvol_(int n, Vec1<int> tags);

// ---------------------------------------------------------------------------------------------
// Older shell swap pass and long-edge lists

// Counts of the shell swap pass.
struct ShellSwapCounts {
  int nswap = 0, nswap2 = 0, nleft = 0;
};

// Re-meshes the shell of each listed interior edge (npair pairs) as the ball of its first ring
// vertex (in ring order) that the cavity operator accepts, with the height target min(htarget,
// smallest `size` of the shell) (htarget not positive: none) and the largest new quality 0.9 times
// the shell's worst `qual`. A listed tetrahedron beyond nelem is reported and skipped; an edge on
// the boundary writes "surf-inssrf.meshb" and ends the run (code 13). Prints " swap ".
void swpvoledge0_(EdgeStage& s, double htarget, Vec1<const double> qual, Vec1<const double> size, int npair,
                  const int* pairs, ShellSwapCounts& n);

// Lists once each the interior edges of the live tetrahedra of list(1..nlist) longer than 1.41
// (end-metric length): an edge is interior from the two faces of the scanned tetrahedron that hold
// it, an edge between two boundary points only when the global edge table of `mesh` lacks it.
// le: the edge table (heads per vertex, valid under the stamp in vstamp; capacity medge) and the
// long records (capacity mlong). A full table prints its INCREASE line and returns with ierr 1.
void londge3_el_nbk_(msh* mesh, Cols<const double> coord, Vec1<const int> lpoib, Cols<const double> met,
                     Cols<const int> intmat, Cols<const int> esuel, int& vcounter, Vec1<int> vstamp, int nlist,
                     const int* list, LongEdges& le, int& ierr);
// The frontal form: the same lists.
inline void londge3_el_fr_(msh* mesh, Cols<const double> coord, Vec1<const int> lpoib, Cols<const double> met,
                           Cols<const int> intmat, Cols<const int> esuel, int& vcounter, Vec1<int> vstamp,
                           int nlist, const int* list, LongEdges& le, int& ierr) {
  londge3_el_nbk_(mesh, coord, lpoib, met, intmat, esuel, vcounter, vstamp, nlist, list, le, ierr);
}

// ---------------------------------------------------------------------------------------------
// Split-point placement and line subdivision

// The points of one edge (i1, i2) of metric length len between end 1 (x1, m1) and end 2 (x2, m2):
// up to three, each started at (x0, m0, germ0) and placed by adaplen2_ at len/2 (len < 2) or 1 from
// end 1, at 1 from end 2 (len > 3 or the first failed), at len/2 from end 2 (len >= 4 or the
// second failed). Each placed point takes npoin + 1 (within mpoin) with iarr1 and iarr2 0 and its
// germ, and a record (i1, i2, len) (nrec, recs, reclen). ierr: 0 or the last failure.
void splitedgpo_(msh* mesh, VolBack& bk, int mpoin, int& npoin, Cols<double> coord, Cols<double> met,
                 Vec1<int> iarr1, Vec1<int> germ, Vec1<int> iarr2, const double* x1, const double* m1,
                 const double* x0, const double* m0, int germ0, const double* x2, const double* m2, double len,
                 int i1, int i2, int& nrec, int* recs, double* reclen, int& ierr);

// The metric and germ of the new point p of the edge (va, vb), located in the mesh of bk (from the
// germ of va, then of vb) with its vertex metrics bkmet; iarr(p) 0. Both searches failing print
// their line and give ierr 1.
void edgnewpvol0_(Cols<const double> coord, Vec1<int> iarr, Cols<double> met, int va, int vb, int p, VolBack& bk,
                  Cols<const double> bkmet, Vec1<int> germ, int& ierr);

// The length of an edge longer than 1.41 measured again through the background metric at its
// midpoint (xm, mm, gm out); an edge at most 1.41, or a failed search (ierr 1), keeps its length.
double getlonlenedg3back_(const double* x1, const double* m1, int g1, const double* x2, const double* m2, int g2,
                          double* xm, double* mm, int& gm, VolBack& bk, int& ierr);

// The component-wise mean of four metrics.
void meanmet4_(const double* m1, const double* m2, const double* m3, const double* m4, double* res);

// One step of the subdivision of the polyline line(1..nlin) (closed: the last repeats the first)
// of metric length len: the first point, then the point at the cut nearest the middle (an old
// point within 1 % of it, or a new point npoin + 1 within mpoin), in out(1..nout) (capacity mout).
// nsub 0 is derived (rounded length less one); an open line then gives its two ends. A full
// capacity prints its INCREASE lines and gives ierr 1.
void am_subline0_(Cols<double> coord, Cols<double> met, int mpoin, int& npoin, int& nsub, int& nlin, const int* line,
                  int closed, double len, int mout, int& nout, int* out, int& ierr);

// ---------------------------------------------------------------------------------------------
// Edge length through the background metric

// The length of the segment P1 P2 (germs g1, g2, metrics m1, m2): its end-metric length, and with
// isub > 0 the sum over a subdivision whose nodes take the background metric (sub-segments above
// 0.1 are halved; at most 257 nodes, 256 sub-segments, beyond which the run ends with code 13).
// Prints the table with isub > 0, and " len " always.
void edglenbak_(VolBack& bk, Cols<const double> bkmet, const double* p1, const double* p2, int g1, int g2,
                const double* m1, const double* m2, double& len, int isub);

// Prints the number of vertices 1..npoin with a positive germ.
void am_statbak_(int npoin, Vec1<const int> base);
