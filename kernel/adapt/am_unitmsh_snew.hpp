// The "-snew" road of the surface stage: one collapse-only run of the edge-based surface
// adaptation, the remeshing of the boundary lines, the global surface loop, a full compaction, the
// recombination of the boundary triangles into quadrilaterals (four count lines; "quad.meshb" at
// verbosity 2 or more) and the closing smoothing and geometric swaps.
#pragma once
#include <functional>
#include <vector>

struct msh;
struct AdaptRun;
struct SrfEdgeMesh;

// What the stage driver lends the road: one run of the edge-based surface adaptation with the given
// per-surface flags (1-based in tags[0..nsurf-1], 1 adapted), and the operators' mesh over the
// record (its counts taken back into the record after fn).
struct SnewStage {
  std::function<void(const std::vector<int>& tags)> collapse_run;
  std::function<void(const std::function<void(SrfEdgeMesh&)>& fn)> with_mesh;
};

// The per-surface flags of the boundary operators that must leave periodic sides as they are:
// tagsurf (1-based in tags[0..nsurf-1], 1 adapted; every surface adapted without it), with the
// surfaces of periodic surface conditions off.
std::vector<int> am_surfacetags_(const msh& r);

// The line pass over the operators' mesh: the boundary lines remeshed to the record's metric by
// the frontal line remeshing, with the run's background lines and surface (tags as above).
void am_remeshlines_(msh& r, AdaptRun& run, SrfEdgeMesh& em, const std::vector<int>& tags);

// The road, after the coarsening volume pass and the re-projection of the boundary. The surfaces
// of periodic surface conditions are left as they are throughout (no collapse, swap, insertion or
// line remeshing). With "-line-only" (iopt(89) 1) the road ends after the lines. status: 1 when a
// surface operator met a fatal condition.
void am_unitmsh_snew_(msh& r, AdaptRun& run, const SnewStage& stage, int& status);
