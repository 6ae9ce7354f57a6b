// The special roads of the adaptation run on the bundled cube: optimisation without remeshing
// with its report row, the line references from the ridges, and the cubic support files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

namespace {

const std::string kRoadCube = std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh";

// The isotropic mean-ratio quality of a tetrahedron (1 for the regular one).
double mean_ratio(const readers::Mesh& m, const std::array<int, 4>& t) {
  double l2 = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      for (int k = 0; k < 3; ++k) {
        const double d = readers::X(m, t[std::size_t(j)])[std::size_t(k)] - readers::X(m, t[std::size_t(i)])[std::size_t(k)];
        l2 += d * d;
      }
  const double v = std::fabs(readers::vol6(m, t)) / 6.0;
  return 12.0 * std::cbrt(9.0 * v * v) / l2;
}

double worst(const readers::Mesh& m) {
  double q = 1.0;
  for (const auto& t : m.tets) q = std::min(q, mean_ratio(m, t));
  return q;
}

// The boundary triangles as sorted vertex positions.
std::set<std::array<double, 9>> skin(const readers::Mesh& m) {
  std::set<std::array<double, 9>> s;
  for (const auto& t : m.tris) {
    std::array<std::array<double, 3>, 3> p{readers::X(m, t[0]), readers::X(m, t[1]), readers::X(m, t[2])};
    std::sort(p.begin(), p.end());
    s.insert({p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1], p[2][2]});
  }
  return s;
}

std::size_t count_of(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(SpecialRoads, OptimisationOnlyKeepsTheVerticesAndWritesOneRow) {
  readers::InDir dir("road_optim");
  ASSERT_TRUE(dir.ok());
  const readers::Mesh in = readers::read_mesh(kRoadCube);
  for (int run = 0; run < 2; ++run) {
    const auto r = fixtures::run_vardo("-in " + kRoadCube + " -hmax 0.2 -out q.o -q-vol-optim");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(count_of(r.out, "-- Geometric deviation"), 2u) << r.out;  // before and after
  }
  const readers::Mesh out = readers::read_mesh(readers::result_name("q.o"));
  EXPECT_EQ(out.xyz.size(), in.xyz.size());
  EXPECT_EQ(skin(out), skin(in));
  EXPECT_GE(worst(out), worst(in) - 1e-12);
  readers::expect_valid_volume(out, 1.0);
  const std::string row = readers::slurp("vardoa_optim_noreg.txt");
  EXPECT_EQ(row.rfind(kRoadCube + " & ", 0), 0u) << row;
  EXPECT_EQ(count_of(row, "\\hline\n"), 1u);  // the second run's row only

  // "-q-surf-optim" alone remeshes as usual and writes no report.
  std::remove("vardoa_optim_noreg.txt");
  const auto r = fixtures::run_vardo("-in " + kRoadCube + " -hmax 0.2 -out s.o -q-surf-optim -nosurf -novol");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(readers::slurp("vardoa_optim_noreg.txt").empty());
}

// On an unstructured mesh (a cube with a cylindrical hole, meshed by gmsh) the optimisation road
// acts: its volume optimiser swaps, moves and may take out points by reinsertion, as in any
// optimisation, but nothing is remeshed: the boundary stays as given, no vertex is added, and the
// worst tetrahedron gets better.
TEST(SpecialRoads, OptimisationOnlyImprovesAnUnstructuredMeshWithoutRemeshing) {
  if (std::system("command -v gmsh >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("road_optim_gmsh");
  ASSERT_TRUE(dir.ok());
  {
    std::ofstream geo("holed.geo");
    geo << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
           "Cylinder(2) = {0.5, 0.5, -0.1, 0, 0, 1.2, 0.25};\n"
           "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
           "Mesh.CharacteristicLengthMax = 0.2;\n";
  }
  ASSERT_EQ(std::system("gmsh -3 holed.geo -format mesh -o holed.mesh >gmsh.log 2>&1"), 0);
  const readers::Mesh in = readers::read_mesh("holed.mesh");
  double volume = 0.0;
  for (const auto& t : in.tets) volume += std::fabs(readers::vol6(in, t)) / 6.0;
  const auto r = fixtures::run_vardo("-in holed.mesh -hmax 0.05 -out q.o -q-vol-optim");
  ASSERT_EQ(r.status, 0) << r.out;
  const readers::Mesh out = readers::read_mesh(readers::result_name("q.o"));
  EXPECT_LE(out.xyz.size(), in.xyz.size());
  EXPECT_EQ(skin(out), skin(in));
  EXPECT_GT(worst(out), worst(in) + 1e-3);
  readers::expect_valid_volume(out, volume);
  EXPECT_EQ(count_of(readers::slurp("vardoa_optim_noreg.txt"), "\\hline\n"), 1u);
}

TEST(SpecialRoads, ReferenceLinesNumberTheTwelveRidges) {
  readers::InDir dir("road_reflines");
  ASSERT_TRUE(dir.ok());
  const auto r = fixtures::run_vardo("-in " + kRoadCube + " -hmax 0.2 -out l.o -set-ref-line");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("  --- GENERATION OF REFERENCES OF LINES FROM EDGES  "), std::string::npos);
  EXPECT_NE(r.out.find("          12 LINES CREATED "), std::string::npos) << r.out;
  const std::string name = readers::result_name("l.o");
  const readers::Mesh in = readers::read_mesh(kRoadCube), out = readers::read_mesh(name);
  EXPECT_EQ(out.xyz.size(), in.xyz.size());  // nothing remeshed
  valid::expect_valid(name);
  const auto e = readers::read_kwd(name, GmfEdges);
  ASSERT_EQ(e.count, 24);
  // Each line is one straight cube edge: two collinear mesh edges sharing a vertex.
  std::map<int, std::vector<std::array<int, 2>>> lines;
  for (const auto& l : e.ints) lines[int(l[2])].push_back({int(l[0]), int(l[1])});
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines.begin()->first, 1);
  EXPECT_EQ(lines.rbegin()->first, 12);
  for (const auto& [ref, edges] : lines) {
    ASSERT_EQ(edges.size(), 2u) << ref;
    std::set<int> ends{edges[0][0], edges[0][1], edges[1][0], edges[1][1]};
    EXPECT_EQ(ends.size(), 3u) << ref;
    const auto &a = readers::X(out, edges[0][0]), &b = readers::X(out, edges[0][1]);
    const auto &c = readers::X(out, edges[1][0]), &d = readers::X(out, edges[1][1]);
    int same = 0;  // coordinates shared by the four ends: two for an axis-parallel line
    for (int k = 0; k < 3; ++k) same += a[std::size_t(k)] == b[std::size_t(k)] && b[std::size_t(k)] == c[std::size_t(k)] &&
                                        c[std::size_t(k)] == d[std::size_t(k)];
    EXPECT_EQ(same, 2) << ref;
  }
}

TEST(SpecialRoads, CubicSupportWritesItsThreeMeshesAndEndsNormally) {
  readers::InDir dir("road_pkgeom");
  ASSERT_TRUE(dir.ok());
  const auto r = fixtures::run_vardo("-in " + kRoadCube + " -hmax 0.2 -out p.o -pkgeom");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" launching am_cadp3 ! "), std::string::npos);
  EXPECT_NE(r.out.find("Thank you for using vardo.a"), std::string::npos);  // the closing lines
  EXPECT_EQ(readers::read_kwd("p.o.meshb", GmfVertices).count, -1);
  EXPECT_EQ(readers::read_kwd("p.o.mesh", GmfVertices).count, -1);
  const readers::Mesh in = readers::read_mesh(kRoadCube);
  const long long nt = (long long)in.tris.size();

  const auto v3 = readers::read_kwd("meshp3.meshb", GmfVertices);
  ASSERT_GT(v3.count, (long long)in.xyz.size());
  for (const auto& x : v3.reals)
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(x[std::size_t(k)]) && x[std::size_t(k)] > -1.0);
  const auto t3 = readers::read_kwd("meshp3.meshb", GmfTrianglesP3);
  ASSERT_EQ(t3.count, nt);
  for (const auto& l : t3.ints)
    for (int k = 0; k < 10; ++k) EXPECT_TRUE(l[std::size_t(k)] >= 1 && l[std::size_t(k)] <= v3.count) << k;

  const auto t2 = readers::read_kwd("meshp2.meshb", GmfTrianglesP2);
  ASSERT_EQ(t2.count, nt);
  valid::expect_valid("meshp2.meshb");  // closed, a shared edge has one node
  std::set<std::pair<int, int>> edges;
  for (const auto& l : t2.ints)
    for (int k = 0; k < 3; ++k) {
      const int a = int(l[std::size_t(k)]), b = int(l[std::size_t((k + 1) % 3)]);
      edges.insert({std::min(a, b), std::max(a, b)});
    }
  EXPECT_EQ((long long)edges.size(), 3 * nt / 2);
  EXPECT_EQ(readers::read_kwd("meshp2.meshb", GmfVertices).count, v3.count + 3 * nt / 2);
  EXPECT_EQ(readers::read_kwd("meshp2.meshb", GmfEdgesP2).count, 24);
  EXPECT_EQ(readers::read_kwd("meshp3c.meshb", GmfTriangles).count, 3 * nt);
  // the control nets' view: three triangles from the centre node a triangle, no closed surface
  valid::expect_valid("meshp3c.meshb", false);
}
