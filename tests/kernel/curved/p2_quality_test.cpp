#include "kernel/curved/p2_quality.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/capture.hpp"
#include "kernel/curved/p2_coefs.hpp"
#include "kernel/curved/p2_common.hpp"
#include "tests/kernel/curved/curvedfix.hpp"

namespace {

double qual(const curvedfix::OneTri& t, int k = 1, int nfac = 1, int n = 2) {
  return p2_triqualaniso_(nfac, t.t(), t.h(), t.c(), t.m(), k, 1, 0, 0, 0, n);
}

}  // namespace

TEST(P2Quality, StraightTrianglesInConstantMetrics) {
  // equilateral with unit sides in the metric diag(4, 1): x is halved
  const double a[2] = {0, 0}, b[2] = {0.5, 0}, c[2] = {0.25, std::sqrt(3.0) / 2};
  const curvedfix::OneTri eq = curvedfix::straight(a, b, c, 4, 0, 1);
  EXPECT_NEAR(qual(eq), 1.0, 1e-12);
  // in the identity metric a straight triangle scores as am_quality_p2tri_
  const double d[2] = {0.2, 0.1}, e[2] = {1.7, 0.3}, f[2] = {0.5, 0.9};
  curvedfix::OneTri t = curvedfix::straight(d, e, f);
  double q0 = 0;
  am_quality_p2tri_(t.coord.data(), t.tri, t.ho, q0);
  EXPECT_NEAR(qual(t), q0, 1e-12);
  // the quality does not depend on the size, and the lattice order does not change a straight one
  EXPECT_NEAR(p2_triqualaniso_(1, t.t(), t.h(), t.c(), t.m(), 1, 1, 0, 0, 0, 5), q0, 1e-12);
  EXPECT_NEAR(p2_triqualaniso_(1, t.t(), t.h(), t.c(), t.m(), 1, 1, 0, 0, 0, 0), q0, 1e-12);
  for (double& x : t.coord) x *= 7.0;
  EXPECT_NEAR(qual(t), q0, 1e-12);
  // mean aggregates of a constant value give that value
  EXPECT_NEAR(p2_triqualaniso_(1, t.t(), t.h(), t.c(), t.m(), 1, 1, 0, 2, 1, 2) /
                  std::sqrt(6.0 / 12.0),
              q0, 1e-12);
  // no lattice point: the maximum keeps its start value
  EXPECT_NEAR(p2_triqualaniso_(1, t.t(), t.h(), t.c(), t.m(), 1, 1, 0, 0, 0, -1), -kP2QualNorm, 1e-17);
}

TEST(P2Quality, InvalidOrAbsentTrianglesScoreWorst) {
  const double a[2] = {0, 0}, b[2] = {1, 0}, c[2] = {0, 1};
  curvedfix::OneTri t = curvedfix::straight(a, b, c);
  EXPECT_EQ(qual(t, 0), kP2QualInvalid);
  EXPECT_EQ(qual(t, 2), kP2QualInvalid);
  curvedfix::OneTri across = t;
  across.node(4)[1] = -0.7;  // the node of edge (1,2) pulled far across: fine, it bulges outwards
  EXPECT_LT(qual(across), kP2QualInvalid);
  across.node(4)[1] = 0.6;  // across the opposite vertex's side of the triangle: N2 < 0
  EXPECT_EQ(qual(across), kP2QualInvalid);
  curvedfix::OneTri cw = curvedfix::straight(a, c, b);
  EXPECT_EQ(qual(cw), kP2QualInvalid);
  EXPECT_LT(p2_triarea_(cw.c(), cw.t(), cw.h(), 1), 0.0);
  t.tri[0] = 0;
  EXPECT_EQ(qual(t), kP2QualInvalid);
  EXPECT_EQ(p2_triarea_(t.c(), t.t(), t.h(), 1), 0.0);
}

TEST(P2Quality, AreasOfCurvedAndStraightTriangles) {
  const double a[2] = {0, 0}, b[2] = {1, 0}, c[2] = {0, 1};
  curvedfix::OneTri t = curvedfix::straight(a, b, c, 3, 0.5, 2);
  const double root = std::sqrt(3.0 * 2.0 - 0.25);
  EXPECT_NEAR(p2_triarea_(t.c(), t.t(), t.h(), 1), 0.5, 1e-15);
  EXPECT_NEAR(p2_triarea_mp0_(t.t(), t.h(), t.c(), t.m(), 1), root * 0.5, 1e-13);
  for (int n : {0, 1, 2, 5}) EXPECT_NEAR(p2_triarea_mp2_(t.t(), t.h(), t.c(), t.m(), 1, n), root * 0.5, 1e-13) << n;
  EXPECT_EQ(p2_triarea_mp2_(t.t(), t.h(), t.c(), t.m(), 1, -1), 0.0);
  // a parabolic bulge of height d on the edge (1,2) adds 2/3 of chord times height
  for (double d : {0.05, 0.2}) {
    t.node(4)[1] = -d;
    EXPECT_NEAR(p2_triarea_(t.c(), t.t(), t.h(), 1), 0.5 + 2.0 / 3.0 * d, 1e-15);
  }
  const double m6[6] = {3, 0.5, 9, 2, 9, 9};
  double m3[3], back[6];
  cpymet3d2d_(m6, m3);
  cpymet2d3d_(m3, back);
  const double want[6] = {3, 0.5, 0, 2, 0, 1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(back[k], want[k]);
}

TEST(P2Quality, MetricThatIsNotPositiveDefiniteEndsTheRun) {
  const double a[2] = {0, 0}, b[2] = {1, 0}, c[2] = {0, 1};
  curvedfix::OneTri t = curvedfix::straight(a, b, c);
  t.met[6 * 4 + 3] = -1.0;  // m22 of the node of edge (2,3)
  const auto [out, code] = capture::captured([&] { qual(t); });
  EXPECT_EQ(code, 11);
  EXPECT_TRUE(capture::has(out, "LOGMET2D: INVALID METRIC")) << out;
}
