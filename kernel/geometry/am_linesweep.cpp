/*
 * Decides from the periodic tables whether a line can be remeshed now or must wait for its master,
 * and reports the slaves that waited in vain.
 */
#include "kernel/geometry/am_linesweep.hpp"

#include <algorithm>

#include "support/kprint.hpp"

LineRole am_lineperiorole_(const LinePerioTables* t, int r, int& c) {
  c = 0;
  if (t == nullptr || r < 1 || r > t->nline) return LineRole::Ordinary;
  const int k = t->bline(1, r);
  if (k < 1 || k > t->ncond) return LineRole::Ordinary;
  const int master = t->plini(1, k), slave = t->plini(2, k);
  // Tested before the slave, so a condition pairing a line with itself leaves it ordinary, with c
  // still 0.
  if (r == master) return LineRole::Ordinary;
  if (r != slave) {
    kline(" ## ERROR: FRADAPLINE : INVALID PERIODIC CONDITION ");
    kprint(" LINE ", r, " IS NOT A PERIODIC LINE ", r);
    return LineRole::Ordinary;
  }
  c = k;
  // The range test guards the lookups; a master outside 1..nline keeps its slave postponed.
  const bool ready = master >= 1 && master <= t->nline && t->bline(3, master) != 0 && t->bline(4, master) != 0;
  return ready ? LineRole::Slave : LineRole::Postponed;
}

void am_linewaitreport_(const LinePerioTables& t, std::vector<int>& slaves) {
  // A reference is queued once per row met, so 7, 3, 7 becomes 3, 7.
  std::sort(slaves.begin(), slaves.end());
  slaves.erase(std::unique(slaves.begin(), slaves.end()), slaves.end());
  for (int r : slaves) {
    const int k = t.bline(1, r);
    kprint("  ## WARNING: FRADAPLINE: PERIODIC LINE ", r, " LEFT UNCHANGED: ITS MASTER LINE ", t.plini(1, k),
           " WAS NOT REMESHED ");
  }
}
