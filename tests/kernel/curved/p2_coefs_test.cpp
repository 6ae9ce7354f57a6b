#include "kernel/curved/p2_coefs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

// Control points (3 a node) of a quadratic triangle from vertices and mid-edge nodes (2-D).
std::vector<double> ctrl_of(const double (*v)[2], const double (*m)[2]) {
  std::vector<double> lag(18, 0.0);
  for (int i = 0; i < 3; ++i) {
    lag[3 * i] = v[i][0];
    lag[3 * i + 1] = v[i][1];
    lag[3 * (i + 3)] = m[i][0];
    lag[3 * (i + 3) + 1] = m[i][1];
  }
  P2TriangleLagrangeToBezier(3, lag.data(), lag.data());
  return lag;
}

double quality_of(const double (*v)[2], const double (*m)[2]) {
  std::vector<double> coor;
  for (int i = 0; i < 3; ++i) coor.insert(coor.end(), {v[i][0], v[i][1], 0.0});
  for (int i = 0; i < 3; ++i) coor.insert(coor.end(), {m[i][0], m[i][1], 0.0});
  const int iv[3] = {1, 2, 3}, ih[3] = {4, 5, 6};
  double q = 0;
  am_quality_p2tri_(coor.data(), iv, ih, q);
  return q;
}

void midpoints(const double (*v)[2], double (*m)[2]) {
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 2; ++k) m[i][k] = 0.5 * (v[i][k] + v[(i + 1) % 3][k]);
}

}  // namespace

TEST(P2Coefs, StraightTrianglesCoefficientsAndQuality) {
  const double s = 2.0, h = std::sqrt(3.0);
  const double eq[3][2] = {{0, 0}, {s, 0}, {1, h}};
  double m[3][2];
  midpoints(eq, m);
  const std::vector<double> c = ctrl_of(eq, m);
  double N[6], F[6], Fa[6], Nc[6];
  ComputeP2TriangleControlCoefficients_(c.data(), N);
  compute_p2_triangle_froebenius_coefficients_(c.data(), F);
  const double id[6] = {1, 0, 0, 1, 0, 1};
  compute_p2_triangle_froebenius_coefficients_aniso_(c.data(), id, Fa);
  p2_jacob_coefs2d0_(&c[0], &c[3], &c[6], &c[9], &c[12], &c[15], Nc);
  const double area = 0.5 * s * h;
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(N[k], 2 * area, 1e-14);
    EXPECT_NEAR(Nc[k], 2 * area, 1e-14);
    EXPECT_NEAR(F[k], 3 * s * s, 1e-13);
    EXPECT_EQ(Fa[k], F[k]);
  }
  EXPECT_NEAR(quality_of(eq, m), 1.0, 1e-15);
  // the unit right triangle: (1 + 1 + 2) / (4 sqrt 3 / 2)
  const double rt[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  midpoints(rt, m);
  EXPECT_NEAR(quality_of(rt, m), 4.0 / (2.0 * std::sqrt(3.0)), 1e-15);
  // clockwise: negative coefficients and quality
  const double cw[3][2] = {{0, 0}, {0, 1}, {1, 0}};
  midpoints(cw, m);
  const std::vector<double> cc = ctrl_of(cw, m);
  ComputeP2TriangleControlCoefficients_(cc.data(), N);
  for (double n : N) EXPECT_NEAR(n, -1.0, 1e-15);
  EXPECT_LT(quality_of(cw, m), 0.0);
  // identical points: Nmin clamped to +1e-15 and F = 0
  const double same[3][2] = {{1, 1}, {1, 1}, {1, 1}};
  midpoints(same, m);
  EXPECT_EQ(quality_of(same, m), 0.0);
}

TEST(P2Coefs, MidEdgeNodeMovesTheJacobianCoefficients) {
  const double v[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (double d : {0.0, 0.1, 0.25, 0.4, 1.2}) {
    SCOPED_TRACE(d);
    const double m[3][2] = {{0.5, d}, {0.5, 0.5}, {0, 0.5}};
    const std::vector<double> c = ctrl_of(v, m);
    double N[6];
    p2_jacob_coefs2d0_(&c[0], &c[3], &c[6], &c[9], &c[12], &c[15], N);
    const double want[6] = {1, 1 - 4 * d, 1, 1 - 2 * d, 1 - 2 * d, 1};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(N[k], want[k], 1e-15);
    // the tabulated engine gives the same six numbers in its position order
    double Nt[6];
    ComputeP2TriangleControlCoefficients_(c.data(), Nt);
    const double pos[6] = {N[1], N[4], N[2], N[3], N[5], N[0]};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(Nt[k], pos[k], 1e-15);
    // the quality turns negative once the node passes a quarter (N2 < 0)
    EXPECT_EQ(quality_of(v, m) < 0, d > 0.25);
  }
}

TEST(P2Coefs, DerivativesMatchDifferenceQuotientsOfNodeMoves) {
  const double v[3][2] = {{0.1, -0.2}, {1.3, 0.1}, {0.2, 1.1}};
  double m[3][2] = {{0.7, -0.3}, {0.9, 0.8}, {0.0, 0.5}};
  const std::vector<double> c = ctrl_of(v, m);
  const int free[3] = {1, 1, 1};
  double N[6], dN[36];
  p2_jacob_coefs2d_deriv_(&c[0], &c[3], &c[6], &c[9], &c[12], &c[15], free, N, dN);
  const double h = 1e-6;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 2; ++k) {
      double mp[3][2], mm[3][2];
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 2; ++b) mp[a][b] = mm[a][b] = m[a][b];
      mp[j][k] += h;
      mm[j][k] -= h;
      const std::vector<double> cp = ctrl_of(v, mp), cm = ctrl_of(v, mm);
      double Np[6], Nm[6];
      p2_jacob_coefs2d0_(&cp[0], &cp[3], &cp[6], &cp[9], &cp[12], &cp[15], Np);
      p2_jacob_coefs2d0_(&cm[0], &cm[3], &cm[6], &cm[9], &cm[12], &cm[15], Nm);
      for (int q = 0; q < 6; ++q) EXPECT_NEAR(dN[6 * q + 2 * j + k], (Np[q] - Nm[q]) / (2 * h), 1e-8) << q << j << k;
    }
  // coefficients that do not depend on a node: N3 on C12, N1 on C23, N2 on C31
  EXPECT_EQ(dN[6 * 2 + 0], 0.0);
  EXPECT_EQ(dN[6 * 0 + 2], 0.0);
  EXPECT_EQ(dN[6 * 1 + 4], 0.0);
  // only free nodes are written
  double dk[36];
  for (double& x : dk) x = 9.0;
  const int only2[3] = {0, 1, 0};
  p2_jacob_coefs2d_deriv_(&c[0], &c[3], &c[6], &c[9], &c[12], &c[15], only2, N, dk);
  EXPECT_EQ(dk[0], 9.0);
  EXPECT_EQ(dk[2], dN[2]);
}

TEST(P2Coefs, TableEntryMatchesClosedFormAndStraightTetrahedron) {
  // p2_jacob_coefs2d_ with mid-edge nodes at the midpoints equals the closed form on those points
  const std::vector<double> coord = {0, 0, 0, 2, 0.5, 0, 0.3, 1.7, 0, 1, 0.25, 0, 1.15, 1.1, 0, 0.15, 0.85, 0};
  const int tri[3] = {1, 2, 3}, ho[3] = {4, 5, 6};
  double Nl[6], Nb[6];
  p2_jacob_coefs2d_({coord.data(), 3}, {tri, 3}, {ho, 3}, 1, 1, Nl);
  p2_jacob_coefs2d0_(&coord[0], &coord[3], &coord[6], &coord[9], &coord[12], &coord[15], Nb);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(Nl[k], Nb[k], 1e-15);

  const double P[4][3] = {{0, 0, 0}, {1.5, 0.1, 0}, {0.2, 1.2, 0.1}, {0.3, 0.2, 0.9}};
  std::vector<double> lag(30, 0.0);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) lag[3 * i + k] = P[i][k];
  const int e[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 3; ++k) lag[3 * (4 + i) + k] = 0.5 * (P[e[i][0]][k] + P[e[i][1]][k]);
  P2TetrahedronLagrangeToBezier(3, lag.data(), lag.data());
  double N[20];
  ComputeP2TetraControlCoefficients(lag.data(), N);
  double a[3], b[3], c[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = P[1][k] - P[0][k];
    b[k] = P[2][k] - P[0][k];
    c[k] = P[3][k] - P[0][k];
  }
  const double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  for (double n : N) EXPECT_NEAR(n, det, 1e-14);
}

TEST(P2Coefs, PositionsAndInvalidMultiIndices) {
  EXPECT_EQ(posTri(2, 0, 2, 0), 0);
  EXPECT_EQ(posTri(2, 1, 0, 1), 4);
  EXPECT_EQ(posTri(2, 2, 0, 0), 5);
  EXPECT_EQ(posTet(2, 0, 2, 0, 0), 0);
  EXPECT_EQ(posTet(2, 0, 1, 0, 1), 1);
  EXPECT_EQ(posTet(2, 0, 0, 2, 0), 5);
  EXPECT_EQ(posTet(2, 2, 0, 0, 0), 9);
  EXPECT_EQ(posTet(3, 3, 0, 0, 0), 19);
  testing::internal::CaptureStderr();
  const int code = capture::fatal_code([] { posTri(2, 1, 1, 1); });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 13);
  EXPECT_EQ(err, " #ERROR : posTri wrong coefficients in input\n");
}

TEST(P2Coefs, CavityConstraints) {
  // two straight triangles: one counter-clockwise, one clockwise; the node of edge (1,2) of the
  // first is free (variable 1), every other node fixed
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5, 0, 0, 0.5, 0.5, 0, 0, 0.5, 0,
                               2, 0, 0, 2, 1, 0, 3, 0, 0, 2, 0.5, 0, 2.5, 0.5, 0, 2.5, 0, 0};
  const int tri[6] = {1, 2, 3, 7, 8, 9}, ho[6] = {4, 5, 6, 10, 11, 12};
  std::vector<int> ivar = {0, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0};  // ivar - ioff = 1 for point 4
  const double X[2] = {0.5, 0.1};               // the free node moved to (0.5, 0.1)
  const int icons[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<double> CV(12, 0.0), CJ(2 * 1 * 12, 0.0);
  std::vector<int> mark(2, 0);
  StampCounter counter(5);
  const double eps = 1e-3;
  cstr_p2valcavc2d_(2, {coord.data(), 3}, 10, Vec1<const int>(ivar.data()), 1, 2, {tri, 3}, {ho, 3}, {X, 2},
                    {icons, 6}, counter, Vec1<int>(mark.data()), Vec1<double>(CV.data()), CJ.data(), 1, eps);
  EXPECT_EQ(mark[0], 6);
  EXPECT_EQ(mark[1], 6);
  // the first triangle with its node at (0.5, d = 0.1): N = (1, 1 - 4d, 1, 1 - 2d, 1 - 2d, 1), A2 = 1
  const double want[6] = {1, 0.6, 1, 0.8, 0.8, 1};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(CV[k], eps - want[k], 1e-15);
  // the second, clockwise with fixed straight nodes: eps + 1 everywhere
  for (int k = 6; k < 12; ++k) EXPECT_NEAR(CV[k], eps + 1.0, 1e-15);
  // Jacobian of the first triangle's constraints in the free node: -dN / A2, d/dy of N2 = -4
  EXPECT_NEAR(CJ[2 * 1 + 1], 4.0, 1e-14);
  EXPECT_NEAR(CJ[2 * 2 + 0], 0.0, 1e-14);  // N3 does not depend on the node
  // no entry for the fixed nodes of the second triangle
  for (int i = 6; i < 12; ++i) {
    EXPECT_EQ(CJ[2 * i], 0.0);
    EXPECT_EQ(CJ[2 * i + 1], 0.0);
  }
}
