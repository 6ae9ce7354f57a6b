// A handle filled with the unit cube of the fixtures, for the library tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "fixtures/meshes.hpp"
#include "include/vardoa.h"

namespace zubtest {

struct Freed {
  void operator()(ZubHandle* h) const { zubi_free(h); }
};
using Handle = std::unique_ptr<ZubHandle, Freed>;

// The cube [0,1]^3 of n^3 cells: its vertices, triangles (unless `notris`) and tetrahedra
// (unless `notets`), in a handle with room for `spare` more of each.
inline Handle cube_handle(int n, bool notris = false, bool notets = false, int spare = 0) {
  fixtures::TetMesh c = fixtures::cube(n);
  Handle h(zubi_new());
  zubi_setmaxsizes(h.get(), c.np + spare, c.nf + spare, c.ne + spare);
  for (int i = 0; i < c.np; ++i)
    zubi_addvertex(h.get(), c.coord[3 * i] / n, c.coord[3 * i + 1] / n, c.coord[3 * i + 2] / n, 0);
  if (!notris)
    for (int f = 0; f < c.nf; ++f) zubi_addtriangle(h.get(), c.bface[4 * f], c.bface[4 * f + 1], c.bface[4 * f + 2], c.bface[4 * f + 3]);
  if (!notets)
    for (int e = 0; e < c.ne; ++e)
      zubi_addtetrahedron(h.get(), c.intmat[4 * e], c.intmat[4 * e + 1], c.intmat[4 * e + 2], c.intmat[4 * e + 3], 1);
  return h;
}

// The cube of n^3 cells with its data structure built (the lines it prints swallowed).
inline Handle built_cube(int n, int spare = 0) {
  Handle h = cube_handle(n, false, false, spare);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(zubi_setdatastructure(h.get()), 0);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return h;
}

// Volume of the handle's tetrahedra and the smallest six-times-volume.
struct Volumes {
  double total = 0, smallest = 1e300;
};
inline Volumes volumes(ZubHandle* h) {
  Volumes v;
  int ne = 0;
  zubi_getnbrtetrahedra(h, &ne);
  for (int e = 1; e <= ne; ++e) {
    int t[4], ref;
    zubi_gettetrahedron(h, e, &t[0], &t[1], &t[2], &t[3], &ref);
    double x[4][3];
    for (int k = 0; k < 4; ++k) zubi_getvertex(h, t[k], &x[k][0], &x[k][1], &x[k][2], &ref);
    double u[3][3];
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) u[k][i] = x[k + 1][i] - x[0][i];
    const double d = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                     u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
    v.total += d / 6;
    v.smallest = d < v.smallest ? d : v.smallest;
  }
  return v;
}

}  // namespace zubtest
