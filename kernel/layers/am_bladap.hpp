// One adaptation pass inside a boundary layer: the listed long interface edges are split (an inner
// edge at the centroid of its two faces, a border edge at its middle, a new boundary point placed
// on the surface by `place`), the short ones collapsed by removing one end (an interior point
// before a surface point; line points and corners stay, together with the boundary faces of the
// removed point's ball), and the interface edges whose two triangles are badly shaped swapped;
// each change is tested on its cavity (am_bltstcav_) and made through the layer cavity insertion
// (insblcavity_), every new point made by crenewpvolu_ (its reference normal and wall distance
// interpolated in the background from `dwallbak` when given, else those of the first end of its
// edge).
#pragma once

#include "support/cols.hpp"

struct BlInsCtx;
struct msh;
class StampCounter;
struct SrfPlaceBack;

// The edges (c, x) that joining the ball of interface faces (nball faces of `ball`) to the kept
// point c creates: to every point of the ball's border not yet joined to c (the ends of the
// border edges through c are), border edges of the surface listed in lline (nline pairs, in face
// order) left out. At most medge pairs; more give n = medge + 1. pstamp (per point) and fstamp
// (per interface face) take a fresh value of counter.
void am_edgcav_(Cols<const int> itffa, Cols<const int> itfvoi, StampCounter& counter, Vec1<int> pstamp,
                Vec1<int> fstamp, int c, int nball, const int* ball, int nline, const int* lline, int medge, int& n,
                int* pairs);
// The edges (c, x) of the interface that removing the point c, centre of the ball, deletes.
void am_edgcavrem_(Cols<const int> itffa, Cols<const int> itfvoi, StampCounter& counter, Vec1<int> pstamp,
                   Vec1<int> fstamp, int c, int nball, const int* ball, int medge, int& n, int* pairs);

// Capacities of the pass.
inline constexpr int kAdapMshell = 32000;  // tetrahedra of a shell or a ball
inline constexpr int kAdapMfsup = 3200;    // boundary faces of a ball
inline constexpr int kAdapMitf = 1024;     // interface faces around a point
inline constexpr int kAdapMedge = 128;     // edges a collapse creates, edges it removes
inline constexpr int kAdapMline = 8;       // border edges of the interface a collapse replaces

// Per-colour cavity flags of layer colour clayer: 1 (left out of the cavity test) for every other
// colour, 0 for clayer; ncol + 1 entries.
void blcolflg_(int ncol, int clayer, Vec1<int> colflg);

// The pass over the lists of am_optbllay_ (pairs face, local edge; with their lengths). nmod:
// the points inserted plus the points removed. Prints its three summary lines; writes
// "intsurf-collapse.meshb", "intsurf-step.meshb" and "intsurf-step.solb"; at verbosity 3 and
// above also the per-attempt dumps of every collapse ("intsurf-initial.meshb",
// "cavity-initial.meshb"). An interface topology error ("INVALID TOPO") ends the pass after the
// splits.
void am_bladap_(BlInsCtx& c, const SrfPlaceBack* place, const double* dwallbak, int nelon, const int* lelon,
                const double* dlelon, int nesho, const int* lesho, const double* dlesho, int& nmod);
