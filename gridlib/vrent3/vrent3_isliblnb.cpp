// Smoothing levels: face-ring distance of every BL node from the discontinuity seeds.
#include <algorithm>

#include "gridlib/vrent3/vrent3_lines.hpp"
#include "gridlib/vrent3/vrent3_walk.hpp"

// Spreads signed levels outward from the seed nodes, one ring per sweep k: nodes at k - 1 pass k
// to unlabelled neighbours, nodes at 1 - k pass -k. A level once set is kept, so where both signs
// meet in one sweep the lower-numbered source wins. Without a negative iblsd there is no level 1
// to spread, and *nslbl stays 0.
void vrent3_isliblnb(int nblf, int nblnb, int nblsmthl, int* nslbl, const int* iblfiblf, const int* iblfiblnb,
                     const int* iniblf, int* isliblnb, const int* iblsd) {
  *nslbl = 0;
  if (nblsmthl == 0 || nblnb == 0) return;
  bool seeded = false;
  for (int b = 1; b <= nblnb; ++b) {
    isliblnb[b] = iblsd[b] < 0 ? 1 : iblsd[b] > 0 ? -1 : 0;
    seeded = seeded || isliblnb[b] == 1;
  }
  if (!seeded) return;
  for (int k = 2;; ++k) {
    int assigned = 0;
    for (int l = 1; l <= nblnb; ++l) {
      // With nblsmthl 6 the negative side stops at -3, while the positive side may reach 6.
      const bool negative = isliblnb[l] == 1 - k && std::max(2, nblsmthl / 2) >= k;
      const bool positive = !negative && isliblnb[l] == k - 1;
      if (!negative && !positive) continue;
      const int level = negative ? -k : k;
      // The first node and each face's preceding node (not the last face's on a negative ring).
      auto label = [&](int v) {
        if (isliblnb[v] != 0) return;
        isliblnb[v] = level;
        if (positive) ++assigned;
      };
      int first = 0, nvisit = 0, last_q = 0;
      vrent3l::walk_around(l, iblfiblnb[l], nblf, iblfiblf, iniblf, [&](int, int p, int q) {
        if (nvisit++ == 0) first = p;
        if (last_q) label(last_q);
        last_q = q;
      });
      if (nvisit == 0) continue;
      label(first);
      if (positive) label(last_q);
    }
    if (nblsmthl < k + 1 || assigned == 0) {
      *nslbl = k;
      return;
    }
  }
}
