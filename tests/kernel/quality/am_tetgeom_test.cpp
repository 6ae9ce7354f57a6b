#include "kernel/quality/am_tetgeom.hpp"

#include <gtest/gtest.h>

#include <cmath>


namespace {

// Edge vectors of the tetrahedron p (4 points) in the local edge order.
void edges_of(const double p[4][3], double* e) {
  const int ed[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (int k = 0; k < 6; ++k)
    for (int q = 0; q < 3; ++q) e[3 * k + q] = p[ed[k][1]][q] - p[ed[k][0]][q];
}

TEST(TetGeom, UnitNormalsOfTheCornerTetPointInwards) {
  const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double e[18], n[12];
  edges_of(p, e);
  gettetnrmunit_(n, e);
  const double s = -1.0 / std::sqrt(3.0);
  const double want[12] = {s, s, s, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(n[i], want[i], 1e-15) << i;
  // every normal points towards the vertex opposite its face
  for (int k = 0; k < 4; ++k) {
    const int on = (k + 1) % 4;  // a vertex of face k
    double d = 0.0;
    for (int q = 0; q < 3; ++q) d += n[3 * k + q] * (p[k][q] - p[on][q]);
    EXPECT_GT(d, 0.0) << k;
  }
}

TEST(TetGeom, DegenerateFaceKeepsAZeroNormal) {
  // P3 on the line P1 P2: face 4 (P1 P2 P3) is flat
  const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}};
  double e[18], n[12];
  edges_of(p, e);
  gettetnrmunit_(n, e);
  EXPECT_EQ(n[9], 0.0);
  EXPECT_EQ(n[10], 0.0);
  EXPECT_EQ(n[11], 0.0);
  EXPECT_NEAR(std::hypot(n[3], n[4], n[5]), 1.0, 1e-15);
}

}  // namespace
