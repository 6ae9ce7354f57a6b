/*
 * Flood-fills the boundary triangles with an explicit stack, starting from each unvisited triangle
 * of a seed surface and copying a triangle to bfabo when it is first popped. The references it
 * reaches are turned into walls in two stages, first a provisional value, then 1.
 */
#include "kernel/layers/am_bdyfrface.hpp"

#include <algorithm>

#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

void bdyfrface_(int nface, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, StampCounter& counter,
                Vec1<int> stamp, int mfabo, int& nfabo, Cols<int> bfabo, int nref, Cols<int> bcref, int mstack,
                int* stack) {
  nfabo = 0;
  const int s = counter.fresh();
  int amax = 0;
  for (int r = 1; r <= nref; ++r) amax = std::max(amax, bcref(3, r));
  // One above the largest attribute, so it cannot collide with a value read in. Being positive, it
  // also lets a reached reference act as a seed when the loop on r comes to it later.
  const int provisional = amax + 1;
  auto attribute = [&](int f) -> int& { return bcref(3, lfasu[f]); };
  auto known = [&](int f) { return lfasu[f] >= 1 && lfasu[f] <= nref; };
  for (int r = 1; r <= nref; ++r) {
    if (bcref(1, r) == 10 || bcref(3, r) <= 0) continue;
    for (int t = 1; t <= nface; ++t) {
      if (lfasu[t] != r || stamp[t] == s) continue;
      kprint("  Body definition seed-surface ", r, " face ", t);
      int top = 0;
      stack[top++] = t;
      while (top > 0) {
        const int u = stack[--top];
        // Triangles are stamped when popped, so one can be pushed by several neighbours; the
        // repeats are dropped here.
        if (stamp[u] == s) continue;
        stamp[u] = s;
        if (known(u) && attribute(u) != 1) attribute(u) = provisional;
        if (++nfabo > mfabo) {
          kprint("  ## ERROR:  BDYFRFACE: INCREASE MFABO ", mfabo);
          vardoa_internalexit_();
        }
        for (int k = 1; k <= 3; ++k) bfabo(k, nfabo) = bface(k, u);
        bfabo(4, nfabo) = u;
        for (int k = 1; k <= 3; ++k) {
          const int n = fsufa(k, u);
          if (n <= 0 || n > nface || stamp[n] == s || !known(n) || attribute(n) < 0) continue;
          if (top >= mstack) {
            kprint("  ## ERROR: BDYFRFACE: INCREASE MSTACK ", mstack);
            vardoa_internalexit_();
          }
          stack[top++] = n;
        }
      }
    }
  }
  for (int r = 1; r <= nref; ++r)
    if (bcref(3, r) == provisional) bcref(3, r) = 1;
}
