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
  int removed = 0;  // points the cavity operator removed
  int nrem = 0;     // collapses made
  int nrej = 0;     // candidates the cavity operator refused
  SrfErrTable errs; // refusals per error code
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
