#include "metric/am_tetgeo.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/quality/am_metric.hpp"

TEST(TetrahedronNormals, OutwardUnitNormalsOfTheFaces) {
  // The regular tetrahedron: unit normals, pairwise products -1/3, each pointing away from the
  // vertex opposite its face.
  const double s = std::sqrt(3.0), h = std::sqrt(2.0 / 3.0);
  const double xyz[12] = {0, 0, 0, 1, 0, 0, 0.5, s / 2, 0, 0.5, s / 6, h};
  const int tet[4] = {1, 2, 3, 4};
  double edg[18], nrm[12];
  gettetedg_(edg, tet, Cols<const double>(xyz, 3));
  gettetnrmunit_(nrm, edg);
  double c[3] = {0, 0, 0};
  for (int k = 0; k < 4; ++k)
    for (int q = 0; q < 3; ++q) c[q] += xyz[3 * k + q] / 4.0;
  for (int k = 0; k < 4; ++k) {
    const double* n = nrm + 3 * k;
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-14);
    const double* v = xyz + 3 * k;  // the vertex opposite face k lies inside
    EXPECT_LT(n[0] * (v[0] - c[0]) + n[1] * (v[1] - c[1]) + n[2] * (v[2] - c[2]), 0.0) << "face " << k + 1;
    for (int l = k + 1; l < 4; ++l) {
      const double* m = nrm + 3 * l;
      EXPECT_NEAR(n[0] * m[0] + n[1] * m[1] + n[2] * m[2], -1.0 / 3.0, 1e-14);
    }
  }
  // A face without area gets the zero vector.
  const double flat[12] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 1};
  gettetedg_(edg, tet, Cols<const double>(flat, 3));
  gettetnrmunit_(nrm, edg);
  EXPECT_EQ(nrm[9], 0.0);
  EXPECT_EQ(nrm[10], 0.0);
  EXPECT_EQ(nrm[11], 0.0);
}
