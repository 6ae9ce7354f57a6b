// The curved road of the program ("-pk 2") on planar squares made here: the curved mesh it writes
// ("cunit.meshb", "cunit.solb") is valid, conforming, keeps the area and has unit curved edges;
// what the road cannot take is refused when the mesh is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "kernel/curved/p2_coefs.hpp"
#include "kernel/curved/p2_quality.hpp"
#include "meshio/gmflib.hpp"

namespace pkrun_test {

using fixtures::run_vardo;

// An n x n grid of the unit square in z = 0 (inner vertices moved a little so that no diagonal is
// exactly sqrt(2) units long), two triangles a cell, written as "<name>.mesh" in dimension `dim`
// (3: with a third coordinate, the one of vertex `lifted` set to `z`).
void write_square(const std::string& name, int n, int dim = 2, int lifted = 0, double z = 0.0) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> d(-0.2, 0.2);
  std::ofstream f(name + ".mesh");
  f.precision(17);
  const int nv = (n + 1) * (n + 1);
  f << "MeshVersionFormatted 2\nDimension " << dim << "\nVertices\n" << nv << "\n";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      double x = double(i) / n, y = double(j) / n;
      if (i > 0 && i < n && j > 0 && j < n) x += d(rng) / n, y += d(rng) / n;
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

// The share (%) printed on the line after "-- Unit length edges" of the curved length report.
double unit_share(const std::string& out) {
  const std::size_t p = out.find("-- Unit length edges");
  if (p == std::string::npos) return -1;
  std::istringstream l(out.substr(out.find('\n', p) + 1));
  std::string a, b, c, lt, d;
  long n = 0;
  double share = -1;
  l >> a >> b >> c >> lt >> d >> n >> share;  // "0.71 < L < 1.41  count  share %"
  return share;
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
    const auto v = readers::read_kwd("cunit.meshb", GmfVertices);
    const auto t = readers::read_kwd("cunit.meshb", GmfTrianglesP2);
    const auto e = readers::read_kwd("cunit.meshb", GmfEdgesP2);
    ASSERT_GT(t.count, 0) << cs.what;
    EXPECT_EQ(v.dim, 2) << cs.what;
    const auto s = readers::read_kwd("cunit.solb", GmfSolAtVertices);
    EXPECT_EQ(s.dim, 2) << cs.what;
    EXPECT_EQ(s.count, v.count) << cs.what;
    std::vector<double> x(3 * std::size_t(v.count), 0.0);
    for (std::size_t i = 0; i < std::size_t(v.count); ++i) x[3 * i] = v.reals[i][0], x[3 * i + 1] = v.reals[i][1];
    std::vector<int> tri, ho;
    for (const auto& l : t.ints) {
      tri.insert(tri.end(), {int(l[0]), int(l[1]), int(l[2])});
      ho.insert(ho.end(), {int(l[3]), int(l[4]), int(l[5])});
    }
    const Cols<const double> cx(x.data(), 3);
    const Cols<const int> ct(tri.data(), 3), ch(ho.data(), 3);
    double area = 0.0;
    std::map<std::pair<int, int>, std::pair<int, int>> edges;  // node and count of each straight edge
    for (int k = 1; k <= int(t.count); ++k) {
      double N[6];
      p2_jacob_coefs2d_(cx, ct, ch, k, 1, N);
      for (double c : N) ASSERT_GT(c, 0.0) << cs.what << " triangle " << k;
      area += p2_triarea_(cx, ct, ch, k);
      for (int j = 0; j < 3; ++j) {
        const int a = ct(j + 1, k), b = ct((j + 1) % 3 + 1, k);
        auto& en = edges[{std::min(a, b), std::max(a, b)}];
        if (en.second > 0) {
          EXPECT_EQ(en.first, ch(j + 1, k)) << cs.what << ": neighbours share their node";
        }
        en.first = ch(j + 1, k);
        ++en.second;
      }
    }
    EXPECT_NEAR(area, 1.0, 1e-10) << cs.what;
    int open = 0;
    for (const auto& [key, en] : edges) {
      ASSERT_LE(en.second, 2) << cs.what;
      open += en.second == 1;
    }
    EXPECT_EQ(e.count, open) << cs.what << ": the open edges";
    for (const auto& l : e.ints) EXPECT_EQ(l[3], 1) << cs.what;
    EXPECT_GE(unit_share(r.out), 75.0) << cs.what;
    EXPECT_TRUE(readers::slurp("sq.o.mesh").size() > 0 || readers::slurp("sq.o.meshb").size() > 0) << cs.what;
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
}

}  // namespace pkrun_test
