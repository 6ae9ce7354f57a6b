// The numerical driver: the one entry into the kernel for a mesh that has been read, checked and
// localised on its background surface. It initialises the kernel's view of the mesh, runs the
// stage that the kernel options select and leaves the result in the mesh record.
#pragma once
#include <cstdint>
#include <string_view>

struct msh;
struct Parser;
struct BackMsh;
struct AdaptRun;

// The adaptation run the driver hands the mesh to (am_lpadap_ when none is named).
using AdaptEntry = void (*)(msh& m, std::string_view name, AdaptRun& run);

// `kind` is 1 for every caller; 2 forces iopt(10) to 0 and iopt(40) to 3. `in` is the input mesh
// name. The adaptation stage runs on a command-line run; the preprocessing, metric interpolation,
// boundary-layer and generation stages are not part of this build and end the run with code 13.
// `entry`, when given, replaces am_lpadap_ as the adaptation run (am_lpadap_locwk_ for instance).
void am_main_(msh& m, const Parser& opt, int kind, const char* in, BackMsh& bak, AdaptEntry entry = nullptr);
