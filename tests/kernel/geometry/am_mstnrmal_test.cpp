// The most-normal direction of the layer code.
#include "kernel/geometry/am_mstnrmal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(MostNormalDirection, CasesOfTheSearch) {
  const double r = 1.0 / std::sqrt(2.0), t = 1.0 / std::sqrt(3.0);
  struct Case {
    const char* what;
    std::vector<double> nors;
    int status;
    std::vector<double> dir;
  };
  const std::vector<Case> cases = {
      {"one normal", {0, 0.6, 0.8}, 0, {0, 0.6, 0.8}},
      {"two at 90 degrees", {1, 0, 0, 0, 1, 0}, 0, {r, r, 0}},
      {"the three axes", {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, {t, t, t}},
      {"nearly parallel", {0, 0, 1, 0.1, 0, 0.99498743710662}, 0, {0.0500626, 0, 0.9987461}},
      {"two opposite", {0, 0, 1, 0, 0, -1}, 1, {0, 0, 0}},
      {"four on the equator", {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0}, 0, {0, 0, -1}},  // a pole sees all at 90 degrees
      {"six axes summing to zero", {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1}, 1, {0, 0, 0}},
      {"none", {}, 1, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = int(c.nors.size() / 3);
    double dir[3] = {NAN, NAN, NAN};
    int status = -1;
    mstnrmal_(Cols<const double>(c.nors.data(), 3), n, dir, status);
    EXPECT_EQ(status, c.status);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(dir[k], c.dir[k], 1e-6);
  }
}

TEST(MostNormalDirection, ReadsTheColumnsOfTheLeadingDimension) {
  // two normals at 90 degrees, stored with a leading dimension of 4 (the fourth entry is noise)
  const std::vector<double> nors = {0, 0, 1, 99, 1, 0, 0, -99};
  double dir[3];
  int status = -1;
  mstnrmal_(Cols<const double>(nors.data(), 4), 2, dir, status);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(dir[0], 1.0 / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(dir[1], 0.0, 1e-12);
  EXPECT_NEAR(dir[2], 1.0 / std::sqrt(2.0), 1e-12);
}

TEST(MostNormalDirection, AcceptedDirectionsSeeEveryNormal) {
  // the four normals of a pyramid's sides: opposite sides bisect to the axis, which the others see as well
  const double c = std::cos(1.2), s = std::sin(1.2);
  const std::vector<double> nors = {s, 0, c, 0, s, c, -s, 0, c, 0, -s, c};
  double dir[3];
  int status = -1;
  mstnrmal_(Cols<const double>(nors.data(), 3), 4, dir, status);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]), 1.0, 1e-12);
  for (int k = 0; k < 4; ++k) EXPECT_GT(dir[0] * nors[3 * k] + dir[1] * nors[3 * k + 1] + dir[2] * nors[3 * k + 2], 0.0);
}
