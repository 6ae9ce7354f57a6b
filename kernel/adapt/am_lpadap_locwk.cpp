// The unit-length step of the local-work adaptation run.
#include "kernel/adapt/am_lpadap.hpp"
#include "kernel/adapt/am_unitmsh.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

void am_unitmsh_locwk_(msh& m, int& counter, int mode, int, AdaptRun& run, int& stop) {
  stop = 0;
  counter = 0;
  const Vec1<int> iopt(m.iopt);
  if (mode != 2 && at(iopt, Iopt::surface_adaptation) >= 1) {
    // The surface phase runs between the scaling of the surface metric and its restoration.
    kprint("  ## ERROR: VARDO.A: THE SURFACE PHASE OF THE LOCAL-WORK RUN NEEDS THE SURFACE METRIC SCALING ");
    kprint("  (am_doscalesrfmetric_, am_unscalesrfmetric_), NOT AVAILABLE IN THIS BUILD ");
    vardoa_internalexit_();
  }
  if (mode == 1) return;
  if (at(iopt, Iopt::volume_adaptation) < 1 || m.nelem < 1 || at(iopt, Iopt::optimisation_only) == 1) return;
  am_unitmshvol_(m, run, true);
}
