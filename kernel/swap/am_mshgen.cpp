#include "kernel/swap/am_mshgen.hpp"


#include "kernel/cavity/am_genins.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "support/cols.hpp"

namespace {

// The two faces (numbered by their opposite vertex) that share each edge (1,2), (1,3), (1,4),
// (2,3), (2,4), (3,4).
constexpr int kEdgeFaces[6][2] = {{3, 4}, {2, 4}, {2, 3}, {1, 4}, {1, 3}, {1, 2}};
}  // namespace

void am_flagsliver_(int insdum, const int* insiopt, const double* insropt, int, int nnode, int, int,
                    const double* coord, const int* intmat, int* flag, int& n33, int& n42, int first, int last) {
  n33 = 0;
  n42 = 0;
  const double c = insgetangsliver_(insdum, insiopt, insropt);
  if (last < first) return;
  Cols<const int> tm(intmat, nnode);
  Cols<const double> xyz(coord, 3);
  for (int e = first; e <= last; ++e) {
    flag[e - 1] = 0;
    if (tm(1, e) <= 0) continue;
    // Edge vectors P2-P1, P3-P1, P4-P1, P3-P2, P4-P2, P4-P3; the test reads products of normal
    // pairs only, so the side the normals point to does not matter.
    const double* p[4] = {xyz.col(tm(1, e)), xyz.col(tm(2, e)), xyz.col(tm(3, e)), xyz.col(tm(4, e))};
    constexpr int kEdge[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    double edg[18], nrm[4][3];
    for (int k = 0; k < 6; ++k)
      for (int i = 0; i < 3; ++i) edg[3 * k + i] = p[kEdge[k][1]][i] - p[kEdge[k][0]][i];
    gettetnrmunit_(&nrm[0][0], edg);
    int a = 0, b = 0;
    for (const auto& ef : kEdgeFaces) {
      const double* n1 = nrm[ef[0] - 1];
      const double* n2 = nrm[ef[1] - 1];
      const double dot = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
      if (dot > c) ++a;
      if (dot < -c) ++b;
    }
    if (b == 3 && a == 3) {
      flag[e - 1] = 1;
      ++n33;
    } else if (b == 4 && a == 2) {
      flag[e - 1] = 1;
      ++n42;
    }
  }
}
