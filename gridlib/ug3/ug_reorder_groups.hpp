// Node orders in groups and the exchange plan of the in-place reorderings, generic over how a
// node's neighbours are listed, for the in-place reorderings of the 3-D and the 2-D layers.
//   neighbours(v, visit): calls visit(o) for each neighbour o of node v in the map's order (the
//   nodes of v's elements, v among them, or the other ends of v's edges).
#pragma once

#include <algorithm>
#include <utility>

namespace ug_reorder {

// The exchanges that move the flagged items of from..n behind the unflagged ones: perm filled over
// f..n (f the first flagged item at or after from); returns f (n + 1 when none) and the flagged
// count.
inline std::pair<int, int> plan(int from, int n, const int* flags, int* perm) {
  int f = from;
  while (f <= n && flags[f] == 0) ++f;
  if (f > n) return {n + 1, 0};
  int s = 0;
  for (int k = f; k <= n; ++k) {
    perm[k] = k;
    s += flags[k] != 0;
  }
  int b = n;
  for (int j = f; j <= n; ++j) {
    if (flags[j] == 0) continue;
    while (b > j && flags[b] != 0) --b;
    if (b <= j) break;
    perm[j] = b;
    perm[b] = j;
    --b;
  }
  return {f, s};
}

// Every exchange k <-> perm[k] of from..n applied to the rows (per entries) of a.
template <class T>
void exchange(T* a, int per, int from, int n, const int* perm) {
  if (!a) return;
  for (int k = from; k <= n; ++k)
    if (k < perm[k])
      std::swap_ranges(a + std::size_t(per) * k, a + std::size_t(per) * k + per, a + std::size_t(per) * perm[k]);
}

// The node order dst[1..nnode] in groups: mode 1 walks connected nodes (each next node a neighbour
// of the last), mode 2 unconnected ones (no two nodes of a group neighbours; each next one two steps
// away). Returns the group count, or -1 an entry out of range, -2 a node placed twice, -3 a node
// missing (the order's own check).
template <class Neighbours>
int groups(int mode, int nnode, int* marks, int* dst, Neighbours&& neighbours) {
  std::fill(marks + 1, marks + nnode + 1, 0);
  int count = 0, groups = 0, next_start = 2;
  auto placed = [&](int i) { return mode == 1 ? marks[i] != 0 : marks[i] < 0; };
  int current = nnode >= 1 ? 1 : 0;
  while (current) {
    ++groups;
    marks[current] = mode == 1 ? groups : -groups;
    dst[++count] = current;
    for (;;) {
      int found = 0;
      if (mode == 1) {
        neighbours(current, [&](int o) {
          if (!found && marks[o] == 0) found = o;
        });
        if (found) marks[found] = groups;
      } else {
        neighbours(current, [&](int o) {
          if (marks[o] >= 0) marks[o] = groups;
        });
        neighbours(current, [&](int o) {
          if (found || o == current) return;
          neighbours(o, [&](int c) {
            if (!found && marks[c] >= 0 && marks[c] != groups) found = c;
          });
        });
        if (found) marks[found] = -groups;
      }
      if (!found) break;
      dst[++count] = found;
      current = found;
    }
    current = 0;
    while (next_start <= nnode && placed(next_start)) ++next_start;
    if (next_start <= nnode) current = next_start;
  }
  for (int k = 1; k <= nnode; ++k)
    if (dst[k] < 1 || dst[k] > nnode) return -1;
  std::fill(marks + 1, marks + nnode + 1, 0);
  for (int k = 1; k <= nnode; ++k) {
    if (marks[dst[k]] != 0) return -2;
    marks[dst[k]] = k;
  }
  for (int k = 1; k <= nnode; ++k)
    if (marks[k] <= 0) return -3;
  return groups;
}

}  // namespace ug_reorder
