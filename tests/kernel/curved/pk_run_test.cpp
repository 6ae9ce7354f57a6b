// The curved road of the program ("-pk 2") on planar squares made here: the curved mesh it writes
// ("cunit.meshb", "cunit.solb") is valid, conforming, keeps the area and has unit curved edges;
// what the road cannot take is refused when the mesh is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "kernel/curved/p2_coefs.hpp"
#include "kernel/curved/p2_quality.hpp"
#include "meshio/gmflib.hpp"
#include "tests/kernel/curved/pkrun.hpp"

namespace pkrun_test {

using fixtures::run_vardo;

// An n x n grid of the unit square in z = 0 (inner vertices moved a little, by the random draws of
// `seed`, so that no diagonal is exactly sqrt(2) units long), two triangles a cell, written as
// "<name>.mesh" in dimension `dim` (3: with a third coordinate, the one of vertex `lifted` set to
// `z`). Returns the vertices (x, y).
std::vector<std::pair<double, double>> write_square(const std::string& name, int n, int dim = 2, int lifted = 0,
                                                    double z = 0.0, unsigned seed = 7) {
  std::vector<std::pair<double, double>> pts;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-0.2, 0.2);
  std::ofstream f(name + ".mesh");
  f.precision(17);
  const int nv = (n + 1) * (n + 1);
  f << "MeshVersionFormatted 2\nDimension " << dim << "\nVertices\n" << nv << "\n";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      double x = double(i) / n, y = double(j) / n;
      if (i > 0 && i < n && j > 0 && j < n) x += d(rng) / n, y += d(rng) / n;
      pts.emplace_back(x, y);
      f << x << " " << y;
      if (dim == 3) f << " " << (1 + i + (n + 1) * j == lifted ? z : 0.0);
      f << " 1\n";
    }
  f << "Triangles\n" << 2 * n * n << "\n";
  auto id = [n](int i, int j) { return 1 + i + (n + 1) * j; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      f << id(i, j) << " " << id(i + 1, j) << " " << id(i + 1, j + 1) << " 1\n";
      f << id(i, j) << " " << id(i + 1, j + 1) << " " << id(i, j + 1) << " 1\n";
    }
  f << "End\n";
  return pts;
}

// One tetrahedron with its four faces.
void write_tet(const std::string& name) {
  std::ofstream f(name + ".mesh");
  f << "MeshVersionFormatted 2\nDimension 3\nVertices\n4\n0 0 0 1\n1 0 0 1\n0 1 0 1\n0 0 1 1\n"
    << "Triangles\n4\n1 3 2 1\n1 2 4 1\n2 3 4 1\n1 4 3 1\nTetrahedra\n1\n1 2 3 4 1\nEnd\n";
}

// A constant metric diag(1/hx^2, 1/hy^2) on the nv vertices, in dimension 2.
void write_metric(const std::string& name, int nv, double hx, double hy) {
  std::ofstream f(name + ".sol");
  f.precision(17);
  f << "MeshVersionFormatted 2\nDimension 2\nSolAtVertices\n" << nv << "\n1 3\n";
  for (int i = 0; i < nv; ++i) f << 1 / (hx * hx) << " 0 " << 1 / (hy * hy) << "\n";
  f << "End\n";
}

void write_layer_metric(const std::string& name, const std::vector<std::pair<double, double>>& pts, double r,
                        double hn, double g, double ht) {
  const LayerMetric lm{r, hn, g, ht};
  std::ofstream f(name + ".sol");
  f.precision(17);
  f << "MeshVersionFormatted 2\nDimension 2\nSolAtVertices\n" << pts.size() << "\n1 3\n";
  for (const auto& [x, y] : pts) {
    double m[3];
    lm.at(x, y, m);
    f << m[0] << " " << m[1] << " " << m[2] << "\n";
  }
  f << "End\n";
}

// The share (%) of the edges of the curved mesh `name` whose length in `metric`, integrated here
// along the quadratic edge through its middle node (Gauss-Legendre over 16 pieces), lies in
// 0.71 < L < 1.41; -1 without triangles.
double measured_unit_share(const std::string& name, const MetricAt& metric) {
  const auto v = readers::read_kwd(name, GmfVertices);
  const auto t = readers::read_kwd(name, GmfTrianglesP2);
  if (t.count < 1) return -1;
  std::map<std::pair<int, int>, int> edges;  // vertex pair -> middle node
  for (const auto& l : t.ints)
    for (int j = 0; j < 3; ++j) {
      const int a = int(l[std::size_t(j)]), b = int(l[std::size_t((j + 1) % 3)]);
      edges[{std::min(a, b), std::max(a, b)}] = int(l[std::size_t(3 + j)]);
    }
  const double gx[3] = {-std::sqrt(0.6), 0.0, std::sqrt(0.6)}, gw[3] = {5.0 / 9, 8.0 / 9, 5.0 / 9};
  constexpr int kPieces = 16;
  long unit = 0;
  for (const auto& [ab, mid] : edges) {
    const auto& A = v.reals[std::size_t(ab.first - 1)];
    const auto& B = v.reals[std::size_t(ab.second - 1)];
    const auto& M = v.reals[std::size_t(mid - 1)];
    double len = 0;
    for (int piece = 0; piece < kPieces; ++piece)
      for (int q = 0; q < 3; ++q) {
        const double u = (piece + 0.5 * (1 + gx[q])) / kPieces;
        // x(u) = (1 - u)(1 - 2u) A + 4u(1 - u) M + u(2u - 1) B and its derivative
        const double la = (1 - u) * (1 - 2 * u), lmid = 4 * u * (1 - u), lb = u * (2 * u - 1);
        const double da = 4 * u - 3, dm = 4 - 8 * u, db = 4 * u - 1;
        const double x = la * A[0] + lmid * M[0] + lb * B[0], y = la * A[1] + lmid * M[1] + lb * B[1];
        const double tx = da * A[0] + dm * M[0] + db * B[0], ty = da * A[1] + dm * M[1] + db * B[1];
        double m[3];
        metric(x, y, m);
        len += 0.5 * gw[q] / kPieces * std::sqrt(m[0] * tx * tx + 2 * m[1] * tx * ty + m[2] * ty * ty);
      }
    unit += len > 0.71 && len < 1.41;
  }
  return 100.0 * double(unit) / double(edges.size());
}

double measured_unit_share(const std::string& name, const LayerMetric& lm) {
  return measured_unit_share(name, [&lm](double x, double y, double* m) { lm.at(x, y, m); });
}

// The passes of each curved remeshing cycle, from the "passes of at most" lines a run at verbosity
// 3 prints.
std::vector<int> loop_passes(const std::string& out) {
  std::vector<int> passes;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.find(" passes of at most ") == std::string::npos) continue;
    std::istringstream l(line);
    int n = 0;
    l >> n;
    passes.push_back(n);
  }
  return passes;
}

CurvedFile read_curved(const std::string& name) {
  CurvedFile c;
  const auto v = readers::read_kwd(name, GmfVertices);
  const auto t = readers::read_kwd(name, GmfTrianglesP2);
  const auto e = readers::read_kwd(name, GmfEdgesP2);
  c.ntri = t.count, c.nedge = e.count, c.vdim = v.dim;
  if (v.count < 1 || t.count < 1) return c;
  valid::expect_valid(name, false);
  c.x.assign(3 * std::size_t(v.count), 0.0);
  for (std::size_t i = 0; i < std::size_t(v.count); ++i) c.x[3 * i] = v.reals[i][0], c.x[3 * i + 1] = v.reals[i][1];
  std::vector<int> tri, ho;
  for (const auto& l : t.ints) {
    tri.insert(tri.end(), {int(l[0]), int(l[1]), int(l[2])});
    ho.insert(ho.end(), {int(l[3]), int(l[4]), int(l[5])});
  }
  const Cols<const double> cx(c.x.data(), 3);
  const Cols<const int> ct(tri.data(), 3), ch(ho.data(), 3);
  std::map<std::pair<int, int>, std::pair<int, int>> edges;  // node and count of each straight edge
  for (int k = 1; k <= int(t.count); ++k) {
    double N[6];
    p2_jacob_coefs2d_(cx, ct, ch, k, 1, N);
    c.worst_ratio = std::min(c.worst_ratio, p2_jacobian_ratio(N));
    c.area += p2_triarea_(cx, ct, ch, k);
    for (int j = 0; j < 3; ++j) {
      const int a = ct(j + 1, k), b = ct((j + 1) % 3 + 1, k);
      auto& en = edges[{std::min(a, b), std::max(a, b)}];
      en.first = ch(j + 1, k);
      ++en.second;
    }
  }
  for (const auto& [key, en] : edges) {
    if (en.second == 1) {
      ++c.open;
      c.open_edges.push_back(key);
      c.open_nodes.push_back(en.first);
    }
  }
  return c;
}

// The checks of a curved run on the layer metric lm whose curved mesh c holds triangles: unit edges
// counted here from "cunit.meshb" (at least `measured` %), no near-singular triangle (its validity
// by the shared check of written meshes, when it is read).
void expect_curved_layer(const CurvedFile& c, const LayerMetric& lm, double measured = 90.0) {
  EXPECT_GE(measured_unit_share("cunit.meshb", lm), measured);
  EXPECT_GE(c.worst_ratio, 0.05);
}

// The straight output, checked by the shared check of written meshes (counter-clockwise, no flat
// triangle): its triangles and the area of their first two coordinates.
struct StraightFile {
  std::int64_t ntri = -1;
  double area = 0.0;
};

StraightFile read_straight(const std::string& name) {
  StraightFile s;
  const auto v = readers::read_kwd(name, GmfVertices);
  const auto t = readers::read_kwd(name, GmfTriangles);
  s.ntri = t.count;
  if (t.count > 0) valid::expect_valid(name, false);
  for (const auto& l : t.ints) {
    const auto& a = v.reals[std::size_t(l[0] - 1)];
    const auto& b = v.reals[std::size_t(l[1] - 1)];
    const auto& c = v.reals[std::size_t(l[2] - 1)];
    const double d = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    s.area += 0.5 * d;
  }
  return s;
}

TEST(CurvedRun, PlanarSquaresBecomeValidUnitCurvedMeshes) {
  struct Case {
    const char* what;
    double hx, hy;
  };
  for (const Case& cs : {Case{"isotropic 0.05", 0.05, 0.05}, Case{"anisotropic 0.1 x 0.03", 0.1, 0.03}}) {
    readers::InDir dir(std::string("pkrun_") + (cs.hx == cs.hy ? "iso" : "aniso"));
    ASSERT_TRUE(dir.ok());
    write_square("sq", 7);
    write_metric("sq", 64, cs.hx, cs.hy);
    const auto r = run_vardo("-in sq -met sq -pk 2 -out sq.o");
    ASSERT_EQ(r.status, 0) << cs.what << "\n" << r.err;
    const CurvedFile c = read_curved("cunit.meshb");
    ASSERT_GT(c.ntri, 0) << cs.what;
    EXPECT_EQ(c.vdim, 2) << cs.what;
    const auto s = readers::read_kwd("cunit.solb", GmfSolAtVertices);
    EXPECT_EQ(s.dim, 2) << cs.what;
    EXPECT_EQ(s.count, std::int64_t(c.x.size() / 3)) << cs.what;
    EXPECT_NEAR(c.area, 1.0, 1e-10) << cs.what;
    EXPECT_EQ(c.nedge, c.open) << cs.what << ": the open edges";
    for (const auto& l : readers::read_kwd("cunit.meshb", GmfEdgesP2).ints) EXPECT_EQ(l[3], 1) << cs.what;
    const MetricAt constant = [&cs](double, double, double* m) {
      m[0] = 1 / (cs.hx * cs.hx), m[1] = 0, m[2] = 1 / (cs.hy * cs.hy);
    };
    EXPECT_GE(measured_unit_share("cunit.meshb", constant), 75.0) << cs.what;
    EXPECT_TRUE(readers::slurp("sq.o.mesh").size() > 0 || readers::slurp("sq.o.meshb").size() > 0) << cs.what;
    valid::expect_valid(readers::result_name("sq.o"), false);
  }
}

// The boundary edges of the straight output are the current ones, each with the reference of the
// side it came from: a side edge split in two gives both halves its reference and leaves the table,
// and so do the two edges a collapse joins. The sides carry references 1 (y = 0), 2 (x = 1), 3 (y =
// 1) and 4 (x = 0); the metric refines the sides x = 0 and x = 1 and coarsens the two others.
TEST(CurvedRun, SplitAndJoinedBoundaryEdgesKeepTheReferenceOfTheirSide) {
  readers::InDir dir("pkrun_siderefs");
  ASSERT_TRUE(dir.ok());
  const int n = 7;
  write_square("sq", n);
  {
    std::string text = readers::slurp("sq.mesh");
    text.erase(text.rfind("End\n"));
    std::ofstream f("sq.mesh");
    auto id = [n](int i, int j) { return 1 + i + (n + 1) * j; };
    f << text << "Edges\n" << 4 * n << "\n";
    for (int i = 0; i < n; ++i)
      f << id(i, 0) << " " << id(i + 1, 0) << " 1\n"
        << id(n, i) << " " << id(n, i + 1) << " 2\n"
        << id(i + 1, n) << " " << id(i, n) << " 3\n"
        << id(0, i + 1) << " " << id(0, i) << " 4\n";
    f << "End\n";
  }
  write_metric("sq", (n + 1) * (n + 1), 0.3, 0.03);
  const auto r = run_vardo("-in sq -met sq -pk 2 -out sq.o");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string out = readers::result_name("sq.o");
  valid::expect_valid(out, false);
  const auto v = readers::read_kwd(out, GmfVertices);
  const auto e = readers::read_kwd(out, GmfEdges);
  ASSERT_GT(e.count, 4 * n);  // the sides x = 0 and x = 1 were split
  // the side a point lies on (0: none, the corners on two)
  auto on = [&](std::int64_t p, int side) {
    const auto& x = v.reals[std::size_t(p - 1)];
    const double c = side == 1 || side == 3 ? x[1] : x[0];
    return std::abs(c - (side == 2 || side == 3 ? 1.0 : 0.0)) < 1e-12;
  };
  double length[5] = {0, 0, 0, 0, 0};
  int per_side[5] = {0, 0, 0, 0, 0};
  for (const auto& l : e.ints) {
    const int ref = int(l[2]);
    ASSERT_TRUE(ref >= 1 && ref <= 4) << "edge " << l[0] << "-" << l[1] << " has reference " << ref;
    EXPECT_TRUE(on(l[0], ref) && on(l[1], ref)) << "edge " << l[0] << "-" << l[1] << " is off side " << ref;
    const auto &a = v.reals[std::size_t(l[0] - 1)], &b = v.reals[std::size_t(l[1] - 1)];
    length[ref] += std::hypot(b[0] - a[0], b[1] - a[1]);
    ++per_side[ref];
  }
  for (int side = 1; side <= 4; ++side) EXPECT_NEAR(length[side], 1.0, 1e-12) << "side " << side;
  EXPECT_GT(per_side[2], n);
  EXPECT_GT(per_side[4], n);
  EXPECT_LT(per_side[1], n);
  EXPECT_LT(per_side[3], n);
}

TEST(CurvedRun, GradedLayerMetricIsReachedWithoutNearSingularTriangles) {
  readers::InDir dir("pkrun_layer");
  ASSERT_TRUE(dir.ok());
  const auto pts = write_square("sq", 30);
  write_layer_metric("sq", pts, 0.3, 0.01, 0.5, 0.06);
  const auto r = run_vardo("-in sq -met sq -pk 2 -out sq.o");
  ASSERT_EQ(r.status, 0) << r.err;
  const CurvedFile c = read_curved("cunit.meshb");
  ASSERT_GT(c.ntri, 0);
  expect_curved_layer(c, LayerMetric{0.3, 0.01, 0.5, 0.06});
  EXPECT_NEAR(c.area, 1.0, 1e-10);
  const StraightFile st = read_straight("sq.o.mesh");
  ASSERT_GT(st.ntri, 0);
  EXPECT_NEAR(st.area, 1.0, 1e-10);
}

// On the graded layer, a split whose point a collapse took back is not made again, nor its point
// taken back again: every cycle of the curved loop ends well before its 26th pass, with the share
// of unit edges and the Jacobian floor kept. The grids went round to the cap: by a split whose
// point the collapse took onto a vertex off its edge, with a flip back, and by a flip that made the
// split point a short edge after the split. Each of the two stops holds rows of its own: without
// the split's refusal of a short new edge next to a point where a collapse took a split point back,
// the grids of 16 cells under the layer of 0.005, 20 under 0.003 and 24 under 0.01 go round to the
// cap, where with it their cycles end within 7 passes; without the collapse's refusal to take such
// a point back a second time, the grid of 20 cells under 0.005 does; the grids of 30 cells go
// round with both off.
TEST(CurvedRun, GradedLayerLoopsEndWellBeforeThePassCap) {
  struct Case {
    int n;
    double hn;
    unsigned seed;
    // the share of unit edges counted here in the analytic metric: a layer of 0.005 or 0.003 is
    // finer than the metric the input grid carries, whose edges the run makes unit (about 89 % on
    // 20 cells and more under 0.005, 82 % on 16, 85 % on 20 under 0.003)
    double measured;
  };
  // Instrumented, one grid for each stop; the grid of 30 cells under the layer of 0.01 is the run
  // of GradedLayerMetricIsReachedWithoutNearSingularTriangles above (only its log is longer).
  std::vector<Case> cases{{20, 0.005, 1, 88.0}, {16, 0.005, 1, 80.0}};
  if (!vardo_test_sanitized())
    cases.insert(cases.end(), {{30, 0.01, 7, 90.0}, {30, 0.005, 7, 88.0}, {20, 0.003, 3, 83.0}, {24, 0.01, 3, 90.0}});
  for (const Case& cs : cases) {
    const std::string what = std::to_string(cs.n) + " cells, hn " + std::to_string(cs.hn);
    readers::InDir dir("pkrun_layer_passes" + std::to_string(cs.n) + "_" + std::to_string(int(1000 * cs.hn)));
    ASSERT_TRUE(dir.ok());
    const auto pts = write_square("sq", cs.n, 2, 0, 0.0, cs.seed);
    write_layer_metric("sq", pts, 0.3, cs.hn, 0.5, 0.06);
    const auto r = run_vardo("-in sq -met sq -pk 2 -out sq.o -v 3");
    ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
    const std::vector<int> passes = loop_passes(r.out);
    std::printf("  graded layer, %s, seed %u: passes", what.c_str(), cs.seed);
    for (const int n : passes) std::printf(" %d", n);
    std::printf("\n");
    ASSERT_GE(passes.size(), 2u) << what << ": one line a cycle, two loops";
    for (const int n : passes) {
      EXPECT_GE(n, 1) << what;
      EXPECT_LE(n, 15) << what << ": a split, its collapse and a flip going round";
    }
    const CurvedFile c = read_curved("cunit.meshb");
    ASSERT_GT(c.ntri, 0) << what;
    SCOPED_TRACE(what);
    expect_curved_layer(c, LayerMetric{0.3, cs.hn, 0.5, 0.06}, cs.measured);
    EXPECT_NEAR(c.area, 1.0, 1e-10);
  }
}

// gmsh's planar mesh "<name>_3d.mesh" written back in dimension 2 as "<name>.mesh": its vertices
// and triangles (reference 1), and with `edges` its edges with their references. Returns the
// vertices.
std::vector<std::pair<double, double>> write_planar_copy(const std::string& name, bool edges) {
  std::vector<std::pair<double, double>> pts;
  const auto v = readers::read_kwd(name + "_3d.mesh", GmfVertices);
  const auto t = readers::read_kwd(name + "_3d.mesh", GmfTriangles);
  std::ofstream f(name + ".mesh");
  f.precision(17);
  f << "MeshVersionFormatted 2\nDimension 2\nVertices\n" << v.count << "\n";
  for (const auto& r : v.reals) {
    pts.emplace_back(r[0], r[1]);
    f << r[0] << " " << r[1] << " 1\n";
  }
  if (edges) {
    const auto e = readers::read_kwd(name + "_3d.mesh", GmfEdges);
    f << "Edges\n" << e.count << "\n";
    for (const auto& l : e.ints) f << l[0] << " " << l[1] << " " << l[2] << "\n";
  }
  f << "Triangles\n" << t.count << "\n";
  for (const auto& l : t.ints) f << l[0] << " " << l[1] << " " << l[2] << " 1\n";
  f << "End\n";
  return pts;
}

// With ring > 0, gmsh's size field that makes the cells finer near the circle of radius ring about
// (0.5, 0.5): 0.008 on it, growing by 0.3 d at distance d up to lc. Instrumented, 0.012 on it: the
// input has two thirds of the vertices and still holds the layer (its curved runs make 92 % of their
// edges unit in the analytic metric, as on the finer input) in two thirds of the time.
std::string ring_field(double lc, double ring) {
  if (ring <= 0) return {};
  const double on_ring = vardo_test_sanitized() ? 0.012 : 0.008;
  std::ostringstream f;
  f << "Field[1] = MathEval;\nField[1].F = \"Min(" << lc << ", " << on_ring
    << " + 0.3 * Abs(Sqrt((x - 0.5)^2 + (y - 0.5)^2) - " << ring << "))\";\nBackground Field = 1;\n";
  return f.str();
}

// The unit square with a round hole of radius 0.2 about (0.5, 0.5), meshed by gmsh in cells of
// about lc (half of it on the hole; finer near the circle `ring` when it is > 0), written back in dimension 2 as "<name>.mesh"; returns its vertices. Empty when gmsh fails.
std::vector<std::pair<double, double>> write_holed_square(const std::string& name, double lc, double ring) {
  {
    std::ofstream g(name + ".geo");
    g << "lc = " << lc << ";\n"
         "Point(1) = {0,0,0,lc}; Point(2) = {1,0,0,lc}; Point(3) = {1,1,0,lc}; Point(4) = {0,1,0,lc};\n"
         "Point(5) = {0.5,0.5,0,lc}; Point(6) = {0.7,0.5,0,lc/2}; Point(7) = {0.5,0.7,0,lc/2};\n"
         "Point(8) = {0.3,0.5,0,lc/2}; Point(9) = {0.5,0.3,0,lc/2};\n"
         "Line(1) = {1,2}; Line(2) = {2,3}; Line(3) = {3,4}; Line(4) = {4,1};\n"
         "Circle(5) = {6,5,7}; Circle(6) = {7,5,8}; Circle(7) = {8,5,9}; Circle(8) = {9,5,6};\n"
         "Curve Loop(1) = {1,2,3,4}; Curve Loop(2) = {5,6,7,8}; Plane Surface(1) = {1,2};\n"
         "Physical Surface(1) = {1};\n"
      << ring_field(lc, ring);
  }
  if (std::system(("gmsh -2 -format mesh -o " + name + "_3d.mesh " + name + ".geo > gmsh.log 2>&1").c_str()) != 0)
    return {};
  return write_planar_copy(name, false);
}

TEST(CurvedRun, HoledSquareWithALayerOnTheHoleFollowsTheCircle) {
  if (std::system("command -v gmsh > /dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh not installed";
  readers::InDir dir("pkrun_hole");
  ASSERT_TRUE(dir.ok());
  const auto pts = write_holed_square("sq");
  ASSERT_FALSE(pts.empty());
  write_layer_metric("sq", pts, 0.2, 0.005, 0.5, 0.06);
  const auto r = run_vardo("-in sq -met sq -pk 2 -out sq.o");
  ASSERT_EQ(r.status, 0) << r.err;
  const CurvedFile c = read_curved("cunit.meshb");
  ASSERT_GT(c.ntri, 0);
  expect_curved_layer(c, LayerMetric{0.2, 0.005, 0.5, 0.06});
  // The nodes of the hole's edges: never farther from the circle than the chords' midpoints, and
  // nearly all nearer, most on it (a node goes only part of the way where its triangle is too thin
  // for the whole way).
  const double* x = c.x.data();
  auto off = [](double px, double py) { return std::abs(std::hypot(px - 0.5, py - 0.5) - 0.2); };
  int onhole = 0, nearer = 0, oncircle = 0;
  for (std::size_t i = 0; i < c.open_edges.size(); ++i) {
    const auto [a, b] = c.open_edges[i];
    const double *pa = x + 3 * (a - 1), *pb = x + 3 * (b - 1), *pn = x + 3 * (c.open_nodes[i] - 1);
    if (off(pa[0], pa[1]) > 1e-6 || off(pb[0], pb[1]) > 1e-6) continue;
    ++onhole;
    const double chord = off(0.5 * (pa[0] + pb[0]), 0.5 * (pa[1] + pb[1]));
    EXPECT_LE(off(pn[0], pn[1]), chord * (1 + 1e-9)) << "edge " << a << " " << b;
    nearer += off(pn[0], pn[1]) < (1 - 1e-6) * chord;
    oncircle += off(pn[0], pn[1]) < 1e-5;
  }
  std::printf("  holed square: unit %.2f %%, worst Jmin/Jmax %.3f, %d of %d hole nodes nearer than the chord, %d on "
              "the circle within 1e-5\n",
              measured_unit_share("cunit.meshb", LayerMetric{0.2, 0.005, 0.5, 0.06}), c.worst_ratio, nearer, onhole,
              oncircle);
  EXPECT_GT(onhole, 20);
  EXPECT_GE(nearer, 0.9 * onhole);
  EXPECT_GE(oncircle, 0.6 * onhole);
  // The area between the square and the hole, nearer than with straight edges.
  const double exact = 1.0 - M_PI * 0.04;
  const StraightFile st = read_straight("sq.o.mesh");
  EXPECT_LT(std::abs(c.area - exact), 0.5 * std::abs(st.area - exact));
}

// The holed square as a CAD model (gmsh's OpenCASCADE kernel writes "<name>.brep": the square of
// side `side` about (0.5, 0.5) less the disc of radius 0.2 about that point) and its mesh from that
// model in cells of at most lc (finer near the circle `ring` when it is > 0; with hole > 0 the
// hole's circle, the model's curve 5, in `hole` edges of equal length), written back in dimension 2
// with the model's edge numbers on its edges, as "<name>.mesh"; returns its vertices. Empty when
// gmsh fails.
std::vector<std::pair<double, double>> write_holed_plate_model(const std::string& name, double lc, double ring,
                                                               int hole, double side) {
  {
    std::ofstream g(name + "_model.geo");
    g.precision(17);
    g << "SetFactory(\"OpenCASCADE\");\nRectangle(1) = {" << 0.5 - 0.5 * side << ", " << 0.5 - 0.5 * side << ", 0, "
      << side << ", " << side << "};\nDisk(2) = {0.5, 0.5, 0, 0.2, 0.2};\n"
         "BooleanDifference(3) = { Surface{1}; Delete; }{ Surface{2}; Delete; };\n";
    std::ofstream m(name + "_mesh.geo");
    m << "Merge \"" << name << ".brep\";\nMesh.CharacteristicLengthMax = " << lc << ";\n" << ring_field(lc, ring);
    if (hole > 0) m << "Transfinite Curve{5} = " << hole + 1 << ";\n";
  }
  if (std::system(("gmsh -0 " + name + "_model.geo -o " + name + ".brep > gmsh.log 2>&1").c_str()) != 0 ||
      std::system(("gmsh -2 -format mesh -o " + name + "_3d.mesh " + name + "_mesh.geo >> gmsh.log 2>&1").c_str()) != 0)
    return {};
  return write_planar_copy(name, true);
}

HoleFit hole_fit(const CurvedFile& c, const std::vector<std::pair<double, double>>& in) {
  auto off = [](const double* p) { return std::abs(std::hypot(p[0] - 0.5, p[1] - 0.5) - 0.2); };
  auto near = [](const double* p) { return std::hypot(p[0] - 0.5, p[1] - 0.5) < 0.3; };
  const std::set<std::pair<double, double>> input(in.begin(), in.end());
  std::set<int> fresh;
  HoleFit h;
  for (std::size_t i = 0; i < c.open_edges.size(); ++i) {
    const auto [a, b] = c.open_edges[i];
    const double *pa = c.x.data() + 3 * (a - 1), *pb = c.x.data() + 3 * (b - 1);
    if (!near(pa) || !near(pb)) continue;
    ++h.edges;
    for (const int v : {a, b}) {
      const double* p = c.x.data() + 3 * (v - 1);
      if (input.count({p[0], p[1]}) != 0) continue;
      fresh.insert(v);
      h.worst = std::max(h.worst, off(p));
    }
    h.worst = std::max(h.worst, off(c.x.data() + 3 * (c.open_nodes[i] - 1)));
  }
  h.fresh = int(fresh.size());
  return h;
}

// With the model given ("-cad"), the new vertices and the mid-edge nodes of the hole lie on the
// model's circle to rounding, under a thin layer along the hole (its triangles too thin for the
// nodes' whole sag), whose tangential size splits each edge of a coarse hole: holes of 7 and 10
// input vertices, in plates of side 1 and 1.6. Without the model the polygon's new points and nodes
// stay on the chords or on the fit of the input's vertices.
TEST(CurvedRun, HoledPlateModelPutsTheHoleNodesOnTheCircle) {
  if (std::system("command -v gmsh > /dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh not installed";
  if (run_vardo("-has-egadslite").out.find("Yes") == std::string::npos) GTEST_SKIP() << "no CAD kernel";
  const LayerMetric lm{0.2, 0.005, 0.5, 0.06};
  // instrumented, the plate of side 1 only
  const std::vector<double> sides = vardo_test_sanitized() ? std::vector<double>{1.0} : std::vector<double>{1.0, 1.6};
  for (const int hole : {7, 10})
    for (const double side : sides) {
      const std::string what = std::to_string(hole) + " vertices on the hole, plate of side " + std::to_string(side);
      SCOPED_TRACE(what);
      readers::InDir dir("pkrun_hole_cad" + std::to_string(hole) + "_" + std::to_string(int(10 * side)));
      ASSERT_TRUE(dir.ok());
      const auto pts = write_holed_plate_model("pl", 0.05, 0.0, hole, side);
      ASSERT_FALSE(pts.empty());
      ASSERT_EQ(std::count_if(pts.begin(), pts.end(),
                              [](const auto& p) { return std::abs(std::hypot(p.first - 0.5, p.second - 0.5) - 0.2) < 1e-9; }),
                hole);
      write_layer_metric("pl", pts, lm.r, lm.hn, lm.g, lm.ht);
      const auto r = run_vardo("-in pl -met pl -pk 2 -cad pl.brep -out pl.o");
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      const CurvedFile c = read_curved("cunit.meshb");
      ASSERT_GT(c.ntri, 0);
      const HoleFit h = hole_fit(c, pts);
      std::printf("  holed plate model, %s: unit %.2f %%, worst Jmin/Jmax %.3f, worst of %d new vertices and %d nodes "
                  "of the hole %.2e off\n",
                  what.c_str(), measured_unit_share("cunit.meshb", lm), c.worst_ratio, h.fresh, h.edges, h.worst);
      EXPECT_GE(c.worst_ratio, 0.05);
      EXPECT_GE(h.fresh, 2 * hole);
      EXPECT_LE(h.worst, 1e-9);
    }
}

TEST(CurvedRun, AnInvalidStraightMeshEndsWithTheTopologyCodeAndNoOutput) {
  // The unit square in three triangles and a flat one along its lower side, on a surface kept as
  // it is ("-keep-surf-ids 2"): the curved road leaves it, and the straight mesh would hold it.
  readers::InDir dir("pkrun_flat");
  ASSERT_TRUE(dir.ok());
  {
    std::ofstream f("sq.mesh");
    f << "MeshVersionFormatted 2\nDimension 2\nVertices\n5\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n0.5 0 1\n"
      << "Triangles\n4\n1 5 4 1\n5 2 3 1\n5 3 4 1\n1 2 5 2\nEnd\n";
  }
  write_metric("sq", 5, 0.5, 0.5);
  const auto r = run_vardo("-in sq -met sq -pk 2 -keep-surf-ids 2 -out sq.o");
  EXPECT_EQ(r.status, 8) << r.out;
  // the flat triangle is a curved triangle of zero area too: the curved check refuses it first,
  // else the straight one
  const std::size_t at = r.out.find("THE STRAIGHT MESH HAS ");
  if (at != std::string::npos) {
    std::istringstream line(r.out.substr(at + 22));
    int nbad = 0;
    std::string words;
    line >> nbad;
    std::getline(line, words);
    EXPECT_EQ(nbad, 1);
    EXPECT_EQ(words.find(" FLAT OR INVERTED TRIANGLES"), 0u) << words;
  } else {
    EXPECT_NE(r.out.find(" INVALID P2 TRIANGLES: cunit.meshb NOT WRITTEN"), std::string::npos) << r.out;
  }
  EXPECT_TRUE(readers::slurp("sq.o.mesh").empty() && readers::slurp("sq.o.meshb").empty());
  EXPECT_TRUE(readers::slurp("sq.o.sol").empty() && readers::slurp("sq.o.solb").empty());
  EXPECT_TRUE(readers::slurp("cunit.meshb").empty() && readers::slurp("cunit.solb").empty());
}

TEST(CurvedRun, VerbosityThreePrintsTheLoopCountsAndFailureTables) {
  readers::InDir dir("pkrun_v3");
  ASSERT_TRUE(dir.ok());
  write_square("sq", 4);
  write_metric("sq", 25, 0.1, 0.1);
  for (const char* verbosity : {"1", "3"}) {
    const auto r = run_vardo(std::string("-in sq -met sq -pk 2 -out sq.o -v ") + verbosity);
    ASSERT_EQ(r.status, 0) << r.out;
    const bool tables = verbosity[0] == '3';
    // once per call of the loop: twice
    EXPECT_EQ(capture::count_of(r.out, " inserted "), tables ? 2 : 0) << verbosity;
    for (const char* title : {"  --- insertion error", "  --- collaspe error", "  --- swaps error"})
      EXPECT_EQ(capture::count_of(r.out, title), tables ? 2 : 0) << verbosity << title;
    valid::expect_valid("cunit.meshb", false);
  }
}

TEST(CurvedRun, WhatTheCurvedRoadCannotTakeIsRefusedWhenRead) {
  struct Case {
    const char* what;
    int dim, lifted;
    double z;
    bool tet;
    const char* options;
    const char* line;  // what the refusal names
  };
  for (const Case& cs : {Case{"tetrahedra", 3, 0, 0.0, true, "", "THE MESH HAS 1 TETRAHEDRA"},
                         Case{"a point off z = 0", 3, 5, 0.01, false, "", "IS OFF THE PLANE Z = 0 (Z = 0.01)"},
                         Case{"-snew", 2, 0, 0.0, false, " -snew", "CANNOT RUN WITH -snew"}}) {
    readers::InDir dir(std::string("pkrefuse_") + std::to_string(cs.dim) + std::to_string(cs.lifted) +
                       (cs.tet ? "t" : "") + (cs.options[0] ? "s" : ""));
    ASSERT_TRUE(dir.ok());
    if (cs.tet) {
      write_tet("sq");
    } else {
      write_square("sq", 2, cs.dim, cs.lifted, cs.z);
    }
    write_metric("sq", cs.tet ? 4 : 9, 0.2, 0.2);
    const auto r = run_vardo(std::string("-in sq -met sq -pk 2 -out sq.o") + cs.options);
    EXPECT_EQ(r.status, 15) << cs.what << "\n" << r.out;
    EXPECT_NE(r.out.find(cs.line), std::string::npos) << cs.what << "\n" << r.out;
    EXPECT_TRUE(readers::slurp("cunit.meshb").empty()) << cs.what;
    EXPECT_TRUE(readers::slurp("sq.o.mesh").empty() && readers::slurp("sq.o.meshb").empty()) << cs.what;
  }
}

TEST(CurvedRun, DegreeOneKeepsTheStraightRoad) {
  readers::InDir dir("pkrun_one");
  ASSERT_TRUE(dir.ok());
  write_square("sq", 4);
  write_metric("sq", 25, 0.1, 0.1);
  const auto r = run_vardo("-in sq -met sq -pk 1 -out sq.o");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(readers::slurp("cunit.meshb").empty());
  EXPECT_EQ(r.out.find("p2_adapsurf2d"), std::string::npos);
  valid::expect_valid(readers::result_name("sq.o"), false);
}

TEST(CurvedRun, WithoutLineAdaptationOnlySurfaceEdgesChange) {
  readers::InDir dir("pkrun_noline");
  ASSERT_TRUE(dir.ok());
  write_square("sq", 4);
  write_metric("sq", 25, 0.1, 0.1);
  const auto r = run_vardo("-in sq -met sq -pk 2 -noline -out sq.o");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" on surface edges only."), std::string::npos);
  // The boundary keeps its 16 edges.
  EXPECT_EQ(readers::read_kwd("cunit.meshb", GmfEdgesP2).count, 16);
  valid::expect_valid("cunit.meshb", false);
}

TEST(CurvedRun, NoRoomForTheMidEdgeNodesEndsWithTheMemoryCode) {
  // 6561 vertices and 19,360 edges in one memory unit of 20,000 points.
  readers::InDir dir("pkrun_room");
  ASSERT_TRUE(dir.ok());
  write_square("sq", 80);
  write_metric("sq", 81 * 81, 0.5, 0.5);
  const auto r = run_vardo("-in sq -met sq -pk 2 -out sq.o -imem 1");
  EXPECT_EQ(r.status, 5) << r.out;
  EXPECT_NE(r.out.find("NO ROOM FOR THE MID-EDGE NODES"), std::string::npos) << r.out;
  EXPECT_TRUE(readers::slurp("cunit.meshb").empty());
}

}  // namespace pkrun_test
