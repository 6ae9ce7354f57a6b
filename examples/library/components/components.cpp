// The libraries of vardo.a that other programs link through their public functions, each called
// once from its installed headers: the display interface (node count of a degree-2 tetrahedron),
// the element library (area of a straight degree-2 triangle through its element map) and the
// grid-library suite's layer library (the laminar flat-plate layer thickness). Prints one line a
// library and ends with status 0 when each gives what it must.
#include <cmath>
#include <cstdio>

#include "gridlib/vrent3/vrent3.hpp"
#include "highorder/qwk_libtet.hpp"
#include "xov/xov_types.hpp"

int main() {
  int failed = 0;

  char status[kXovStatusLen] = {};
  const int nodes = xov_Typ2Siz(xov_TetrahedronType(2), status);
  std::printf("components: display interface: a degree-2 tetrahedron has %d nodes\n", nodes);
  failed += nodes != 10;

  // the triangle (0,0,0) (1,0,0) (0,1,0) at its display nodes: the nodes' barycentric coordinates
  // applied to the vertices
  double ref[18], crd[18];
  qwk_CreateP2TriPelmoGeometry(ref);
  const double v[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int j = 0; j < 6; ++j)
    for (int d = 0; d < 3; ++d)
      crd[3 * j + d] = ref[3 * j] * v[0][d] + ref[3 * j + 1] * v[1][d] + ref[3 * j + 2] * v[2][d];
  const double area = qwk_Aera3DPkTri(2, ref, crd);
  std::printf("components: element library: the degree-2 triangle has area %.12g\n", area);
  failed += !(std::fabs(area - 0.5) < 1e-9);

  const double re = 1e6, x = 0.5, del = bl1_del(1, re, x);
  std::printf("components: grid-library suite: laminar layer thickness %.6g at x = %g, Re = %g\n", del, x, re);
  failed += !(std::fabs(del - 5 * x / std::sqrt(re * x)) < 1e-9 * del + 1e-15);

  std::printf("components: %s\n", failed ? "FAILED" : "passed");
  return failed ? 1 : 0;
}
