// Surface edge swaps of the boundary triangulation, each made through the face swap operator
// (dofaceswp_) and so through the cavity operator, so the volume mesh stays valid:
//
//   swpsrfedge_  the swaps of the edge-based surface adaptation: the triangles of the current
//                cycle (or all of them) have their edges flipped towards a better quality, in
//                passes over the triangles the previous pass created.
//   optsrfgapp_  the geometric swaps: passes of flips that bring the boundary triangulation closer
//                to the background surface (and improve the quality), the operator's own
//                geometric check switched off meanwhile.
//
// Modified-triangle lists: caller-owned lists of boundary triangle numbers (count and entries,
// entry 1 in list[0]) whose capacity is the triangle capacity m.mface; before new entries would not
// fit, a list is squeezed to its live triangles, and a list still too full stops the operation with
// the shared error flag (a list never overflows).
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "kernel/surface/am_facswp.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "support/cols.hpp"

// The error-code table of a surface operator: ncode counters, entry e - 1 for code e (1..ncode);
// an operation refused with code e adds 1 there.
struct SrfErrTable {
  int ncode = 0;
  int* count = nullptr;
  void add(int e) const {
    if (count != nullptr && e >= 1 && e <= ncode) ++count[e - 1];
  }
};

// The lists a surface operator works through and feeds: the restriction list (the triangles the
// current cycle created; the work list of the swaps and the smoothing) and the second
// modified-triangle list. Both have the capacity m.mface.
struct SrfTouched {
  int* nlist = nullptr;
  int* list = nullptr;
  int* nlist2 = nullptr;
  int* list2 = nullptr;
};

// Appends the triangles first..last to a list of capacity cap (count n), squeezing it to its live
// triangles first (in their order) when they would not fit; false when they still do not fit
// (nothing appended). marks[0..nmarks-1] are positions in the list (p: the first p entries); a
// squeeze makes each the number of entries kept among its first p, so a walk over the list can
// go on where it was.
bool srfappendtouched_(const CavMesh& m, int cap, int& n, int* list, int first, int last, int* marks = nullptr,
                       int nmarks = 0);

// The swaps of the edge-based surface adaptation. The triangles of the first pass: the restriction
// list when selector > 0, else every triangle; of a later pass: the list when it holds entries,
// else every triangle. A triangle is skipped when it is deleted, when its surface has lock(s) = 1
// or when a tetrahedron on either side lies in a domain d with tagvol(d) not 1. Its flip candidates
// (tryfacswp_ against the background b, ordered by srtfacswp_ with the tolerance tol) are tried in
// order, each with the new triangles' quality bounded by 1.05 times its predicted quality; the
// first done ends the triangle: the new triangles join both lists; a refusal clears the triangle's
// list entry (when working on the list), so that the later passes leave it, and is counted in nrej
// and the error table. The list is also the front whose edges the next cycle measures: once the
// passes are done the refused triangles still live are appended to it again, as a triangle whose
// swap was refused may still hold an edge to split or collapse. Passes go on
// while a pass swaps something, at most 101; passes that only flip edges back and forth end where
// the 101st would leave the mesh (see PassCycle in the source; memspace is charged as by the
// passes left out, the counts are those of the swaps done). nswap counts the swaps (added to), and
// the call's swaps are returned. The cavity options: the defaults, geometric check off, the
// initial boundary-face ball blocked, 10 growing steps. ierr becomes 1 (and the call returns) when
// the cavity operator ran out of room or a list is full. Verbosity above 5: "  swaps  done  " and
// the error codes met.
int swpsrfedge_(CavMesh& m, int verbosity, double tol, const SrfBackground& b, Vec1<const int> lock,
                Vec1<const int> tagvol, FaceSwapWork& w, int& nswap, int& nrej, const SrfErrTable& errs,
                int selector, SrfTouched& lists, int* memspace, int& ierr);

// The selection rules of optsrfgapp_.
enum class GappMode { geometric = 1, geometric_quality = 2, quality = 3 };

// The geometric swaps. Treated triangles: with a list (nlist > 0; capacity mlist), its live entries
// (squeezed first), else the triangles from `first` to the current count; a triangle is treated
// when it is live and its surface has frozen(s) = 0. Each treated triangle has its three edge swaps
// evaluated against the background b, selected and ordered by the rule of the mode (geometric:
// srtfacswpgapp_; geometric_quality: srtfacswpqgapp_; quality: srtfacswp_ with the threshold thr)
// and tried in that order keeping the vertex of the triangle opposite the edge, then the vertex of
// the neighbour, with no face-quality bound and the squared height target htar2. Every vertex of a
// new triangle gets its number in pface (null: none); with a list, new triangles join the list.
// Later passes look only at what the previous pass created; at most 200 passes, and passes that
// only flip edges back and forth end where the 200th would leave the mesh. The operator's
// geometric threshold is off during the call and restored; iblkfa is left at 1. nswap receives the
// swaps of the last pass; the running total (restarted from 0 past 500) is printed with the count
// of triangles at verbosity 1 or more when positive. tagvol: per domain, 1 when its tetrahedra may
// change. compact (with a list only): the list and pface hold the only triangle numbers the caller
// keeps across the call, so the dead triangles the swaps leave are closed up whenever they
// outnumber the live ones and 10,000, and when the cavity operator runs out of room (the triangle
// is then tried again): the live triangles slide down in their order (the passes go on as in a
// room that had not filled), the list is squeezed to its live entries and renumbered, pface
// follows (a germ on a dead triangle becomes 0); the swaps then take no more room than twice the
// live triangles. Returns 1 when the cavity operator ran out of room (with compact: even once the
// holes were closed) or the list was full (the passes stop), else 0.
int optsrfgapp_(CavMesh& m, int verbosity, int* insiopt, double* insropt, const SrfBackground& b,
                Vec1<const int> tagvol, FaceSwapWork& w, int mlist, int& nlist, int* list, int first,
                Vec1<const int> frozen, GappMode mode, double thr, double htar2, Vec1<int> pface, int& nswap,
                bool compact = false);
