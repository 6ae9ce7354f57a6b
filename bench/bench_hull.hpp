// The neighbours and the boundary of a tetrahedral mesh as the bench programs build them for the
// kernel's routines: the tetrahedron neighbours, an outward triangle on every free face and the
// triangles' neighbours.
#pragma once

#include <cstddef>
#include <vector>

#include "kernel/topo/am_topo.hpp"
#include "support/cols.hpp"
#include "support/tetface.hpp"

namespace bench {

// The hull of the ne tetrahedra im of np vertices: es (4 per tetrahedron, 0 on entry) takes their
// neighbours, each free face an outward triangle in bface (its tetrahedron in the fourth slot, es
// minus the triangle's number there) and fsufa the triangles' neighbours. Returns the triangle count.
inline int tet_hull(int np, int ne, Cols<int> im, Cols<int> es, std::vector<int>& bface, std::vector<int>& fsufa) {
  {
    std::vector<int> head(std::size_t(np) * 3 + 1), link(std::size_t(ne) * 4 + 1);
    int nfree = 0;
    invois_(int(head.size()), ne, int(link.size()), im, es, Vec1<int>(head.data()), Vec1<int>(link.data()), nfree);
  }
  bface.clear();
  int nf = 0;
  for (int e = 1; e <= ne; ++e)
    for (int f = 1; f <= 4; ++f)
      if (es(f, e) == 0) {
        ++nf;
        bface.insert(bface.end(), {im(kTetFace[f - 1][0], e), im(kTetFace[f - 1][2], e), im(kTetFace[f - 1][1], e), e});
        es(f, e) = -nf;
      }
  fsufa.assign(bface.size(), 0);
  std::vector<int> head(std::size_t(np) * 2 + 1), link(std::size_t(nf) * 3 + 1);
  int nopen = 0;
  invoif_(int(head.size()), int(link.size()), nf, Cols<const int>(bface.data(), 4), Cols<int>(fsufa.data(), 4),
          Vec1<int>(head.data()), Vec1<int>(link.data()), nopen);
  return nf;
}

}  // namespace bench
