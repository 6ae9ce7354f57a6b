// Remeshing to unit edge lengths in the metric: the surface stage (mode 1), the volume stage
// (mode 2), or both in one call (any other mode).
#pragma once

struct msh;
struct AdaptRun;

// The stage driver. `status` is set to 0 on entry and to 1 by a surface stage that meets a fatal
// condition, which then skips the volume stage. The surface stage is not part of this build: a run
// that reaches it (surface adaptation on, "-nosurf" not given) ends with code 13. The volume stage
// needs point capacity + tetrahedron capacity <= the work length (else it ends the run, code 13).
void am_unitmsh_(msh& m, int mode, int first, AdaptRun& run, int& status);
