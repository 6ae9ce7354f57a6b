// In-place reorderings of 2-D grids: flagged triangles moved to the end of the list, the nodes of
// the boundary edges first, and node orders in groups over triangles or edges.
#include <algorithm>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug2/ug2.hpp"
#include "gridlib/ug3/ug3_lines.hpp"
#include "gridlib/ug3/ug_reorder_groups.hpp"

// Renumbers triangles or nodes in place and computes node orders by groups. The first two
// functions get a permutation from ug_reorder::plan, rewrite the entries that hold old numbers,
// and then move the rows with ug_reorder::exchange. The two injn functions move nothing: they
// describe the neighbours of a node to node_groups, which fills dst.
void ug2_reorder0(int start, int nelem, int* first, int* ieliel, int* iniel, int* flags, double threshold, int* perm) {
  const auto [f, s] = ug_reorder::plan(std::max(start, 1), nelem, flags, perm);
  if (f > nelem) {
    *first = nelem + 1;
    return;
  }
  const int span = nelem - f + 1;
  // Too small a gain leaves the rows where they are, and *first then covers the whole span. With
  // span 100, s 95 and threshold 0.1, 5 < 10 returns here; with s 80, 20 < 10 fails and the rows
  // move.
  if (double(span - s) < threshold * span) {
    *first = f;
    return;
  }
  if (ieliel) {
    for (int k = 1; k < f; ++k) perm[k] = k;
    // The neighbour numbers must follow the rows moved below. Entries under f, including zero and
    // negative ones, keep their value.
    for (std::size_t i = 3; i < 3 * (std::size_t(nelem) + 1); ++i)
      if (ieliel[i] >= f) ieliel[i] = perm[ieliel[i]];
  }
  ug_reorder::exchange(iniel, 3, f, nelem, perm);
  ug_reorder::exchange(ieliel, 3, f, nelem, perm);
  ug_reorder::exchange(flags, 1, f, nelem, perm);
  *first = nelem - s + 1;
}

void ug2_reorderb(int nnode, int* nnodeb, int nbedge, int nelem, int nquad, int* inibe, int* iniel, int* iniq,
                  int* perm, int* flags, double* x) {
  std::fill(flags + 1, flags + std::max(nnode, 0) + 1, 1);
  for (std::size_t i = 2; i < 2 * (std::size_t(nbedge) + 1); ++i) flags[inibe[i]] = 0;
  int n = 0;
  for (int v = 1; v <= nnode; ++v) n += flags[v] == 0;
  *nnodeb = n;
  // Nodes before c are on the boundary and keep their numbers. With boundary nodes 1, 2 and 4,
  // *nnodeb is 3 and c is 3.
  int c = 1;
  while (c <= nnode && flags[c] != 1) ++c;
  if (c > nnode) return;
  for (int k = 1; k < c; ++k) perm[k] = k;
  ug_reorder::plan(c, nnode, flags, perm);
  auto renumber = [&](int* rows, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (rows[i] >= c) rows[i] = perm[rows[i]];
  };
  renumber(inibe, 2, 2 * (std::size_t(nbedge) + 1));
  if (iniel) renumber(iniel, 3, 3 * (std::size_t(nelem) + 1));
  if (iniq) renumber(iniq, 4, 4 * (std::size_t(nquad) + 1));
  ug_reorder::exchange(x, 2, c, nnode, perm);
}

namespace {

template <class Neighbours>
int node_groups(int mmsg, int mode, int nnode, int* marks, int* dst, int code, Neighbours&& neighbours) {
  if (mode != 1 && mode != 2) {
    for (int k = 1; k <= nnode; ++k) dst[k] = k;
    return 0;
  }
  if (mmsg == 2) {
    ug_message(" ");
    ug_message(mode == 1 ? "UG2      : REORDERING NODES AS CONNECTED GROUPS"
                         : "UG2      : REORDERING NODES AS UNCONNECTED GROUPS");
    ug_message(" ");
  }
  const int g = ug_reorder::groups(mode, nnode, marks, dst, neighbours);
  // A result of -1 gives the error number code itself, -2 gives code + 1, so each caller has its
  // own range.
  if (g < 0) return ug3::fail(code - 1 - g, "error reordering connected nodes");
  if (mmsg == 2) ug3::message("UG2      : Number of Groups  =%10i", g);
  return 0;
}

}  // namespace

int ug2_injn(int mmsg, int mode, int nnode, const int* ielin, const int* iniel, const int* jelin, int* marks,
             int* dst) {
  return node_groups(mmsg, mode, nnode, marks, dst, 219, [&](int v, auto&& visit) {
    // Visits v itself too, and a node shared by two of the triangles twice.
    for (int p = jelin[v]; p < jelin[v + 1]; ++p)
      for (int k = 0; k < 3; ++k) visit(iniel[3 * ielin[p] + k]);
  });
}

int ug2_injn2(int mmsg, int mode, int nnode, const int* iein, const int* inie, const int* jein, int* marks,
              int* dst) {
  return node_groups(mmsg, mode, nnode, marks, dst, 224, [&](int v, auto&& visit) {
    for (int p = jein[v]; p < jein[v + 1]; ++p) {
      const int e = iein[p];
      // The neighbour is whichever end of the edge is not v.
      visit(inie[2 * e] == v ? inie[2 * e + 1] : inie[2 * e]);
    }
  });
}
