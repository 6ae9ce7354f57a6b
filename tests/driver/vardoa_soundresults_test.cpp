// Runs that either give a sound result or fail with a code and leave no output: the CAD mesher on
// models whose face boundaries touch themselves or end at poles, and the curved road.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"

#ifdef VARDO_HAS_OCCT
#include "fixtures/cadmodels.hpp"
#endif

using fixtures::run_vardo;

namespace {

#ifdef VARDO_HAS_OCCT
bool exists(const std::string& name) { return !fixtures::slurp(name).empty(); }

using fixtures::gmsh_step;

// The box [0,2]^3 less a hole of radius r1 along x through (y, z) = (1, 1) and a hole of radius r2
// along y through (x, z) = (1, 1 + dz): with dz = r1 - r2 the top line of the first hole, where its
// seam runs, touches the second hole, whose boundary on the first hole's face is then two loops that
// meet each other and the seam at one vertex.
std::string crossed_holes(double r1, double r2, double dz) {
  std::ostringstream s;
  s << "Box(1) = {0, 0, 0, 2, 2, 2};\n"
    << "Cylinder(2) = {-1, 1, 1, 4, 0, 0, " << r1 << "};\n"
    << "Cylinder(3) = {1, -1, " << 1 + dz << ", 0, 4, 0, " << r2 << "};\n"
    << "BooleanDifference{ Volume{1}; Delete; }{ Volume{2, 3}; Delete; }\n";
  return s.str();
}
#endif

}  // namespace

#ifdef VARDO_HAS_OCCT

// Every face of the holed boxes is meshed: the surface written is closed, its triangles of positive
// area, and its area that of the model (the facets of a curved face cut a little off it).
TEST(SoundResults, CrossedHolesGiveAClosedSurfaceOfTheModelsArea) {
  readers::InDir dir("sound_holes");
  ASSERT_TRUE(dir.ok());
  struct Case {
    const char* name;
    double r1, r2, dz;
    const char* size;
  };
  // Instrumented, each model costs some five seconds: the holes that touch and the holes that cross
  // at the model's own sizes; the plain build also runs the coarse size and the second touch.
  std::vector<Case> cases{{"touch1", 0.35, 0.2, 0.15, ""}, {"cross", 0.4, 0.4, 0.0, ""}};
  if (!vardo_test_sanitized()) cases.insert(cases.end(), {{"touch1", 0.35, 0.2, 0.15, " -hmax 0.3"}, {"touch2", 0.5, 0.2, 0.3, ""}});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + c.size);
    const std::string step = std::string(c.name) + ".step";
    ASSERT_TRUE(exists(step) || gmsh_step(step, crossed_holes(c.r1, c.r2, c.dz))) << fixtures::slurp(step + ".log");
    const double area = cadmodels::surface_area(step);
    ASSERT_GT(area, 0.0);
    std::remove("h.meshb"), std::remove("h.solb");
    const auto r = run_vardo("-cad " + step + " -out h" + c.size);
    EXPECT_EQ(r.status, 0) << r.out;
    if (r.status != 0) {
      EXPECT_FALSE(exists("h.meshb") || exists("h.solb")) << "a failed run wrote its output";
      continue;
    }
    EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
    const valid::Report v = valid::expect_valid("h.meshb");
    EXPECT_NEAR(v.area, area, 0.03 * area);
    EXPECT_EQ(readers::read_kwd("h.solb", GmfSolAtVertices).count, readers::read_kwd("h.meshb", GmfVertices).count);
  }
}

// A face that cannot be meshed fails the run: its code, the face named, and nothing under the
// output's name (no mesh with a hole in it), the other faces meshed all the same.
TEST(SoundResults, AFaceThatCannotBeMeshedFailsTheRunAndWritesNothing) {
  readers::InDir dir("sound_failed_face");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::overlapping_holes("lapped.brep"));
  const auto r = run_vardo("-cad lapped.brep -out lap");
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("FACE 1 (REFERENCE 1) OF lapped.brep IS NOT MESHED"), std::string::npos) << r.out;
  EXPECT_FALSE(exists("lap.meshb") || exists("lap.solb")) << "a failed run wrote its output";
  // a model that meshes writes both files
  ASSERT_TRUE(cadmodels::box("whole.brep"));
  EXPECT_EQ(run_vardo("-cad whole.brep -out lap").status, 0);
  EXPECT_TRUE(exists("lap.meshb") && exists("lap.solb"));
}

#endif  // VARDO_HAS_OCCT

#ifdef VARDO_HAS_OCCT
// A closed B-spline face with a seam and two poles (a dilated sphere): at the sizes that follow its
// curvature, a closed valid surface of the ellipsoid's area and a log without an error line; at any
// size, a valid surface or a failed run that writes nothing.
TEST(SoundResults, EllipsoidMeshesWithoutErrors) {
  readers::InDir dir("sound_ellipsoid");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_step("ell.step", "Sphere(1) = {0, 0, 0, 1};\nDilate {{0, 0, 0}, {1, 0.6, 0.4}} { Volume{1}; }\n"))
      << fixtures::slurp("ell.step.log");
  const double area = cadmodels::surface_area("ell.step");
  ASSERT_GT(area, 0.0);
  struct Case {
    const char* options;
    bool fine;  // sizes the face's curvature asks for: the run must succeed
  };
  // Instrumented, the deviation bound, as fine as the size of 0.1 and some five seconds, is left to
  // the plain build.
  std::vector<Case> cases{{" -hmax 0.1", true}, {"", false}, {" -hmax 0.5", false}};
  if (!vardo_test_sanitized()) cases.push_back({" -geodev 10", true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::remove("ell.meshb"), std::remove("ell.solb");
    const auto r = run_vardo(std::string("-cad ell.step -out ell") + c.options);
    if (c.fine) {
      EXPECT_EQ(r.status, 0) << r.out;
    }
    if (r.status != 0) {
      EXPECT_FALSE(exists("ell.meshb") || exists("ell.solb")) << "a failed run wrote its output";
      continue;
    }
    EXPECT_EQ(r.out.find("## ERROR"), std::string::npos) << r.out;
    const valid::Report v = valid::expect_valid("ell.meshb");
    if (c.fine) {
      EXPECT_NEAR(v.area, area, 0.03 * area);
    }
  }
}
#endif
