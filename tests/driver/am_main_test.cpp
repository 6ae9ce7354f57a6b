// The numerical driver on the command-line road: the roads a run cannot take yet end with code 13
// and a line saying so, the report road leaves the mesh as it was, and an adaptation of the cube
// gives a valid conforming mesh of the same domain with unit edges, of better quality with the
// volume smoothing than without.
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

#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "meshio/gmflib.hpp"

using fixtures::run_vardo;
using fixtures::slurp;
using readers::expect_valid_volume;
using readers::Mesh;
using readers::read_mesh;
using readers::result_name;
using readers::vol6;

namespace {

const std::string kCube = std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh";

// The boundary triangles as sorted position triples (vertex numbers change with the remeshing).
std::set<std::array<long long, 9>> boundary(const Mesh& m) {
  std::set<std::array<long long, 9>> s;
  for (const auto& t : m.tris) {
    std::array<std::array<long long, 3>, 3> p;
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) p[std::size_t(k)][std::size_t(c)] = std::llround(m.xyz[std::size_t(t[k] - 1)][c] * 1e9);
    std::sort(p.begin(), p.end());
    s.insert({p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1], p[2][2]});
  }
  return s;
}

// Checks the invariants of a result against its input: positive volumes, every face shared by
// two tetrahedra or lying on a boundary triangle, boundary triangles unchanged, volume kept.
void expect_valid(const Mesh& in, const Mesh& out) {
  double vin = 0;
  for (const auto& t : in.tets) vin += std::fabs(vol6(in, t));
  expect_valid_volume(out, vin / 6.0);
  EXPECT_EQ(boundary(out), boundary(in));
}

// Mean-metric length of the edges by quadrature of a metric given as a function.
template <class Metric>
double metric_length(const std::array<double, 3>& a, const std::array<double, 3>& b, Metric met) {
  double len = 0.0;
  const int n = 8;
  for (int i = 0; i < n; ++i) {
    const double t = (i + 0.5) / n;
    double x[3], e[3], m[6];
    for (int k = 0; k < 3; ++k) x[k] = a[k] + t * (b[k] - a[k]), e[k] = b[k] - a[k];
    met(x, m);
    const double q = m[0] * e[0] * e[0] + m[3] * e[1] * e[1] + m[5] * e[2] * e[2] +
                     2 * (m[1] * e[0] * e[1] + m[2] * e[0] * e[2] + m[4] * e[1] * e[2]);
    len += std::sqrt(q) / n;
  }
  return len;
}

// The "linear" metric: sizes 0.1, 0.1 and 0.001 + 2 (0.1 - 0.001) |z - 0.5|.
void linear(const double* x, double* m) {
  const double hz = 0.001 + 2.0 * (0.1 - 0.001) * std::fabs(x[2] - 0.5);
  m[0] = m[3] = 1.0 / 0.01;
  m[5] = 1.0 / (hz * hz);
  m[1] = m[2] = m[4] = 0.0;
}


}  // namespace

TEST(FirstRun, RoadsThisBuildDoesNotCarryEndWithCode13) {
  struct Case {
    const char* args;
    const char* line;
    int status = 13;
  };
  const Case cases[] = {
      {"-nosurf -pk 2", "-pk 2 : THE MESH HAS", 15},  // the curved road takes planar meshes only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = run_vardo("-in " + kCube + " -hmax 0.2 -imem 1 -out stop.o " + c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_EQ(readers::read_kwd(result_name("stop.o"), GmfVertices).count, -1);
  }
  const auto r = run_vardo("-in " + kCube + " -hmax 0.2 -imem 1 -out stop.o -nosurf -vold");
  EXPECT_EQ(r.status, 15);
  EXPECT_NE(r.out.find("  NO MORE MAINTAINED "), std::string::npos);
}

TEST(FirstRun, ReportRoadLeavesTheCubeAsItWas) {
  readers::InDir dir("report_road");
  // the one program run of the suite with the default sizing (0.8 of the machine's memory); instrumented
  // it takes the suite's sizing: the sanitizer spent some fifteen seconds poisoning memory never used
  const std::string args = "-in " + kCube + " -hmax 0.2 -out rep.o -nosurf -novol";
  const auto r = vardo_test_sanitized() ? run_vardo(args) : fixtures::run_vardo_default_sizing(args);
  ASSERT_EQ(r.status, 0) << r.out;
  const Mesh in = read_mesh(kCube), out = read_mesh(result_name("rep.o"));
  EXPECT_EQ(out.xyz.size(), in.xyz.size());
  EXPECT_EQ(out.tets.size(), in.tets.size());
  expect_valid(in, out);
  EXPECT_NE(r.out.find(" EXPLICIT CONTROL OF TETS HEIGHT."), std::string::npos) << r.out;
  // the cube's triangles lie on the background surface
  const auto at = r.out.find("  -- Geometric deviation  ");
  ASSERT_NE(at, std::string::npos);
  std::istringstream line(r.out.substr(at + 27, 40));
  double dev = 0;
  line >> dev;
  EXPECT_EQ(dev, 1.0);
  EXPECT_EQ(r.out.find("     for face "), std::string::npos);
}

TEST(FirstRun, DomainBlendingRunsOnTheBundledCube) {
  readers::InDir dir("blend");
  const auto r = run_vardo("-in " + kCube + " -hmax 0.2 -gmem 0.25 -out b.o -nosurf -blend-domn-ids 1");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" metric corrected in zub_blendbltetmet "), std::string::npos) << r.out;
  expect_valid(read_mesh(kCube), read_mesh(result_name("b.o")));
}

TEST(FirstRun, GradationAtMostOneIsSkipped) {
  readers::InDir dir("no_grad");
  const auto r = run_vardo("-in " + kCube + " -hmax 0.2 -imem 1 -out g.o -nosurf -novol -hgrad 1.0");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find(" (3) computing edge "), std::string::npos);
  EXPECT_EQ(r.out.find("GRADATION"), std::string::npos);
  expect_valid(read_mesh(kCube), read_mesh(result_name("g.o")));
}

// A gradation factor above 1 grades the metric before the remeshing: a fine size at the centre of
// the cube spreads to its neighbours in a first pass, a second pass corrects nothing, and the run
// adapts to a valid mesh. With "-hgrad-map" on a given metric the mapped gradation is off (it needs
// the solution fields) and the gradation runs as without it.
TEST(FirstRun, GradationOfAGivenMetricBeforeTheRemeshing) {
  readers::InDir dir("first_run_grad");
  const Mesh in = read_mesh(kCube);
  std::vector<std::vector<double>> lines;
  for (const auto& x : in.xyz) {
    const double h = x == std::array<double, 3>{0.5, 0.5, 0.5} ? 0.05 : 0.3, m = 1.0 / (h * h);
    lines.push_back({m, 0, m, 0, 0, m});
  }
  readers::write_sol("centre.sol", 2, 3, {3}, lines);
  struct Case {
    const char* args;
    bool warning;
  };
  for (const Case& c : {Case{"-hgrad 1.5", false}, Case{"-hgrad 1.5 -hgrad-map", true}}) {
    SCOPED_TRACE(c.args);
    const auto r = run_vardo("-in " + kCube + " -met centre.sol -hmax 0.3 -imem 1 -out grad.o -nosurf " + c.args);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("   Mesh gradation cpu time "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("  ## WARNING: MAPPED GRADATION DEACTIVATED ! ERROR ESTIMATE SHOULD BE ACTIVATED ") !=
                  std::string::npos,
              c.warning);
    std::vector<long long> counts;
    std::istringstream log(r.out);
    for (std::string l; std::getline(log, l);)
      if (l.find(" corrections done, size grad ") != std::string::npos) counts.push_back(std::stoll(l));
    ASSERT_GE(counts.size(), 2u) << r.out;
    EXPECT_GT(counts.front(), 0);
    EXPECT_EQ(counts.back(), 0);
    expect_valid(in, read_mesh(result_name("grad.o")));
  }
  // The metric of the options alone is uniform: one pass without correction.
  const auto r = run_vardo("-in " + kCube + " -hmax 0.2 -imem 1 -out plain.o -nosurf -hgrad 1.5");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("   Mesh gradation cpu time "), std::string::npos) << r.out;
  EXPECT_EQ(capture::count_of(r.out, " corrections done, size grad "), 1);
  expect_valid(in, read_mesh(result_name("plain.o")));
}

// The last table row "0.71 < L < 1.41  count  share %" of a log, and the largest "Maximum" of the
// last tetrahedron quality table.
double unit_share(const std::string& log) {
  const auto at = log.rfind("0.71 < L < 1.41");
  if (at == std::string::npos) return -1;
  std::istringstream in(log.substr(at + 15, 60));
  double count = 0, share = 0;
  in >> count >> share;
  return share;
}
double worst_quality(const std::string& log) {
  const auto t = log.rfind("-- Element quality\n");
  if (t == std::string::npos) return -1;
  const auto at = log.find("Maximum", t);
  std::istringstream in(log.substr(at + 7, 40));
  double q = -1;
  in >> q;
  return q;
}

TEST(FirstRun, BundledCubeAdaptsToAValidMeshOfTheSameDomain) {
  readers::InDir dir("first_run_cube");
  const auto r = run_vardo("-in " + kCube + " -hmax 0.2 -imem 1 -out cube.o -nosurf -qno-vol-smoothing");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* line : {"|         VOLUME MESH ADAPTATION        |", " |         VOLUME OPTIMIZATION           |",
                           "   volume remeshing cpu time ", "    Iteration ", "   -- Unit length edges ",
                           "   -- Element quality", "   -- Surface element quality"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  // the metric is written before the mesh
  const auto met = r.out.find("% Output cube.o.sol"), mesh = r.out.find("% Output cube.o.mesh");
  ASSERT_NE(met, std::string::npos);
  ASSERT_NE(mesh, std::string::npos);
  EXPECT_LT(met, mesh);
  const Mesh in = read_mesh(kCube), out = read_mesh(result_name("cube.o"));
  EXPECT_GT(out.tets.size(), in.tets.size());
  expect_valid(in, out);
  EXPECT_EQ(readers::read_kwd("cube.o.sol", GmfSolAtVertices).count, std::int64_t(out.xyz.size()));
  // the triangles lie on the background surface: no deviation, no face named
  const auto at = r.out.rfind("  -- Geometric deviation  ");
  ASSERT_NE(at, std::string::npos);
  std::istringstream dev(r.out.substr(at + 27, 40));
  double d = 0;
  dev >> d;
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(r.out.find("     for face "), std::string::npos);
}

// The optimisation's reinsertion pass and its tabulated swaps ("-qstandard-swap") run on the cube,
// with and without the smoothing.
TEST(FirstRun, ReinsertionAndTabulatedSwapsOfTheOptimisation) {
  readers::InDir dir("first_run_reinsert");
  for (const char* args : {"-qno-vol-smoothing -qreinsert", "-qno-vol-smoothing -qstandard-swap", "-qreinsert",
                           "-qreinsert -qstandard-swap"}) {
    SCOPED_TRACE(args);
    const auto r = run_vardo("-in " + kCube + " -hmax 0.2 -imem 1 -out cube.o -nosurf " + args);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("    Iteration "), std::string::npos);
    EXPECT_EQ(r.out.find(" number of elements in stack ") != std::string::npos,
              std::string(args).find("-qreinsert") != std::string::npos);
    expect_valid(read_mesh(kCube), read_mesh(result_name("cube.o")));
  }
}

// The "Average" of the last tetrahedron quality table.
double mean_quality(const std::string& log) {
  const auto t = log.rfind("-- Element quality\n");
  if (t == std::string::npos) return -1;
  const auto at = log.find("Average", t);
  std::istringstream in(log.substr(at + 7, 40));
  double q = -1;
  in >> q;
  return q;
}

TEST(FirstRun, VolumeSmoothingImprovesTheBundledCube) {
  readers::InDir dir("first_run_smoothing");
  const auto off = run_vardo("-in " + kCube + " -hmax 0.2 -imem 1 -out off.o -nosurf -qno-vol-smoothing");
  const auto on = run_vardo("-in " + kCube + " -hmax 0.2 -imem 1 -out on.o -nosurf");
  ASSERT_EQ(off.status, 0) << off.out;
  ASSERT_EQ(on.status, 0) << on.out;
  // the pass lines count smoothed points
  const auto at = on.out.find("    Iteration    1");
  ASSERT_NE(at, std::string::npos) << on.out;
  std::istringstream line(on.out.substr(at + 18, 120));
  int swaps = -1, rejected = -1, removed = -1, smoothed = -1;
  std::string w;
  line >> swaps >> w >> w >> rejected >> w >> w >> removed >> w >> smoothed;
  EXPECT_GT(smoothed, 0) << on.out.substr(at, 120);
  const Mesh in = read_mesh(kCube), out = read_mesh(result_name("on.o"));
  expect_valid(in, out);
  EXPECT_LT(worst_quality(on.out), worst_quality(off.out));
  EXPECT_LT(mean_quality(on.out), mean_quality(off.out));
}

TEST(FirstRun, GmshCubeReachesUnitEdgesInTheLinearMetric) {
  if (std::system("command -v gmsh >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("first_run_gmsh");
  {
    std::ofstream geo("box.geo");
    geo << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
           "Mesh.CharacteristicLengthMax = 0.08;\nMesh.CharacteristicLengthMin = 0.08;\n";
  }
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
  const auto r = run_vardo("-in box.mesh -met box_met.sol -hmax 0.2 -out box.o -nosurf -qno-vol-smoothing");
  ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  const Mesh out = read_mesh(result_name("box.o"));
  expect_valid(in, out);
  // every edge once, measured in the analytic metric
  std::set<std::pair<int, int>> edges;
  for (const auto& t : out.tets)
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) edges.insert({std::min(t[a], t[b]), std::max(t[a], t[b])});
  std::size_t unit = 0;
  for (const auto& [a, b] : edges) {
    const double l = metric_length(out.xyz[std::size_t(a - 1)], out.xyz[std::size_t(b - 1)], linear);
    unit += l >= 0.71 && l <= 1.41;
  }
  const double share = 100.0 * double(unit) / double(edges.size());
  std::printf("  gmsh cube: %zu tetrahedra in, %zu out; unit edges %.2f %% (program's table %.2f %%), "
              "worst quality %.3f\n",
              in.tets.size(), out.tets.size(), share, unit_share(r.out), worst_quality(r.out));
  EXPECT_GE(share, 80.0);
}
