#include "kernel/adapt/am_blmain.hpp"

#include "kernel/topo/am_iopt.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

void am_blmain_(msh& m) {
  finittime_();
  fchrono_();
  if (at(m.iopt, Iopt::boundary_layer_mode) < 1) return;
  kprint("  ## ERROR: VARDO.A: THE BOUNDARY-LAYER GENERATION IS NOT AVAILABLE IN THIS BUILD ");
  vardoa_internalexit_();
}
