/*
 * Puts a switch before the straight-triangle normal check: inactive gives 1.0 at once, otherwise
 * am_chkgeoapp0_ does the measuring.
 */
#include "kernel/curved/pk_geocheck.hpp"

#include "kernel/surface/am_geoapp.hpp"

void am_chkgeoapp0_p2_(int active, int nlist, Vec1<const int> list, Cols<const int> bface, Vec1<const int> lfasu,
                       const SrfBoundary& m, const SrfBackground& b, double& geoapp) {
  geoapp = 1.0;
  if (active <= 0) return;
  am_chkgeoapp0_(nlist, list, bface, lfasu, m, b, geoapp);
}
