/*
 * Makes one pass over the chosen triangles, accumulating extremes, sum and bin counts in locals,
 * then prints them; the mesh arrays are only read.
 */
#include "kernel/surface/am_srfhist.hpp"

#include "support/kprint.hpp"

namespace {

constexpr double kTriScale = 0.28867513459481287;  // 1/(2 sqrt 3): 1 for the equilateral triangle

constexpr int kBins = 18;
constexpr const char* kSurfLabel[kBins] = {
    "         1  < Q < 2     ", "         2  < Q < 3     ", "         3  < Q < 4     ", "         4  < Q < 5     ",
    "         5  < Q < 6     ", "         6  < Q < 7     ", "         7  < Q < 8     ", "         8  < Q < 9     ",
    "         9  < Q < 10    ", "        10  < Q < 100   ", "       100  < Q < 1000  ", "      1000  < Q < 10^4  ",
    "      10^4  < Q < 10^5  ", "      10^5  < Q < 10^6  ", "      10^6  < Q < 10^8  ", "      10^8  < Q < 10^9  ",
    "      10^9  < Q < 10^10 ", "      10^10 < Q         "};
// Inclusive upper bounds, index for index with the labels. They must ascend, because each bin's
// lower bound is the previous entry; the finite last one keeps an infinite quality out of every
// bin.
constexpr double kSurfUpper[kBins] = {2,   3,   4,   5,   6,   7,   8,   9,    10,
                                      100, 1e3, 1e4, 1e5, 1e6, 1e8, 1e9, 1e10, double(1e20f)};

}  // namespace

void histfacquaisurf_(int nface, Vec1<const double> qual, Cols<const int> bface, Vec1<const int> lfasu, int iref,
                      int nlist, Vec1<const int> list) {
  int n = 0, cnt[kBins] = {}, emin = 0, emax = 0;
  double sum = 0.0, qmin = 1e10, qmax = 0.0;
  const int last = nlist > 0 ? nlist : nface;
  for (int i = 1; i <= last; ++i) {
    const int f = nlist > 0 ? list[i] : i;
    // The range test comes first, so a zero or out-of-range list entry never indexes the arrays.
    if (f < 1 || f > nface || bface(1, f) <= 0 || lfasu[f] != iref) continue;
    ++n;
    const double q = qual[f] * kTriScale;
    // Starting at 0 rather than the label's 1 lets a quality rounded just below 1 still land in
    // the first bin. A stored 10 scales to about 2.89, fails q <= 2 and lands in the second.
    double lo = 0.0;
    for (int r = 0; r < kBins; ++r) {
      if (q > lo && q <= kSurfUpper[r]) {
        ++cnt[r];
        sum += q;
        if (q < qmin) qmin = q, emin = f;
        if (q > qmax) qmax = q, emax = f;
        break;
      }
      lo = kSurfUpper[r];
    }
  }
  if (n == 0) return;
  kprint("  -- Surface element quality");
  // emax is still 0 when no visited triangle fell into a bin.
  if (emax > 0) kprint("     Maximum  ", qmax, " Elem. ", emax);
  if (emin > 0) kprint("     Minimum  ", qmin, " Elem. ", emin);
  kprint("     Average  ", sum / double(n));
  kprint("  -- histogram ");
  // The first row is printed even when empty; percentages are of n, so unbinned triangles leave
  // their total below 100.
  for (int r = 0; r < kBins; ++r)
    if (r == 0 || cnt[r] > 0)
      kprintf("%s%15d       %6.2f %%\n", kSurfLabel[r], cnt[r], double(float(cnt[r]) * 100.0f / float(n)));
}
