/*
 * Keeps four (freed, capacity) pairs in one int array: capacities start at ten times the mesh
 * counts or a floor, and dotass_ compares the freed counters with them.
 */
#include "kernel/cavity/am_cavbudget.hpp"

#include <climits>

#include "support/kprint.hpp"

namespace {
// Ten times a count, within the 32-bit range.
int tenfold(int n) {
  // The product is taken in double because it can pass INT_MAX: 300000000 gives INT_MAX.
  const double v = double(n) * 10.0;
  return v >= double(INT_MAX) ? INT_MAX : int(v);
}
}  // namespace

void inimemspace_(int npoib, int npoin, int nelem, int nface, int* ms) {
  const int cnt[4] = {npoib, npoin, nelem, nface};
  const int mins[4] = {100000, 50000, 600000, 250000};
  for (int i = 0; i < 4; ++i) {
    ms[2 * i] = 0;
    const int c = tenfold(cnt[i]);
    // For npoib, 2000 gives 20000 and the floor 100000 wins, while 20000 gives 200000.
    ms[2 * i + 1] = c > mins[i] ? c : mins[i];
  }
}

void uptmemspace_(int npoib, int npoin, int nelem, int nface, int* ms) {
  const int cnt[4] = {npoib, npoin, nelem, nface};
  for (int i = 0; i < 4; ++i) {
    const int c = tenfold(cnt[i]);
    // Capacities only rise here, and the freed counters are kept.
    if (c > ms[2 * i + 1]) ms[2 * i + 1] = c;
  }
}

void addmemspace_(int, int c1, int c2, int c3, int c4, int* ms) {
  ms[0] += c1;
  // Boundary points count as points too: c1 2 and c2 3 add 2 to ms[0] and 5 to ms[2].
  ms[2] += c1 + c2;
  ms[4] += c3;
  ms[6] += c4;
}

void rstmemspace_(int* ms) {
  for (int i = 0; i < 4; ++i) ms[2 * i] = 0;
}

void rstmemtet_(int* ms, int n) { ms[4] = ms[4] - n > 0 ? ms[4] - n : 0; }

void rstmemfac_(int* ms, int n) { ms[6] = ms[6] - n > 0 ? ms[6] - n : 0; }

int dotass_(const int* ms) {
  for (int i = 0; i < 4; ++i)
    if (ms[2 * i] > ms[2 * i + 1]) return 1;
  return 0;
}

void prtmemspace_(const int* ms) {
  kprintf("%12d   free points %10d free bdy points%10d free tetrahedra %13d free faces \n", ms[2], ms[0], ms[4],
          ms[6]);
}
