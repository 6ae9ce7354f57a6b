// The older frontal point generators of the volume: the unit-length correction of one proposal, the
// smoothing of one point towards unit-length targets, and the direction heap of these generators
// (the live DirHeap of the sorted frontal generator: records of 4 doubles, the step length first,
// then the unit direction, with the point each starts from). No run calls them.
//
// Arrays hold entities from 1; every background walk goes through the live background record.
#pragma once
#include "kernel/adapt/am_cart3d.hpp"
#include "kernel/adapt/am_volmesh.hpp"
#include "support/cols.hpp"

struct msh;

// Corrects the proposal x (metric mx, background germ `germ`) from the front point xp (metric mp)
// until its metric length from xp lies in [0.9, 1.1]: accepted as it is when it does (no walk);
// stretched to 1 / min(l1, l2) when shorter; cut at the estimated unit fraction (1 / l1 when l1 and
// l2 agree to 1e-6 relative, else the geometric estimate) and bisected over at most 20 evaluations
// when longer. Every trial is located in the background from the last germ found and measured in
// its interpolated metric with the size sources. ierr 0 accepted (x, mx, germ updated), 1 refused
// (x and mx as they came, germ the last tetrahedron found).
void adaplen0_(msh* mesh, VolBack& bk, const double* xp, const double* mp, double* x, double* mx, int& germ,
               int& ierr);

// Three relaxation passes of point ip towards the weighted mean of the unit-length targets on its
// edges to the nv points of `list` (weight 1 / L of an edge of metric length L in the mean metric of
// its ends; edges shorter than 1e-10 are skipped): x <- 0.9 x + 0.1 mean, located in the background
// from `germ`, its metric re-interpolated with the size sources. A pass without a contributing edge
// ends the smoothing; a failed walk gives ierr 1 with the passes done so far kept.
void smoopos_(msh* mesh, VolBack& bk, Cols<double> coord, Cols<double> met, int ip, int& germ, int nv,
              const int* list, int& ierr);

// Pushes (item, rec) onto the heap (rec: step length, then the unit direction); an entry goes above
// a parent of equal key. ierr 1 (heap unchanged) when it is full.
void adhedir4_(DirHeap& h, int item, const double* rec, int& ierr);

// Removes the entry at position k (1..nheap) and restores the heap order (the moved entry goes up
// when it is below its new parent, else down).
void rehdir4_(DirHeap& h, int k);

// ---- the older frontal passes ---------------------------------------------------------------------

// What a new point of the older passes receives besides its position, metric and germs (one entry
// per point each): its layer number, its parent (the front point it came from), two attributes set
// to 0 and a flag set to 1.
struct FrontOldBook {
  int* layer = nullptr;
  int* parent = nullptr;
  int* attr1 = nullptr;
  int* attr2 = nullptr;
  int* flag = nullptr;
};

// One frontal pass: each of the nfront points of `front` proposes one point at one metric size on
// either side of each eigen-direction of its metric (smallest eigenvalue first, minus then plus),
// located in the mesh and the background (leaving either refuses), corrected to unit length and
// kept when the filter accepts it (then entered into the filter before the next proposal). A front
// point without a germ and a proposal with a non-finite step are reported and skipped. npoin +
// 6 nfront above the capacity prints "  ## ERROR: AM_POIFRONTAL: NOT ENOUGH MEMORY " (with the
// INCREASE and NEEDED lines) and gives ierr 1 with nothing created; ierr is not touched otherwise.
// Prints "  front npoi0-npoin " with the counts and " created ", then " number of point in front ".
void am_poifrontal_(msh* mesh, VolMesh& m, VolBack& bk, PointFilter& f, const FrontOldBook& b, int nfront,
                    const int* front, int& ierr);

// One boundary-layer step over the nfrontbl entries (lfront point, idir direction index, 0
// inactive): an active entry whose height h (heights(idir)) exceeds 1.41 metric sizes along its
// normal n (normals, 3 per index) is skipped; else it proposes xp + h n, metric interpolated and
// corrected by the normal size (metnorcor_); a point the filter keeps advances the entry (lfront =
// the new point, layer + 1), one it refuses deactivates it (idir 0); a failed walk skips it. The
// capacity rule and message of am_poifrontal_ with 6 nfrontbl. npfront is only printed.
void am_poifrontbl_(msh* mesh, VolMesh& m, VolBack& bk, PointFilter& f, const FrontOldBook& b, int npfront,
                    int nfrontbl, int* lfront, int* idir, const double* normals, const double* heights, int& ierr);

// Drops every heap entry whose two proposals (either sense of its step) would both be refused,
// sorts the rest by step (" potential compression " with the number dropped and left); nrem the
// number dropped. The proposals use local storage: no vertex slot is written.
void am_filterheap_(msh* mesh, VolMesh& m, VolBack& bk, PointFilter& f, DirHeap& h, int& nrem);

// The same test for one entry (point p, record rec), in the background only: res 0 when both
// proposals would be refused, -1 otherwise.
void am_filaddheap_(msh* mesh, VolMesh& m, VolBack& bk, PointFilter& f, int p, const double* rec, int& res);

// ---- the boundary-layer front ---------------------------------------------------------------------

// Appends one front entry per (wall point, normal) of the nrec normal records of the layer
// initialisation (9 integers each: word 1 the wall point, word 3 its normal count k, words 4 to
// 3 + k the direction indices) after the nfrontbl entries present, in record order. Prints
// " am_blfrontbdy " with nfrontbl and " npoin = " before and after. A record with a count outside
// 0..6 is reported and skipped; an entry past mfront prints
// "  ## ERROR: AM_BLFRONTBDY: INCREASE THE FRONT CAPACITY " with mfront and gives ierr 1 (the
// entries made so far stay).
void am_blfrontbdy_(int npoin, int nrec, Cols<const int> lnor, int mfront, int& nfrontbl, int* lfront, int* idir,
                    int& ierr);

// The layer front driver: the layer heights hlay (getlaysiz_, kBlMaxLayers entries) and the wall
// flags iblref of the nref references (am_setblref_) for the initialisation, one stamp taken, then
// the front of am_blfrontbdy_ built from an empty one (nfrontbl 0) with direction indices of its
// own (not kept). Prints " nlay " and " blfrontbody ".
void am_cart3dbl_(Vec1<const int> iopt, Vec1<const double> dopt, int nref, Cols<const int> bcref, Vec1<int> iblref,
                  Vec1<double> hlay, StampCounter& stamps, int npoin, int nrec, Cols<const int> lnor, int mfront,
                  int& nfrontbl, int* lfront, int& ierr);

// ---- the multilevel frontal generator -------------------------------------------------------------

struct CavWork;
struct VolBook;

// What the multilevel generator reads and fills besides the mesh: per vertex the keep flag of
// the vertex mark (null: none kept) and the vertex mark itself (non-zero: in the filter; 1: left out of the final
// pass), a work array (the generator's parents, then the germ links of the candidates); the
// capacity of the generator's heap; the edge list of the final measure (2 per edge, capacity
// medge, with one chain head per vertex); the counts of the three level counters (points
// inserted at the last level, two cleared ones) and the error counts of the insertion kinds.
struct MultilevBook {
  const int* keepmark = nullptr;
  int* vmark = nullptr;
  int* parent = nullptr;
  int mheap = 0;
  int medge = 0;
  int* edges = nullptr;
  int* ehead = nullptr;
  int counters[3] = {0, 0, 0};
  int nkind = 0;
  int* errs = nullptr;
};

// The summary line of the levels: "<nnew - inserted> out of <nnew> points could not be inserted
// with <nnew - chosen> filtered out."
void multilev_summary_(int nnew, int inserted, int chosen);

// The multilevel frontal generation (switch icart; below 1 nothing is done): the front of the
// domains to fill (tagvol), the candidates of the sorted frontal generator am_poifrontalsort_ in
// the true metric, then the levels: enmetfil_ (ratio 2, cap 100000, threshold 1, strategies 1 and
// 5) chooses the candidates far apart under a coarsened metric, insvolpoin1_ inserts them (in the
// mesh metric), until the chooser reaches the true metric; the initial interior vertices the
// filter then rejects are collapsed (remvolpoin0_), and the edge lengths of the filled domains are
// printed. Its work is sized from the mesh. ierr 0; 1 the filter's initialisation failed; 2 the
// chooser failed (the points inserted so far stay).
void am_cart3d_multilev_(int icart, const int* iopt, const double* dopt, msh* mesh, int insdum, int* insiopt,
                         double* insropt, int* insiopt2, double* insropt2, VolMesh& m, VolBack& bk, PointFilter& f,
                         MultilevBook& b, CavWork& w, VolBook& book, int& ierr);
