// Diagnostics of the multilevel generator: the equivalent distances of the metric point filter
// checked against the points of its leaves, and stretched test metrics.
#include <cstdio>
#include <vector>

#include "kernel/generate/am_multilevsubs.hpp"
#include "kernel/quality/am_metric.hpp"
#include "meshio/am_inout.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

// Prints checks on the metric point filter and writes trial metrics, leaving the mesh alone.
// diagdistoct_ expands an octant into its leaves and compares, for point ip, the equivalent
// distance of each non-empty leaf with the metric lengths from ip to the points stored there; the
// distance is expected to be a lower bound, so a shorter length prints a warning. anisofy_ works
// independently and writes stretched copies of a metric field.
void diagdistoct_(int ldoct, int ldbox, const int* locta, const double* octbox, const double* eqmet,
                  const double* coord, const double* met, int mlist, int* list, const int* octstamp, int istamp,
                  int ip, int& iocta) {
  const Cols<const int> oc(locta, ldoct);
  const Cols<const double> xyz(coord, 3), mm(met, 6);
  if (oc(ldoct, iocta) == 0) {
    const int parent = oc(ldoct - 1, iocta);
    if (parent < 1) return;  // an empty root: nothing to check
    // iocta is a reference, so the caller sees the move to the parent.
    iocta = parent;
  }
  if (mlist < 1) return;
  int nl = 1, pos = 0;
  list[0] = iocta;
  while (pos < nl) {
    const int c = list[pos];
    if (oc(ldoct, c) >= 0) {
      ++pos;
      continue;
    }
    if (nl + 7 > mlist) {
      kprint("  ## ERROR: DIAGDISTOCT: INCREASE THE LEAF LIST ", mlist);
      return;
    }
    // The first child takes the slot of its parent and pos stays put, so that child is expanded in
    // turn; the other seven go to the end. One split thus adds 7 entries: a list of 8 holds a root
    // split once.
    list[pos] = oc(1, c);
    for (int k = 2; k <= 8; ++k) list[nl++] = oc(k, c);
  }
  for (int i = 0; i < nl; ++i) {
    const int c = list[i];
    const int np = oc(ldoct, c);
    if (np == 0) continue;
    kprintf("Checking octant %d (%d) with %d points.\n", c, oc(ldoct - 1, c), np);
    if (octstamp != nullptr && octstamp[iocta - 1] == istamp) kprint("    this octant had been seen");
    const double eq = distprect_(0, ldbox, octbox, eqmet, c, xyz.col(ip), mm.col(ip), 1);
    kprintf("Equivalent distance: %10.5f\n", eq);
    for (int s = 1; s <= np; ++s) {
      const int p = oc(s, c);
      const double len = getlenedg3_(xyz.col(p), mm.col(p), xyz.col(ip), mm.col(ip), 1);
      kprintf("  Point %d distance: %10.5f\n", p, len);
      if (len < eq) kprint("BEWARE ELLIPSES HAVE BEEN WRONGLY COMPUTED -------------------------------");
    }
  }
}

int anisofy_(int n, const double* met) {
  std::vector<double> work(6 * std::size_t(n > 0 ? n : 0) + 6);
  int nfail = 0;
  // Variants 0 to 8 use k = 2 to 10 with factor k * k, variants 9 to 17 the same k with its
  // inverse: variant 1 multiplies by 9, variant 10 divides by 9. Metric lengths along the first
  // eigenvector therefore change by a factor of 3.
  for (int variant = 0; variant < 18; ++variant) {
    const int k = 2 + variant % 9;
    const double factor = variant < 9 ? double(k * k) : 1.0 / double(k * k);
    char name[32];
    if (variant < 9)
      std::snprintf(name, sizeof name, "met1.%d.solb", k);
    else
      std::snprintf(name, sizeof name, "met%d.solb", k);
    for (int i = 0; i < n; ++i) {
      double val[3], vec[9];
      eigen3_(met + 6 * std::size_t(i), val, vec);
      val[0] *= factor;
      getmet3_(val, vec, work.data() + 6 * std::size_t(i));
    }
    if (!gmfwrtmet_(name, 3, n, Cols<const double>(work.data(), 6))) ++nfail;
  }
  return nfail;
}
