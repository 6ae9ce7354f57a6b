/*
 * Picks the wall triangles to extrude and runs the shared layer steps over them in one fixed
 * order; separately, marks tetrahedra by the layers of their four points.
 */
#include "kernel/legacy/am_extrudeold.hpp"

#include <vector>

void extrudelayold_(MonoLayer& m, int nlist, const int* list, int& refoff) {
  m.nprism = 0;
  refoff = 10000;
  std::vector<int> tris;
  for (int i = 0; i < nlist; ++i) {
    const int f = list[i];
    const int r = m.lfasu[f];
    // The range test on r has to stand before the srfflag read; a triangle whose reference is
    // outside 1..nsrf is left out.
    if (m.bface(1, f) > 0 && r >= 1 && r <= m.nsrf && m.srfflag[r] == 1) tris.push_back(f);
  }
  layer_capacities_(m, "EXTRUDELAY", tris, false);
  layer_points_(m, "EXTRUDELAY");
  layer_diagonals_(m, "EXTRUDELAY", m.nface);
  layer_shells_(m, "EXTRUDELAY", tris);
  layer_prisms_(m, "EXTRUDELAY", tris, false);
}

void colortet_(int it1, int it2, Cols<const int> intmat, Vec1<const int> blcol, Vec1<int> coltet, int l, int& count) {
  for (int t = it1; t <= it2; ++t) {
    if (intmat(1, t) <= 0) continue;
    int j = 0, up = 0;
    for (int k = 1; k <= 4; ++k) {
      const int c = blcol[intmat(k, t)];
      j += c == l ? 1 : 0;
      up += c == l + 1 ? 1 : 0;
    }
    // With l = 2, point colours 2 2 3 3 give j + up = 4 and colour 2; 2 3 3 4 give 3 and lead to
    // 100.
    if (j > 0 && j + up == 4) {
      coltet[t] = l;
    } else if (j > 0) {
      if (coltet[t] == 0) coltet[t] = 100;
      ++count;
    } else if (coltet[t] == 100) {
      coltet[t] = 0;
    }
  }
}

void swapbltet_() {}
