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
