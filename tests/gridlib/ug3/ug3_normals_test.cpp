#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_maps.hpp"

using fixtures::Grid;

namespace {

Grid triangle(std::vector<double> p) {
  Grid g;
  for (int i = 0; i < 3; ++i) g.add_node(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
  g.add_face(1, 2, 3);
  return g;
}

}  // namespace

TEST(Ug3Normals, CornerMeasuresOfOneTriangle) {
  const double h = std::sqrt(3.0) / 2;
  struct Case {
    const char* what;
    std::vector<double> p;
    double w1, w2, w3, wmin;
  };
  const std::vector<Case> cases = {
      {"right isosceles", {0, 0, 0, 1, 0, 0, 0, 1, 0}, 0, 0.5, 0.5, 0},
      {"equilateral", {0, 0, 0, 1, 0, 0, 0.5, h, 0}, 0.25, 0.25, 0.25, 0.25},
      {"120 degrees", {0, 0, 0, 1, 0, 0, -0.5, h, 0}, -0.25, 0.75, 0.75, -0.25},
      {"coincident nodes", {0, 0, 0, 0, 0, 0, 3, 1, 2}, -1, -1, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Grid g = triangle(c.p);
    double w1, w2, w3, wmin;
    ug3_face_ang_w(1, 2, 3, &w1, &w2, &w3, &wmin, g.x.data());
    EXPECT_NEAR(w1, c.w1, 1e-12);
    EXPECT_NEAR(w2, c.w2, 1e-12);
    EXPECT_NEAR(w3, c.w3, 1e-12);
    EXPECT_NEAR(wmin, c.wmin, 1e-12);
  }
}

TEST(Ug3Normals, AreaVectorsAndFaceNormalsFollowTheNodeOrder) {
  Grid g = triangle({0, 0, 0, 1, 0, 0, 0, 1, 0});
  double ax, ay, az, a2;
  ug3_face_area(1, 2, 3, &ax, &ay, &az, &a2, g.x.data());
  EXPECT_EQ(ax, 0);
  EXPECT_EQ(ay, 0);
  EXPECT_EQ(az, 1);
  EXPECT_EQ(a2, 1);
  ug3_face_area(1, 3, 2, &ax, &ay, &az, &a2, g.x.data());
  EXPECT_EQ(az, -1);
  // unit normals of a sphere point outwards; node normals are the average of their faces'
  Grid s = fixtures::sphere(2);
  std::vector<double> bfv(3 * (s.nbface + 1)), bv(3 * (s.nnode + 1)), bv2(3 * (s.nnode + 1));
  ug3_bfv(s.nbface, s.inibf.data(), s.x.data(), bfv.data());
  ug3_bv(s.nbface, s.nnode, s.inibf.data(), bfv.data(), bv.data());
  ug3_bv2(s.nbface, s.nnode, s.inibf.data(), bv2.data(), s.x.data());
  for (int f = 1; f <= s.nbface; ++f) {
    double nx, ny, nz;
    ug3_bfv_i(f, s.inibf.data(), &nx, &ny, &nz, s.x.data());
    EXPECT_NEAR(nx * nx + ny * ny + nz * nz, 1, 1e-12);
    EXPECT_EQ(nx, bfv[3 * f]);
    const double* p = &s.x[3 * s.node(f, 0)];
    EXPECT_GT(nx * p[0] + ny * p[1] + nz * p[2], 0.9);
  }
  for (int i = 1; i <= s.nnode; ++i) {
    EXPECT_GT(bv[3 * i] * s.x[3 * i] + bv[3 * i + 1] * s.x[3 * i + 1] + bv[3 * i + 2] * s.x[3 * i + 2], 0.99);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(bv[3 * i + c], bv2[3 * i + c], 1e-14);
  }
}
