// The levels of the multilevel generator: candidate points, already stored as vertices after those
// of the mesh, are selected level by level in a reference metric whose small sizes are enlarged
// (enmetfil_, through the metric point filter of kernel/locate/am_filpoimet.hpp), then inserted one
// at a time through cavities reduced until every new tetrahedron is valid (insvolpoin1_, with the
// stack reduction am_vredcav_stack_); vertices can be removed by collapsing them onto a neighbour
// (remvolpoinq0_). Beside them: the check that a filtered set obeys the 0.71 rule, the Delaunay check
// of a front, the check of the filter's equivalent distances and a writer of stretched test metrics.
//
// Per-vertex arrays are plain pointers to the entry of vertex 1 with the record length given (3
// eigenvalues, 9 eigenvector entries with vector k in entries 3k-2..3k, 6 metric entries); lists are
// one-based views. A failure is a status and a line: no routine here ends the run.
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_locvol_sel.hpp"
#include "kernel/locate/am_filpoimet.hpp"
#include "support/cols.hpp"

// Metric length at or below which a kept point rejects a candidate (0.71 in single precision).
inline constexpr double kLevelLen = double(0.71f);

// ---- reference metrics ------------------------------------------------------------------------------

// The reference rule on vertices 1..np: the largest eigenvalue divided by fac (L); when the smallest
// is at least L the three become L and the flag 0 (isotropic); else the flag 1 and, when L is at most
// the middle one, the middle one divided by fac and the smallest lowered to it. Ties give the largest
// to the lower index, and the middle too. The reference metric is rebuilt on the eigenvectors.
void enmeteig_(int np, const double* eigvec, const double* eigval, double* refval, double* refmet, int* aniso,
               double fac);
// The same rule without the reference eigenvalues and the flags.
void enmetei0_(int np, const double* eigvec, const double* eigval, double* refmet, double fac);
// The reduced rule: only the largest eigenvalue is divided (of two equal larger ones the later index
// counts as the largest); a vertex that becomes isotropic gets `mark` and is counted.
void enmeteigmk_(int np, const double* eigvec, const double* eigval, int* marks, int mark, double* refmet,
                 double fac, int& count);

// ---- level selection --------------------------------------------------------------------------------

// The mesh whose density the factor search measures.
struct LevelDensityMesh {
  int np = 0, ntet = 0, nface = 0;
  const double* coord = nullptr;  // 3 per vertex
  const int* intmat = nullptr;    // 4 per tetrahedron
  const int* bface = nullptr;     // 4 per boundary triangle
};

// The metric point filter a selection fills: the octree (ldoct integers, ldbox doubles per octant),
// the equivalent metrics (kLdEqMet doubles, ldoct - 2 integers per octant) and the work of the
// equivalent-metric computation: lwork integers (at least mocta + nocta), the first mocta the octant
// stamps, the others the octant stack.
struct LevelFilter {
  int ldoct = 11, ldbox = 6, mocta = 0, nocta = 0;
  int* locta = nullptr;
  double* octbox = nullptr;
  double* eqmet = nullptr;
  int* anisoct = nullptr;
  int lwork = 0;
  int* work = nullptr;
  FilMetWork search;  // the search stack of the keep tests
};

// The first-level factor search alone: fac (1 when 0 or less) is multiplied by step^2 until the
// density of the mesh under the reference metric is at most dentar; code 2 when fac passes facmax.
// Prints its "Iteration " lines at iverb above 0.
void enmetthres_(const LevelDensityMesh& d, int& istamp, const double* eigvec, const double* eigval, int* aniso,
                 double facmax, double step, double& dens, double dentar, double& fac, double* refmet, double* refval,
                 int iverb, int& ierr);

// The selection of one level among the candidates npold+1..np (a positive `state` entry: already
// inserted, skipped), with `ninserted` of them inserted by earlier levels. The first call has fac < 0
// and searches the first factor; each later call divides fac by step^2, and a factor of 1 or less
// takes every remaining candidate (done 1). istrad 4, 5 and 6 test through the local-metric filter
// (equivmetsoct_ on the reference metric, keeppolocmet_, inspoifileqmet_ with IANISO 0, 1, 2 and
// istras as its split mode); istrad 1 prints the bound d2max, tests with keeppoint_ and fills the
// filter with inspoifilter_. The kept candidates are selected(1..nsel) (capacity msel).
// ierr: 0; 2 the factor search passed facmax; 100 the list is full; 1 an istrad other than 1, 4, 5, 6
// (with its line, nothing selected); a keep test's, an insertion's or equivmetsoct_'s own code.
void enmetfil_(const LevelDensityMesh& d, int& istamp, const int* state, const double* eigvec, const double* eigval,
               double facmax, double step, double& dens, double dentar, double& fac, double* refmet, double* refval,
               int npold, int ninserted, int msel, int& nsel, int* selected, LevelFilter& f, int* aniso, int iverb,
               int& done, int istras, int istrad, int& ierr);

// Checks a filtered set: no kept vertex within 0.71 (getlenedgfast3_) of a front vertex (ierr 1 for
// an old kept vertex, 2 for a new one), and every new vertex neither kept nor on the front close to a
// kept or front vertex; the others are listed (ierr 3, "ipoin wrongfully filtered? "; 4 past mlist).
// keepnew, keepold: one mark per vertex (positive kept); vstamp: one stamp per vertex.
void verifyfro_(int np, int npold, const int* keepnew, const int* keepold, const double* met, const double* coord,
                int nfront, const int* front, int* vstamp, int& istamp, int mlist, int& nlist, int* list, int& ierr);

// ---- cavity reduction ---------------------------------------------------------------------------

// Reduces the cavity elsup(1..nesup) of the point ip until every new tetrahedron (a face of the
// cavity that ip does not hold, ip) is valid: positive, not flagged against the squared height
// htar2, no worse than the tetrahedron it comes from and qemax (when qemax > 0), not below remhtar
// and not a sliver (remsliver). The tetrahedra that must be looked at again wait on stack(1..) of
// capacity mstack, with one on-stack flag per cavity position in onstack. Positions 1..nprot may not
// leave. With norempts or noremconspts 1, a cavity vertex that ip would swallow (constrained:
// cons non-zero) is kept by taking one of its tetrahedra out first. Stamps: m.lelem (the cavity:
// above c = m.imark + 1) and m.pmark with the running mark, which ends at its entry value + 1 +
// nesup at entry. The quality of the tetrahedra is m.vele1.
// ierr: 0; 1 a non-positive entry, or a protected tetrahedron to leave for a vertex; 2 an
// inconsistent stack ("err 1", "err 2" or "err 3"); 3 a protected tetrahedron fails; 5 the initial
// stack does not fit; 6 a push past the capacity ("INCREASE MSTACK IN VREDCAV").
void am_vredcav_stack_(int insdum, const int* insiopt, const double* insropt, CavMesh& m, Vec1<const int> cons,
                       int ip, double htar2, int nprot, int& nesup, Vec1<int> elsup, int mstack, Vec1<int> stack,
                       Vec1<int> onstack, int& ierr);

// ---- insertion and removal --------------------------------------------------------------------------

// The entries of the failure table.
inline constexpr int kFailTab = 1016;
inline constexpr int kFailFilter = 997, kFailInitCav = 1004, kFailGrowth = 1007, kFailSearch = 1008,
                     kFailDelaunay = 1009, kFailReduce = 1010, kFailOper = 1012, kFailOperNoSpace = 1013,
                     kFailExtend = 1016;

// What the insertion and the removal keep beside the mesh: per vertex the germ and state (`base`: 0
// not located, positive a tetrahedron holding the vertex, -1 rejected for good), the marks (a
// tetrahedron whose four vertices have a positive mark may be absorbed; null: none), the own-number
// marks, the germ links of new points, the constraint marks (null: none); per tetrahedron the marks
// reset for new ones (null: none); per domain reference 1..ndomn the insertion flags (null: all);
// the front of new tetrahedra and the list of freed ones, with their counts and capacities; the
// failure table (kFailTab entries, one-based).
struct LevelLists {
  Vec1<int> base, vmark, own;
  Vec1<const int> link, cons;
  Vec1<int> tmark;
  int ndomn = 0;
  Vec1<const int> domflag;
  int mfront = 0, nfront = 0;
  Vec1<int> lefro;
  int mfree = 0, nfree = 0;
  Vec1<int> lfree;
  Vec1<int> failtab;
};

// The work of the insertion and the removal: the cavity (elsup capacity mesup, the triangle list),
// its position list, the reduction's work (lwork entries: 16 reserved, then the stack and the
// on-stack flags, mesup each) and the operator's local work record.
struct LevelWork {
  CavLists cav;
  Vec1<int> ipos;
  int lwork = 0;
  Vec1<int> work;
  LocWork* loc = nullptr;
};

// Counts of one insertion: visits of list entries, points inserted in all passes, inserted (point by
// point), failed in the last pass; the eight stage times (seconds).
struct LevelCounts {
  int visits = 0, total = 0, inserted = 0, failed = 0;
  double t[8] = {};
};

// Statuses of the insertion.
inline constexpr int kInsOk = 0, kInsListRejected = 1, kInsNoSpace = 2, kInsInconsistent = 3;

// Inserts the points list(1..npts) into the mesh one at a time: location from the germ links, the
// initial cavity, the boundary-distance filter (bdist), the metric Delaunay cavity, the volume growth,
// the extension over marked vertices, the reduction (position 1 protected, height bound from bdist,
// the metric and the height targets m.helem) and the cavity operator; passes are repeated while a
// pass both inserts and fails. Points in a domain of flag 0 are left uncounted. The new tetrahedra go
// to the front and become germs, the replaced ones to the freed list, which drives the compaction
// beyond max(4 npts, 6e6) entries or when the operator runs out of room. With `reinsert` positive,
// listed points already in the mesh are inserted again. np0: vertex count before the insertions (the
// progress line). status: kInsOk; kInsListRejected (a non-positive entry, or one above np in state -1:
// nothing inserted); kInsNoSpace (the operator's room is out with nothing to compact); kInsInconsistent
// ("GRAVE ERROR, +NEG VERTEX IN FRONT", "GRAVE ERROR, INV VERTEX IN FRONT", "SEARCHSTACK GAVE . WITH
// NELEM = .", "bricolage, work insufficient:" or an inconsistent reduction). The mesh is valid on
// every return and the counts hold what was done.
void insvolpoin1_(CavMesh& m, int* insiopt, double* insropt, LevelLists& l, LevelWork& w, int np0, double bdist,
                  int npts, Vec1<const int> list, int reinsert, int debug, LevelCounts& out, int& status);

// The Delaunay check of a front of inserted vertices front(1..nfront): the tetrahedron across each
// face of each vertex's ball opposite it whose metric circumsphere holds the vertex prints "should
// have added iele2" and counts; front entry k ends 1 or 0 by the last one tested. ierr 1 a deleted
// germ, 100 + e a ball failure (ball capacity mball, stamps stamp with its counter).
void delchkfro_(Cols<const int> intmat, Cols<const double> coord, Cols<const int> esuel, Vec1<const int> base,
                Cols<const double> met, Vec1<int> stamp, StampCounter& counter, int nfront, Vec1<int> front,
                int mball, Vec1<int> ball, Vec1<int> ipos, int& nfail, int& ierr);

// Counts of one removal run: the operator's work total, removed, failed.
struct LevelRemCounts {
  int work = 0, removed = 0, failed = 0;
};

// Removes the vertices lrem(1..nrem) of mark 0 by collapsing each onto a neighbour: the ball from its
// germ, the best neighbour chosen by bstinsvolinccav_ and its cavity re-meshed as that neighbour's
// ball. mode 2 or more: only neighbours at metric length below 0.7 (an entry without one is
// negated). A vertex goes only when each tetrahedron of its ball lies in a domain of flag 1. hbound:
// the squared-height bound when positive. Entries out of 1..np print "!!!! iprem out of bounds".
// status: kInsOk or kInsNoSpace.
void remvolpoinq0_(int mode, CavMesh& m, int* insiopt, double* insropt, LevelLists& l, LevelWork& w, double hbound,
                   int nrem, Vec1<int> lrem, LevelRemCounts& out, int& status);

// ---- diagnostics ----------------------------------------------------------------------------------

// For every non-empty leaf below octant `iocta` of the metric filter (an empty leaf stands for its
// parent, iocta then set to it): the equivalent distance from vertex ip, the metric length to each
// of its points, and "BEWARE ELLIPSES HAVE BEEN WRONGLY COMPUTED -----..." for a point strictly
// closer. list: work of mlist cells (the leaves below); a full list prints its line and stops.
void diagdistoct_(int ldoct, int ldbox, const int* locta, const double* octbox, const double* eqmet,
                  const double* coord, const double* met, int mlist, int* list, const int* octstamp, int istamp,
                  int ip, int& iocta);

// Writes "met1.2.solb" .. "met1.10.solb" (the smallest eigenvalue of every metric times k^2) and
// "met2.solb" .. "met10.solb" (divided by k^2), k = 2..10, from met(1..n); met is not changed.
// Returns the number of files that could not be written.
int anisofy_(int n, const double* met);
