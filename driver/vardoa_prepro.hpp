// The preprocessing road ("-prepro"): a one-shot preparation of the metric of the input mesh and of
// a background surface, instead of an adaptation; and the hand-over of a mesh to the kernel's
// boundary-layer preprocessing.
#pragma once
#include <string>

struct Parser;
struct msh;

// The names of the background surface and of its metric: from the output name when the user gave
// one (the part before its first ".meshb" with ".back.meshb"/".back.solb", else before its first
// ".mesh" with ".back.mesh"/".back.sol"), otherwise, or when the output name has neither ending,
// from the input name by the same rules, the whole input name with ".back.meshb"/".back.solb"
// when it has neither. The output name is the user's when it differs from the default one the
// reading settles (vardoa_outputname of the input without output).
void vardoa_prepronames(const char* in, const char* out, std::string& mesh, std::string& sol);

// The road on a read and linked mesh: lines of the feature edges, surface metric, surface size
// sources, the input metric intersected with the surface metric at the boundary points, patch
// references with "-repatch", gradation with "-hgrad" above 1, the bounds "-hmin", "-hmax",
// "-rmax"; then the background surface and its metric, the metric and the mesh under the output
// name and, with "-itp", the interpolated solution (from a background copy of the mesh made for
// it). Ends the run normally (code 3, exit status 0); a background file that cannot be written ends
// it with code 13. Returns at once, changing nothing, when an argument is null.
void vardoa_Prepo(Parser* opt, const char* in, msh* mesh);

// The kernel's boundary-layer preprocessing (am_preprobl_) into a metric of its own, then the
// process ends at once with exit status 1 (standard output flushed; the metric is not written).
// Returns for a null mesh record.
void vardoa_PrepoBL(void* unused1, void* unused2, msh* mesh);
