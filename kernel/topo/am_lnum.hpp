// The local numbering of the kernel's elements, one definition for every kernel folder.
#pragma once

#include "support/cols.hpp"
#include "support/tetface.hpp"

// Edge k of a triangle is opposite its vertex k: (2,3), (3,1), (1,2).
inline constexpr int kTriEdge[3][2] = {{2, 3}, {3, 1}, {1, 2}};
// The six edges of a tetrahedron by local vertex: (1,2), (1,3), (1,4), (2,3), (2,4), (3,4).
inline constexpr int kTetEdge[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
// Edge k of a tetrahedron with the two other vertices: (a, b, c, d) an even permutation of the local
// vertices, the edge (a, b) first, in the order of the shell searches.
inline constexpr int kTetEdgeOther[6][4] = {{1, 2, 3, 4}, {2, 3, 1, 4}, {3, 1, 2, 4}, {1, 4, 2, 3}, {2, 4, 3, 1}, {3, 4, 1, 2}};
// The local number (1 to 4) of vertex v in tetrahedron e of the connectivity tm; 0 when e does not hold v.
inline int tet_slot(Cols<const int> tm, int e, int v) {
  for (int k = 1; k <= 4; ++k)
    if (tm(k, e) == v) return k;
  return 0;
}
