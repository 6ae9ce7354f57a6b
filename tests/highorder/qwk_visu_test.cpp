/*
 * Checks the builders that turn a metric or a polynomial into points and connectivity for display.
 * BallMesh fills a sphere grid and VisuMetric3 then rewrites the same arrays for a metric; the 2D
 * polygons and a ball read from text files follow. The last test has VisuMetSurf write mesh files
 * and reads them back through the Gmf calls, with 3D counts that build on the grids tested first.
 * Connectivity numbers vertices from 1, while point arrays start at slot 0 except around
 * UnitBall3D, where point i sits at slot i.
 */
#include "highorder/qwk_visu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "highorder/qwk_pol.hpp"
#include "meshio/gmflib.hpp"

namespace {

// Every edge of a closed triangulated surface is shared by exactly two triangles.
bool closed_surface(const std::vector<int>& tri, int nt, int np) {
  // Keyed by the sorted vertex pair, so both triangles on an edge add to one entry whichever way
  // each runs along it. Consistent orientation is therefore not tested here.
  std::map<std::pair<int, int>, int> use;
  for (int t = 0; t < nt; ++t)
    for (int e = 0; e < 3; ++e) {
      const int a = tri[3 * t + e], b = tri[3 * t + (e + 1) % 3];
      if (a < 1 || a > np || a == b) return false;
      ++use[{std::min(a, b), std::max(a, b)}];
    }
  // A count of 1 is the rim of a hole; 3 or more means that several sheets meet at the edge.
  for (const auto& [edge, n] : use)
    if (n != 2) return false;
  return true;
}

}  // namespace

TEST(MetricDisplay, SphereGridsAreClosedSurfacesOfTheUnitBall) {
  struct Case {
    int nlon, nlat, np, nt;
  };
  // The counts obey Euler's formula for a sphere, np = nt / 2 + 2: 16 triangles go with 10 points,
  // 20000 with 10002.
  const Case cases[] = {{8, 2, 10, 16}, {6, 5, 26, 48}, {100, 100, 10002, 20000}, {400, 400, 160002, 320000}};
  // Upper triangle by rows: xx, xy, xz, yy, yz, zz. The size along an axis is 1 / sqrt(entry), so
  // 0.0625 gives 4.
  const double M[6] = {1, 0, 0, 0.25, 0, 0.0625};  // sizes 1, 2, 4
  for (const Case& c : cases) {
    // Leaves room for one more ring of nlon points, and below for 2 * nlon more triangles, than
    // the counts expected on return.
    std::vector<double> P(3 * static_cast<std::size_t>(c.np + c.nlon));
    std::vector<int> T(3 * static_cast<std::size_t>(c.nt + 2 * c.nlon));
    int np = 0, nt = 0;
    ASSERT_EQ(BallMesh(P.data(), T.data(), np, nt, c.nlon, c.nlat), 1);
    EXPECT_EQ(np, c.np);
    EXPECT_EQ(nt, c.nt);
    EXPECT_TRUE(closed_surface(T, nt, np)) << c.nlon;
    for (int i = 0; i < np; ++i)
      ASSERT_NEAR(P[3 * i] * P[3 * i] + P[3 * i + 1] * P[3 * i + 1] + P[3 * i + 2] * P[3 * i + 2], 1.0, 1e-12);
    if (c.nlon < 100) continue;
    ASSERT_EQ(VisuMetric3(M, P.data(), T.data(), np, nt, c.nlon, c.nlat), 1);
    EXPECT_EQ(np, c.np);
    EXPECT_EQ(nt, c.nt);
    for (int i = 0; i < np; i += 37) {
      const double* x = &P[3 * i];
      EXPECT_NEAR(x[0] * x[0] + 0.25 * x[1] * x[1] + 0.0625 * x[2] * x[2], 1.0, 1e-12);
    }
    EXPECT_NEAR(std::abs(P[2]), 4.0, 1e-12);  // the south pole at the end of the largest axis
    EXPECT_NEAR(std::abs(P[3 * (np - 1) + 2]), 4.0, 1e-12);
  }
}

TEST(MetricDisplay, PolygonsOfTwoDimensionalMetrics) {
  double P[8];
  int E[8], ne = 0;
  const double id[3] = {1, 0, 1};
  VisuMetric2(id, P, E, 4, ne);
  EXPECT_EQ(ne, 4);
  // Quarter turns counter-clockwise from (1, 0); the last edge, 4 to 1, closes the polygon.
  const double want[8] = {1, 0, 0, 1, -1, 0, 0, -1};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(P[i], want[i], 1e-10);
  EXPECT_EQ(std::vector<int>(E, E + 8), (std::vector<int>{1, 2, 2, 3, 3, 4, 4, 1}));
  // Entries xx, xy, yy: on the x axis 4 * x^2 = 1, which puts the first point at 0.5.
  const double m[3] = {4, 0, 1};
  VisuMetric2(m, P, E, 4, ne);
  EXPECT_EQ(P[0], 0.5);
  EXPECT_EQ(P[1], 0.0);

  std::vector<double> rows(2000);
  std::vector<double*> pts(1000);
  // The pointers alias the flat buffer, so results are read through rows; resizing it would leave
  // them dangling.
  for (int j = 0; j < 1000; ++j) pts[j] = &rows[2 * j];
  double r0[2] = {1, 0}, r1[2] = {0, 1};
  double* M[2] = {r0, r1};
  ASSERT_EQ(UnitBall(M, pts.data()), 1);
  EXPECT_EQ(rows[0], 1.0);
  EXPECT_GT(rows[2 * 10 + 1], 0.0);  // counter-clockwise
  for (int j = 0; j < 1000; ++j) EXPECT_NEAR(rows[2 * j] * rows[2 * j] + rows[2 * j + 1] * rows[2 * j + 1], 1.0, 1e-12);
  r0[1] = 1.0;  // (1, 1; 0, 1): equal eigenvalues, not diagonalisable
  // A marker that must survive the call: a refused matrix leaves the first point as it was.
  rows[0] = 9.0;
  const std::string out = capture::output_of([&] { EXPECT_EQ(UnitBall(M, pts.data()), 0); });
  EXPECT_EQ(out, "##ERROR : the matrix is not diagonalisable \n");
  EXPECT_EQ(rows[0], 9.0);
}

TEST(MetricDisplay, PolyhedronFilesOfTheThreeDimensionalBall) {
  readers::InDir dir("unitball3d");
  const double M[9] = {4, 0, 0, 0, 1, 0, 0, 0, 1};
  // One slot more than the 4 points and 2 triangles, because both are stored from slot 1. The 7s
  // show whether a failed call wrote anything.
  std::vector<double> P(3 * 5, 7.0);
  std::vector<int> T(3 * 3, 7);
  std::string out = capture::output_of([&] { EXPECT_EQ(UnitBall3D(4, 2, M, P.data(), T.data()), 0); });
  EXPECT_EQ(out, "  ## ERROR: UnitBall3D: cannot read the points from dodec.txt\n");
  std::FILE* f = std::fopen("dodec.txt", "w");
  std::fputs("1 0 0 \n0 2 0 \n0 0 3 \n1 1 1 \n", f);
  std::fclose(f);
  f = std::fopen("dodecind.txt", "w");
  std::fputs("1 2 3 \n", f);  // one line short
  std::fclose(f);
  out = capture::output_of([&] { EXPECT_EQ(UnitBall3D(4, 2, M, P.data(), T.data()), 0); });
  EXPECT_EQ(out, "  ## ERROR: UnitBall3D: cannot read the triangles from dodecind.txt\n");
  // The points file was readable this time, yet no point may be stored until the triangles have
  // been read too.
  for (double v : P) EXPECT_EQ(v, 7.0);
  f = std::fopen("dodecind.txt", "a");
  std::fputs("2 3 4 \n", f);
  std::fclose(f);
  ASSERT_EQ(UnitBall3D(4, 2, M, P.data(), T.data()), 1);
  for (int i = 1; i <= 4; ++i) {
    const double* p = &P[3 * i];
    EXPECT_NEAR(4 * p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0, 1e-12);
  }
  // Third vertex of triangle 2, from the appended line "2 3 4".
  EXPECT_EQ(T[3 * 2 + 2], 4);
}

TEST(MetricDisplay, DisplayFileOfTheLevelSetAndTheBalls) {
  readers::InDir dir("visumetsurf");
  Polynomial P = AllocPol(2, 2);
  // In 2D the first index stays 0 and the other two are the powers of x and y.
  P[0][2][0] = 1, P[0][0][2] = 1;
  const double M[3] = {1, 0, 1};
  ASSERT_EQ(VisuMetSurf(2, 2, P, 1, M, 0, nullptr, "iso2.meshb"), 1);
  int ver = 0, dim = 0;
  std::int64_t h = GmfOpenMesh("iso2.meshb", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  EXPECT_EQ(dim, 2);
  ASSERT_EQ(GmfStatKwd(h, GmfVertices), 500);
  ASSERT_EQ(GmfStatKwd(h, GmfEdges), 500);
  GmfGotoKwd(h, GmfVertices);
  int ref0 = 0;
  for (int i = 0; i < 500; ++i) {
    double x = 0, y = 0;
    int ref = -1;
    GmfGetLin(h, GmfVertices, &x, &y, &ref);
    if (ref == 0) {
      ++ref0;
      EXPECT_NEAR(x * x + y * y, 1.0, 1e-12);  // the level set of x^2 + y^2 is the unit circle
    }
  }
  // The other 100 of the 500 vertices belong to the ball of the metric.
  EXPECT_EQ(ref0, 400);
  GmfGotoKwd(h, GmfEdges);
  int a = 0, b = 0, ref = 0;
  // Each read moves one line on, so a, b and ref end up holding edge 401, the first one after the
  // 400 of the level set.
  for (int i = 0; i < 401; ++i) GmfGetLin(h, GmfEdges, &a, &b, &ref);
  EXPECT_EQ(a, 401);
  EXPECT_EQ(b, 402);
  EXPECT_EQ(ref, 1);
  // 99 more reads reach edge 500, which closes the second polygon on its own first vertex, 401,
  // and not on vertex 1.
  for (int i = 401; i < 500; ++i) GmfGetLin(h, GmfEdges, &a, &b, &ref);
  EXPECT_EQ(a, 500);
  EXPECT_EQ(b, 401);
  GmfCloseMesh(h);
  FreePol(2, 2, P);

  Polynomial Q = AllocPol(3, 2);
  Q[2][0][0] = 1, Q[0][2][0] = 2, Q[0][0][2] = 3;
  const double M3[6] = {1, 0, 0, 1, 0, 1}, X[3] = {0.1, 0.2, 0.3};
  ASSERT_EQ(VisuMetSurf(3, 2, Q, 1, M3, 1, X, "iso3.meshb"), 1);
  h = GmfOpenMesh("iso3.meshb", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  // The 400 x 400 and 100 x 100 grids give 160002 + 10002 = 170004 vertices, and one more is
  // expected here; their triangles are 320000 + 20000.
  EXPECT_EQ(GmfStatKwd(h, GmfVertices), 170005);
  EXPECT_EQ(GmfStatKwd(h, GmfTriangles), 340000);
  GmfCloseMesh(h);
  FreePol(3, 2, Q);

  std::string out =
      capture::output_of([&] { EXPECT_EQ(VisuMetSurf(4, 2, nullptr, 0, nullptr, 0, nullptr, "no.meshb"), 0); });
  EXPECT_EQ(out, "  ##ERROR : VisuMetSurf : invalid dimension\n");
  EXPECT_FALSE(std::filesystem::exists("no.meshb"));
}
