// Small operations on 2-D grids: compaction to the boundary nodes, extraction of the boundary edges
// of one ID, the split of quadrilaterals into triangles, the orientation of all triangles, the
// largest edge node, the bounding box and the layer's version strings.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug2/ug2.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

// Holds independent operations on plain arrays that count from 1, so entry 0 of a list, or the
// first row of a table, is unused and allocations have room for it. Several of them mark nodes in
// a map, turn the marks into consecutive numbers in increasing node order, and then rewrite the
// connectivity through that map. Others allocate or grow arrays that are handed back through the
// caller's pointers.
int ug2_bnd_nodes(int mode, int* nnodeb, int nnode, int nbedge, int* inibe, int** map, double* dnode1, double* dnode2,
                  double* x) {
  int err = 0;
  *map = static_cast<int*>(ug_malloc(&err, std::size_t(std::max(nnode, 0) + 1) * sizeof(int)));
  if (err > 0 || !*map) {
    *map = nullptr;
    return ug3::fail(100205, "unable to allocate required memory");
  }
  int* m = *map;
  std::fill(m, m + nnode + 1, 0);
  for (int e = 1; e <= nbedge; ++e) m[inibe[2 * e]] = m[inibe[2 * e + 1]] = 1;
  int n = 0;
  // Boundary nodes 2, 5 and 6 get 1, 2 and 3; the other nodes stay 0.
  for (int v = 1; v <= nnode; ++v)
    if (m[v]) m[v] = ++n;
  *nnodeb = n;
  if (mode == -1) {
    // The remaining nodes are numbered after the boundary nodes, which makes the map a full
    // permutation. The caller gets the map and the grid is unchanged.
    for (int v = 1, k = n; v <= nnode; ++v)
      if (!m[v]) m[v] = ++k;
    return 0;
  }
  // Modes other than 1 and -1 also hand the map to the caller, with 0 for each node off the
  // boundary.
  if (mode != 1) return 0;
  for (int v = 1; v <= nnode; ++v) {
    const int k = m[v];
    if (!k) continue;
    // The new number k is never above v, so going upwards overwrites no value that is still to be
    // read.
    x[2 * k] = x[2 * v], x[2 * k + 1] = x[2 * v + 1];
    if (dnode1) dnode1[k] = dnode1[v];
    if (dnode2) dnode2[k] = dnode2[v];
  }
  for (int e = 1; e <= nbedge; ++e) inibe[2 * e] = m[inibe[2 * e]], inibe[2 * e + 1] = m[inibe[2 * e + 1]];
  ug_free(*map);
  *map = nullptr;
  return 0;
}

int ug2_extract_edge(int id, int nbedge, int nnode, int* nbedge_out, int* nnode_out, const int* ie1, const int* ie2,
                     const int* idibe, const int* inibe, int** ie1_out, int** ie2_out, int** inibe_out,
                     const double* dn1, const double* dn2, const double* x, double** dn1_out, double** dn2_out,
                     double** x_out) {
  *nbedge_out = *nnode_out = 0;
  *ie1_out = *ie2_out = *inibe_out = nullptr;
  *x_out = nullptr;
  int err = 0;
  const std::size_t ne = std::size_t(std::max(nbedge, 0)), nn = std::size_t(std::max(nnode, 0));
  // The output sizes are not known yet, so the arrays are allocated for the whole input and shrunk
  // at the end.
  if (ie1) *ie1_out = static_cast<int*>(ug_malloc(&err, (ne + 1) * sizeof(int)));
  if (ie2) *ie2_out = static_cast<int*>(ug_malloc(&err, (ne + 1) * sizeof(int)));
  *inibe_out = static_cast<int*>(ug_malloc(&err, (2 * ne + 2) * sizeof(int)));
  *x_out = static_cast<double*>(ug_malloc(&err, (2 * nn + 2) * sizeof(double)));
  auto* map = static_cast<int*>(ug_malloc(&err, (nn + 1) * sizeof(int)));
  if (err > 0) {
    ug_free(map);
    return ug3::fail(100210, "unable to allocate required memory");
  }
  std::fill(map, map + nn + 1, 0);
  int n = 0;
  for (int e = 1; e <= nbedge; ++e) {
    if (idibe[e] != id) continue;
    ++n;
    // The copied edges keep their old node numbers for now, since the map gets its final numbers
    // only after all edges have been seen.
    map[inibe[2 * e]] = map[inibe[2 * e + 1]] = 1;
    (*inibe_out)[2 * n] = inibe[2 * e], (*inibe_out)[2 * n + 1] = inibe[2 * e + 1];
    if (ie1) (*ie1_out)[n] = ie1[e];
    if (ie2) (*ie2_out)[n] = ie2[e];
  }
  int m = 0;
  for (int v = 1; v <= nnode; ++v) {
    if (!map[v]) continue;
    map[v] = ++m;
    (*x_out)[2 * m] = x[2 * v], (*x_out)[2 * m + 1] = x[2 * v + 1];
    // The nodal data arrays are not allocated here: they are filled only if the caller passes one,
    // with room for entry m.
    if (dn1 && dn1_out && *dn1_out) (*dn1_out)[m] = dn1[v];
    if (dn2 && dn2_out && *dn2_out) (*dn2_out)[m] = dn2[v];
  }
  for (int k = 1; k <= n; ++k)
    (*inibe_out)[2 * k] = map[(*inibe_out)[2 * k]], (*inibe_out)[2 * k + 1] = map[(*inibe_out)[2 * k + 1]];
  ug_free(map);
  *nbedge_out = n, *nnode_out = m;
  err = 0;
  auto shrink = [&](auto** p, std::size_t count) {
    if (!*p) return;
    void* q = ug_realloc(&err, *p, count * sizeof(**p));
    // On a null result the pointer keeps its earlier value.
    if (q) *p = static_cast<std::remove_reference_t<decltype(*p)>>(q);
  };
  shrink(ie1_out, std::size_t(n) + 1);
  shrink(ie2_out, std::size_t(n) + 1);
  shrink(inibe_out, 2 * std::size_t(n) + 2);
  shrink(x_out, 2 * std::size_t(m) + 2);
  if (err > 0) return ug3::fail(100211, "unable to allocate required memory");
  return 0;
}

int ug2_qtria(int* nelem, int* nquad, int** iniel, const int* iniq, const double* x) {
  if (*nquad <= 0) return 0;
  const int n0 = *nelem, nq = *nquad;
  int err = 0;
  // Each quadrilateral becomes two triangles; the extra row is the unused row 0. *iniel and the
  // counts change only after this has succeeded.
  void* grown = ug_realloc(&err, *iniel, 3 * (std::size_t(n0) + 2 * std::size_t(nq) + 1) * sizeof(int));
  if (err > 0 || !grown) return ug3::fail(100200, "unable to allocate required memory");
  int* t = static_cast<int*>(grown);
  *iniel = t;
  auto cross = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
  for (int q = 1; q <= nq; ++q) {
    const int p[4] = {iniq[4 * q], iniq[4 * q + 1], iniq[4 * q + 2], iniq[4 * q + 3]};
    double px[4], py[4];
    for (int k = 0; k < 4; ++k) px[k] = x[2 * p[k]], py[k] = x[2 * p[k] + 1];
    auto dot = [&](int o, int a, int b) { return (px[a] - px[o]) * (px[b] - px[o]) + (py[a] - py[o]) * (py[b] - py[o]); };
    auto area = [&](int o, int a, int b) { return cross(px[a] - px[o], py[a] - py[o], px[b] - px[o], py[b] - py[o]); };
    // Dot over cross product is the cotangent of a corner angle. Corners 1 and 3 face diagonal
    // 0-2, corners 0 and 2 face diagonal 1-3.
    const double cot1 = dot(1, 0, 2) / area(0, 1, 2);  // (P1 - P0) x (P2 - P0)
    const double cot3 = dot(3, 0, 2) / area(0, 2, 3);  // (P2 - P0) x (P3 - P0)
    const double v = area(0, 1, 3), w = area(1, 2, 3);
    const double cot0 = dot(0, 1, 3) / v, cot2 = dot(2, 1, 3) / w;
    // The cotangent falls as the angle grows, so the minimum stands for the larger angle facing
    // each diagonal.
    const double c02 = std::min(cot1, cot3), c13 = std::min(cot0, cot2);
    // Quadrilateral q fills triangles n0 + 2q - 1 and n0 + 2q.
    int* a = t + 3 * (std::size_t(n0) + 2 * q - 1);
    // Cuts along 1-3 unless 0-2 is better by at least 0.001, or v and w differ in sign, which
    // means 1-3 does not split the shape into two triangles of one orientation. For corners (0,0),
    // (2,-1), (4,0), (2,1), c02 is -0.75 and c13 is 0.75, so the short diagonal 1-3 is used.
    if (c02 - c13 < 0.001 && v * w >= 0) {
      a[0] = p[0], a[1] = p[1], a[2] = p[3], a[3] = p[1], a[4] = p[2], a[5] = p[3];
    } else {
      a[0] = p[1], a[1] = p[2], a[2] = p[0], a[3] = p[2], a[4] = p[3], a[5] = p[0];
    }
  }
  *nelem = n0 + 2 * nq;
  *nquad = 0;
  return 0;
}

int ug2_sign(int nelem, int* iniel, const double* x) {
  if (nelem < 1) return 0;
  // Twice the signed area, positive for a counterclockwise triangle.
  auto a2 = [&](int e) {
    const int n0 = iniel[3 * e], n1 = iniel[3 * e + 1], n2 = iniel[3 * e + 2];
    return (x[2 * n1] - x[2 * n0]) * (x[2 * n2 + 1] - x[2 * n0 + 1]) -
           (x[2 * n2] - x[2 * n0]) * (x[2 * n1 + 1] - x[2 * n0 + 1]);
  };
  double lo = a2(1), hi = lo;
  for (int e = 2; e <= nelem; ++e) {
    const double a = a2(e);
    lo = std::min(lo, a), hi = std::max(hi, a);
  }
  // Mixed signs or a zero area fail before anything is changed: -1 and 3 give -3, while -4 and -1
  // give 4 and go on to be turned.
  if (lo * hi <= 0) return ug3::fail(216, "found element with negative area");
  // The swap also exchanges sides 0 and 2, so a neighbour map built earlier no longer fits.
  if (hi < 0)
    for (int e = 1; e <= nelem; ++e) std::swap(iniel[3 * e], iniel[3 * e + 2]);
  return 0;
}

// Gives the highest node number on an edge, or 0 without edges. This equals the count of boundary
// nodes only when they are numbered first, as ug2_reorderb arranges.
void ug2_nnodeb(int nbedge, int* nnodeb, const int* inibe) {
  int n = 0;
  for (int e = 1; e <= nbedge; ++e) n = std::max({n, inibe[2 * e], inibe[2 * e + 1]});
  *nnodeb = n;
}

// The search starts from node 1, so the grid needs at least one node.
void ug2_xmax(int nnode, double* xmax, double* xmin, double* ymax, double* ymin, const double* x) {
  *xmax = *xmin = x[2], *ymax = *ymin = x[3];
  for (int v = 2; v <= nnode; ++v) {
    *xmax = std::max(*xmax, x[2 * v]), *xmin = std::min(*xmin, x[2 * v]);
    *ymax = std::max(*ymax, x[2 * v + 1]), *ymin = std::min(*ymin, x[2 * v + 1]);
  }
}

void ug2_version(char* first, char* second, char* compile_date, char* version) {
  auto put = [](char* s, const char* text) {
    // Each buffer must hold 41 characters; copying at most 40 keeps the last one as the
    // terminating zero.
    std::memset(s, 0, 41);
    std::strncpy(s, text, 40);
  };
  put(first, "");
  put(second, "");
  put(compile_date, "12/28/26 @ 01:35AM");
  put(version, "1.0.0");
}
