#include "kernel/quality/am_tetgeom.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixtures/capture.hpp"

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

TEST(TetGeom, SmallProductsAndDeterminants) {
  const double a[3] = {1, 2, 3}, b[3] = {-2, 0.5, 4};
  double w[3];
  crosprd_(w, a, b);
  EXPECT_DOUBLE_EQ(w[0] * a[0] + w[1] * a[1] + w[2] * a[2], 0.0);
  EXPECT_DOUBLE_EQ(w[0] * b[0] + w[1] * b[1] + w[2] * b[2], 0.0);
  EXPECT_DOUBLE_EQ(w[0], 6.5);
  EXPECT_DOUBLE_EQ(w[1], -10.0);
  EXPECT_DOUBLE_EQ(w[2], 4.5);
  // A non-symmetric full matrix (column-major): det and M v against the rows written out.
  const double m[9] = {2, 0, 1, 3, 1, 0, -1, 4, 5};  // rows (2 3 -1), (0 1 4), (1 0 5)
  EXPECT_DOUBLE_EQ(getdet33_(m), 2 * (5 - 0) - 3 * (0 - 4) + -1 * (0 - 1));
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_DOUBLE_EQ(getdet33_(id), 1.0);
  double v[3] = {1, -1, 2};
  applymet_(m, v);
  EXPECT_DOUBLE_EQ(v[0], 2 - 3 - 2);
  EXPECT_DOUBLE_EQ(v[1], 0 - 1 + 8);
  EXPECT_DOUBLE_EQ(v[2], 1 + 0 + 10);
  const double met[6] = {4, 1, 0.5, 3, 0.2, 2};
  const double u[3] = {1, -2, 0.5};
  mu3_(u, met, w);
  EXPECT_DOUBLE_EQ(w[0], 4 - 2 + 0.25);
  EXPECT_DOUBLE_EQ(w[1], 1 - 6 + 0.1);
  EXPECT_DOUBLE_EQ(w[2], 0.5 - 0.4 + 1);
}

TEST(TetGeom, TwoDimensionalMetricFromItsEigenpairs) {
  const double lam[2] = {4, 1};
  const double id[4] = {1, 0, 0, 1};
  double m2[3];
  getmet2_(lam, id, m2);
  EXPECT_DOUBLE_EQ(m2[0], 4.0);
  EXPECT_DOUBLE_EQ(m2[1], 0.0);
  EXPECT_DOUBLE_EQ(m2[2], 1.0);
  // A rotation by 30 degrees: the rebuilt metric has its eigenvectors and eigenvalues.
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  const double r[4] = {c, s, -s, c};
  getmet2_(lam, r, m2);
  for (int k = 0; k < 2; ++k) {
    const double x = r[2 * k], y = r[2 * k + 1];
    EXPECT_NEAR(m2[0] * x + m2[1] * y, lam[k] * x, 1e-14);
    EXPECT_NEAR(m2[1] * x + m2[2] * y, lam[k] * y, 1e-14);
  }
}

TEST(TetGeom, MetricGeometryOfTheCornerTet) {
  const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double e[18], q[6], a[4], vol = 0;
  edges_of(p, e);
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(capture::output_of([&] { getetgeoinfo_(e, id, vol, q, a); }), "");
  EXPECT_DOUBLE_EQ(vol, 1.0);
  const double wq[6] = {1, 1, 1, 2, 2, 2}, wa[4] = {3, 1, 1, 1};
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(q[k], wq[k]) << k;
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(a[k], wa[k]) << k;
  // In 4 I every length doubles: V by 8, Q by 4, A by 16.
  const double m4[9] = {4, 0, 0, 0, 4, 0, 0, 0, 4};
  getetgeoinfo_(e, m4, vol, q, a);
  EXPECT_DOUBLE_EQ(vol, 8.0);
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(q[k], 4 * wq[k]);
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(a[k], 16 * wa[k]);
  // A metric of negative determinant is reported with its matrix; the values still come.
  const double bad[9] = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::string out = capture::output_of([&] { getetgeoinfo_(e, bad, vol, q, a); });
  EXPECT_EQ(out.rfind("   ## ERROR: GETTETGEOINFO: INVALID METRIC \nMet = [", 0), 0u) << out;
  EXPECT_EQ(capture::count_of(out, "\n"), 4);
  EXPECT_DOUBLE_EQ(vol, 1.0);
  EXPECT_DOUBLE_EQ(q[0], -1.0);
}

TEST(TetGeom, UnfoldingAboutAVertexTurnsTheOthersOntoItsDirection) {
  const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2, 0.3, 1}};
  const double coord[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.2, 0.3, 1};
  const int tet[4] = {1, 2, 3, 4};
  double plain[18];
  edges_of(p, plain);
  // Equal directions: the plain edge vectors, N the directions.
  {
    const double dir[12] = {0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 2};
    double e[18], n[12];
    gettetedgmap_(1, e, tet, {coord, 3}, {dir, 3}, n);
    for (int i = 0; i < 18; ++i) EXPECT_DOUBLE_EQ(e[i], plain[i]) << i;
    for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(n[i], dir[i]) << i;
  }
  // A zero reference direction: plain edge vectors and N not written.
  {
    const double dir[12] = {0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0};
    double e[18], n[12];
    for (double& v : n) v = -9.0;
    gettetedgmap_(2, e, tet, {coord, 3}, {dir, 3}, n);
    for (int i = 0; i < 18; ++i) EXPECT_DOUBLE_EQ(e[i], plain[i]) << i;
    for (double v : n) EXPECT_EQ(v, -9.0);
  }
  // Vertex 2 has the direction x, the reference (vertex 1) z: vertex 2 is turned about P1 by the
  // quarter turn carrying x onto z, its direction with it; the lengths from P1 stay.
  {
    const double dir[12] = {0, 0, 1, 3, 0, 0, 0, 0, 1, 0, 0, 0};
    double e[18], n[12];
    gettetedgmap_(1, e, tet, {coord, 3}, {dir, 3}, n);
    EXPECT_NEAR(e[0], 0.0, 1e-15);
    EXPECT_NEAR(e[1], 0.0, 1e-15);
    EXPECT_NEAR(e[2], 1.0, 1e-15);
    EXPECT_NEAR(n[3], 0.0, 1e-15);
    EXPECT_NEAR(n[5], 3.0, 1e-15);
    for (int i = 3; i < 9; ++i) EXPECT_DOUBLE_EQ(e[i], plain[i]) << i;  // vertices 3 and 4 stay
    EXPECT_DOUBLE_EQ(n[11], 0.0);  // the zero direction of vertex 4 stays zero
  }
}

}  // namespace

