// One adaptation pass inside a boundary layer: the listed long interface edges are split at a new
// interior point, the listed short ones collapsed, and the interface edges whose two triangles are
// badly shaped swapped, each change tested on its cavity (am_bltstcav_) and made through the layer
// cavity insertion (insblcavity_).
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
// "intsurf-collapse.meshb", "intsurf-step.meshb" and "intsurf-step.solb". At verbosity 3 and
// above (m.iprt) the per-attempt dumps of a collapse, "intsurf-initial.meshb" and
// "cavity-initial.meshb", are written too.
void am_bladap_(BlInsCtx& c, int nelon, const int* lelon, const double* dlelon, int nesho, const int* lesho,
                const double* dlesho, int& nmod);
