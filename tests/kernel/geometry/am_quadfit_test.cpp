// The implicit quadric fits that tell a coarsely faceted smooth wall from a ridge: points of an
// ellipsoid sampled as coarsely as its curvature radius lie on their fit with a normal at the
// vertex; the two sides of a ridge fit a pair of planes without a normal on the ridge; a plane has
// no single quadric; a thin band of points does not spread.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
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

// The normal curvature of a fit along a direction, with its sign: at the tip (0.3, 0, 0) of the
// ellipsoid (0.3, 0.2, 0.15), whose curvatures there are 0.3 / 0.2^2 and 0.3 / 0.15^2, bending
// away from its outward gradient; on the saddle z = (x^2 - 2 y^2) / 2, whose curvatures along x
// and y have opposite signs; along the straight line of a cylinder, none. A direction off the
// tangent plane counts by its part in it.
TEST(QuadFit, NormalCurvatureAlongADirection) {
  using namespace quadfit_test;
  struct Case {
    const char* name;
    std::vector<double> pts;
    double at[3], along[3], curvature;
  };
  std::vector<double> saddle, cylinder;
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j) {
      const double x = 0.1 * i + 0.02 * j, y = 0.1 * j;
      saddle.insert(saddle.end(), {x, y, 0.5 * (x * x - 2.0 * y * y)});
      const double t = 0.3 * i + 0.05 * j;
      cylinder.insert(cylinder.end(), {0.25 * std::cos(t), 0.25 * std::sin(t), 0.1 * j});
    }
  // the ellipsoid's gradient points outwards (along +x at the tip) or inwards by the fit's sign:
  // the curvature's sign follows it, so the case takes the fit's own gradient into account below
  const Case cases[] = {
      {"ellipsoid tip along y", ellipsoid_patch(0.0, 0.0, 0.6), {0.3, 0, 0}, {0, 1, 0}, -0.3 / (0.2 * 0.2)},
      {"ellipsoid tip along z, tilted off the plane", ellipsoid_patch(0.0, 0.0, 0.6), {0.3, 0, 0}, {0.5, 0, 1},
       -0.3 / (0.15 * 0.15)},
      {"saddle along x", saddle, {0, 0, 0}, {1, 0, 0}, 1.0},
      {"saddle along y", saddle, {0, 0, 0}, {0, 1, 0}, -2.0},
      {"cylinder along its axis", cylinder, {0.25, 0, 0}, {0, 0, 1}, 0.0},
      {"cylinder round its axis", cylinder, {0.25, 0, 0}, {0, 1, 0}, -4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuadFit f;
    QuadFitQuality q;
    ASSERT_TRUE(am_quadfit_(int(c.pts.size() / 3), c.pts.data(), c.at, f, q));
    double F, g[3];
    am_quadeval_(f, c.at, F, g);
    // the expected signs are those of an outward gradient (+x on the ellipsoid and the cylinder,
    // +z on the saddle); a fit of the other sign flips the curvature
    const double out = std::string(c.name).rfind("saddle", 0) == 0 ? g[2] : g[0];
    const double sign = out >= 0.0 ? 1.0 : -1.0;
    EXPECT_NEAR(sign * am_quadcurv_(f, c.at, c.along), c.curvature, 1e-6 * (1.0 + std::fabs(c.curvature)));
  }
}
