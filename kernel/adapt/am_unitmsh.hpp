// Remeshing to unit edge lengths in the metric: the surface stage (mode 1), the volume stage
// (mode 2), or both in one call (any other mode).
#pragma once

struct msh;
struct AdaptRun;

// The stage driver. `status` is set to 0 on entry and to 1 by a surface stage that meets a fatal
// condition, which then skips the volume stage. The surface stage (surface adaptation on, iopt(80)
// at least 1) runs a coarsening volume pass, the re-projection of the boundary and up to five runs
// of the edge-based surface adaptation, or with "-snew" (iopt(88) not 0) the global surface road of
// am_unitmsh_snew.hpp. The volume stage needs point capacity +
// tetrahedron capacity <= the work length (else it ends the run, code 13).
void am_unitmsh_(msh& m, int mode, int first, AdaptRun& run, int& status);
