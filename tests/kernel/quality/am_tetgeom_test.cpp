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

// Six times the signed volume from the edge vectors.
double det6(const double* e) {
  return e[0] * (e[4] * e[8] - e[5] * e[7]) + e[1] * (e[5] * e[6] - e[3] * e[8]) + e[2] * (e[3] * e[7] - e[4] * e[6]);
}

// Positive, flat-ish, stretched and inverted tetrahedra: n_k is det times the gradient of lambda_k,
// so the linear interpolant of any affine field has the gradient of that field, and the symmetric
// gradient of an affine vector field x -> M x + c is sym(M), whatever the shape or orientation.
TEST(TetGeom, ScaledBasisGradientsReproduceAffineFields) {
  const double tets[][4][3] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0.3, -0.2, 1.1}, {2.0, 0.1, 0.9}, {0.7, 1.8, 1.3}, {0.9, 0.6, 2.9}},
      {{0, 0, 0}, {1e3, 0, 0}, {0, 1e-3, 0}, {0.2, 0.3, 1e-2}},
      {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  // negative orientation
  };
  const double b[3] = {0.7, -1.3, 2.1};
  const double M[3][3] = {{1.0, 2.0, -0.5}, {0.3, -4.0, 1.5}, {2.5, 0.25, 3.0}};
  for (const auto& p : tets) {
    double e[18], n[12];
    edges_of(p, e);
    gettetnrm_(n, e);
    const double det = det6(e);
    const double scale = std::fabs(det) + 1.0;
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(n[q] + n[3 + q] + n[6 + q] + n[9 + q], 0.0, 1e-12 * scale);
    // n_k . (P_j - P_i) = det (delta_kj - delta_ki)
    for (int k = 0; k < 4; ++k)
      for (int j = 1; j < 4; ++j) {
        double d = 0.0;
        for (int q = 0; q < 3; ++q) d += n[3 * k + q] * (p[j][q] - p[0][q]);
        EXPECT_NEAR(d, det * ((k == j) - (k == 0)), 1e-9 * scale);
      }
    double u[4], G[12];
    for (int k = 0; k < 4; ++k) {
      u[k] = 0.4 + b[0] * p[k][0] + b[1] * p[k][1] + b[2] * p[k][2];
      for (int a = 0; a < 3; ++a) G[3 * k + a] = 1.0 + M[a][0] * p[k][0] + M[a][1] * p[k][1] + M[a][2] * p[k][2];
    }
    double g[3], h[6];
    getelmgra_(g, u, n);
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(g[q], det * b[q], 1e-9 * scale * std::fabs(det) + 1e-12);
    getelmhes_(h, G, n);
    const double want[6] = {M[0][0], 0.5 * (M[0][1] + M[1][0]), 0.5 * (M[0][2] + M[2][0]),
                            M[1][1], 0.5 * (M[1][2] + M[2][1]), M[2][2]};
    for (int q = 0; q < 6; ++q) EXPECT_NEAR(h[q], det * want[q], 1e-9 * scale * std::fabs(det) + 1e-12) << q;
  }
}

}  // namespace
