// The boundary of a rectangular uv mapping laid onto the unit square, corner to corner, each side
// spaced by its edge count; interior nodes get (0, 0) for the caller to fill.
#include <vector>

#include "gridlib/dgeom/dgeom_lines.hpp"

int dgeom_set_rect_uv_bnd(int idef) {
  int c[4];
  int err = dgeom_def_get_uv_corners(idef, &c[0], &c[1], &c[2], &c[3]);
  if (err != 0) return err;
  int itype = 0, nbface = 0, nnode = 0;
  int *inibf = nullptr, *idibf = nullptr;
  double *uv = nullptr, *xyz = nullptr;
  if ((err = dgeom_def_get(idef, &itype, &nbface, &nnode, &inibf, &idibf, &uv, &xyz)) > 0) return err;
  ug_set_double(2, 2 * nnode + 1, 0.0, uv);
  int nbedge = 0;
  int* inibe = nullptr;
  if ((err = dgeom_def_get_inibe(idef, &nbedge, &inibe)) > 0) return err;
  dgeoml::EdgeLinks links;
  if (!links.build(nbedge, nnode, inibe)) return dgeoml::no_memory(101812);
  // the edge starting at c1
  int e0 = 1;
  while (inibe[2 * e0] != c[0]) {
    e0 = links.next[e0];
    if (e0 == 1 || e0 == 0) return dgeoml::fail(1828, "error determining rectangular uv mapping");
  }
  bool forward = false;
  for (int e = e0, steps = 0;; e = links.next[e], ++steps) {
    const int end = e ? inibe[2 * e + 1] : c[0];
    if (end == c[1]) {
      forward = true;
      break;
    }
    if (end == c[3]) break;
    if (end == c[0] || steps > nbedge) return dgeoml::fail(1829, "error determining rectangular uv mapping");
  }
  // the loop's nodes from c1 in the direction c1, c2, c3, c4
  std::vector<int> loop{c[0]};
  int e = forward ? e0 : links.prev[e0];
  for (int steps = 0; e != 0 && steps <= nbedge; ++steps) {
    const int node = forward ? inibe[2 * e + 1] : inibe[2 * e];
    if (node == c[0]) break;
    loop.push_back(node);
    e = forward ? links.next[e] : links.prev[e];
  }
  loop.push_back(c[0]);
  static const double corner_uv[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  std::size_t from = 0;
  for (int side = 0; side < 4; ++side) {
    const int target = side < 3 ? c[side + 1] : c[0];
    std::size_t to = from + 1;
    while (to < loop.size() && loop[to] != target) ++to;
    if (to >= loop.size()) return dgeoml::fail(1829, "error determining rectangular uv mapping");
    const double b = double(to - from);
    for (std::size_t k = from; k <= to; ++k) {
      const double r = double(k - from) / b;
      for (int q = 0; q < 2; ++q)
        uv[2 * loop[k] + q] = corner_uv[side][q] + r * (corner_uv[side + 1][q] - corner_uv[side][q]);
    }
    from = to;
  }
  err = dgeom_def_reset(idef, nbface, nnode, &inibf, &idibf, &uv, &xyz);
  return err > 0 ? err : 0;
}
