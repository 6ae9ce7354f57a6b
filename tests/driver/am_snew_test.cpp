// The "-snew" surface road on the bundled cube: the global surface loop, "-line-only", and the
// periodic surface pairs it leaves as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"

using fixtures::run_vardo;
using readers::Mesh;
using readers::read_mesh;
using readers::result_name;

namespace {

const std::string kSnewCube = std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh";

double snew_volume(const Mesh& m) {
  double v = 0;
  for (const auto& t : m.tets) v += std::fabs(readers::vol6(m, t)) / 6.0;
  return v;
}

// The boundary edges of a mesh (vertex pairs, smaller first).
std::set<std::array<int, 2>> snew_boundary_edges(const Mesh& m) {
  std::set<std::array<int, 2>> e;
  for (const auto& t : m.tris)
    for (int k = 0; k < 3; ++k) {
      const int a = t[std::size_t(k)], b = t[std::size_t((k + 1) % 3)];
      e.insert({std::min(a, b), std::max(a, b)});
    }
  return e;
}

// The triangles of reference ref as sorted position triples (rounded to 1e-9), with x shifted by dx.
std::set<std::array<long long, 9>> snew_side(const Mesh& m, int ref, double dx) {
  std::set<std::array<long long, 9>> s;
  for (const auto& t : m.tris) {
    if (t[3] != ref) continue;
    std::array<std::array<long long, 3>, 3> p;
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c)
        p[std::size_t(k)][std::size_t(c)] =
            std::llround((m.xyz[std::size_t(t[std::size_t(k)] - 1)][std::size_t(c)] + (c == 0 ? dx : 0.0)) * 1e9);
    std::sort(p.begin(), p.end());
    s.insert({p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1], p[2][2]});
  }
  return s;
}

// The reference of the side x = x0 of the input cube.
int snew_side_ref(const Mesh& m, double x0) {
  for (const auto& t : m.tris) {
    bool on = true;
    for (int k = 0; k < 3; ++k) on = on && std::fabs(m.xyz[std::size_t(t[std::size_t(k)] - 1)][0] - x0) < 1e-12;
    if (on) return t[3];
  }
  return 0;
}

TEST(GlobalSurfaceRoad, CubeIsRemeshedSurfaceBySurface) {
  readers::InDir dir("snew_cube");
  const auto r = run_vardo("-in " + kSnewCube + " -hmax 0.2 -out cube.o -snew");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(capture::count_of(r.out, "|         SURFACE MESH ADAPTATION       |"), 1);
  EXPECT_EQ(capture::count_of(r.out, "  Surface Mesh adaptation (NEW) "), 1);
  EXPECT_EQ(capture::count_of(r.out, " ###### REMESHING SURFACE "), 6) << r.out;
  for (int s = 1; s <= 6; ++s)
    EXPECT_EQ(capture::count_of(r.out, " ###### REMESHING SURFACE " + std::string(11, ' ') + std::to_string(s) + "\n"),
              1);
  const Mesh in = read_mesh(kSnewCube), out = read_mesh(result_name("cube.o"));
  readers::expect_valid_volume(out, snew_volume(in));
  // the corners survive and every boundary vertex stays on the cube
  std::set<std::array<long long, 3>> verts;
  for (const auto& t : out.tris)
    for (int k = 0; k < 3; ++k) {
      const auto& x = out.xyz[std::size_t(t[std::size_t(k)] - 1)];
      int on = 0;
      for (int c = 0; c < 3; ++c) on += std::fabs(x[c]) < 1e-9 || std::fabs(x[c] - 1.0) < 1e-9;
      EXPECT_GE(on, 1);
      verts.insert({std::llround(x[0] * 1e9), std::llround(x[1] * 1e9), std::llround(x[2] * 1e9)});
    }
  for (int c = 0; c < 8; ++c)
    EXPECT_TRUE(verts.count({(c & 1) * 1000000000LL, ((c >> 1) & 1) * 1000000000LL, ((c >> 2) & 1) * 1000000000LL}))
        << c;
  // most boundary edges are near the size 0.2 (unit length in the metric)
  int unit = 0;
  const auto edges = snew_boundary_edges(out);
  for (const auto& e : edges) {
    const auto& a = out.xyz[std::size_t(e[0] - 1)];
    const auto& b = out.xyz[std::size_t(e[1] - 1)];
    const double l =
        std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])) / 0.2;
    unit += l >= 0.71 && l <= 1.41;
  }
  EXPECT_GT(double(unit), 0.8 * double(edges.size())) << unit << " of " << edges.size();
}

TEST(GlobalSurfaceRoad, LineOnlyStopsAfterTheLines) {
  readers::InDir dir("snew_lines");
  const auto r = run_vardo("-in " + kSnewCube + " -hmax 0.2 -out cube.o -snew -line-only");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("  Surface Mesh adaptation (NEW) "), std::string::npos);
  EXPECT_EQ(r.out.find(" ###### REMESHING SURFACE "), std::string::npos);
  EXPECT_EQ(r.out.find("recombination"), std::string::npos);
  const Mesh in = read_mesh(kSnewCube), out = read_mesh(result_name("cube.o"));
  readers::expect_valid_volume(out, snew_volume(in));
}

// The sides x = 0 and x = 1 paired by a translation are left as they were, vertex for vertex, each
// the image of the other; the other sides are remeshed.
TEST(GlobalSurfaceRoad, PeriodicSidesAreLeftAsTheyWere) {
  readers::InDir dir("snew_periodic");
  const Mesh in = read_mesh(kSnewCube);
  const int r0 = snew_side_ref(in, 0.0), r1 = snew_side_ref(in, 1.0);
  ASSERT_GT(r0, 0);
  ASSERT_GT(r1, 0);
  {
    std::ofstream f("per.txt");
    f << r0 << " " << r1 << " 1 1.0 0.0 0.0\n";
  }
  const auto r = run_vardo("-in " + kSnewCube + " -hmax 0.2 -out cube.o -snew -periodic-surf per.txt");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(capture::count_of(r.out, "  periodic surfaces "), 1) << r.out;
  EXPECT_EQ(capture::count_of(r.out, " ###### REMESHING SURFACE "), 4) << r.out;
  const Mesh out = read_mesh(result_name("cube.o"));
  readers::expect_valid_volume(out, snew_volume(in));
  EXPECT_EQ(snew_side(out, r0, 0.0), snew_side(in, r0, 0.0));
  EXPECT_EQ(snew_side(out, r1, 0.0), snew_side(in, r1, 0.0));
  EXPECT_EQ(snew_side(out, r0, 1.0), snew_side(out, r1, 0.0));
}

}  // namespace

namespace {

// The last value of a "  -- Geometric deviation  " report.
double snew_last_deviation(const std::string& log) {
  const auto at = log.rfind("  -- Geometric deviation  ");
  if (at == std::string::npos) return -2;
  std::istringstream in(log.substr(at + 27, 40));
  double d = -2;
  in >> d;
  return d;
}

// The share (percent) of the boundary edges of m whose length in the metric of sizes (h, h, hz)
// lies in [0.71, 1.41].
double snew_unit_share(const Mesh& m, double h, double hz) {
  int unit = 0;
  const auto edges = snew_boundary_edges(m);
  for (const auto& e : edges) {
    const auto& a = m.xyz[std::size_t(e[0] - 1)];
    const auto& b = m.xyz[std::size_t(e[1] - 1)];
    const double dx = (a[0] - b[0]) / h, dy = (a[1] - b[1]) / h, dz = (a[2] - b[2]) / hz;
    const double l = std::sqrt(dx * dx + dy * dy + dz * dz);
    unit += l >= 0.71 && l <= 1.41;
  }
  return edges.empty() ? 0.0 : 100.0 * double(unit) / double(edges.size());
}

// A box with a spherical hole made by gmsh and a metric three times finer along z than across: the
// global loop leaves most boundary edges near unit length and the boundary close to the background;
// the shares of both roads are printed.
TEST(GlobalSurfaceRoad, SphereInABoxWithAnAnisotropicMetric) {
  if (std::system("command -v gmsh >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("snew_sphere");
  std::ofstream("sib.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                              "Sphere(2) = {0.5, 0.5, 0.5, 0.25};\nBooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
                              "Mesh.CharacteristicLengthMax = 0.1;\nMesh.CharacteristicLengthMin = 0.03;\n"
                              "Mesh.CharacteristicLengthFromCurvature = 1;\nMesh.MinimumElementsPerTwoPi = 40;\n";
  ASSERT_EQ(std::system("gmsh -3 sib.geo -format mesh -o sib.mesh >gmsh.log 2>&1"), 0);
  const Mesh in = read_mesh("sib.mesh");
  constexpr double h = 0.12, hz = 0.04;
  std::vector<std::vector<double>> lines(in.xyz.size(), {1 / (h * h), 0, 1 / (h * h), 0, 0, 1 / (hz * hz)});
  readers::write_sol("sib_met.sol", 2, 3, {3}, lines);
  double share[2] = {0, 0};
  for (const int road : {0, 1}) {
    const auto r = run_vardo(std::string("-in sib.mesh -met sib_met.sol -out sib.o -novol") + (road ? " -snew" : ""));
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    const Mesh out = read_mesh(result_name("sib.o"));
    // conforming with positive volumes, every boundary vertex on a side of the box or on the sphere
    readers::expect_valid_volume(out, snew_volume(out));
    double far = 0.0;
    for (const auto& t : out.tris)
      for (int k = 0; k < 3; ++k) {
        const auto& x = out.xyz[std::size_t(t[std::size_t(k)] - 1)];
        bool side = false;
        for (int c = 0; c < 3; ++c) side = side || std::fabs(x[c]) < 1e-9 || std::fabs(x[c] - 1.0) < 1e-9;
        if (!side)
          far = std::max(far, std::fabs(std::sqrt((x[0] - 0.5) * (x[0] - 0.5) + (x[1] - 0.5) * (x[1] - 0.5) +
                                                  (x[2] - 0.5) * (x[2] - 0.5)) -
                                        0.25));
      }
    EXPECT_LE(far, 0.01 * 0.25);
    share[road] = snew_unit_share(out, h, hz);
    if (road == 1) {
      EXPECT_GE(snew_last_deviation(r.out), 0.5) << r.out;
    }
  }
  std::printf("  sphere in a box, anisotropic metric: unit boundary edges %.1f %% (-snew), %.1f %% (default road)\n",
              share[1], share[0]);
  EXPECT_GE(share[1], 60.0);
}

}  // namespace
