// Runs with the surface metric of flagged surfaces: the surface lists run to their end, and a
// sphere in a box adapted with the chord tolerance gets sphere edges of the chord size and stays
// within the tolerance of the true sphere.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"

using fixtures::run_vardo;
using readers::Mesh;
using readers::read_mesh;
using readers::result_name;

namespace {

const std::string kSmCube = std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh";

bool sm_have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

double sm_radius(const std::array<double, 3>& x) {
  return std::sqrt((x[0] - 0.5) * (x[0] - 0.5) + (x[1] - 0.5) * (x[1] - 0.5) + (x[2] - 0.5) * (x[2] - 0.5));
}

}  // namespace

TEST(SurfaceMetricRun, FlaggedSurfacesRunToTheirEnd) {
  readers::InDir dir("surfmet_lists");
  struct Case {
    const char* args;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"-geoapp-surf-ids 2", {" surface-approximation", "  am_surf: gradation of surface metric  "}},
      {"-recover-surf-ids 1-3", {" recovered", "  am_surf: gradation of surface metric  "}},
      {"-geoapp-allsurf-ids -propagate-surf-metric", {"  propagating surface metric to volume "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = run_vardo("-in " + kSmCube + " -hmax 0.2 -imem 1 -out sm.o -nosurf " + c.args);
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* l : c.lines) EXPECT_NE(r.out.find(l), std::string::npos) << l;
    readers::expect_valid_volume(read_mesh(result_name("sm.o")), 1.0);
  }
}

TEST(SurfaceMetricRun, SphereInABoxFollowsTheChordTolerance) {
  if (!sm_have("gmsh")) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("surfmet_sphere");
  // A given tolerance is asked of the longest edge the remesher keeps (sqrt 2 in the metric): the
  // sizes are the chord sizes divided by sqrt 2.
  const double R = 0.25, eps = 0.01, chord = R * std::sqrt(2.0 * eps * (2.0 - eps));  // 0.19950 R
  std::ofstream("sphere.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                                 "Sphere(2) = {0.5, 0.5, 0.5, 0.25};\n"
                                 "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
                                 "Mesh.CharacteristicLengthMax = 0.12;\nMesh.CharacteristicLengthMin = 0.05;\n";
  ASSERT_EQ(std::system("gmsh -3 sphere.geo -format mesh -o sphere.mesh >gmsh.log 2>&1"), 0);
  const Mesh in = read_mesh("sphere.mesh");
  ASSERT_GT(in.tets.size(), 500u);
  int sphere = -1;
  for (const auto& t : in.tris)
    if (std::fabs(sm_radius(in.xyz[std::size_t(t[0] - 1)]) - R) < 1e-6 &&
        std::fabs(sm_radius(in.xyz[std::size_t(t[1] - 1)]) - R) < 1e-6)
      sphere = t[3];
  ASSERT_GT(sphere, 0);
  // a coarse isotropic metric of size 0.15
  std::vector<std::vector<double>> lines(in.xyz.size(), std::vector<double>{0.15});
  readers::write_sol("sphere.sol", 2, 3, {1}, lines);
  const auto r = run_vardo("-in sphere -met sphere -out sphere.o -geoapp-allsurf-ids -geotol 0.1");
  ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  EXPECT_NE(r.out.find("  global tolerance  used  "), std::string::npos);
  const Mesh out = read_mesh(result_name("sphere.o"));
  valid::expect_valid(result_name("sphere.o"));
  // The sphere's edges: near their size; their midpoints within half the tolerance eps R of the
  // sphere (the sag of a unit edge), and no triangle deeper inside than 1.5 eps R (a triangle of
  // edges sqrt 2 in the metric, their longest, sags 4/3 eps R at its centre).
  std::vector<double> len, sag;
  double deepest = 0.0;
  for (const auto& t : out.tris) {
    if (t[3] != sphere) continue;
    std::array<double, 3> g = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) g[std::size_t(i)] += out.xyz[std::size_t(t[k] - 1)][std::size_t(i)] / 3.0;
    deepest = std::max(deepest, R - sm_radius(g));
    for (int k = 0; k < 3; ++k) {
      const auto& p = out.xyz[std::size_t(t[k] - 1)];
      const auto& q = out.xyz[std::size_t(t[(k + 1) % 3] - 1)];
      len.push_back(std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2])));
      sag.push_back(R - sm_radius({(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2}));
    }
  }
  ASSERT_FALSE(len.empty());
  std::sort(len.begin(), len.end());
  std::sort(sag.begin(), sag.end());
  const double median = len[len.size() / 2], sag50 = sag[sag.size() / 2], sag95 = sag[sag.size() * 95 / 100];
  std::printf("  sphere in a box, -geotol 0.1: median sphere edge %.4f (size %.4f), midpoint sag median %.2e, "
              "95 %% %.2e, deepest centroid %.2e (eps R %.2e)\n",
              median, chord, sag50, sag95, deepest, eps * R);
  EXPECT_NEAR(median, chord, 0.25 * chord);
  EXPECT_LT(sag50, 0.75 * eps * R);
  EXPECT_LT(sag95, 1.1 * eps * R);
  EXPECT_LT(deepest, 1.5 * eps * R);
}

TEST(SurfaceMetricRun, CylinderWallInACubeTakesTheAxialSizeAlongItsWall) {
  // The cube with a cylinder of radius R = 0.25 cut out along z, Gmsh facets 0.1, adapted with the
  // chord tolerance alone: the wall gets the chord size (of the longest edge kept, divided by
  // sqrt 2) around and the extent of the cube (hmax) along the axis, so the chord rule asks about
  // 2 pi R / (sqrt(3)/4 chord hmax) = 72 wall triangles. The rims of the wall are feature lines, and the sheet of a rim vertex lies on one
  // side of them: fitted as a curvature, the lean of its facets across the rim made the rim's axial
  // size about 0.1, graded over the whole wall (224 wall triangles, 4.4 times the chord rule's).
  if (!sm_have("gmsh")) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("surfmet_cylinder");
  const double R = 0.25, eps = 0.01, chord = R * std::sqrt(2.0 * eps * (2.0 - eps));
  std::ofstream("cyl.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                              "Cylinder(2) = {0.5, 0.5, 0, 0, 0, 1, 0.25};\n"
                              "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
                              "Mesh.CharacteristicLengthMax = 0.1;\nMesh.CharacteristicLengthMin = 0.1;\n";
  ASSERT_EQ(std::system("gmsh -3 cyl.geo -format mesh -o cyl.mesh >gmsh.log 2>&1"), 0);
  const auto r = run_vardo("-in cyl -out cyl.o -geoapp-allsurf-ids -geotol 0.1");
  ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  const Mesh out = read_mesh(result_name("cyl.o"));
  ASSERT_FALSE(out.tets.empty());
  const valid::Report v = valid::expect_valid(result_name("cyl.o"));
  EXPECT_NEAR(v.volume, 1.0 - M_PI * R * R, 0.005);  // the wall's facets, within their sag
  auto radius = [](const std::array<double, 3>& x) { return std::hypot(x[0] - 0.5, x[1] - 0.5); };
  int wall = 0;
  double sag = 0.0;
  for (const auto& t : out.tris) {
    bool on = true;
    std::array<double, 3> c = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const auto& p = out.xyz[std::size_t(t[k] - 1)];
      on = on && std::fabs(radius(p) - R) < 1e-3;
      for (int i = 0; i < 3; ++i) c[std::size_t(i)] += p[std::size_t(i)] / 3.0;
    }
    if (!on) continue;
    ++wall;
    sag = std::max(sag, R - radius(c));
  }
  const double ideal = 2.0 * M_PI * R / (std::sqrt(3.0) / 4.0 * chord * 1.0);
  std::printf("  cylinder in a cube, -geotol 0.1: %d wall triangles (chord rule %.0f), largest centroid sag %.2f eps R\n",
              wall, ideal, sag / (eps * R));
  EXPECT_GT(wall, ideal);
  EXPECT_LT(wall, 2.5 * ideal);
  EXPECT_LT(sag, 1.5 * eps * R);
}
