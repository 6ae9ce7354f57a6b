// The surface stage of an adaptation run on the command-line road: the boundary is re-projected and
// adapted edge by edge before the volume, on a cube in an anisotropic metric (unit edges, ridges and
// corners kept, every boundary vertex on the cube's sides, a valid volume) and on a box with a
// spherical hole (new boundary vertices on the sphere); the switches that skip its parts; the
// projection plug-in named by "-ucad" taking, declining or failing its points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

using fixtures::run_vardo;
using readers::expect_valid_volume;
using readers::Mesh;
using readers::read_mesh;
using readers::result_name;
using readers::X;

namespace {

const std::string kCube = std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh";

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// The "linear" metric: sizes 0.1, 0.1 and 0.001 + 2 (0.1 - 0.001) |z - 0.5|.
void linear(const double* x, double* m) {
  const double hz = 0.001 + 2.0 * (0.1 - 0.001) * std::fabs(x[2] - 0.5);
  m[0] = m[3] = 1.0 / 0.01;
  m[5] = 1.0 / (hz * hz);
  m[1] = m[2] = m[4] = 0.0;
}

// Mean-metric length of an edge by quadrature of the analytic metric.
double metric_length(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  double len = 0.0;
  const int n = 8;
  for (int i = 0; i < n; ++i) {
    const double t = (i + 0.5) / n;
    double x[3], e[3], m[6];
    for (int k = 0; k < 3; ++k) x[k] = a[k] + t * (b[k] - a[k]), e[k] = b[k] - a[k];
    linear(x, m);
    len += std::sqrt(m[0] * e[0] * e[0] + m[3] * e[1] * e[1] + m[5] * e[2] * e[2]) / n;
  }
  return len;
}

// The last value of a "  -- Geometric deviation  " report.
double last_deviation(const std::string& log) {
  const auto at = log.rfind("  -- Geometric deviation  ");
  if (at == std::string::npos) return -2;
  std::istringstream in(log.substr(at + 27, 40));
  double d = -2;
  in >> d;
  return d;
}

// The cube of side 1 made by gmsh with about 10,000 tetrahedra, with the linear metric.
void make_gmsh_cube() {
  std::ofstream("box.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                              "Mesh.CharacteristicLengthMax = 0.08;\nMesh.CharacteristicLengthMin = 0.08;\n";
  ASSERT_EQ(std::system("gmsh -3 box.geo -format mesh -o box.mesh >gmsh.log 2>&1"), 0);
  const Mesh in = read_mesh("box.mesh");
  ASSERT_GT(in.tets.size(), 8000u);
  std::vector<std::vector<double>> lines;
  for (const auto& x : in.xyz) {
    double m[6];
    linear(x.data(), m);
    lines.push_back({m[0], m[1], m[3], m[2], m[4], m[5]});  // file order m11 m12 m22 m13 m23 m33
  }
  readers::write_sol("box_met.sol", 2, 3, {3}, lines);
}

// 0, 1, 2 or 3 coordinates of x at 0 or 1 (within tol).
int on_sides(const std::array<double, 3>& x, double tol) {
  int n = 0;
  for (double c : x) n += std::fabs(c) <= tol || std::fabs(c - 1.0) <= tol;
  return n;
}

}  // namespace

TEST(SurfaceStage, GmshCubeInTheLinearMetric) {
  if (!have("gmsh")) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("surface_stage_gmsh_cube");
  make_gmsh_cube();
  const auto r = run_vardo("-in box.mesh -met box_met.sol -hmax 0.2 -out box.o -linear-projection");
  ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  for (const char* line : {"|         SURFACE MESH ADAPTATION       |", " projcad: nboun = ", " points re-projected ",
                           "                               ** PHASE 1.  ", "                               ** PHASE 2.  ",
                           "                               ** PHASE 3.  ", "  Frontal Surface Mesh optimisation ",
                           " moved     surface", "   surface remeshing cpu time ", "|         VOLUME MESH ADAPTATION        |"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  EXPECT_LT(r.out.find("|         SURFACE MESH ADAPTATION       |"), r.out.find("|         VOLUME MESH ADAPTATION        |"));
  const Mesh out = read_mesh(result_name("box.o"));
  expect_valid_volume(out, 1.0);
  // unit edges: in the metric written with the mesh (the remeshing's length of an edge between two
  // vertex metrics), and in the analytic metric by quadrature
  const auto sol = readers::read_kwd("box.o.sol", GmfSolAtVertices);
  ASSERT_EQ(sol.count, std::int64_t(out.xyz.size()));
  auto end_length = [&](int v, const double* e) {
    const auto& q = sol.reals[std::size_t(v - 1)];  // m11 m12 m22 m13 m23 m33
    const double l2 = q[0] * e[0] * e[0] + q[2] * e[1] * e[1] + q[5] * e[2] * e[2] +
                      2 * (q[1] * e[0] * e[1] + q[3] * e[0] * e[2] + q[4] * e[1] * e[2]);
    return std::sqrt(std::max(l2, 0.0));
  };
  std::set<std::pair<int, int>> edges;
  for (const auto& t : out.tets)
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) edges.insert({std::min(t[a], t[b]), std::max(t[a], t[b])});
  std::size_t unit = 0, exact = 0;
  for (const auto& [a, b] : edges) {
    double e[3];
    for (int k = 0; k < 3; ++k) e[k] = X(out, b)[std::size_t(k)] - X(out, a)[std::size_t(k)];
    const double l1 = end_length(a, e), l2 = end_length(b, e);
    const double l = std::fabs(l1 - l2) <= 1e-6 * l1 ? l1 : (l1 - l2) / std::log(l1 / l2);
    unit += l >= 0.71 && l <= 1.41;
    const double la = metric_length(X(out, a), X(out, b));
    exact += la >= 0.71 && la <= 1.41;
  }
  const double share = 100.0 * double(unit) / double(edges.size());
  const double analytic = 100.0 * double(exact) / double(edges.size());
  std::printf("  surface stage, gmsh cube: %zu tetrahedra, unit edges %.2f %% (analytic metric %.2f %%)\n",
              out.tets.size(), share, analytic);
  EXPECT_GE(share, 90.0);
  EXPECT_GE(analytic, 80.0);
  // every boundary vertex on the cube's sides, every triangle flat on one side
  for (const auto& t : out.tris) {
    int common = 0;
    for (int d = 0; d < 3; ++d)
      for (double s : {0.0, 1.0}) {
        bool all = true;
        for (int k = 0; k < 3; ++k) all = all && std::fabs(X(out, t[k])[std::size_t(d)] - s) <= 1e-12;
        common += all;
      }
    EXPECT_EQ(common, 1) << "triangle " << t[0] << " " << t[1] << " " << t[2];
  }
  // the 8 corners, and the 12 ridges covered by ridge edges on them
  std::set<std::array<long long, 3>> corners;
  for (int c : out.corners) {
    EXPECT_EQ(on_sides(X(out, c), 1e-12), 3);
    corners.insert({std::llround(X(out, c)[0]), std::llround(X(out, c)[1]), std::llround(X(out, c)[2])});
  }
  EXPECT_EQ(corners.size(), 8u);
  std::map<std::pair<int, long long>, double> ridge;  // (axis, position of the other two) -> length
  for (const auto& e : out.edges) {
    const auto &a = X(out, e[0]), &b = X(out, e[1]);
    ASSERT_GE(on_sides(a, 1e-12), 2);
    ASSERT_GE(on_sides(b, 1e-12), 2);
    int axis = -1;
    for (int d = 0; d < 3; ++d)
      if (std::fabs(a[std::size_t(d)] - b[std::size_t(d)]) > 1e-12) axis = d;
    ASSERT_GE(axis, 0);
    const long long key = std::llround(a[std::size_t((axis + 1) % 3)]) * 2 + std::llround(a[std::size_t((axis + 2) % 3)]);
    ridge[{axis, key}] += std::fabs(a[std::size_t(axis)] - b[std::size_t(axis)]);
  }
  EXPECT_EQ(ridge.size(), 12u);
  for (const auto& [k, len] : ridge) EXPECT_NEAR(len, 1.0, 1e-12);
}

TEST(SurfaceStage, SphereInABoxKeepsItsNewPointsOnTheSphere) {
  if (!have("gmsh")) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("surface_stage_sphere");
  std::ofstream("sib.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                              "Sphere(2) = {0.5, 0.5, 0.5, 0.25};\nBooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
                              "Mesh.CharacteristicLengthMax = 0.1;\nMesh.CharacteristicLengthMin = 0.03;\n"
                              "Mesh.CharacteristicLengthFromCurvature = 1;\nMesh.MinimumElementsPerTwoPi = 40;\n";
  ASSERT_EQ(std::system("gmsh -3 sib.geo -format mesh -o sib.mesh >gmsh.log 2>&1"), 0);
  const Mesh in = read_mesh("sib.mesh");
  ASSERT_GT(in.tets.size(), 1000u);
  auto radius = [](const std::array<double, 3>& x) {
    return std::sqrt((x[0] - 0.5) * (x[0] - 0.5) + (x[1] - 0.5) * (x[1] - 0.5) + (x[2] - 0.5) * (x[2] - 0.5));
  };
  // the reference of the sphere: the triangles whose vertices lie off the box's sides
  int sphere = -1;
  for (const auto& t : in.tris)
    if (on_sides(X(in, t[0]), 1e-9) == 0) sphere = t[3];
  ASSERT_GT(sphere, 0);
  std::set<std::array<long long, 3>> old;
  for (const auto& x : in.xyz) old.insert({std::llround(x[0] * 1e9), std::llround(x[1] * 1e9), std::llround(x[2] * 1e9)});
  // an isotropic metric of size 0.06
  std::vector<std::vector<double>> lines(in.xyz.size(), std::vector<double>{0.06});
  readers::write_sol("sib_met.sol", 2, 3, {1}, lines);
  const auto r = run_vardo("-in sib.mesh -met sib_met.sol -out sib.o");
  ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  EXPECT_NE(r.out.find("                               ** PHASE 3.  "), std::string::npos);
  EXPECT_GT(last_deviation(r.out), 0.0) << r.out;
  const Mesh out = read_mesh(result_name("sib.o"));
  const double ball = 4.0 / 3.0 * M_PI * 0.25 * 0.25 * 0.25;
  double vin = 0;
  for (const auto& t : in.tets) vin += std::fabs(vol6(in, t)) / 6.0;
  EXPECT_NEAR(valid::expect_valid(result_name("sib.o")).volume, vin, 0.05 * ball);
  int fresh = 0;
  double worst = 0;
  for (const auto& t : out.tris) {
    if (t[3] != sphere) continue;
    for (int k = 0; k < 3; ++k) {
      const auto& x = X(out, t[k]);
      if (old.count({std::llround(x[0] * 1e9), std::llround(x[1] * 1e9), std::llround(x[2] * 1e9)})) continue;
      ++fresh;
      worst = std::max(worst, std::fabs(radius(x) - 0.25));
    }
  }
  std::printf("  surface stage, sphere in a box: %d new sphere vertices, farthest %.2e from the sphere\n", fresh, worst);
  EXPECT_GT(fresh, 0);
  EXPECT_LE(worst, 0.01 * 0.25);
}

TEST(SurfaceStage, SwitchesSkipItsParts) {
  readers::InDir dir("surface_stage_switches");
  struct Case {
    const char* args;
    std::vector<const char*> present, absent;
  };
  const Case cases[] = {
      {"-nosurf", {"|         VOLUME MESH ADAPTATION        |"}, {"SURFACE MESH ADAPTATION", " projcad: nboun = "}},
      {"-noline",
       {"                               ** PHASE 2. SKIPPED  ", "                               ** PHASE 3.  "},
       {"                               ** PHASE 2.  \n"}},
      {"-nosmoothing", {"                               ** PHASE 3.  "}, {"Frontal Surface Mesh optimisation", " moved     surface"}},
      {"", {"|         SURFACE MESH ADAPTATION       |", "  Frontal Surface Mesh optimisation "}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = run_vardo("-in " + kCube + " -hmax 0.2 -imem 1 -out sw.o " + c.args);
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* l : c.present) EXPECT_NE(r.out.find(l), std::string::npos) << l;
    for (const char* l : c.absent) EXPECT_EQ(r.out.find(l), std::string::npos) << l;
    expect_valid_volume(read_mesh(result_name("sw.o")), 1.0);
  }
}

TEST(SurfaceStage, PluginNamedByUcadMovesTheBoundaryPoints) {
  if (!have("cc")) GTEST_SKIP() << "no C compiler to build a plug-in";
  readers::InDir dir("surface_stage_ucad");
  // The side z = 0 of the bundled cube and its reference.
  const Mesh in = read_mesh(kCube);
  int bottom = -1;
  for (const auto& t : in.tris)
    if (X(in, t[0])[2] == 0.0 && X(in, t[1])[2] == 0.0 && X(in, t[2])[2] == 0.0) bottom = t[3];
  ASSERT_GT(bottom, 0);
  // cadsurf puts the points of that side on the plane z = 0.01 (inside the cube), with the
  // outward normal, and answers `ret`.
  struct Case {
    const char* lib;
    const char* ret;
    double z;  // where the surface points of the side end up
  };
  const Case cases[] = {{"ucad_lift.so", "1", 0.01}, {"ucad_no.so", "0", 0.0}, {"ucad_two.so", "2", 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lib);
    {
      std::ofstream src(std::string(c.lib) + ".c");
      src << "int cadsurf(int s, double *x, double *n, double *xn, double *nn) {\n"
             "  if (s != " << bottom << ") return 0;\n"
             "  xn[0] = x[0]; xn[1] = x[1]; xn[2] = 0.01; nn[0] = 0; nn[1] = 0; nn[2] = -1;\n"
             "  return " << c.ret << ";\n}\n"
             "int cadline(int l, double *x, double *n, double *xn, double *nn) { return 0; }\n";
    }
    ASSERT_EQ(std::system((std::string("cc -O1 -shared -fPIC -o ") + c.lib + " " + c.lib + ".c >/dev/null 2>&1").c_str()),
              0);
    const auto r = run_vardo("-in " + kCube + " -hmax 0.15 -imem 1 -out uc.o -ucad ./" + c.lib);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(std::string("  % USER CAD LIBRARY  ./") + c.lib + " OPENED "), std::string::npos) << r.out;
    const Mesh out = read_mesh(result_name("uc.o"));
    int surface_points = 0;
    for (const auto& t : out.tris) {
      if (t[3] != bottom) continue;
      for (int k = 0; k < 3; ++k) {
        const auto& x = X(out, t[k]);
        if (on_sides(x, 1e-12) >= 2) {
          EXPECT_EQ(x[2], 0.0);  // ridges and corners are not the plug-in's
          continue;
        }
        ++surface_points;
        EXPECT_NEAR(x[2], c.z, 1e-12);
      }
    }
    EXPECT_GT(surface_points, 0);
    valid::expect_valid(result_name("uc.o"));
  }
}
