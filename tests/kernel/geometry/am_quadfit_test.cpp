// The implicit quadric fits that tell a coarsely faceted smooth wall from a ridge: points of an
// ellipsoid sampled as coarsely as its curvature radius lie on their fit with a normal at the
// vertex; the two sides of a ridge fit a pair of planes without a normal on the ridge; a plane has
// no single quadric; a thin band of points does not spread.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geometry/am_quadfit.hpp"

namespace quadfit_test {

// Points of the ellipsoid (0.3, 0.2, 0.15) about 0 at the angles (t, p) around (t0, p0), steps dt.
std::vector<double> ellipsoid_patch(double t0, double p0, double dt) {
  std::vector<double> x;
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j) {
      const double t = t0 + dt * i + 0.1 * dt * j, p = p0 + dt * j;
      x.insert(x.end(), {0.3 * std::cos(t) * std::cos(p), 0.2 * std::sin(t) * std::cos(p), 0.15 * std::sin(p)});
    }
  return x;
}

}  // namespace quadfit_test

TEST(QuadFit, SmoothWallRidgeAndPlaneAreToldApart) {
  using namespace quadfit_test;
  {
    // around the tip of the long axis, steps of 0.6 rad (0.09 on the wall at the tip, where the
    // smallest curvature radius is 0.075)
    const std::vector<double> x = ellipsoid_patch(0.0, 0.0, 0.6);
    const double origin[3] = {0.3, 0.0, 0.0};
    QuadFit f;
    QuadFitQuality q;
    ASSERT_TRUE(am_quadfit_(int(x.size() / 3), x.data(), origin, f, q));
    EXPECT_LT(q.residual, 1e-9);
    EXPECT_GT(q.regular, 0.2);
    EXPECT_GT(q.spread, 0.2);
    EXPECT_TRUE(quadfit_smooth(q));
    // a point off the wall goes onto it
    const double p[3] = {0.29, 0.02, 0.01};
    double foot[3], F, g[3];
    ASSERT_TRUE(am_quadfoot_(f, p, 0.5, foot));
    EXPECT_NEAR(std::pow(foot[0] / 0.3, 2) + std::pow(foot[1] / 0.2, 2) + std::pow(foot[2] / 0.15, 2), 1.0, 1e-9);
    am_quadeval_(f, foot, F, g);
    EXPECT_NEAR(F, 0.0, 1e-12);
  }
  {
    // a right-angled ridge along y: z = 0 for x < 0 and x = 0 for z > 0, the vertex on the ridge
    std::vector<double> x;
    for (int i = 0; i <= 3; ++i)
      for (int j = -2; j <= 2; ++j) {
        x.insert(x.end(), {-0.1 * i, 0.1 * j + 0.01 * i, 0.0});
        if (i > 0) x.insert(x.end(), {0.0, 0.1 * j - 0.01 * i, 0.1 * i});
      }
    const double origin[3] = {0, 0, 0};
    QuadFit f;
    QuadFitQuality q;
    ASSERT_TRUE(am_quadfit_(int(x.size() / 3), x.data(), origin, f, q));
    // the pair of planes, with no normal on its line (where the distance to it is not measured)
    double F, g[3];
    const double off_line[3] = {-0.2, 0.05, 0.0};
    am_quadeval_(f, off_line, F, g);
    EXPECT_NEAR(F, 0.0, 1e-9);
    EXPECT_LT(q.regular, 1e-6);
    EXPECT_FALSE(quadfit_smooth(q));
  }
  {
    std::vector<double> x;
    for (int i = -2; i <= 2; ++i)
      for (int j = -2; j <= 2; ++j) x.insert(x.end(), {0.1 * i + 0.03 * j, 0.1 * j, 0.0});
    const double origin[3] = {0, 0, 0};
    QuadFit f;
    QuadFitQuality q;
    EXPECT_FALSE(am_quadfit_(int(x.size() / 3), x.data(), origin, f, q));
  }
  {
    // a band 0.002 wide on a cylinder of radius 0.25: no patch to hold a quadric across
    std::vector<double> x;
    for (int i = -6; i <= 6; ++i)
      for (int k = 0; k <= 2; ++k) x.insert(x.end(), {0.25 * std::cos(0.1 * i), 0.25 * std::sin(0.1 * i), 0.001 * k});
    const double origin[3] = {0.25, 0.0, 0.0};
    QuadFit f;
    QuadFitQuality q;
    if (am_quadfit_(int(x.size() / 3), x.data(), origin, f, q)) {
      EXPECT_LT(q.spread, 0.2);
    }
    EXPECT_FALSE(quadfit_smooth(q));
  }
}
