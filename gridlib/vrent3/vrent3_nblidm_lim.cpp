// Limits the layers on surfaces whose initial spacing is large against the smallest surface average.
#include <algorithm>
#include <limits>

#include "gridlib/vrent3/vrent3_lines.hpp"

int vrent3_nblidm_lim(int mnbllim, int nbl, int nblnb, int nidl, const int* idmiblnb, int* nblid,
                      const double* delbl, const double* df0bl, const double* ds0bl, double cblmnrmin,
                      double cblsmax, double cdsnbl) {
  if (!mnbllim) return 0;
  int err = 0;
  const std::size_t n = std::size_t(std::max(nidl, 0)) + 1;
  auto* avg = static_cast<double*>(ug_malloc(&err, sizeof(double) * n));
  auto* cnt = static_cast<int*>(ug_malloc(&err, sizeof(int) * n));
  auto* lim = static_cast<int*>(ug_malloc(&err, sizeof(int) * n));
  if (err) {
    ug_free(avg);
    ug_free(cnt);
    ug_free(lim);
    return vrent3l::no_memory(102708);
  }
  std::fill(avg, avg + n, 0.0);
  std::fill(cnt, cnt + n, 0);
  std::fill(lim, lim + n, 0);
  for (int b = 1; b <= nblnb; ++b) {
    // The ID array holds a position from 1 to nidl, not the surface ID itself.
    avg[idmiblnb[b]] += ds0bl[b];
    ++cnt[idmiblnb[b]];
  }
  double dsref = 0;
  for (int d = 1; d <= nidl; ++d) {
    // Surfaces without nodes or spacing get 0 and stay out of the reference minimum.
    avg[d] = cnt[d] > 0 && avg[d] > 0 ? avg[d] / cnt[d] : 0;
    if (avg[d] > 0 && (dsref == 0 || avg[d] < dsref)) dsref = avg[d];
  }
  double dref = std::numeric_limits<double>::max();
  // The first pass finds the smallest distance at which any column stops. Only when all columns
  // are done can the second pass cut each one at that distance.
  for (int pass = 1; pass <= 2; ++pass)
    for (int b = 1; b <= nblnb; ++b) {
      const double dsmax = df0bl[b] * cblmnrmin, thick = cblsmax * delbl[b];
      double s = 0, d = 0;
      auto at = [&](int m) { bl1_ds(m, 0, &s, &d, nullptr, delbl[b], ds0bl[b], dsmax, thick); };
      // The walk goes on while the spacing is below its cap (and, in pass 2, short of dref).
      const int stop = std::min(vrent3l::first_failing(1, nbl, [&](int m) {
                                  at(m);
                                  return s < dsmax && (pass == 1 || d < dref);
                                }),
                                std::max(nbl, 1));
      // The search leaves s and d at whichever layer it tried last, so they are computed again for
      // the chosen one.
      at(stop);
      if (pass == 1) {
        dref = std::min(dref, d);
      } else {
        int c = stop;
        // A column that reached the common distance gives up two layers: 12 becomes 10, while 2
        // stays 2.
        if (d >= dref && c > 2) c -= 2;
        lim[idmiblnb[b]] = std::max(lim[idmiblnb[b]], c);
      }
    }
  // With a reference of 0.001 and a factor of 5, an average of 0.006 is limited and 0.004 is not.
  // Counts already set are kept.
  for (int d = 1; d <= nidl; ++d)
    if (avg[d] > cdsnbl * dsref && nblid[d] == 0) nblid[d] = lim[d];
  ug_free(avg);
  ug_free(cnt);
  ug_free(lim);
  return 0;
}
