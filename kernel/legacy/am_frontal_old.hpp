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
