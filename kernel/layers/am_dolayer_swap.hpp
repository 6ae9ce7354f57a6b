// The swaps between the two point layers of the layer just inserted, on the mesh and interface of
// the layer insertion, each re-connection through the layer cavity insertion.
#pragma once

struct BlInsCtx;
struct BlRun;

// A shell the re-connection cannot take (more tetrahedra or boundary triangles than the work
// lists of the insertion hold): the swap is not made and the mesh is left as it was.
inline constexpr int kBlSwapShellTooLarge = 1000;

// Runs am_swapbllay_ on layer il of the context: the point layer of a point from its layer number
// (point layer L tops the tetrahedron layer L - 1 and takes its colour, the wall points the colour
// below the first layer, points outside the layers 0), the lower point from its parent, the stored
// heights of the mesh, the colours beyond the interface those whose type is not 2. Each swap
// re-connects the shell through insblcavity_ (volume flag 1): the shell as the cavity, the two
// boundary triangles of an open shell as the surface cavity, the interface faces on the shell's
// boundary as the faces to point to their new tetrahedra, no border edge, tracing off.
void am_dolayerswap_(BlInsCtx& c, const BlRun& run, int il);
