// The compressed node maps of the 2-D layer (triangles, edges or boundary edges around each node).
// Private to the folder.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "gridlib/ug/ug.hpp"

namespace ug2 {

enum class Grown { ok, short_fixed, refused };

// Lists items 1..n that `taken(i)` accepts at each of their nodes (`nodes(i, visit)` calls visit on
// each node), in increasing item number, into *list from position 1 with starts `start` (nnode + 2
// ints; entry nnode + 1 is total + 1). A list shorter than the total is grown to total + 1 entries
// and its capacity raised only then; a negative capacity (when `fixed_sign`) is a fixed list that
// is never grown. *total receives the count even when the list could not hold it.
template <class Nodes, class Taken>
Grown node_map(int n, int nnode, int* capacity, bool fixed_sign, int* total, int** list, int* start, Nodes&& nodes,
               Taken&& taken) {
  std::fill(start, start + nnode + 2, 0);
  for (int i = 1; i <= n; ++i)
    if (taken(i)) nodes(i, [&](int v) { ++start[v]; });
  int pos = 1;
  for (int v = 1; v <= nnode; ++v) {
    const int c = start[v];
    start[v] = pos;
    pos += c;
  }
  start[nnode + 1] = pos;
  *total = pos - 1;
  const bool fixed = fixed_sign && *capacity < 0;
  const int room = fixed ? -*capacity : *capacity;
  if (!*list || room < *total) {
    if (fixed) return Grown::short_fixed;
    int err = 0;
    void* grown = ug_realloc(&err, *list, std::size_t(*total + 1) * sizeof(int));
    if (err > 0 || !grown) return Grown::refused;
    *list = static_cast<int*>(grown);
    *capacity = *total;
  }
  int* l = *list;
  for (int i = 1; i <= n; ++i)
    if (taken(i)) nodes(i, [&](int v) { l[start[v]++] = i; });
  for (int v = nnode; v >= 2; --v) start[v] = start[v - 1];
  start[1] = 1;
  return Grown::ok;
}

// Local position of node v in triangle e, or -1.
inline int tri_position(const int* iniel, int e, int v) {
  for (int k = 0; k < 3; ++k)
    if (iniel[3 * e + k] == v) return k;
  return -1;
}

}  // namespace ug2
