// Neighbour-consistency checks around one tetrahedron. They print what they find and set the flag
// (0 consistent, 1 not) and, on a fault, write the whole mesh to "debug.meshb"; they never end the
// run, the caller decides.
#pragma once
#include <string_view>

#include "support/cols.hpp"

// Knows internal surfaces (a triangle held by two tetrahedra) and skips open and non-manifold
// triangle edges. A deleted or out-of-range tetrahedron is not checked.
void chkvoi_(std::string_view label, int npoin, int nelem, int nface, Cols<const double> coord,
             Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface, Cols<const int> fsufa,
             Vec1<const int> lfasu, int t, int& ierr);
// chkvoi_ on every tetrahedron 1..nelem in order, with the same lines and files; a quick look at
// the neighbours and triangles passes the plainly linked ones first. Returns the number of faulty
// tetrahedra; with `first_only` the sweep ends at the first one (as a check that stops on a fault).
// A tetrahedron t with skip[t] not 0 is not checked (its neighbours still read it).
int chkvoi_all_(std::string_view label, int npoin, int nelem, int nface, Cols<const double> coord,
                Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface, Cols<const int> fsufa,
                Vec1<const int> lfasu, bool first_only = false, Vec1<const int> skip = {});
// For a mesh without internal surfaces whose triangles all have three neighbours.
void chkvoi2_(std::string_view label, int npoin, int nelem, int nface, Cols<const double> coord,
              Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface, Cols<const int> fsufa,
              Vec1<const int> lfasu, int t, int& ierr);

// The fact the checks above ask of face k (0..3) of tetrahedron t towards its tetrahedron
// neighbour v = esuel(k + 1, t): v's first link back to t, at its local face i (0..3), carries
// the same three vertices. Returns i, or -1 when v has no
// link back or that face differs.
inline int face_linked_back(Cols<const int> intmat, Cols<const int> esuel, int t, int k) {
  const int* tv = intmat.col(t);
  const int v = esuel(k + 1, t);
  const int* vn = esuel.col(v);
  int i = 0;
  while (vn[i] != t)
    if (++i == 4) return -1;
  const int* vv = intmat.col(v);
  for (int j = 0; j < 4; ++j) {
    if (j == k) continue;
    const int a = tv[j];
    if (a == vv[i] || (a != vv[0] && a != vv[1] && a != vv[2] && a != vv[3])) return -1;
  }
  return i;
}
