// The implicit quadric fits that tell a coarsely faceted smooth wall from a ridge: points of an
// ellipsoid sampled as coarsely as its curvature radius lie on their fit with a normal at the
// vertex; the two sides of a ridge fit a pair of planes without a normal on the ridge; a plane has
// no single quadric; a thin band of points does not spread.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

namespace quadfit_test {

// The vertex at 0 of `surf` (a map of the plane into space) and its two hexagonal rings of step
// h, the first ring's points at 30 + 60 k degrees turned by `turn` (at 0, a crease along the y axis
// runs along its edges).
std::vector<double> two_rings(const std::function<void(double, double, double*)>& surf, double h, double turn = 0.0) {
  std::vector<double> p(3);
  surf(0.0, 0.0, p.data());
  for (int ring = 1; ring <= 2; ++ring)
    for (int k = 0; k < 6 * ring; ++k) {
      const int side = k / ring;
      const double a0 = M_PI / 6 + side * M_PI / 3 + turn, a1 = a0 + M_PI / 3, t = double(k % ring) / ring;
      const double u = ring * h * (std::cos(a0) + t * (std::cos(a1) - std::cos(a0)));
      const double v = ring * h * (std::sin(a0) + t * (std::sin(a1) - std::sin(a0)));
      double q[3];
      surf(u, v, q);
      p.insert(p.end(), q, q + 3);
    }
  return p;
}

// Whether quadfit_smooth_about takes the vertex of `surf` with its two rings of step h for one
// smooth surface, and whether the plain rule of quadfit_smooth does (in `held`).
bool smooth_about(const std::function<void(double, double, double*)>& surf, double h, double turn, bool& held) {
  const std::vector<double> x = two_rings(surf, h, turn);
  QuadFit f;
  QuadFitQuality q;
  held = false;
  if (!am_quadfit_(int(x.size() / 3), x.data(), x.data(), f, q)) return false;
  held = quadfit_smooth(q);
  return quadfit_smooth_about(q);
}

}  // namespace quadfit_test

// A smooth surface whose curvature changes across the two rings, which no quadric holds to
// quadfit_smooth's bound, is still told from a ridge by the fit's miss at the vertex, over a sweep:
// tori of tube radius 0.25 and ring radii 3.2 and 4 times it at 11.6 to 16 facets round the tube,
// their lattices turned three ways, at every point round the tube from the outer equator to the
// inner one (of the torus of 3.2 but from 105 to 135 degrees, between the top and the saddle,
// where its fit misses its vertex by as much as a crease's does), and the outer half of a torus
// of ring radius twice its tube's at 10 to 16 facets; no quadric holds any of them. Creases through
// the vertex along y between two sheets, flat or bent by 4 across or along the crease the opposite
// ways, folding by 20 to 45 degrees, at lattice steps of 0.05 to 0.2, are ridges. (Sheets that bend
// the same way both ways as tightly as 4 at a crease of 20 degrees, at steps of 0.1 and more, fit
// one quadric within the rule's bound: such sheets are themselves faceted coarsely.) Where the rule
// does not hold, at the inner half of a torus of ring radius twice its tube's or coarser, the run
// says that the wall is faceted too coarsely for its fits (KeptGeometry).
TEST(QuadFit, SaddleOfACoarseTorusIsSmoothWhereACreaseIsNot) {
  using namespace quadfit_test;
  const double r = 0.25;
  auto torus = [r](double ratio, double at) {
    return [r, ratio, at](double u, double v, double* x) {
      const double R = ratio * r, th = at + u / r, ph = v / (R + r * std::cos(at)), w = R + r * std::cos(th);
      x[0] = w * std::cos(ph), x[1] = w * std::sin(ph), x[2] = r * std::sin(th);
    };
  };
  struct Torus {
    double ratio;
    std::vector<double> facets;
    int from, to, skip_from, skip_to;  // degrees round the tube from the outer equator, and a gap
  };
  const Torus tori[] = {
      {3.2, {11.6, 12.0, 14.0, 16.0}, 0, 180, 105, 135},
      {4.0, {11.6, 12.0, 14.0, 16.0}, 0, 180, 1, 0},
      {2.0, {10.0, 12.0, 16.0}, 0, 45, 1, 0},
  };
  int rows = 0, held = 0;
  for (const Torus& t : tori)
    for (const double n : t.facets)
      for (int deg = t.from; deg <= t.to; deg += 15) {
        if (deg >= t.skip_from && deg <= t.skip_to) continue;
        for (const double turn : {0.0, M_PI / 12, M_PI / 6}) {
          SCOPED_TRACE(::testing::Message() << "torus " << t.ratio << " at " << n << " facets, " << deg
                                            << " degrees round the tube, lattice turned by " << turn);
          bool h = false;
          EXPECT_TRUE(smooth_about(torus(t.ratio, deg * M_PI / 180.0), 2 * M_PI * r / n, turn, h));
          ++rows;
          held += h;
        }
      }
  // the sweep is one the plain rule does not hold: the rule of the miss at the vertex decides
  EXPECT_LT(held, rows / 10) << held << " of " << rows;
  // the sheets u < 0 and u > 0 leave the crease at -+ fold / 2 from the plane z = 0, bent by
  // k1 across it and k2 along it
  auto crease = [](double fold, double k1, double k2) {
    const double a = fold * M_PI / 360.0;
    return [a, k1, k2](double u, double v, double* x) {
      const double s = u >= 0 ? 1.0 : -1.0, au = std::fabs(u), h = -0.5 * (k1 * au * au + k2 * v * v);
      x[0] = s * (au * std::cos(a) + h * std::sin(a)), x[1] = v, x[2] = -au * std::sin(a) + h * std::cos(a);
    };
  };
  for (const double fold : {20.0, 30.0, 45.0})
    for (const auto& [k1, k2] : {std::pair{0.0, 0.0}, std::pair{0.0, -4.0}, std::pair{4.0, -4.0}, std::pair{-4.0, 4.0}})
      for (const double h : {0.05, 0.1, 0.13, 0.2}) {
        SCOPED_TRACE(::testing::Message() << "crease of " << fold << " degrees bent by " << k1 << " across and " << k2
                                          << " along, step " << h);
        bool held_crease = false;
        EXPECT_FALSE(smooth_about(crease(fold, k1, k2), h, 0.0, held_crease));
      }
}
