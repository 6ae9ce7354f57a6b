// The display benches' input: a block of cubes, each cut into six tetrahedra around its main
// diagonal, put into a display object (as many tetrahedra as asked, the vertices numbered row by
// row, the block's vertices at the lattice points when asked).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "xov/xov_object.hpp"

namespace bench {

// Fills an empty object with nt tetrahedra (references 0); false when memory runs out.
inline bool xov_tet_block(XovObject* o, int nt, bool coordinates) {
  const int cubes = (nt + 5) / 6;
  const int m = std::max(1, static_cast<int>(std::ceil(std::cbrt(static_cast<double>(cubes)))));
  const auto vid = [m](int i, int j, int k) { return 1 + i + (m + 1) * (j + (m + 1) * k); };
  o->Dim = 3;
  o->Nbr[XovTetrahedron] = nt;
  o->Nod[XovTetrahedron] = static_cast<int*>(std::malloc(sizeof(int) * 4 * (static_cast<std::size_t>(nt) + 1)));
  o->Ref[XovTetrahedron] = static_cast<int*>(std::calloc(static_cast<std::size_t>(nt) + 1, sizeof(int)));
  if (!o->Nod[XovTetrahedron] || !o->Ref[XovTetrahedron]) {
    std::fprintf(stderr, "no memory for %d tetrahedra\n", nt);
    return false;
  }
  if (coordinates) {
    const std::size_t nv = static_cast<std::size_t>(m + 1) * (m + 1) * (m + 1);
    o->Crd = static_cast<double*>(std::malloc(sizeof(double) * 3 * (nv + 1)));
    if (!o->Crd) {
      std::fprintf(stderr, "no memory for %zu vertices\n", nv);
      return false;
    }
    o->Nbr[XovVertex] = static_cast<int>(nv);
    for (int k = 0; k <= m; ++k)
      for (int j = 0; j <= m; ++j)
        for (int i = 0; i <= m; ++i) {
          double* x = o->Crd + 3 * static_cast<std::size_t>(vid(i, j, k));
          x[0] = i, x[1] = j, x[2] = k;
        }
  }
  // The six tetrahedra of a cube along the path 0 -> 7 through the corners that differ in one bit.
  const int paths[6][2] = {{1, 2}, {1, 4}, {2, 1}, {2, 4}, {4, 1}, {4, 2}};
  int t = 0;
  for (int k = 0; k < m && t < nt; ++k)
    for (int j = 0; j < m && t < nt; ++j)
      for (int i = 0; i < m && t < nt; ++i)
        for (int p = 0; p < 6 && t < nt; ++p) {
          const int c1 = paths[p][0], c2 = c1 | paths[p][1];
          const int corners[4] = {0, c1, c2, 7};
          int* v = o->Nod[XovTetrahedron] + 4 * static_cast<std::size_t>(++t);
          for (int a = 0; a < 4; ++a) v[a] = vid(i + (corners[a] & 1), j + ((corners[a] >> 1) & 1), k + (corners[a] >> 2));
        }
  return true;
}

}  // namespace bench
