// A fallback of the layer insertion: a cavity re-meshed from one of its own interior vertices.
#pragma once

struct BlInsCtx;
struct CavLists;

// Capacity of the boundary faces of the cavity.
inline constexpr int kNorSteinerMfac = 1024;

// Re-meshes the cavity `cav` (its tetrahedra) as the ball of the interior vertex of the cavity that
// sees every boundary face of the cavity with the largest smallest height (a later vertex wins only
// with a strictly larger one), under the default operator options with constrained surfaces and
// tetrahedra and a geometric approximation of 0.1, the height control 0.9 times that squared
// height. ierr: the face extraction's code, 1 when no vertex sees every face, else the operator's.
void am_norinsteiner0_(BlInsCtx& c, CavLists& cav, int& ierr);

// An empty debug hook of the octree.
void oct_box_debug_();
