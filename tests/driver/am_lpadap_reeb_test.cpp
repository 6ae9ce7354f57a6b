// The "-reeb" road on a planar annulus made here: the critical-point report, the remeshing along
// the level lines of the Reeb edges 8, 7, 7 and 5, its files and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "kernel/generate/zub_reeb_road.hpp"
#include "meshio/gmflib.hpp"

namespace {

// An annulus 0.3 <= r <= 1 in z = 0 (17 rings of 96 points) with a bump of value 1 at (0.65, 0) and a
// dip of value -1 at (-0.65, 0); written as "plate.mesh" and "psi.sol". Returns the field.
struct Annulus {
  std::vector<double> x, y, f;
  int imax = 0, imin = 0, up = 0, down = 0;  // the bump, the dip, and a vertex near 0.26 / -0.26 on y = 0
};

Annulus write_annulus(double zoff = 0.0) {
  const int nr = 16, nt = 96;
  Annulus a;
  for (int i = 0; i <= nr; ++i)
    for (int j = 0; j < nt; ++j) {
      const double r = 0.3 + 0.7 * i / nr, t = 2 * M_PI * (j + 0.5 * (i % 2)) / nt;
      a.x.push_back(r * std::cos(t)), a.y.push_back(r * std::sin(t));
      const double s = 0.15, xx = a.x.back(), yy = a.y.back();
      a.f.push_back(std::exp(-((xx - 0.65) * (xx - 0.65) + yy * yy) / (s * s)) -
                    std::exp(-((xx + 0.65) * (xx + 0.65) + yy * yy) / (s * s)));
    }
  const int np = int(a.x.size());
  double bu = 1e9, bd = 1e9;
  for (int p = 1; p <= np; ++p) {
    const double v = a.f[std::size_t(p - 1)];
    if (a.imax == 0 || v > a.f[std::size_t(a.imax - 1)]) a.imax = p;
    if (a.imin == 0 || v < a.f[std::size_t(a.imin - 1)]) a.imin = p;
    if (std::fabs(a.y[std::size_t(p - 1)]) < 0.05 && a.x[std::size_t(p - 1)] > 0 && std::fabs(v - 0.3) < bu)
      bu = std::fabs(v - 0.3), a.up = p;
    if (std::fabs(a.y[std::size_t(p - 1)]) < 0.05 && a.x[std::size_t(p - 1)] < 0 && std::fabs(v + 0.3) < bd)
      bd = std::fabs(v + 0.3), a.down = p;
  }
  auto id = [&](int i, int j) { return i * nt + (j % nt) + 1; };
  std::FILE* fp = std::fopen("plate.mesh", "w");
  std::fprintf(fp, "MeshVersionFormatted 2\nDimension 3\nVertices\n%d\n", np);
  for (int p = 0; p < np; ++p)
    std::fprintf(fp, "%.17g %.17g %.17g 0\n", a.x[std::size_t(p)], a.y[std::size_t(p)], p == 5 ? zoff : 0.0);
  std::fprintf(fp, "Triangles\n%d\n", 2 * nr * nt);
  for (int i = 0; i < nr; ++i)
    for (int j = 0; j < nt; ++j)
      std::fprintf(fp, "%d %d %d 1\n%d %d %d 1\n", id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j), id(i + 1, j + 1),
                   id(i, j + 1));
  std::fprintf(fp, "End\n");
  std::fclose(fp);
  std::vector<std::vector<double>> sol;
  for (double v : a.f) sol.push_back({v});
  readers::write_sol("psi.sol", 2, 3, {1}, sol);
  return a;
}

// The graph: the bump, a vertex above, the dip, a vertex below; edges 8 and 7 join the bump and the
// vertex above (7 from its saddle end), edge 5 the dip and the vertex below.
void write_graph(const Annulus& a, int nedge = 8, int vertex1 = 0) {
  std::FILE* fp = std::fopen("reeb-graph.txt", "w");
  std::fprintf(fp, "4\n%d Max\n%d s\n%d Min\n%d s\n%d\n", vertex1 ? vertex1 : a.imax, a.up, a.imin, a.down, nedge);
  for (int e = 1; e <= nedge; ++e) std::fprintf(fp, "%s\n", e == 5 ? "3 4" : e == 7 ? "2 1" : "1 2");
  std::fclose(fp);
}

const std::string kReebRun = "-in plate -sol psi -p 2 -c 1000 -nosort -reeb";

}  // namespace

TEST(ReebRoad, RemeshesAlongTheLevelLinesOfTheReebEdges) {
  readers::InDir dir("reeb_road");
  ASSERT_TRUE(dir.ok());
  const Annulus a = write_annulus();
  write_graph(a);
  const auto r = fixtures::run_vardo(kReebRun);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(capture::has(r.out, "  Critical max    point found " + std::string(10 - std::to_string(a.imax).size(), ' ') +
                                      std::to_string(a.imax) + " iso-value   1.00000000"))
      << r.out;
  EXPECT_TRUE(capture::has(r.out, "Thank you for using vardo.a")) << r.out;
  const std::set<std::string> want{"plate.mesh",      "psi.sol",         "reeb-graph.txt",    "reeb-graph.meshb",
                                   "dbg-reeb.meshb",  "reeb.8.meshb",    "reeb.7.meshb",      "reeb.5.meshb",
                                   "reeb.mesh.0.meshb", "iso.meshb"};
  std::set<std::string> got;
  for (const auto& e : std::filesystem::directory_iterator(".")) got.insert(e.path().filename().string());
  EXPECT_EQ(got, want);  // no adapted mesh, no metric

  const readers::Kwd q = readers::read_kwd("reeb.mesh.0.meshb", GmfQuadrilaterals);
  const readers::Kwd t = readers::read_kwd("reeb.mesh.0.meshb", GmfTriangles);
  ASSERT_GT(q.count, 0);
  ASSERT_GT(t.count, 0);
  EXPECT_EQ(q.count % 257, 0);  // zones between lines of 258 nodes
  EXPECT_EQ(t.count % 257, 0);  // fans around the start vertices
  valid::expect_valid("reeb.mesh.0.meshb", false);
  // The first fan is around the bump.
  EXPECT_EQ(t.ints[0][0], a.imax);
}

TEST(ReebRoad, RefusesBadGraphsAndInputs) {
  struct Case {
    const char* name;
    int code;
    const char* line;
  };
  const Case cases[] = {
      {"missing graph", 14, "reeb-graph.txt"},  {"unreadable graph", 14, "reeb-graph.txt"},
      {"seven edges", 14, "reeb-graph.txt"},    {"vertex outside", 14, "reeb-graph.txt"},
      {"no field", 15, "NEEDS A SCALAR FIELD"}, {"point off the plane", 15, "Z = 0 ONLY"},
      {"tetrahedra", 15, "SURFACE MESHES ONLY"},
  };
  for (const Case& c : cases) {
    readers::InDir dir("reeb_refusal");
    ASSERT_TRUE(dir.ok());
    const std::string name = c.name;
    const Annulus a = write_annulus(name == "point off the plane" ? 0.01 : 0.0);
    if (name == "unreadable graph") {
      std::FILE* fp = std::fopen("reeb-graph.txt", "w");
      std::fprintf(fp, "four\n");
      std::fclose(fp);
    } else if (name != "missing graph") {
      write_graph(a, name == "seven edges" ? 7 : 8, name == "vertex outside" ? 999999 : 0);
    }
    std::string args = kReebRun;
    if (name == "no field") args = "-in plate -hmax 0.2 -nosort -reeb";
    if (name == "tetrahedra") {  // the bundled cube with a field at its vertices
      const std::string cube = std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh";
      const auto nv = readers::read_kwd(cube, GmfVertices).count;
      readers::write_sol("cube.sol", 2, 3, {1}, std::vector<std::vector<double>>(std::size_t(nv), {0.5}));
      args = "-in " + cube + " -sol cube.sol -p 2 -c 1000 -reeb";
    }
    const auto r = fixtures::run_vardo(args);
    EXPECT_EQ(r.status, c.code) << name << "\n" << r.out;
    EXPECT_TRUE(capture::has(r.out, c.line)) << name << "\n" << r.out;
    EXPECT_FALSE(std::filesystem::exists("reeb-graph.meshb")) << name;
    EXPECT_FALSE(std::filesystem::exists("reeb.mesh.0.meshb")) << name;
  }
}

TEST(ReebRoad, HelpNamesTheGraphFile) {
  const auto r = fixtures::run_vardo("");
  EXPECT_TRUE(capture::has(r.out, " -reeb              : ")) << r.out;
  EXPECT_TRUE(capture::has(r.out, "the Reeb graph is read from reeb-graph.txt")) << r.out;
}

TEST(ReebRoad, ZonesAreFansQuadrilateralsOrReported) {
  // Columns of 1, 4, 4 and 3 nodes: a fan of 3, 3 quadrilaterals, then a zone left with its report.
  const int ld = 8;
  std::vector<int> lines(4 * ld, 0);
  const std::vector<std::vector<int>> cols{{1, 9}, {4, 1, 2, 3, 1}, {4, 4, 5, 6, 4}, {3, 7, 8, 7}};
  for (std::size_t i = 0; i < cols.size(); ++i) std::copy(cols[i].begin(), cols[i].end(), lines.begin() + long(i * ld));
  int ntri = 0, nquad = 0;
  std::vector<int> tris, quads;
  const std::string out = capture::output_of([&] { zub_reebzones_(lines.data(), ld, 4, 100, ntri, tris, nquad, quads); });
  EXPECT_EQ(ntri, 3);
  EXPECT_EQ(tris, (std::vector<int>{9, 1, 2, 1, 9, 2, 3, 1, 9, 3, 1, 1}));
  EXPECT_EQ(nquad, 3);
  EXPECT_EQ(std::vector<int>(quads.begin(), quads.begin() + 4), (std::vector<int>{1, 4, 5, 2}));
  EXPECT_TRUE(capture::has(out, "  ** internal: iso-lines have not the same number of nodes... todo \n")) << out;
  EXPECT_TRUE(capture::has(out, "  zone not meshed ")) << out;
}

// Edges 8 and 7 join the same two Reeb vertices and edge 7 is walked twice: the three walks meet the
// same path vertices, whose zones the run's mesh holds once, on one set of line nodes. Without that,
// the fan around the bump and the zones above it were written three times, on copies of the line
// nodes at the same places.
TEST(ReebRoad, ARepeatedWalkMeshesItsZonesOnce) {
  readers::InDir dir("reeb_once");
  ASSERT_TRUE(dir.ok());
  const Annulus a = write_annulus();
  write_graph(a);
  const auto r = fixtures::run_vardo(kReebRun);
  ASSERT_EQ(r.status, 0) << r.out;
  const readers::Kwd v = readers::read_kwd("reeb.mesh.0.meshb", GmfVertices);
  std::vector<std::vector<int>> faces;
  for (const int kwd : {GmfTriangles, GmfQuadrilaterals}) {
    const readers::Kwd k = readers::read_kwd("reeb.mesh.0.meshb", kwd);
    const std::size_t n = kwd == GmfTriangles ? 3 : 4;
    for (const auto& l : k.ints) faces.emplace_back(l.begin(), l.begin() + long(n));
  }
  ASSERT_FALSE(faces.empty());
  std::set<std::vector<int>> seen;
  std::set<int> used;
  for (auto f : faces) {
    used.insert(f.begin(), f.end());
    std::sort(f.begin(), f.end());
    EXPECT_TRUE(seen.insert(f).second) << "a face on vertices " << f[0] << " " << f[1] << " " << f[2] << " twice";
  }
  // no two vertices of the faces at one place
  std::set<std::pair<long long, long long>> at;
  int twins = 0;
  for (const int p : used) {
    const auto& x = v.reals[std::size_t(p - 1)];
    twins += !at.insert({std::llround(x[0] * 1e9), std::llround(x[1] * 1e9)}).second;
  }
  EXPECT_EQ(twins, 0);
  valid::expect_valid("reeb.mesh.0.meshb", false);
  EXPECT_TRUE(capture::has(r.out, "  zones meshed by an earlier reeb edge, kept once ")) << r.out;
}
