// Line localisation: the background line edge nearest to a point, the foot of the point on it, the
// two weights of the foot and the distance, found by walks along the line graph of the background.
// From an edge a walk follows the line the way the foot leaves the edge (a foot clamped at an end
// steps onto the continuation there; a foot inside an edge queues both continuations) until the foot
// falls inside an edge or the line ends or branches.
//
// Line edges (`inpoeb`, 4 integers per edge): first vertex, second vertex, the edge continuing the
// line at the first and at the second vertex (positive: the next edge where exactly two meet; 0: a
// free end; -g: the next edge of the cyclic list at a junction of three or more). An edge whose two
// vertex numbers are equal is dead and is skipped. The stamps share one counter and are never
// cleared. Every search is bounded and allocates nothing.
#pragma once

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

inline constexpr int kLinlocStack = 100;  // vertices or edges stacked by one search
inline constexpr int kLinlocQueue = 256;  // continuations queued by one walk (more are dropped)

// The line data of a background.
struct BackLines {
  int npoin = 0;
  int nedge = 0;
  Cols<const double> coorb;  // ld 3
  Cols<const int> bboni;     // ld 6: entries 2, 3 surface references, 4 type (1 line point), 6 line-edge count
  Vec1<const int> lpobb;     // boundary-point number of each vertex (0 inside)
  Cols<const int> inpoeb;    // ld 4
  Vec1<const int> ledgb;     // line reference of each edge
  Vec1<const int> hp2ed;     // first position of each vertex's edges in lp2ed
  Vec1<const int> lp2ed;
};

// Search from a background vertex `igerm` near the point: walks from every line edge of every
// stacked vertex, stacking the walks' end vertices. With ref1 and ref2 both non-zero the walks stay
// on the lines between those surfaces. Results: iedge (0 when none), w (weights of the edge's first
// and second vertex), copro, dist (1e25 when nothing was found), ierr (1 for a bad germ or nothing
// found).
void am_linloc_(const BackLines& b, StampCounter& counter, Vec1<int> vstamp, Vec1<int> emark, const double* coop,
                int igerm, int ref1, int ref2, int& iedge, double* w, double* copro, double& dist, int idebug,
                int& ierr);

// One walk from the line edge `igerm`; also returns the walk vertex `ipwalk` (the end of larger
// weight of the best edge, or the vertex where the walk last stepped). ierr is always 0: a caller
// tests iedge.
void am_flwlin_(const BackLines& b, StampCounter& counter, Vec1<int> emark, const double* coop, int igerm, int ref1,
                int ref2, int& iedge, int& ipwalk, double* w, double* copro, double& dist, int idebug, int& ierr);

// Descent from a germ edge over edges of line reference `iref` (any when <= 0): chains of stepping
// along clamped feet, grown (through edgehe_) only around chains that improve the best distance.
// Prints " nvisit " after each chain.
void am_linloc0_(const BackLines& b, StampCounter& counter, Vec1<int> emark, const double* coop, int igerm, int iref,
                 int& iedge, double* w, double* copro, double& dist, int idebug, int& ierr);

// One chain of am_linloc0_ under the caller's stamp value `istamp` (not advanced); `dist` is the
// best distance so far on entry and is lowered by the chain. iedge is the chain's best edge (0 when
// it improved nothing); ierr 1 when the chain stopped at an edge of another reference.
void am_flwlin0_(const BackLines& b, int istamp, Vec1<int> emark, const double* coop, int igerm, int iref,
                 int& iedge, int& ipwalk, double* w, double* copro, double& dist, int idebug, int& ierr);
