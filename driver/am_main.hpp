// The numerical driver: the one entry into the kernel for a mesh that has been read, checked and
// localised on its background surface. It initialises the kernel's view of the mesh, runs the
// stage that the kernel options select and leaves the result in the mesh record.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "kernel/adapt/am_lpadap.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "kernel/topo/am_toponm.hpp"

struct msh;
struct Parser;
struct BackMsh;
struct AdaptRun;

// The adaptation run the driver hands the mesh to (am_lpadap_ when none is named).
using AdaptEntry = void (*)(msh& m, std::string_view name, AdaptRun& run);

// The kernel's view of a mesh before a stage: one chunk in the shared run record, the identity
// point list, the germs and the point types.
void vardoa_kernelview(msh& m);

// The reference book of a run's domains (numbered as in the mesh record, from their input
// references) with the per-field options of the solution; tagvol[d - 1] = 1 for an adapted domain
// d, and the number of domains flagged for blending.
void vardoa_domainswitches(const Parser& opt, const msh& m, RefBook& book, std::vector<int>& tagvol, int& nblend);

// What an adaptation run works on besides the mesh record, and what the run points into: the
// domain flags and the reference book of the domains (from the options and the mesh's domains),
// the stamp counter of the background's walks (started at bak.stampb; the caller hands its last
// value back), the background surface and its lines. Not copyable: the run points into it.
struct AdaptSetup {
  AdaptRun run;
  std::vector<int> tagvol;
  RefBook book;
  StampCounter counter;
  AdaptSetup() = default;
  AdaptSetup(const AdaptSetup&) = delete;
  AdaptSetup& operator=(const AdaptSetup&) = delete;
};
// Fills `setup` for a run on `m` over the background `bak` (the Hessians read with a solution are
// the caller's to set).
void vardoa_adaptsetup(const Parser& opt, const msh& m, BackMsh& bak, AdaptSetup& setup);

// `kind` is 1 for every caller; 2 forces iopt(10) to 0 and iopt(40) to 3. `in` is the input mesh
// name. The adaptation stage runs on a command-line run; iopt driver_mode 1 or 2 runs the
// preprocessing (am_prepro_) instead and returns; the metric interpolation, boundary-layer moving and
// generation stages are not part of this build and end the run with code 13.
// `entry`, when given, replaces am_lpadap_ as the adaptation run (am_lpadap_locwk_ for instance).
void am_main_(msh& m, const Parser& opt, int kind, const char* in, BackMsh& bak, AdaptEntry entry = nullptr);

// The twin of am_main_ for meshes with a curved boundary: the same stages in the same order, the
// lines " this routine " and " end this routine " around the surface metric at every verbosity,
// the straight surface metric for nhoface (high-order nodes per boundary face) below 1 and the
// curved one (am_surfmp2_) otherwise, and the curved adaptation run am_lpadap_p2_, which alone
// reads bfaho (3 mid-edge nodes per boundary triangle, room for m.nfamax triangles) and may set
// nhoface.
void am_mainp2_(msh& m, const Parser& opt, int kind, int& nhoface, const char* in, BackMsh& bak, int* bfaho);
