// The curved road of the adaptation run ("-pk" with a degree of at least 2): the planar boundary
// triangulation becomes a quadratic one whose curved edges have unit length in the metric.
#pragma once
#include <string_view>

struct msh;
struct AdaptRun;

// The remesh road of the run with curved triangles. Returns false, touching nothing, when the
// run has nothing to remesh (surface adaptation off and no volume to adapt): the run then takes
// its report road. Otherwise: the metric of the pass, its statistics and height control, the
// background copy, the mid-edge nodes of every triangle (c2d_inihonodes_; no room ends the run
// with the memory code 5), the curved quality summary, the curved remeshing loop, the curved
// compaction, the mesh statistics, the loop a second time (it remeshes the compacted
// triangulation again), the mid-edge nodes of the open line edges onto the boundary
// (p2_honodes_on_lines_), the open curved edges (reference 1; a list full ends the run with code 13
// before anything is written), the curved length report, the validity check of the curved
// triangles (am_p2trivalidity_: an invalid one ends the run with code 8 before "cunit.meshb" is
// written), "cunit.meshb" (two-dimensional, degree 2) and "cunit.solb" (the two-dimensional
// metric) under temporary names, then the mid-edge nodes leave the record (a straight
// compaction), the volume optimisation, the check of the straight mesh (a flat triangle, or one
// turned against the input's orientation, ends the run with code 8 before the output mesh is
// written, and the two curved files do not appear), the two curved files named, the debug files at
// verbosity 3 and the closing report at verbosity above 0. With degree 2 the road ends with " disabled am_curvep2 call" and
// " Call to am_unitmshp2".
bool am_lpadap_pk_(msh& m, std::string_view name, AdaptRun& run);
