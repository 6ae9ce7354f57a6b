// The solution road of a run: a solution field on a cube of a few thousand vertices gives the
// metric of the run at the requested density, and the cube adapts to a valid mesh of the same
// domain, also with the gradation in the surface maps ("-hgrad-map").
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "meshio/gmflib.hpp"

using fixtures::run_vardo;
using readers::expect_valid_volume;
using readers::Mesh;
using readers::read_mesh;
using readers::result_name;

namespace {

// The unit cube of n^3 cells of 6 tetrahedra, written as cube.mesh, with the field of a layer of
// width about 0.05 across the plane x + y/2 = 0.6 written as field.sol.
void write_inputs(int n) {
  fixtures::TetMesh m = fixtures::cube(n);
  for (double& x : m.coord) x /= n;
  ASSERT_TRUE(fixtures::write_mesh("cube.mesh", m));
  std::vector<std::vector<double>> lines;
  for (int i = 0; i < m.np; ++i) {
    const double* x = &m.coord[3 * std::size_t(i)];
    lines.push_back({std::tanh(20.0 * (x[0] + 0.5 * x[1] - 0.6))});
  }
  readers::write_sol("field.sol", 2, 3, {1}, lines);
}

// The complexity a run asks for: a quarter under the sanitizers, whose runs of these sharp fields
// take tens of seconds at the full one (every check below holds at both).
int complexity(int full) { return vardo_test_sanitized() ? full / 4 : full; }

// The value printed after `label` in the log, NaN when absent.
double value_after(const std::string& out, const std::string& label) {
  const auto p = out.find(label);
  if (p == std::string::npos) return NAN;
  std::istringstream s(out.substr(p + label.size()));
  double v = NAN;
  s >> v;
  return v;
}

}  // namespace

TEST(SolutionRoad, FieldWithASharpLayerGivesTheRequestedDensityAndAValidMesh) {
  readers::InDir dir("solution_road");
  ASSERT_TRUE(dir.ok());
  write_inputs(14);  // 3375 vertices
  const double c = complexity(4000);
  const auto r = run_vardo("-in cube -sol field -p 2 -c " + std::to_string(int(c)) + " -out cube.o -v 3 -nosurf");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const double d = value_after(r.out, "  Metric density after error estimation : ");
  EXPECT_NEAR(d, c, c / 100) << r.out;
  EXPECT_NE(r.out.find("  Solutions fields                1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Metric-intersections            1\n"), std::string::npos) << r.out;

  // The result: positive volumes, every face shared by two tetrahedra or on a boundary triangle,
  // the volume of the cube kept, and more vertices near the layer than away from it.
  const Mesh out = read_mesh("cube.o.mesh");
  expect_valid_volume(out, 1.0);
  int near = 0, far = 0;
  for (const auto& x : out.xyz) {
    const double s = std::fabs(x[0] + 0.5 * x[1] - 0.6);
    near += s < 0.05;
    far += s > 0.3 && s < 0.35;
  }
  EXPECT_GT(near, 3 * far) << near << " " << far;
}

// A solution of one symmetric matrix is the Hessian itself: the metric of the run keeps its
// anisotropy (a ratio of 100 between the x and y eigenvalues) at every vertex of the result.
TEST(SolutionRoad, HessianGivenWithTheSolution) {
  readers::InDir dir("solution_road_hessian");
  ASSERT_TRUE(dir.ok());
  write_inputs(6);
  std::vector<std::vector<double>> lines(7 * 7 * 7, std::vector<double>{100, 0, 1, 0, 0, 1});
  readers::write_sol("hess.sol", 2, 3, {GmfSymMat}, lines);
  const auto r = run_vardo("-in cube -sol hess -p 2 -c " + std::to_string(complexity(2000)) + " -out h.o -nosurf");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  Hessian read from solution file \n"), std::string::npos) << r.out;
  expect_valid_volume(read_mesh(result_name("h.o")), 1.0);
  const auto met = readers::read_kwd("h.o.sol", GmfSolAtVertices);
  ASSERT_GT(met.count, 0);
  for (const auto& m : met.reals) {  // m11 m21 m22 m31 m32 m33
    EXPECT_NEAR(m[0] / m[2], 100.0, 1e-6);
    EXPECT_NEAR(m[5], m[2], 1e-9 * m[2]);
    EXPECT_EQ(m[1], 0.0);
  }
}

TEST(SolutionRoad, MappedGradationOfTheSolutionFields) {
  readers::InDir dir("solution_road_mapped");
  ASSERT_TRUE(dir.ok());
  write_inputs(4);
  // "-hgrad-map" on the solution road grades in the surface maps, serially, to a valid mesh.
  const auto r = run_vardo("-in cube -sol field -p 2 -c " + std::to_string(complexity(2000)) +
                           " -out map.o -nosurf -hgrad 1.5 -hgrad-map");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("MAPPED GRADATION DEACTIVATED"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Mixed-Space  law gradation "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" total corrections "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("   Mesh gradation cpu time "), std::string::npos) << r.out;  // not the pool's gradation
  readers::expect_valid_volume(read_mesh(result_name("map.o")), 1.0);
}

TEST(SolutionRoad, WallDistanceNeedsBothOptions) {
  readers::InDir dir("solution_road_stops");
  ASSERT_TRUE(dir.ok());
  write_inputs(4);
  // Either one alone is no wall-distance request.
  for (const char* args : {"-yplus 1e-5", "-discard-hessian-yplus 10"}) {
    SCOPED_TRACE(args);
    const auto r =
        run_vardo("-in cube -sol field -p 2 -c " + std::to_string(complexity(2000)) + " -out one.o -nosurf " + args);
    EXPECT_EQ(r.status, 0) << r.out;
    expect_valid_volume(read_mesh(result_name("one.o")), 1.0);
  }
}

// The metric of a field with a sharp layer, graded before the remeshing: the density of the field
// metric is the requested one, the gradation corrects the sizes around the layer until a pass
// corrects nothing, and the cube adapts to a mesh of positive volumes filling the cube. (A smaller
// complexity than above, for the time of the run.)
TEST(SolutionRoad, FieldMetricGradedBeforeTheRemeshing) {
  readers::InDir dir("solution_road_graded");
  ASSERT_TRUE(dir.ok());
  write_inputs(10);
  const double c = complexity(4000);
  const auto r =
      run_vardo("-in cube -sol field -p 2 -c " + std::to_string(int(c)) + " -hgrad 1.5 -out cube.o -v 3 -nosurf");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NEAR(value_after(r.out, "  Metric density after error estimation : "), c, c / 100) << r.out;
  EXPECT_NE(r.out.find("   Mesh gradation cpu time "), std::string::npos) << r.out;
  std::vector<long long> counts;
  std::istringstream log(r.out);
  for (std::string l; std::getline(log, l);)
    if (l.find(" corrections done, size grad ") != std::string::npos) counts.push_back(std::stoll(l));
  ASSERT_GE(counts.size(), 2u) << r.out;
  EXPECT_GT(counts.front(), 0);
  EXPECT_EQ(counts.back(), 0);
  expect_valid_volume(read_mesh("cube.o.mesh"), 1.0);
}
