// Element maps of a 2-D grid: the edge list, the triangles and edges around each node
// (compressed), and the triangle across each side, with the orientation check and the walk that
// turns inconsistently oriented triangles.
#include <algorithm>
#include <queue>
#include <vector>

#include "gridlib/ug2/ug2.hpp"
#include "gridlib/ug2/ug2_nodemap.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

void ug2_inie(int nelem, int nquad, int nnode, int* nedge, const int* iniel, const int* iniq, int* jnie, int* work,
              int* marks, int* inie) {
  // every side once at its lower node, triangles then quadrilaterals
  auto sides = [&](auto&& visit) {
    for (int e = 1; e <= nelem; ++e)
      for (int k = 0; k < 3; ++k) visit(iniel[3 * e + k], iniel[3 * e + (k + 1) % 3]);
    for (int q = 1; q <= nquad; ++q)
      for (int k = 0; k < 4; ++k) visit(iniq[4 * q + k], iniq[4 * q + (k + 1) % 4]);
  };
  std::fill(jnie, jnie + nnode + 2, 0);
  sides([&](int a, int b) { ++jnie[std::min(a, b)]; });
  int pos = 1;
  for (int v = 1; v <= nnode; ++v) {
    const int c = jnie[v];
    jnie[v] = pos;
    pos += c;
  }
  jnie[nnode + 1] = pos;
  sides([&](int a, int b) { work[jnie[std::min(a, b)]++] = std::max(a, b); });
  // jnie[v] is now the end of v's list; its start is the end of v - 1's
  std::fill(marks, marks + nnode + 1, 0);
  int n = 0, from = 1;
  for (int a = 1; a <= nnode; ++a) {
    const int to = jnie[a];
    jnie[a] = n + 1;
    for (int p = from; p < to; ++p) {
      const int b = work[p];
      if (marks[b] == a) continue;
      marks[b] = a;
      ++n;
      inie[2 * n] = a;
      inie[2 * n + 1] = b;
    }
    from = to;
  }
  jnie[nnode + 1] = n + 1;
  if (nnode >= 1) jnie[nnode] = n + 1;
  *nedge = n;
}

int ug2_iein(int first, int last, int* miein, int nnode, int* niein, const int* inie, const int* flags, int** iein,
             int* jein) {
  const int from = first < 2 ? 1 : first;
  auto nodes = [&](int e, auto&& visit) {
    visit(inie[2 * e]);
    visit(inie[2 * e + 1]);
  };
  auto taken = [&](int e) { return e >= from && (first < 2 || !flags || flags[e] > 0); };
  if (ug2::node_map(last, nnode, miein, false, niein, iein, jein, nodes, taken) != ug2::Grown::ok)
    return ug3::fail(100202, "unable to allocate required memory");
  return 0;
}

int ug2_ielin(int first, int last, int* mielin, int nnode, int* nelin, const int* iniel, const int* flags,
              int** ielin, int* jelin) {
  const int from = first < 2 ? 1 : first;
  auto nodes = [&](int e, auto&& visit) {
    for (int k = 0; k < 3; ++k) visit(iniel[3 * e + k]);
  };
  auto taken = [&](int e) { return e >= from && (first < 2 || !flags || flags[e] > 0); };
  switch (ug2::node_map(last, nnode, mielin, true, nelin, ielin, jelin, nodes, taken)) {
    case ug2::Grown::short_fixed: return ug3::fail(100204, "unable to allocate required memory");
    case ug2::Grown::refused: return ug3::fail(100201, "unable to allocate required memory");
    default: return 0;
  }
}

int ug2_ieliel(int nelem, const int* ielin, const int* iniel, const int* jelin, int* ieliel) {
  std::fill(ieliel, ieliel + 3 * nelem + 3, 0);
  for (int e = 1; e <= nelem; ++e)
    for (int k = 0; k < 3; ++k) {
      if (ieliel[3 * e + k]) continue;
      const int a = iniel[3 * e + (k + 1) % 3], b = iniel[3 * e + (k + 2) % 3];
      for (int p = jelin[a]; p < jelin[a + 1]; ++p) {
        const int g = ielin[p];
        if (g == e) continue;
        const int l = ug2::tri_position(iniel, g, a), m = ug2::tri_position(iniel, g, b);
        if (l < 0 || m < 0) continue;
        if (l == m) return ug3::fail(214, "element neighbor connectivity is not valid");
        const int j = 3 - l - m;
        ieliel[3 * e + k] = g;
        ieliel[3 * g + j] = e;
        break;
      }
    }
  return 0;
}

namespace {

// The walk that turns the triangles of each connected part to the orientation of its first one.
int reorient(int nelem, int* iniel, int* stack, int* flags, int* ieliel) {
  std::fill(flags, flags + nelem + 1, 0);
  auto first_side = [&](int e) {
    for (int k = 0; k < 3; ++k)
      if (ieliel[3 * e + k] > 0) return k;
    return -1;
  };
  auto open_side = [&](int e) {
    for (int k = 0; k < 3; ++k) {
      const int g = ieliel[3 * e + k];
      if (g > 0 && !flags[g]) return k;
    }
    return -1;
  };
  // visited triangles in increasing number: the lowest with an unvisited neighbour is the next
  // start when the stack has none (a triangle that lost its last one never regains it)
  std::priority_queue<int, std::vector<int>, std::greater<int>> visited;
  int cursor = 1;  // lowest triangle that may still be unvisited
  int ref = 0;
  for (int e = 1; e <= nelem && !ref; ++e)
    if (first_side(e) >= 0) ref = e;
  if (!ref) return 0;
  flags[ref] = 1;
  visited.push(ref);
  int s = first_side(ref);
  int f = ref, g = ieliel[3 * ref + s], from = iniel[3 * ref + (s + 1) % 3];
  int nstack = 0;
  for (int steps = 0; steps <= nelem; ++steps) {
    int r = -1;
    for (int k = 0; k < 3; ++k)
      if (ieliel[3 * g + k] == f) r = k;
    if (r < 0) return ug3::fail(231, "unable to reroder elements");
    flags[g] = 1;
    visited.push(g);
    const int i = (r + 1) % 3, j = (r + 2) % 3;
    if (iniel[3 * g + i] == from) {
      std::swap(iniel[3 * g + i], iniel[3 * g + j]);
      std::swap(ieliel[3 * g + i], ieliel[3 * g + j]);
    }
    const int ni = ieliel[3 * g + i], nj = ieliel[3 * g + j];
    const bool oi = ni > 0 && !flags[ni], oj = nj > 0 && !flags[nj];
    if (oi) {
      if (oj) stack[++nstack] = g;
      f = g, from = iniel[3 * g + j], g = ni;
      continue;
    }
    if (oj) {
      f = g, from = iniel[3 * g + r], g = nj;
      continue;
    }
    // the next start: the stack in push order, the visited triangles, a new connected part
    int next = 0, k = -1;
    for (int p = 1; p <= nstack && !next; ++p)
      if ((k = open_side(stack[p])) >= 0) next = stack[p];
    nstack = 0;
    while (!next && !visited.empty()) {
      const int t = visited.top();
      if ((k = open_side(t)) >= 0)
        next = t;
      else
        visited.pop();
    }
    while (!next && cursor <= nelem) {
      const int t = cursor++;
      if (flags[t] || (k = first_side(t)) < 0) continue;
      next = t;
      flags[t] = 1;
      visited.push(t);
    }
    if (!next) return 0;
    f = next, from = iniel[3 * next + (k + 1) % 3], g = ieliel[3 * next + k];
  }
  return 0;
}

}  // namespace

int ug2_ieliel2(int mmsg, int reorder, int nelem, const int* ielin, int* iniel, const int* jelin, int* stack,
                int* flags, int* ieliel) {
  std::fill(ieliel, ieliel + 3 * nelem + 3, 0);
  bool turn = false;
  for (int e = 1; e <= nelem; ++e)
    for (int k = 0; k < 3; ++k) {
      if (ieliel[3 * e + k]) continue;
      const int a = iniel[3 * e + (k + 1) % 3], b = iniel[3 * e + (k + 2) % 3], c = iniel[3 * e + k];
      for (int p = jelin[a]; p < jelin[a + 1]; ++p) {
        const int g = ielin[p];
        if (g == e) continue;
        const int l = ug2::tri_position(iniel, g, a), m = ug2::tri_position(iniel, g, b);
        if (l < 0 || m < 0 || l == m) continue;
        const int j = 3 - l - m;
        if (iniel[3 * g + (j + 1) % 3] == a) {  // g runs the side from a to b, as e does
          if (reorder == 0) return ug3::fail(228, "element neighbor connectivity is not consistent");
          turn = true;
        }
        if (iniel[3 * g + j] == c) return ug3::fail(229, "duplicate element found");
        if (ieliel[3 * g + j]) return ug3::fail(230, "multiply connected element found");
        ieliel[3 * e + k] = g;
        ieliel[3 * g + j] = e;
        break;
      }
    }
  if (!turn) return 0;
  if (mmsg == 2) ug3::message("Re-ordering Elements: Elements         =%10i", nelem);
  return reorient(nelem, iniel, stack, flags, ieliel);
}
