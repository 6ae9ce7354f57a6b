/*
 * Builds a tensor for each triangle, takes logarithms, sums them with weights at the vertices of
 * the selected triangles, then divides and exponentiates. During the run facmet holds tensors,
 * then logarithms, then tensors again, and met is the accumulator until the last loop turns it
 * into the result.
 */
#include "metric/am_psurf.hpp"

#include <algorithm>

#include "kernel/quality/am_elmet.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "meshio/am_inout_side.hpp"
#include "metric/am_metexp.hpp"

void am_psurf_(Vec1<const double> dopt, int npoin, int nbfac, int npoib, int nsurf, Cols<const double> coord,
               Cols<const int> bface, Vec1<const int> lfasu, Cols<const int> bconi, Cols<int> bsurf,
               Cols<double> facmet, Cols<double> met, Vec1<double> weight) {
  // 1. The default size.
  double h0 = at(dopt, Dopt::normal_size);
  // Written as a negation so that a NaN size also falls back to the extent; an extent of 20 gives
  // h0 = 2 and m0 = 0.25.
  if (!(h0 > 0.0)) {
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (int b = 1; b <= npoib; ++b) {
      const double* x = coord.col(bconi(1, b));
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], x[k]), hi[k] = std::max(hi[k], x[k]);
    }
    double e = 0.0;
    // Without boundary points lo and hi still hold their inverted start values, so the guard keeps
    // e at 0 and m0 becomes 1.
    for (int k = 0; k < 3 && npoib > 0; ++k) e = std::max(e, hi[k] - lo[k]);
    h0 = 0.1 * e;
  }
  const double m0 = h0 > 0.0 ? 1.0 / (h0 * h0) : 1.0;
  // 2, 3. The triangle metrics (a triangle the metric cannot be built for keeps the default) and
  // their logarithms.
  for (int k = 1; k <= nbfac; ++k) sethmax3_(facmet.col(k), m0);
  int ninv = 0;
  bfacemet_(nbfac, coord, bface, facmet, -1.0, ninv);
  for (int p = 1; p <= npoin; ++p) {
    double* m = met.col(p);
    for (int c = 0; c < 6; ++c) m[c] = 0.0;
    weight[p] = 0.0;
  }
  getlogmet_(nbfac, facmet);
  // 4, 5. The body triangles' weighted logarithms at their vertices.
  int nbody = 0;
  readbodysurf_(nsurf, bsurf, nbody);
  for (int k = 1; k <= nbfac; ++k) {
    const int r = lfasu[k];
    // The range test on r must come before bsurf(3, r) is read.
    if (bface(1, k) <= 0 || r < 1 || r > nsurf || bsurf(3, r) != 1) continue;
    const double w = airtri3_(coord, bface.col(k));
    const double* l = facmet.col(k);
    for (int j = 1; j <= 3; ++j) {
      const int v = bface(j, k);
      weight[v] += w;
      double* m = met.col(v);
      for (int c = 0; c < 6; ++c) m[c] += w * l[c];
    }
  }
  // 6, 7.
  getexpmet_(nbfac, facmet);
  for (int p = 1; p <= npoin; ++p) {
    double* m = met.col(p);
    if (!(weight[p] > 0.0)) {
      sethmax3_(m, m0);
      continue;
    }
    for (int c = 0; c < 6; ++c) m[c] /= weight[p];
    getexpmet_(1, Cols<double>(m, 6));
  }
}
