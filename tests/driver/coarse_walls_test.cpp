// Curved walls of coarse models adapted by the program, measured from the written meshes against
// the analytic surfaces: a cylinder wall over two cycles of the "linear" metric, whose thin layer
// at z = 0.5 crosses the wall, and an ellipsoid made with Gmsh's OpenCASCADE kernel whose facets
// are as long as its smallest curvature radius, refined to a third of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/ellipsoid_box.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

namespace coarse_walls {

bool have_gmsh() { return std::system("command -v gmsh > /dev/null 2>&1") == 0; }

// The relative distance of p to the cylinder of radius 0.25 about the vertical axis through
// (0.5, 0.5).
double off_cylinder(const valid::P3& p) { return std::fabs(std::hypot(p[0] - 0.5, p[1] - 0.5) / 0.25 - 1.0); }

// The wall of a written mesh: the vertices of its faces of reference `ref`.
std::set<int> wall_points(const valid::Mesh& m, int ref) {
  std::set<int> pts;
  for (std::size_t f = 0; f < m.faces.size(); ++f)
    if (m.face_ref[f] == ref) pts.insert(m.faces[f].begin(), m.faces[f].end());
  return pts;
}

// The reference of the faces of m whose vertices all lie on the cylinder (0 when none, -1 when
// two references do).
int cylinder_ref(const valid::Mesh& m) {
  int ref = 0;
  for (std::size_t f = 0; f < m.faces.size(); ++f) {
    bool on = true;
    for (const int v : m.faces[f]) on = on && off_cylinder(m.X(v)) < 1e-6;
    if (!on) continue;
    if (ref != 0 && ref != m.face_ref[f]) return -1;
    ref = m.face_ref[f];
  }
  return ref;
}

using ellipsoid_box::kAxes;

double off_ellipsoid(const valid::P3& p) { return ellipsoid_box::off_ellipsoid(p); }

// The unit box less the ellipsoid, its wall meshed at 0.08 (the box at 0.2), as "ell.mesh" and
// "ell.sol" the isotropic size 0.027 + d / 2 at distance d from the ellipsoid, at most 0.2. False
// when gmsh fails.
bool write_ellipsoid_model() { return ellipsoid_box::write("ell", 0.08, 0.027); }

}  // namespace coarse_walls

// A cylinder wall meshed by Gmsh (a solid cylinder of radius 0.25 and the unit cube less it,
// facets 0.1 and 0.12) adapted twice in the "linear" metric, the first output read back as the
// second input: every wall point of both outputs lies on the cylinder within 0.5 % of its radius
// (the facets of the input sag by up to 3 %: a point left on a chord, on a flattened patch or
// moved by the volume stage off the wall shows here).
TEST(CoarseModels, CylinderWallPointsStayOnTheCylinderOverTwoCycles) {
  if (!coarse_walls::have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("coarse_models_cylinder");
  ASSERT_TRUE(dir.ok());
  struct Case {
    const char* name;
    const char* geo;
  };
  std::vector<Case> cases{
      {"solid", "Cylinder(1) = {0.5, 0.5, 0, 0, 0, 1, 0.25};\nMesh.CharacteristicLengthMax = 0.1;\n"}};
  // Instrumented, the solid alone: the two cycles on the hole are the very runs of the first two
  // "linear" cycles of CurvedWalls.FourCyclesOnTheCylinderWallGainNoRidges (the same Gmsh model and
  // options), which the instrumented build also makes.
  if (!vardo_test_sanitized())
    cases.push_back({"hole", "Box(1) = {0, 0, 0, 1, 1, 1};\nCylinder(2) = {0.5, 0.5, 0, 0, 0, 1, 0.25};\n"
                             "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
                             "Mesh.CharacteristicLengthMax = 0.12;\n"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = std::string(c.name);
    std::ofstream(base + ".geo") << "SetFactory(\"OpenCASCADE\");\n" << c.geo;
    ASSERT_EQ(std::system(("gmsh -3 " + base + ".geo -format mesh -o " + base + ".mesh > gmsh.log 2>&1").c_str()), 0);
    const int ref = coarse_walls::cylinder_ref(valid::read(base + ".mesh"));
    ASSERT_GT(ref, 0);
    std::string in = base + ".mesh";
    for (int cycle = 1; cycle <= 2; ++cycle) {
      const std::string out = base + "_cycle" + std::to_string(cycle) + ".mesh";
      const fixtures::RunResult r = fixtures::run_vardo("-in " + in + " -fun 6 -out " + out);
      ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
      valid::expect_valid(out);
      const valid::Mesh m = valid::read(out);
      const std::set<int> wall = coarse_walls::wall_points(m, ref);
      ASSERT_GT(wall.size(), 200u);
      double worst = 0.0;
      for (const int v : wall) worst = std::max(worst, coarse_walls::off_cylinder(m.X(v)));
      std::printf("  %s cylinder, cycle %d: %zu wall points, worst %.3f %% of the radius off it\n", c.name, cycle,
                  wall.size(), 100.0 * worst);
      EXPECT_LT(worst, 5e-3);
      in = out;
    }
  }
}

// The ellipsoid (semi-axes 0.3, 0.2, 0.15) cut out of the unit box, its wall faceted at 0.08
// against a smallest curvature radius of 0.075, refined to a third of its facets over two cycles:
// every wall point of both outputs lies within 0.5 % of the smallest semi-axis of the ellipsoid.
// The cubic patches of the vertex normals sagged by 0.8 % between the coarse facets; the new
// points now go onto the quadrics that the facets' vertices fit.
TEST(CoarseModels, EllipsoidWallPointsLieOnTheEllipsoid) {
  if (!coarse_walls::have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("coarse_models_ellipsoid_points");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(coarse_walls::write_ellipsoid_model());
  const double tol = 0.005 * coarse_walls::kAxes[2];
  std::size_t npoints = 0;
  {
    const valid::Mesh m = valid::read("ell.mesh");
    npoints = coarse_walls::wall_points(m, 7).size();
    ASSERT_GT(npoints, 50u);
    for (const int v : coarse_walls::wall_points(m, 7)) ASSERT_LT(coarse_walls::off_ellipsoid(m.X(v)), 1e-6);
  }
  std::string in = "ell.mesh", met = "ell.sol";
  for (const std::string out : {"ell1.mesh", "ell2.mesh"}) {
    SCOPED_TRACE(out);
    const fixtures::RunResult r = fixtures::run_vardo("-in " + in + " -met " + met + " -out " + out);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    valid::expect_valid(out);
    const valid::Mesh m = valid::read(out);
    const std::set<int> wall = coarse_walls::wall_points(m, 7);
    double worst = 0.0;
    int far = 0;
    for (const int v : wall) {
      const double d = coarse_walls::off_ellipsoid(m.X(v));
      worst = std::max(worst, d);
      far += d > tol;
    }
    std::printf("  ellipsoid %s: %zu wall points (%zu in the input), worst %.3f %% of the smallest semi-axis off it\n",
                out.c_str(), wall.size(), npoints, 100.0 * worst / coarse_walls::kAxes[2]);
    EXPECT_GT(wall.size(), 4 * npoints);
    EXPECT_EQ(far, 0);
    in = out;
    met = out.substr(0, out.size() - 5) + ".sol";
  }
}
