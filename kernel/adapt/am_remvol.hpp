// Collapse of short volume edges and its companions: the removal of interior vertices through the
// cavity operator (remvolpoin0_), with the reduction of a cavity to the tetrahedra that a new ball
// may replace (am_vredcav_, of the cavity library), the compaction of the tetrahedron arrays into
// the slots freed by the operator (cmprestetfast_) and the compaction of lists of tetrahedron
// numbers (cmparray_ ...).
//
// The mesh is the cavity operator's record CavMesh (kernel/cavity/am_genins.hpp): its arrays, counts,
// capacities, mark arrays and running mark value `imark`. Lists are 1-based (Vec1: entry 1 first).
#pragma once
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_vredcav.hpp"
#include "support/cols.hpp"

// Number of counters of a collapse or insertion statistics table (entry c counts the failures with
// error code c).
inline constexpr int kStatLen = 1024;
// Statistics entries of the collapse's own failures: the hull pre-check (code 52), and the cavity
// correction or reduction.
inline constexpr int kStatHull = 1010;
inline constexpr int kStatCavity = 1011;

// Metric length up to which a neighbour of a removal candidate may take its place: the lower end of
// the unit range [1/sqrt 2, sqrt 2], so that every edge too short for the range can be collapsed.
inline constexpr double kCollapseReach = 0.7071067811865476;

// The free slots a removal pass lets pile up in lfree before it compacts: half the tetrahedra of m
// when the pass starts, at least 4096. The cavities append their tetrahedra after the last slot, so
// the slots in use stay within one and a half times the mesh (and a cavity): the coarsening of a
// large mesh touches little memory beyond the input's, for one compaction per half mesh of removals.
long long rem_free_slot_budget(const CavMesh& m);

// Removes the interior vertices of the removal list lprem(1..nprem) by collapsing each onto a close
// neighbour of its ball (metric length at most kCollapseReach) with the cavity operator; the
// arguments follow the volume loop's order, the mesh arrays gathered in `m` (surface flags all 1:
// no boundary triangle changes).
//   iflag    1 from the volume loop and the frontal creation; 2 or more first drops the neighbours
//            at length 0.7 or more and negates the list entry of a vertex left without any;
//   insiopt, insropt  the working option set (its height target and ivolonly are written);
//   w        the operator's work record;
//   base     germ tetrahedron of each vertex (0 once removed; the germs of new tetrahedra' vertices);
//   lpoin    per-vertex work: lpoin(nb) = nb for each vertex collapsed onto;
//   tagvol   per domain, 1 when remeshed (a ball touching another domain is left alone);
//   idelau   the Delaunay-criterion mode word, set to 1 by every attempt;
//   dopt1    squared height bound (> 0: the height target is min(dopt1, smallest helem of the ball));
//   colpoi   per-vertex reference (0 for a free vertex);
//   lefro    tetrahedra created, appended (capacity m.melem; the caller empties it);
//   lfree    deleted tetrahedra awaiting compaction (capacity m.melem), nfree their number;
//   nremov, ncoll  vertices removed and successful collapses, accumulated;
//   stats    kStatLen failure counters by error code (kStatHull, kStatCavity for the collapse's own);
//   memspace the operator's growth budget; icomp the compaction flag (0 on return);
//   ifull    the operator's capacity flag: 1 when the call ended for lack of room.
void remvolpoin0_(int iflag, CavMesh& m, int insdum, int* insiopt, double* insropt, CavWork& w, Vec1<int> base,
                  Vec1<int> lpoin, Vec1<const int> tagvol, int& idelau, double dopt1, int nprem, Vec1<int> lprem,
                  Vec1<const int> colpoi, int& nefro, Vec1<int> lefro, int& nfree, Vec1<int> lfree, int& nremov,
                  int& ncoll, Vec1<int> stats, int* memspace, int& icomp, int& ifull);

// The late mend of the worst tetrahedra of a finished volume mesh by collapse. Every live
// tetrahedron of a remeshed domain (tagvol) whose stored quality is above qbad and whose shortest
// metric edge is below lshort offers the interior ends of that edge, the worst tetrahedron first
// (equal qualities by vertex number). Each vertex is handed alone to remvolpoin0_ (iflag 1, the
// caller's working option set, the collapse's) with the largest new quality (qemax, written)
// bounded by 0.95 times the quality of the tetrahedron that offered it: a collapse is kept only
// when every tetrahedron it makes is better than that one, so the worst quality of the ball it
// re-meshes rises. Vertices already removed and boundary vertices are passed over, as are balls
// touching a domain left alone. The deleted tetrahedra are left in place for the caller's
// compaction; base and lpoin as for remvolpoin0_. The tetrahedra the collapses make are listed in
// lnew(1..nnew) while its capacity mnew lasts (a later collapse may delete or, compacting, move
// some of them). ncand counts the offers (a vertex offered by several tetrahedra counts for each),
// nremov the vertices removed; ifull is 1 when the operator ran out of room (the pass stops there).
void remvolworst_(CavMesh& m, int insdum, int* insiopt, double* insropt, CavWork& w, Vec1<int> base,
                  Vec1<int> lpoin, Vec1<const int> tagvol, Vec1<const int> colpoi, double dopt1, double qbad,
                  double lshort, int mnew, int& nnew, Vec1<int> lnew, int& ncand, int& nremov, int& ifull);

// Statistics entries of the reconnection removal: no reconnection vertex, and every rejection of the
// cavity operator (besides the entry of its code).
inline constexpr int kStatNoReconnection = 900;
inline constexpr int kStatRecRejected = 1013;

// Removes the interior vertices of lprem(1..nprem) by reconnection: the ball of each (taken, checked
// and height-limited as remvolpoin0_ does, with `mode` as its iflag) is re-meshed by the cavity
// operator as the ball of the best reconnection vertex of its boundary (bstinsvolcav_). The lists,
// budget and compaction are those of remvolpoin0_ (lefro, lfree, memspace, icomp, with lpoin(v) = v
// for each vertex taking over a ball). nremov counts the vertices removed, nrej the balls the
// operator refused, ninfo the sum of its removed boundary and interior points; a ball without
// reconnection vertex prints "bstinsvolcav error" and counts in stats(kStatNoReconnection), a
// refusal with code e prints " rej insmetgen nesup " and counts in stats(e) and
// stats(kStatRecRejected). ierr 1 when the operator runs out of room and the pending deleted
// tetrahedra cannot make enough (after the three-line NO MORE/ENOUGH SPACE message), else 0. A
// ball whose boundary does not fit or does not add up prints "bryvolcav error" and ends the run
// (code 13).
void remvolpoinq_(int mode, CavMesh& m, int insdum, int* insiopt, double* insropt, CavWork& w, Vec1<int> base,
                  Vec1<int> lpoin, Vec1<const int> tagvol, double dopt1, int nprem, Vec1<int> lprem, int& nefro,
                  Vec1<int> lefro, int& nfree, Vec1<int> lfree, int& nremov, int& nrej, int& ninfo,
                  Vec1<int> stats, int* memspace, int& icomp, int& ierr);

// The per-vertex lists of a collapse: the ball (capacity mcav, with its position list), the
// neighbours (capacity mnei, with their flag and tetrahedron lists).
// all_remeshed: every tetrahedron of the arrays is known to lie in a domain numbered 1 or more whose
// tagvol entry is 1, so the ball's domain check is passed over (it would pass).
struct RemBallLists {
  int mcav = 0, mnei = 0;
  Vec1<int> ball, bpos, nei, nflg, ntet;
  bool all_remeshed = false;
};
// The ball and the neighbours of the removal candidate lprem(i), as remvolpoin0_ takes them: false
// when the candidate is passed over (not a free interior vertex with a base; a stale base, reset to
// 0; a ball that cannot be listed, with its error line; under iflag >= 2 no neighbour shorter than
// 0.7, lprem(i) then negated; a ball touching a domain that is not remeshed). Otherwise the ball
// is in ball(1..nball), the neighbours in nei(1..nnei) and, when dopt1 > 0, htar is the smaller of
// dopt1 and the ball's heights, handed to the operator's options (else -1).
bool remvolball_(int iflag, CavMesh& m, int insdum, int* insiopt, double* insropt, Vec1<int> base,
                 Vec1<const int> tagvol, double dopt1, Vec1<int> lprem, int i, RemBallLists& l, int& nball,
                 int& nnei, double& htar);

// (am_vredcav_ is in kernel/cavity/am_vredcav.hpp, cmprestetfast_, cmparray_, cmparray1_ and
// cmparrayidx_ in kernel/cavity/am_locvol_cmp.hpp.)
