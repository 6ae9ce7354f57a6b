// Private to parallel/: the neighbour walk of the partitioner and its small tables.
#pragma once
#include <cstdint>

namespace smp {

// Fewest elements a thread of the partitioner takes: below that starting the threads costs more
// than the loop.
inline constexpr int kEltsPerThread = 20000;

// Edge k of a triangle joins its 0-based vertices f2eFst[k] and f2eSec[k] (the edge opposite k).
inline constexpr int f2eFst[3] = {1, 2, 0};
inline constexpr int f2eSec[3] = {2, 0, 1};

// Local edge of triangle t joining vertices a and b, -1 when it has none.
inline int triangle_edge(const int32_t* elem, int t, int a, int b) {
  const int32_t* v = elem + 4 * std::int64_t(t);
  for (int k = 0; k < 3; ++k) {
    const int p = v[f2eFst[k]], q = v[f2eSec[k]];
    if ((p == a && q == b) || (p == b && q == a)) return k;
  }
  return -1;
}

// Calls f(t) for every triangle of the cycle around edge j of triangle e (a negative entry -g:
// the cycle starts at g and passes from each triangle to the next across its own copy of the edge
// until it returns to e; e itself is not visited). A cycle that breaks off (a triangle without the
// edge, a non-negative entry, a number out of range) or runs longer than ne triangles stops there.
template <class F>
void for_each_in_cycle(int ne, const int32_t* elem, const int32_t* neigh, int e, int j, F&& f) {
  const int32_t* v = elem + 4 * std::int64_t(e);
  const int a = v[f2eFst[j]], b = v[f2eSec[j]];
  int t = -neigh[4 * std::int64_t(e) + j];
  for (int steps = 0; t != e && t >= 1 && t <= ne && steps < ne; ++steps) {
    f(t);
    const int k = triangle_edge(elem, t, a, b);
    if (k < 0) return;
    const int next = neigh[4 * std::int64_t(t) + k];
    if (next >= 0) return;
    t = -next;
  }
}

// Calls f(n) for every neighbour of element e: on a volume the positive entries of its four faces,
// on a surface the positive entries of its three edges and the triangles of the cycles around its
// non-manifold edges, in face order.
template <class F>
void for_each_neighbour(bool surface, int ne, const int32_t* elem, const int32_t* neigh, int e, F&& f) {
  const int32_t* nb = neigh + 4 * std::int64_t(e);
  if (!surface) {
    for (int j = 0; j < 4; ++j)
      if (nb[j] > 0) f(int(nb[j]));
    return;
  }
  for (int j = 0; j < 3; ++j) {
    if (nb[j] > 0)
      f(int(nb[j]));
    else if (nb[j] < 0)
      for_each_in_cycle(ne, elem, neigh, e, j, f);
  }
}

// Work of element e: its entry of the work array, 1 without one.
inline double work_of(const double* work, int e) { return work != nullptr ? work[e] : 1.0; }

}  // namespace smp
