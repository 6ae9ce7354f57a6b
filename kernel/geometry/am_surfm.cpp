/*
 * Gives the vertices a uniform isotropic metric whose size is the caller's maximal size or, when
 * that is not positive, the largest side of the boundary vertices' bounding box. The surfaces are
 * tagged first, the field is filled next, and only then are the flags reported in two passes,
 * approximation and recovery. A flagged surface in either pass stops the run after both reports
 * are printed, so a normal return means that no surface was flagged.
 */
#include "kernel/geometry/am_surfm.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// One line per run of consecutive flagged references.
int report_runs(const std::vector<int>& flag, bool (*flagged)(int), const char* what) {
  int count = 0;
  const int n = int(flag.size());
  for (int s = 1; s <= n; ++s) {
    if (!flagged(flag[std::size_t(s - 1)])) continue;
    // Here e is the 1-based end of the run, so flag[e] is the entry after it. Flags 2, 2, 0, 3
    // tested with f >= 2 print "1-2" and "4" and return 3.
    int e = s;
    while (e < n && flagged(flag[std::size_t(e)])) ++e;
    if (e > s)
      kprint("  surfaces ", s, "-", e, what);
    else
      kprint("  surface  ", s, what);
    count += e - s + 1;
    s = e;
  }
  return count;
}

}  // namespace

int am_surfm_(const RefOptions* opts, Vec1<const int> iopt, Vec1<const double> dopt, int npoin, int nbpoi,
              int nsurf, Cols<const double> coord, Cols<const int> bconi, Cols<double> srfmet) {
  // Without options the flags stay 0 and no surface is reported; a negative nsurf gives an empty
  // list.
  std::vector<int> flag(std::size_t(std::max(nsurf, 0)), 0);
  int nflag = 0;
  if (opts && nsurf > 0) zub_tagsurfmetric_(opts, nsurf, flag.data());
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (int b = 1; b <= nbpoi; ++b) {
    const double* x = coord.col(bconi(1, b));
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], x[k]), hi[k] = std::max(hi[k], x[k]);
  }
  double extent = 0.0;
  for (int k = 0; k < 3 && nbpoi > 0; ++k) extent = std::max(extent, hi[k] - lo[k]);
  const double hmax = at(dopt, Dopt::hmax) > 0.0 ? at(dopt, Dopt::hmax) : extent;
  // Reached with no boundary vertex or with all of them at one place; m0 below would otherwise
  // divide by zero.
  if (!(hmax > 0.0)) {
    kprint("  ## ERROR: AM_SURFM: NO MAXIMAL SIZE: THE BOUNDARY HAS NO EXTENT ");
    vardoa_internalexit_();
  }
  const double m0 = 1.0 / (hmax * hmax);
  for (int p = 1; p <= npoin; ++p) {
    double* m = srfmet.col(p);
    // Entries 0, 3 and 5 are the diagonal of the symmetric matrix. With hmax = 2 they are 0.25, so
    // an edge of length 2 measures 1.
    m[0] = m[3] = m[5] = m0;
    m[1] = m[2] = m[4] = 0.0;
  }
  kline("   ");
  kprint("  Surface metric estimate ");
  kprint("  Metric-growth factor   ", at(dopt, Dopt::size_ratio));
  if (at(dopt, Dopt::geometric_tolerance) > 0.0)
    kprint("  global tolerance  used  ", at(dopt, Dopt::geometric_tolerance));
  if (at(dopt, Dopt::angular_tolerance) > 0.0) kprint("  angular tolerance  used ", at(dopt, Dopt::angular_tolerance));

  const int napp = report_runs(flag, [](int f) { return f >= 2; }, " surface-approximation ");
  nflag += napp;
  if (napp == 0) kprint("  no surface flagged for surface approximation ");
  kline("    ");
  kprint("  Recovering surface metric ");
  kprint("  Metric-growth factor   ", at(dopt, Dopt::size_ratio));
  const double hn = at(dopt, Dopt::normal_size);
  if (hn > 0.0)
    kprint(" Normal size ", hn);
  else if (hn <= -3.0)
    kprint("  Mean size on normal direction ");
  else if (hn <= -2.0)
    kprint("  Maximal size on normal direction ");
  else
    kprint("  Minimal size on normal direction ");
  // Flag 3 passes this test and the one above, so such a surface adds 2 to nflag.
  const int nrec = report_runs(flag, [](int f) { return f == 1 || f == 3; }, " recovered ");
  nflag += nrec;
  if (nrec == 0) kprint("  no surface flagged for surface metric recovery  ");
  if (nflag > 0) {
    kprint("  ## ERROR: VARDO.A: THE SURFACE METRIC OF FLAGGED SURFACES IS NOT AVAILABLE IN THIS BUILD ");
    vardoa_internalexit_();
  }
  if (at(iopt, Iopt::anisotropic) == 0) aniso2iso_(npoin, srfmet);
  kprint("  am_surf: end of module ");
  kline("");
  return nflag;
}
