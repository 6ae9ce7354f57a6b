// The global surface remeshing loop ("-snew"): the surface is coarsened by collapsing the surface
// points at the ends of its short edges, with boundary face swaps after each cycle, compacted, and
// then rebuilt surface by surface by frontal point creation (am_srffront.hpp). Every change goes
// through the cavity operator, so the volume mesh stays valid throughout.
#pragma once
#include "kernel/surface/am_srfedgeop.hpp"
#include "kernel/surface/am_srfswap.hpp"
#include "support/cols.hpp"

// The counters of a collapse call, added to.
struct SrfCollapseCounts {
  int removed = 0;   // points the cavity operator removed
  int nrem = 0;      // collapses made
  int nrej = 0;      // candidates the cavity operator refused
  int full = 0;      // of them, those refused for lack of room
  SrfErrTable errs;  // refusals per error code
};

// Agreement rule of a collapse: a fan whose worst agreement with the background is anew replaces a
// ball at aold when it agrees no worse, or still at a cosine of 0.7 or more.
inline bool srfcollapse_agrees(double aold, double anew) { return anew >= aold || anew >= 0.7; }
// The step between the neighbours tried for a point with n surface neighbours (1, 1 + s, ...).
inline int srfcollapse_step(int n) { return n <= 20 ? 2 : n / 10; }

// Collapses the surface points cand[0..ncand-1] one after the other, each onto one of its surface
// neighbours (every second one up to 20 neighbours, every (n/10)-th beyond), its whole ball handed
// to the cavity operator as the cavity of the neighbour. A candidate is skipped unless it is a
// surface point whose germ m.base is a live triangle holding it (a stale germ is cleared), and when
// a tetrahedron of its ball lies in a domain that is not adapted (m.tagvol). With a background
// surface a neighbour is tried only when the fan it would make agrees with the background no worse
// than the ball does, or at 0.7 or more (srfcollapse_agrees). htar > 0: the squared height target
// is the smallest of htar and the heights of the ball. The face list list[0..nlist-1] (capacity
// mlist) is emptied and receives the new triangles, which become the germs of their vertices.
// insiopt/insropt: the caller's cavity options. imem is printed with each refusal.
void remsrfpoin0_(SrfEdgeMesh& m, int* insiopt, double* insropt, double htar, int ncand, const int* cand, int mlist,
                  int& nlist, int* list, SrfCollapseCounts& cnt, SrfEdgeWork& w, int imem);

// The global surface loop on the operators' mesh m (m.base: the triangle germs of the vertices,
// rebuilt here): coarsening cycles of collapses of the surface points at the ends of edges shorter
// than 0.71 (remsrfpoin0_), each followed by geometric face swaps, while a cycle removes points; a
// fast compaction and the deviation report; then, surface by surface, the frontal remeshing
// (am_cartsrf_) of the surfaces that are adapted (tagsurf 1), no boundary-layer wall (blref 1) and
// not in a periodic surface condition (one line per condition names its two references; both are
// left as they are). srfskip (per surface, filled here): 0 remeshed, 1 left alone; it also locks
// the skipped surfaces for the cavity operator. medge: the capacity of the edge records. Returns at
// once, after "  Surface Mesh adaptation skipped ", when iopt(80) is below 1 or there is no
// boundary triangle. status becomes 1 when the front lists overflow (the refinement is not run)
// or when a collapse, a list, a swap, a front or its insertion ran out of room (the surfaces are
// left unfinished).
void am_adapsrfglo_(SrfEdgeMesh& m, int nsurf, Vec1<const int> tagsurf, Vec1<const int> blref, Vec1<int> srfskip,
                    int medge, int& imem, int& status);
