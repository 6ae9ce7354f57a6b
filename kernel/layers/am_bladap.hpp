// One adaptation pass inside a boundary layer: the listed long inner interface edges are split at a
// new interior point (the centroid of their two faces), and the interface edges whose two
// triangles are badly shaped swapped, each change tested on its closed shell (am_bltstcav_) and
// made through the layer cavity insertion (insblcavity_). Border edges (a new point on another
// surface) and the short-edge collapses are not made in this build: those entries are left as
// they are.
#pragma once

#include "support/cols.hpp"

struct BlInsCtx;
struct msh;

// Capacities of the pass.
inline constexpr int kAdapMshell = 32000;  // tetrahedra of a shell or a ball
inline constexpr int kAdapMfsup = 3200;    // boundary faces of a ball
inline constexpr int kAdapMitf = 1024;     // interface faces around a point

// Per-colour cavity flags of layer colour clayer: 1 (left out of the cavity test) for every other
// colour, 0 for clayer; ncol + 1 entries.
void blcolflg_(int ncol, int clayer, Vec1<int> colflg);

// The pass over the lists of am_optbllay_ (pairs face, local edge; with their lengths). nmod:
// the points inserted plus the points removed. Prints its three summary lines; writes
// "intsurf-step.meshb" and "intsurf-step.solb". An interface topology error ("INVALID TOPO")
// ends the pass after the splits.
void am_bladap_(BlInsCtx& c, int nelon, const int* lelon, const double* dlelon, int nesho, const int* lesho,
                const double* dlesho, int& nmod);
