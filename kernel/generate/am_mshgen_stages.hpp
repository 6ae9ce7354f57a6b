// The later stages of the volume generator, on its state after the insertion stages (GenState of
// am_mshgen_): a second insertion of the boundary points by localisation and cavity, the reconnection
// of every point whose Delaunay cavity differs from its ball ("Anisotropic insertion"), and the final
// sliver census with the result written to "box.solb" / "box.meshb".
#pragma once
#include <vector>

#include "kernel/generate/am_mshgen.hpp"

struct msh;
struct CavMesh;

struct GenStageCounts {
  int inserted = 0, rejected = 0, passes = 0;     // stage 1
  int reconnected = 0, sweeps = 0, unchanged = 0;  // stage 2 (unchanged: of the last sweep)
  int n33 = 0, n42 = 0;                            // stage 3
  std::vector<int> bycode = std::vector<int>(1024, 0);  // failures per code (entry c - 1) of the last stage
};

// Stage 1: passes over the insertion list while a pass both inserts and rejects; a listed point
// already in the mesh only has its ball computed. Ends with the quality table, the Delaunay check and
// "box-std.solb" / "box-std.meshb".
void am_genstage1_(msh& m, GenState& st, GenStageCounts& out);
// Stage 2: sweeps (at most 20, until one reconnects nothing) over every point in the mesh but the
// box's eight, each re-inserted into its reduced Delaunay cavity when that differs from its ball. A
// point whose cavity selection fails (a full list, a ball over two domains: code 76) or whose
// reduction fails (79) keeps its ball; the failures are counted in bycode, not printed.
void am_genstage2_(msh& m, GenState& st, GenStageCounts& out);
// Stage 3: the 3-3 and 4-2 slivers of the live tetrahedra under the cosine 0.98 (no flag kept), the
// quality table, and the metric and mesh (every point, the cavity view's boundary) written to
// "box.solb" and "box.meshb".
void am_genstage3_(msh* mesh, CavMesh& c, const int* insiopt, const double* insropt, GenStageCounts& out);
// The three stages in order; returns 0 to the caller, the state holding the result.
int am_mshgen_stages_(msh& m, GenState& st, GenStageCounts& out);
