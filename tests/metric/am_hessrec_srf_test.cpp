#include "metric/am_hessrec_srf.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

// A triangulated surface with one boundary point per vertex (surface points, normal given).
struct Surface {
  int np = 0, nf = 0;
  std::vector<double> coord;  // 3 per vertex
  std::vector<int> bface;     // 4 per triangle
  std::vector<int> lpoib, bconi;
  std::vector<double> bconr;

  int vertex(double x, double y, double z, const double* nor, int type = 2) {
    for (double c : {x, y, z}) coord.push_back(c);
    ++np;
    lpoib.push_back(np);
    for (int c : {np, 0, 0, type, 1, 0}) bconi.push_back(c);
    for (double c : {0.0, 0.0, nor[0], nor[1], nor[2]}) bconr.push_back(c);
    return np;
  }
  void tri(int a, int b, int c) {
    for (int v : {a, b, c, 1}) bface.push_back(v);
    ++nf;
  }
  const double* normal(int v) const { return &bconr[5 * std::size_t(v - 1) + 2]; }

  struct Out {
    std::vector<double> grad, hess, weight;
    std::string log;
  };
  // Recovers the gradient and Hessian of u = c + b . x (gradients preset to g0 when given).
  Out recover(int imap, int mode, const double* b, const std::vector<double>* g0 = nullptr) const {
    Out o;
    std::vector<double> f;
    for (int i = 0; i < np; ++i) {
      const double* x = &coord[3 * std::size_t(i)];
      f.push_back(0.5 + b[0] * x[0] + b[1] * x[1] + b[2] * x[2]);
    }
    o.grad = g0 ? *g0 : std::vector<double>(3 * std::size_t(np), NAN);
    o.hess.assign(6 * std::size_t(np), NAN);
    o.weight.assign(std::size_t(np), NAN);
    o.log = capture::output_of([&] {
      hessrcvyl2srf_(imap, mode, np, nf, {bface.data(), 4}, {coord.data(), 3}, Vec1<const double>(f.data()),
                     Vec1<const int>(lpoib.data()), {bconi.data(), 6}, {bconr.data(), 5}, {o.grad.data(), 3},
                     {o.hess.data(), 6}, Vec1<double>(o.weight.data()));
    });
    return o;
  }
};

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

const double kB[3] = {0.3, 0.8, -0.5};

// An irregular triangulation of a square in a tilted plane, with a triangle of zero area and a
// deleted one among its triangles.
Surface tilted_square(double* nor) {
  const double t1[3] = {0.6, 0.0, 0.8}, t2[3] = {0.0, 1.0, 0.0};
  nor[0] = -0.8, nor[1] = 0.0, nor[2] = 0.6;  // t1 x t2
  Surface s;
  const int n = 4;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const bool inner = i > 0 && i < n && j > 0 && j < n;
      const double a = i + (inner ? 0.3 * std::sin(7.0 * i + 3.0 * j) : 0.0);
      const double b = j + (inner ? 0.3 * std::cos(5.0 * i - 2.0 * j) : 0.0);
      s.vertex(a * t1[0] + b * t2[0], a * t1[1] + b * t2[1], 1.0 + a * t1[2] + b * t2[2], nor);
    }
  auto id = [n](int i, int j) { return 1 + i + (n + 1) * j; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      if ((i + j) % 2 == 0) {
        s.tri(id(i, j), id(i + 1, j), id(i + 1, j + 1));
        s.tri(id(i, j), id(i + 1, j + 1), id(i, j + 1));
      } else {
        s.tri(id(i, j), id(i + 1, j), id(i, j + 1));
        s.tri(id(i + 1, j), id(i + 1, j + 1), id(i, j + 1));
      }
    }
  s.tri(id(1, 1), id(1, 1), id(2, 2));  // zero area
  s.tri(id(2, 2), id(3, 2), id(3, 3));
  s.bface[4 * std::size_t(s.nf - 1)] = -s.bface[4 * std::size_t(s.nf - 1)];  // deleted
  return s;
}

}  // namespace

TEST(SurfaceRecovery, LinearFieldOnAPlaneGivesItsInPlaneGradient) {
  double nor[3];
  const Surface s = tilted_square(nor);
  const double bn = dot(kB, nor);
  const double want[3] = {kB[0] - bn * nor[0], kB[1] - bn * nor[1], kB[2] - bn * nor[2]};
  for (int imap : {0, 1}) {
    const Surface::Out o = s.recover(imap, 1, kB);
    EXPECT_NE(o.log.find(imap ? "  Tangent-plane mapping " : "  No tangent-plane mapping "), std::string::npos);
    EXPECT_EQ(o.log.find("NOT CONNECTED"), std::string::npos);
    for (int i = 0; i < s.np; ++i) {
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(o.grad[3 * std::size_t(i) + a], want[a], 1e-12) << imap << " " << i + 1;
      for (int q = 0; q < 6; ++q) EXPECT_NEAR(o.hess[6 * std::size_t(i) + q], 0.0, 1e-11) << imap << " " << i + 1;
      EXPECT_GT(o.weight[std::size_t(i)], 0.0);
    }
  }
}

// Two triangles folded along the edge (1, 2): the ridge vertices carry the mean normal.
TEST(SurfaceRecovery, MappingTurnsContributionsIntoTheVertexPlane) {
  const double beta = 0.6;
  const double n1[3] = {0, 0, 1}, n2[3] = {0, std::sin(beta), std::cos(beta)};
  const double nm[3] = {0, std::sin(beta) / std::hypot(std::sin(beta), 1 + std::cos(beta)),
                        (1 + std::cos(beta)) / std::hypot(std::sin(beta), 1 + std::cos(beta))};
  for (int ridge_type : {2, 1}) {
    Surface s;
    s.vertex(0, 0, 0, nm, ridge_type);
    s.vertex(1, 0, 0, nm, ridge_type);
    s.vertex(0.4, 1, 0, n1);
    s.vertex(0.6, -std::cos(beta), std::sin(beta), n2);
    s.tri(1, 2, 3);
    s.tri(2, 1, 4);
    const Surface::Out plain = s.recover(0, 1, kB), mapped = s.recover(1, 1, kB);
    for (int v = 1; v <= 4; ++v) {
      const double* gp = &plain.grad[3 * std::size_t(v - 1)];
      const double* gm = &mapped.grad[3 * std::size_t(v - 1)];
      if (v <= 2 && ridge_type != 2) {
        // A line point is not mapped: the plain result.
        for (int a = 0; a < 3; ++a) EXPECT_DOUBLE_EQ(gm[a], gp[a]) << v;
        continue;
      }
      // A mapped surface point has its gradient in its own tangent plane; without the mapping the
      // ridge vertices keep a part across it.
      EXPECT_NEAR(dot(gm, s.normal(v)), 0.0, 1e-12) << v;
      if (v <= 2) {
        EXPECT_GT(std::fabs(dot(gp, s.normal(v))), 1e-3) << v;
      }
    }
    for (double h : mapped.hess) EXPECT_TRUE(std::isfinite(h));
  }
}

TEST(SurfaceRecovery, GivenGradientsAndUnconnectedVertices) {
  double nor[3];
  Surface s = tilted_square(nor);
  const int np0 = s.np;
  for (int k = 0; k < 20; ++k) s.vertex(10.0 + k, 0, 0, nor);
  // Unconnected vertices: 15 reports, then one closing line; zero gradient and Hessian.
  const Surface::Out o = s.recover(0, 1, kB);
  std::size_t pairs = 0;
  for (std::size_t at = o.log.find("  ## ERROR: HESSRCVYL2SRF: POINT ("); at != std::string::npos;
       at = o.log.find("  ## ERROR: HESSRCVYL2SRF: POINT (", at + 1))
    ++pairs;
  EXPECT_EQ(pairs, 15u);
  const std::size_t last = o.log.find("  -- NO MORE ERRORS PRINTED ");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(o.log.find("  -- NO MORE ERRORS PRINTED ", last + 1), std::string::npos);
  for (int v = np0 + 1; v <= s.np; ++v) {
    EXPECT_EQ(o.weight[std::size_t(v - 1)], 0.0);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(o.grad[3 * std::size_t(v - 1) + a], 0.0);
    for (int q = 0; q < 6; ++q) EXPECT_EQ(o.hess[6 * std::size_t(v - 1) + q], 0.0);
  }
  // Mode 0: the given gradients are kept, nothing is reported, the Hessian is still averaged (a
  // constant gradient has none).
  std::vector<double> g0(3 * std::size_t(s.np));
  for (std::size_t i = 0; i < g0.size(); ++i) g0[i] = kB[i % 3];
  const Surface::Out e = s.recover(0, 0, kB, &g0);
  EXPECT_EQ(e.grad, g0);
  EXPECT_NE(e.log.find("  Using exact gradiant "), std::string::npos);
  EXPECT_EQ(e.log.find("NOT CONNECTED"), std::string::npos);
  for (double h : e.hess) EXPECT_NEAR(h, 0.0, 1e-12);
}

TEST(SurfaceRecovery, TriangleGradient) {
  // The gradient lies in the plane and matches the differences along both edges.
  const double p[9] = {0.1, 0.2, 0.3, 1.4, -0.3, 0.9, 0.2, 1.1, -0.4};
  const double u[3] = {1.0, -2.0, 0.5};
  double g[3];
  gradsurf_(p, u, g);
  const double e1[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]}, e2[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  EXPECT_NEAR(dot(g, n), 0.0, 1e-12);
  EXPECT_NEAR(dot(g, e1), u[1] - u[0], 1e-12);
  EXPECT_NEAR(dot(g, e2), u[2] - u[0], 1e-12);
  // No area, no gradient.
  const double flat[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  gradsurf_(flat, u, g);
  EXPECT_EQ(g[0], 0.0);
  EXPECT_EQ(g[1], 0.0);
  EXPECT_EQ(g[2], 0.0);
}

TEST(SurfaceRecovery, TriangleHessianOfVertexGradients) {
  // The vertex gradients of a linear vector field G(x) = M x + b: in the plane z = 0 the tangential
  // gradient of component a is row a of M without its z entry, so h keeps M in the plane, halves the
  // entries that mix in z (only the z component varies along x and y) and has no h33.
  const double M[3][3] = {{2.0, 0.5, -0.3}, {0.5, -1.0, 0.7}, {-0.3, 0.7, 3.0}}, b[3] = {1.0, -2.0, 0.4};
  const double p[9] = {0.1, 0.2, 0.0, 1.4, -0.3, 0.0, 0.2, 1.1, 0.0};
  double G[9];
  for (int k = 0; k < 3; ++k)
    for (int a = 0; a < 3; ++a) G[3 * k + a] = b[a] + M[a][0] * p[3 * k] + M[a][1] * p[3 * k + 1];
  double h[6];
  hesssurf_(p, nullptr, G, h);
  const double expect[6] = {M[0][0], M[0][1], M[2][0] / 2, M[1][1], M[2][1] / 2, 0.0};
  for (int q = 0; q < 6; ++q) EXPECT_NEAR(h[q], expect[q], 1e-12) << q;
  // A constant vector field on a tilted triangle has no gradient.
  const double tilted[9] = {0.0, 0.0, 0.0, 1.0, 0.2, 0.5, -0.3, 1.0, 0.8};
  const double cst[9] = {1.0, -2.0, 0.4, 1.0, -2.0, 0.4, 1.0, -2.0, 0.4};
  hesssurf_(tilted, nullptr, cst, h);
  for (int q = 0; q < 6; ++q) EXPECT_NEAR(h[q], 0.0, 1e-12) << q;
}

TEST(SurfaceRecovery, Determinant) {
  struct Case {
    double a[9];  // by columns
    double det;
  };
  const Case cases[] = {{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 1.0},
                        {{0, 1, 0, 1, 0, 0, 0, 0, 1}, -1.0},     // two rows exchanged
                        {{2, 1, 0, -1, 3, 1, 0, 2, 4}, 24.0},   // not symmetric
                        {{1, 2, 3, 4, 5, 6, 2, 4, 6}, 0.0},      // two columns alike
                        {{4, 2, 0, -2, 6, 2, 0, 4, 8}, 192.0}};  // the third case doubled
  for (const Case& c : cases) {
    double d = NAN;
    det3_(c.a, d);
    EXPECT_NEAR(d, c.det, 1e-12) << c.det;
  }
}
