// The roads of a run that the entry chooses between. Each receives its own copy of the option
// record and frees it at its end.
#pragma once
#include <string>

#include "driver/am_main.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_read.hpp"
#include "driver/vardoa_sizing.hpp"
#include "support/vardoa_msh.hpp"

// The serial run: read, adapt, write; `entry` as for am_main_ (the ordinary run when none).
void vardoa_run(Parser opt, AdaptEntry entry = nullptr);
// The serial run on the mesh `m` read from the options (vardoa_sizeAndRead): adapt, write. The
// options stay the caller's.
void vardoa_runread(Parser& opt, msh& m, AdaptEntry entry = nullptr);
// The analytic-test road ("-err-sphere", "-err-sphere-diff", "-err-cube"), driver/vardoa_errtest.cpp.
void vardoa_module(Parser opt);
// The counts of a mesh file for the sizing; the file stays open in `probed` for the reading.
bool vardoa_probeCounts(const std::string& path, MeshFileCounts& c, ProbedMesh& probed);
// Sizes the memory unit for the mesh the options name and reads it, with `nref` surfaces `refs`
// kept from adaptation; the unit's size goes back into the options. `threads`: those of the
// reading's vertex order and link check (the mesh read is the same).
void vardoa_sizeAndRead(Parser& opt, msh& m, int nref, const int* refs, int threads = 1);
