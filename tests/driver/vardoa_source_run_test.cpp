// Runs with a size-source file on the bundled cube: a surface source refines its face only, a
// volume source the inside of its box only; a file that cannot be opened ends the run before
// anything is written. The y+ Hessian discard of the solution road runs with its wall distance.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"

using fixtures::run_vardo;
using readers::expect_valid_volume;
using readers::Mesh;
using readers::read_mesh;

namespace {

const std::string kSourceCube = std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh";

void put_run_file(const std::string& name, const std::string& text) {
  std::ofstream f(name);
  f << text;
}

double length(const Mesh& m, int a, int b) {
  const auto &p = readers::X(m, a), &q = readers::X(m, b);
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// Mean edge length of the boundary triangles of reference `ref` (all others for -ref).
double mean_surface_edge(const Mesh& m, int ref) {
  double sum = 0.0;
  int n = 0;
  for (const auto& t : m.tris) {
    if (ref > 0 ? t[3] != ref : t[3] == -ref) continue;
    for (int k = 0; k < 3; ++k) sum += length(m, t[k], t[(k + 1) % 3]), ++n;
  }
  return n ? sum / n : NAN;
}

// Mean edge length of the tetrahedra whose centroid `inside` accepts.
template <class F>
double mean_volume_edge(const Mesh& m, F inside) {
  double sum = 0.0;
  int n = 0;
  for (const auto& t : m.tets) {
    std::array<double, 3> c{0, 0, 0};
    for (int v : t)
      for (int k = 0; k < 3; ++k) c[k] += 0.25 * readers::X(m, v)[k];
    if (!inside(c)) continue;
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) sum += length(m, t[a], t[b]), ++n;
  }
  return n ? sum / n : NAN;
}

}  // namespace

TEST(SizeSourceRun, ASurfaceSourceRefinesItsFaceOnly) {
  readers::InDir dir("source_surface");
  ASSERT_TRUE(dir.ok());
  put_run_file("sizes.src", "# the face z = 0\nsurface 5 h 0.08\n");
  const auto r = run_vardo("-in " + kSourceCube + " -hmax 0.4 -source sizes.src -out cube.o");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  1 source(s) defined \n"), std::string::npos) << r.out;
  const Mesh m = read_mesh(readers::result_name("cube.o"));
  expect_valid_volume(m, 1.0);
  // the opposite face keeps the sizes of the metric (the gradation reaches the sides near the face)
  const double face = mean_surface_edge(m, 5), opposite = mean_surface_edge(m, 6);
  EXPECT_LT(face, 0.12) << face;
  EXPECT_GT(opposite, 0.25) << opposite;
  for (const auto& t : m.tris) {
    if (t[3] != 5) continue;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(readers::X(m, t[k])[2], 0.0);
  }
}

TEST(SizeSourceRun, AVolumeSourceRefinesTheInsideOfItsBoxOnly) {
  readers::InDir dir("source_volume");
  ASSERT_TRUE(dir.ok());
  put_run_file("sizes.src", "volume boundingbox 0.3 0.7 0.3 0.7 0.3 0.7 h 0.08");  // no final newline
  const auto r = run_vardo("-in " + kSourceCube + " -hmax 0.4 -source sizes.src -out cube.o");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const Mesh m = read_mesh(readers::result_name("cube.o"));
  expect_valid_volume(m, 1.0);
  auto in_box = [](const std::array<double, 3>& c) {
    for (double x : c)
      if (x < 0.35 || x > 0.65) return false;
    return true;
  };
  auto far = [](const std::array<double, 3>& c) {
    for (double x : c)
      if (x < 0.12 || x > 0.88) return true;
    return false;
  };
  const double inside = mean_volume_edge(m, in_box), outside = mean_volume_edge(m, far);
  EXPECT_LT(inside, 0.13) << inside;
  EXPECT_GT(outside, 0.25) << outside;
}

TEST(SizeSourceRun, AMissingSourceFileEndsTheRunBeforeAnyOutput) {
  readers::InDir dir("source_missing");
  ASSERT_TRUE(dir.ok());
  const auto r = run_vardo("-in " + kSourceCube + " -hmax 0.4 -source nosuch.src -out cube.o");
  EXPECT_EQ(r.status, 14) << r.out;
  EXPECT_NE(r.out.find("nosuch.src"), std::string::npos) << r.out;
  EXPECT_NE(access("cube.o.meshb", F_OK), 0);
  EXPECT_NE(access("cube.o.mesh", F_OK), 0);
}

TEST(SizeSourceRun, TheYplusDiscardOfTheSolutionRoadRunsToAValidMesh) {
  readers::InDir dir("source_yplus");
  ASSERT_TRUE(dir.ok());
  fixtures::TetMesh cube = fixtures::cube(6);
  for (double& x : cube.coord) x /= 6;
  ASSERT_TRUE(fixtures::write_mesh("cube.mesh", cube));
  std::vector<std::vector<double>> lines;
  for (int i = 0; i < cube.np; ++i) lines.push_back({std::tanh(10.0 * (cube.coord[3 * std::size_t(i)] - 0.5))});
  readers::write_sol("field.sol", 2, 3, {1}, lines);
  // (a quarter of the complexity under the sanitizers, for the time of the run)
  const std::string c = vardo_test_sanitized() ? "500" : "2000";
  const auto r = run_vardo("-in cube -sol field -p 2 -c " + c + " -yplus 1e-3 -discard-hessian-yplus 10 -out cube.o");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(access("dist.solb", F_OK), 0);
  expect_valid_volume(read_mesh(readers::result_name("cube.o")), 1.0);
}

TEST(SizeSourceRun, ADistanceSourceBuildsItsFieldAtEveryPass) {
  readers::InDir dir("source_distance");
  ASSERT_TRUE(dir.ok());
  put_run_file("libwall.c",
               "void bydist(double gx, double gy, double gz, double d, double* m, double x, double y, double z) {\n"
               "  (void)gx; (void)gy; (void)gz; (void)x; (void)y; (void)z;\n"
               "  double h = 0.08 + 0.5 * d; m[0] = m[3] = m[5] = 1.0 / (h * h); }\n");
  if (std::system("cc -shared -fPIC -o libwall.so libwall.c 2>/dev/null") != 0) GTEST_SKIP() << "no C compiler";
  put_run_file("sizes.src", "library ./libwall.so distfun bydist surface 5\n");
  const auto r = run_vardo("-in " + kSourceCube + " -hmax 0.4 -source sizes.src -out cube.o");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_GE(readers::count_of(r.out, " vardoa source : initialization distance source \n"), 1) << r.out;
  EXPECT_EQ(readers::count_of(r.out, " vardoa source : initialization distance source \n"),
            readers::count_of(r.out, " vardoa source : nfabo "))
      << r.out;
  EXPECT_EQ(access("dist.meshb", F_OK), 0);
  EXPECT_EQ(access("dist.solb", F_OK), 0);
  const Mesh m = read_mesh(readers::result_name("cube.o"));
  expect_valid_volume(m, 1.0);
  // finer near the wall z = 0 than near the opposite face
  EXPECT_LT(mean_surface_edge(m, 5), mean_surface_edge(m, 6));
}
