#include "kernel/swap/am_mshgen.hpp"

#include <cmath>

#include "kernel/cavity/am_genins.hpp"
#include "support/cols.hpp"

namespace {

// The two faces (numbered by their opposite vertex) that share each edge (1,2), (1,3), (1,4),
// (2,3), (2,4), (3,4).
constexpr int kEdgeFaces[6][2] = {{3, 4}, {2, 4}, {2, 3}, {1, 4}, {1, 3}, {1, 2}};
// Face k (opposite vertex k), ordered so that every normal points the same way (outwards for a
// positive tetrahedron).
constexpr int kFaceOut[4][3] = {{2, 3, 4}, {1, 4, 3}, {1, 2, 4}, {1, 3, 2}};

// Unit normals of the four faces; a null face keeps a zero normal.
void face_normals(const double* p[4], double nrm[4][3]) {
  for (int k = 0; k < 4; ++k) {
    const double* a = p[kFaceOut[k][0] - 1];
    const double* b = p[kFaceOut[k][1] - 1];
    const double* c = p[kFaceOut[k][2] - 1];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int i = 0; i < 3; ++i) nrm[k][i] = len > 0.0 ? n[i] / len : 0.0;
  }
}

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
    const double* p[4] = {xyz.col(tm(1, e)), xyz.col(tm(2, e)), xyz.col(tm(3, e)), xyz.col(tm(4, e))};
    double nrm[4][3];
    face_normals(p, nrm);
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
