// Collapse of short volume edges and its companions: the removal of interior vertices through the
// cavity operator (remvolpoin0_), the reduction of a cavity to the tetrahedra that a new ball may
// replace (am_vredcav_), the compaction of the tetrahedron arrays into the slots freed by the
// operator (cmprestetfast_) and the compaction of lists of tetrahedron numbers (cmparray_ ...).
//
// The mesh is the cavity operator's record CavMesh (kernel/cavity/am_genins.hpp): its arrays, counts,
// capacities, mark arrays and running mark value `imark`. Lists are 1-based (Vec1: entry 1 first).
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "support/cols.hpp"

// Number of counters of a collapse or insertion statistics table (entry c counts the failures with
// error code c).
inline constexpr int kStatLen = 1024;
// Statistics entries of the collapse's own failures: the hull pre-check (code 52), and the cavity
// correction or reduction.
inline constexpr int kStatHull = 1010;
inline constexpr int kStatCavity = 1011;

// Removes the interior vertices of the removal list lprem(1..nprem) by collapsing each onto a close
// neighbour of its ball (metric length at most 0.7) with the cavity operator; the arguments follow
// the volume loop's order, the mesh arrays gathered in `m` (surface flags all 1: no boundary
// triangle changes).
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

// Reduces the cavity elsup(1..nesup) of apex `ipoi` so that every new tetrahedron (cavity face, ipoi)
// is valid and, with the options of the set (qemax, remsliver, angsliver, norempts, noremconspts,
// remhtar), good enough; htar2 is the squared height target (-1: none). Tetrahedra at positions
// 1..nprot are protected: ierro 1 when one of them would have to go, else 0 (nesup may become 0).
// colpoi: per-vertex reference, read with noremconspts. Marks: lelem and pmark with m.imark.
void am_vredcav_(int insdum, const int* insiopt, const double* insropt, CavMesh& m, Vec1<const int> colpoi,
                 int ipoi, double htar2, int nprot, int& nesup, Vec1<int> elsup, int& ierro);

// Moves the last live tetrahedra into the free slots lfree(1..nfree) (intmat, esuel, coltet, velem,
// vele1, helem and, when iswitch > 0, `extra`; the neighbours, boundary triangles and germs `base`
// follow), renumbers the two lists of tetrahedron numbers (dropping entries that are not live),
// lowers m.nelem, the tetrahedron usage of the budget and nfree to 0. Nothing happens when nfree < 1.
// An inconsistent data base is reported and ends the run (code 13) after the compaction.
void cmprestetfast_(CavMesh& m, Vec1<int> base, int& n1, Vec1<int> l1, int& n2, Vec1<int> l2, int iswitch,
                    Vec1<int> extra, int& nfree, Vec1<int> lfree, int* memspace);

// Keeps, in order, the entries e of list(1..count) with 1 <= e <= n and elem(1, e) > 0.
void cmparray_(int n, int& count, Cols<const int> elem, Vec1<int> list);
// The same; `position` becomes the number of entries kept among its first `position` entries.
void cmparray1_(int n, int& position, int& count, Cols<const int> elem, Vec1<int> list);
// Keeps each live entry in 1..n of positions start + 1 .. end once (a fresh mark in `marks`), writes
// them from position 1 and sets end to their number.
void cmparrayidx_(int n, int start, int& end, Cols<const int> elem, int& imark, Vec1<int> marks, Vec1<int> list);
