// The compressed node-to-face, node-to-quad and node-ring maps of a boundary surface.
#include <algorithm>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

// Counts, start positions and the list of a compressed map of `n` items with `per` nodes each.
void fill_map(int n, int per, int first, int nnode, const int* items, int* list, int* start) {
  std::fill(start, start + nnode + 2, 0);
  for (int e = 1; e <= n; ++e)
    for (int k = 0; k < per; ++k) ++start[items[per * e + k]];
  // Counts become start positions: if node 1 lies in two items and node 2 in one, start turns from
  // 2, 1 into 1, 3 and pos ends at 4, one past the last entry.
  int pos = 1;
  for (int i = 1; i <= nnode; ++i) {
    int c = start[i];
    start[i] = pos;
    pos += c;
  }
  for (int e = 1; e <= n; ++e)
    for (int k = 0; k < per; ++k) list[start[items[per * e + k]]++] = first + e;
  // Filling has moved each start[i] to the start of node i + 1, so the values are shifted up by
  // one. Going downwards reads each value before it is overwritten; upwards would copy start[1]
  // through the whole array.
  for (int i = nnode; i >= 1; --i) start[i + 1] = start[i];
  start[1] = 1;
  start[nnode + 1] = pos;
}

}  // namespace

int ug3_ibfin(int nbface, int* mbfin, int nnode, int* nbfin, const int* inibf, int** ibfin, int* jbfin) {
  int total = 3 * std::max(nbface, 0);
  *nbfin = total;
  if (!ug3::grow_list(total, mbfin, ibfin)) return ug3::fail(100317, "unable to allocase required memory");
  fill_map(nbface, 3, 0, nnode, inibf, *ibfin, jbfin);
  return 0;
}

int ug3_iqin(int nquad, int* mqin, int nnode, int* nqin, const int* iniq, int** iqin, int* jqin) {
  int total = 4 * std::max(nquad, 0);
  *nqin = total;
  if (!ug3::grow_list(total, mqin, iqin)) return ug3::fail(100323, "unable to allocase required memory");
  fill_map(nquad, 4, 0, nnode, iniq, *iqin, jqin);
  return 0;
}

int ug3_ifin(int nbface, int nquad, int nnode, const int* inibf, const int* iniq, int** ifin, int** jfin) {
  int total = 3 * nbface + 4 * nquad;
  int err = 0;
  int* list = static_cast<int*>(ug_malloc(&err, std::size_t(total + 1) * sizeof(int)));
  int* start = static_cast<int*>(ug_malloc(&err, std::size_t(nnode + 2) * sizeof(int)));
  // Both blocks are requested before this one test, so a failure of either gives back both and
  // hands the caller null pointers.
  if (err > 0) {
    ug_free(list);
    ug_free(start);
    *ifin = nullptr;
    *jfin = nullptr;
    return ug3::fail(100302, "unable to allocase required memory");
  }
  // triangles first, then the quads numbered on from nbface
  std::fill(start, start + nnode + 2, 0);
  for (int f = 1; f <= nbface; ++f)
    for (int k = 0; k < 3; ++k) ++start[inibf[3 * f + k]];
  for (int q = 1; q <= nquad; ++q)
    for (int k = 0; k < 4; ++k) ++start[iniq[4 * q + k]];
  int pos = 1;
  for (int i = 1; i <= nnode; ++i) {
    int c = start[i];
    start[i] = pos;
    pos += c;
  }
  for (int f = 1; f <= nbface; ++f)
    for (int k = 0; k < 3; ++k) list[start[inibf[3 * f + k]]++] = f;
  // A stored value above nbface means a quad: with nbface 10, quad 3 is entered as 13.
  for (int q = 1; q <= nquad; ++q)
    for (int k = 0; k < 4; ++k) list[start[iniq[4 * q + k]]++] = nbface + q;
  for (int i = nnode; i >= 1; --i) start[i + 1] = start[i];
  start[1] = 1;
  start[nnode + 1] = pos;
  *ifin = list;
  *jfin = start;
  return 0;
}

int ug3_ibnin(int nbface, int nnode, int* nbnin, int* mbnin, const int* ibfibf, const int* inibf, int** ibnin,
              int* jbnin) {
  // jbnin holds the start face of each node while the ring sizes are counted
  std::fill(jbnin, jbnin + nnode + 2, 0);
  for (int f = 1; f <= nbface; ++f)
    for (int k = 0; k < 3; ++k) jbnin[inibf[3 * f + k]] = f;
  // Entry k of ibfibf belongs to the edge opposite local node k. A node that begins an open edge
  // takes that face as its start, because the walk turns in one direction only and would otherwise
  // miss the faces behind it.
  for (int f = 1; f <= nbface; ++f)
    for (int k = 0; k < 3; ++k)
      if (ibfibf[3 * f + k] <= 0) jbnin[inibf[3 * f + (k + 1) % 3]] = f;
  // walks round node i from its start face, calling visit(node) for each ring node
  auto walk = [&](int i, int start, auto&& visit) {
    int f = start, steps = 0;
    while (true) {
      int p = ug3::position(inibf, f, i);
      visit(inibf[3 * f + (p + 1) % 3]);
      int next = ibfibf[3 * f + (p + 1) % 3];
      // An open ring ends at a free edge and needs its last node added, so m faces give m + 1
      // nodes; a closed ring gives m.
      if (next <= 0) {
        visit(inibf[3 * f + (p + 2) % 3]);
        return;
      }
      // The step limit ends the walk when the neighbour links never lead back to the start face.
      if (next == start || ++steps > nbface) return;
      f = next;
    }
  };
  int* first = nullptr;  // the start faces, kept while the ring is stored
  int err = 0;
  first = static_cast<int*>(ug_malloc(&err, std::size_t(nnode + 2) * sizeof(int)));
  if (err > 0 || !first) {
    ug_free(first);
    return ug3::fail(100306, "unable to allocate required memory");
  }
  std::copy(jbnin, jbnin + nnode + 2, first);
  int total = 0;
  for (int i = 1; i <= nnode; ++i)
    if (first[i] > 0) walk(i, first[i], [&](int) { ++total; });
  *nbnin = total;
  if (!ug3::grow_list(total, mbnin, ibnin)) {
    ug_free(first);
    return ug3::fail(100306, "unable to allocate required memory");
  }
  int* list = *ibnin;
  int pos = 1;
  for (int i = 1; i <= nnode; ++i) {
    // A node in no face has start face 0, is not walked, and gets an empty range, jbnin[i] ==
    // jbnin[i + 1].
    jbnin[i] = pos;
    if (first[i] > 0) walk(i, first[i], [&](int n) { list[pos++] = n; });
  }
  jbnin[nnode + 1] = pos;
  ug_free(first);
  return 0;
}
