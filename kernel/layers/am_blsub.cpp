/*
 * Settles how many layers a run gets and how thick they are, with heights that start constant and
 * then grow by a factor that itself rises up to a limit.
 */
#include "kernel/layers/am_blsub.hpp"

#include <algorithm>

#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/kprint.hpp"

int am_blchecknlay_(int nlay) {
  if (nlay <= kBlMaxLayers && nlay >= 1) return nlay;
  kprint("  ## WARNING: AM_BLADAP: NBR LAYERS TO BIG MAX OR INVALID = ", kBlMaxLayers);
  return kBlMaxLayers;
}

void getlaysiz_(int, Vec1<const int> iopt, Vec1<const double> dopt, int, Vec1<double> hlay) {
  const int n = std::min(at(iopt, Iopt::boundary_layer_count), kBlMaxLayers);
  // At least one constant layer when n allows it, so the first grown layer has a height before it
  // to multiply.
  const int nc = std::min(std::max(at(iopt, Iopt::boundary_layer_fixed), 1), n);
  const double acc = at(dopt, Dopt::bl_acceleration) <= 1.0 ? 1.05 : at(dopt, Dopt::bl_acceleration);
  // A growth rate below 1 is one the run did not give (the options carry -1 then): the layers grow
  // by the default rate.
  const double g = at(dopt, Dopt::bl_growth) < 1.0 ? kBlDefaultGrowth : at(dopt, Dopt::bl_growth);
  // A maximum below g becomes g; growth then stays at g.
  const double gmax = std::max(g, at(dopt, Dopt::bl_max_growth));
  const double ds = at(dopt, Dopt::bl_initial_spacing);
  kprint("--- (V) Boundary layer parameters : ");
  kprint("        ds                   ", ds);
  kprint("        # of constant layers ", nc);
  kprint("        Growth rate          ", g);
  kprint("        Growth acc.          ", acc);
  kprint("        Max. growth rate     ", gmax);
  for (int k = 1; k <= nc; ++k) hlay[k] = ds;
  double f = g;
  // With ds 1, nc 1, g 1.2, acc 1.05 and gmax 1.25 the heights run 1, 1.2, 1.5, 1.875: the second
  // factor, 1.26, is cut to 1.25.
  for (int k = nc + 1; k <= n; ++k) {
    hlay[k] = hlay[k - 1] * f;
    f = std::min(f * acc, gmax);
  }
  double total = 0.0;
  for (int k = 1; k <= n; ++k) total += hlay[k];
  kprint("        Total height         ", total);
}
