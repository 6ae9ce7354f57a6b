// The approximation value of boundary triangles against the surface: present triangles on a cube
// that is its own background, fans of a point over a cavity on flat patches, and the per-surface
// report, which keeps the CAD parameters stored beside the boundary points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/srfback.hpp"
#include "kernel/surface/am_geoapp.hpp"

namespace {

// The cube [0,2]^3 boundary typed by the reading stage (corners, line points, surface points), with
// its snapshot as background.
struct Cube {
  fixtures::SrfCase s;
  Cube() {
    fixtures::cube_surface(s.db, 2);
    fixtures::read_stage(s.db, 1, 160.0, 1);
    fixtures::own_background_vertices(s.db.npoib, s.db.bci());
    s.finish();
  }
  int triangle_of_side(int ref) {
    for (int f = 1; f <= s.db.nf; ++f)
      if (s.db.refs()[f] == ref) return f;
    return 0;
  }
};

// The square [0,2]^2 cut into four cells (vertex 1 + i + 3j at (i, j)), each split along its
// diagonal, with `extra` free vertices for the point of a fan.
void square(fixtures::SrfCase& s, int extra) {
  std::vector<std::array<double, 2>> xy;
  for (int j = 0; j <= 2; ++j)
    for (int i = 0; i <= 2; ++i) xy.push_back({double(i), double(j)});
  std::vector<std::array<int, 4>> tris;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      const int a = 1 + i + 3 * j, b = a + 1, c = a + 4, d = a + 3;
      tris.push_back({a, b, c, 1});
      tris.push_back({a, c, d, 1});
    }
  s.flat(xy, tris, extra);
}

double chk0(fixtures::SrfCase& s, const std::vector<int>& list, Cols<const int> bface, int nfacb) {
  SrfBackground b = s.back.b;
  b.nfacb = nfacb;
  double g = -7.0;
  am_chkgeoapp0_(int(list.size()), Vec1<const int>(list.data()), bface, s.db.refs(), s.m, b, g);
  return g;
}

}  // namespace

TEST(GeoappPresent, CubeTrianglesAgainstTheirBackground) {
  Cube c;
  fixtures::SrfCase& s = c.s;
  const int nf = s.db.nf;
  const int f = c.triangle_of_side(3);  // side y = 0, which holds the edge (0,0,0)-(2,0,0)
  ASSERT_GT(f, 0);
  std::vector<int> all;
  for (int t = 1; t <= nf; ++t) all.push_back(t);

  // bface variants: as built; f upside down; f upside down and deleted; f degenerate (three points
  // of one cube edge).
  std::vector<int> asis = s.db.bface, flipped = s.db.bface, deleted, degenerate = s.db.bface;
  std::swap(flipped[std::size_t(f - 1) * 4 + 1], flipped[std::size_t(f - 1) * 4 + 2]);
  deleted = flipped;
  deleted[std::size_t(f - 1) * 4] = 0;
  degenerate[std::size_t(f - 1) * 4] = 1, degenerate[std::size_t(f - 1) * 4 + 1] = 2,
                              degenerate[std::size_t(f - 1) * 4 + 2] = 3;
  struct Case {
    const char* what;
    std::vector<int>* bface;
    std::vector<int> list;
    int nfacb;
    double lo, hi;
  };
  const Case cases[] = {
      {"empty list", &flipped, {}, nf, 1.0, 1.0},
      {"no background triangle", &flipped, all, 0, 1.0, 1.0},
      {"ids 0 and negative", &flipped, {0, -f}, nf, 1.0, 1.0},
      {"whole cube", &asis, all, nf, 1.0 - 1e-12, 1.0},
      {"upside down", &flipped, {f}, nf, -1.0 - 1e-12, -1.0 + 1e-12},
      {"upside down in the cube", &flipped, all, nf, -1.0 - 1e-12, -1.0 + 1e-12},
      {"deleted upside down", &deleted, all, nf, 1.0 - 1e-12, 1.0},
      {"degenerate", &degenerate, {f}, nf, -1.0, 0.0},
  };
  for (const Case& k : cases) {
    const double g = chk0(s, k.list, Cols<const int>(k.bface->data(), 4), k.nfacb);
    EXPECT_GE(g, k.lo) << k.what;
    EXPECT_LE(g, k.hi) << k.what;
    if (k.lo == 1.0) {
      EXPECT_EQ(g, 1.0) << k.what;
    }
  }
}

TEST(GeoappFan, NewPointOverTwoTriangles) {
  // Cavity: the two triangles of the cell [0,1]^2 (1 and 2); point 10 is the new point.
  fixtures::SrfCase s;
  square(s, 1);
  const int c = 10;
  s.make_boundary(c, 2);
  const std::vector<int> cav = {1, 2};
  const double t = std::sqrt(1.0 - 0.8 * 0.8);
  struct Case {
    const char* what;
    double x, y, nx, nz;  // position and stored normal of the new point
    int nfacb, ncav, code;
    double geoapp;
  };
  const Case cases[] = {
      {"in the tangent plane", 0.5, 0.4, 0, 1, -1, 2, kGeoappOk, 1.0},
      {"tilted normal at the point", 0.5, 0.4, t, 0.8, -1, 2, kGeoappOk, 0.8},
      {"outside: one triangle folds", 0.5, -0.3, 0, 1, -1, 2, kGeoappFolded, -1.0},
      {"on a border edge", 0.5, 0.0, 0, 1, -1, 2, kGeoappDegenerate, 1.0},
      {"no background", 0.5, -0.3, 0, 1, 0, 2, kGeoappOk, 1.0},
      {"empty cavity", 0.5, -0.3, 0, 1, -1, 0, kGeoappOk, 1.0},
  };
  for (const Case& k : cases) {
    s.place(c, k.x, k.y);
    s.set_normal(s.db.lpoib[std::size_t(c - 1)], k.nx, 0.0, k.nz);
    SrfBackground b = s.back.b;
    if (k.nfacb >= 0) b.nfacb = k.nfacb;
    double q = -1, g = -7;
    int ierr = -1;
    am_chkgeoapp1_(s.fan, s.counter, s.pmark(), s.fmark(), c, 2, k.ncav, Vec1<const int>(cav.data()), 0,
                   Cols<const int>(nullptr, 2), s.m, b, q, g, ierr);
    EXPECT_EQ(ierr, k.code) << k.what;
    EXPECT_NEAR(g, k.geoapp, 1e-12) << k.what;
    if (k.code == kGeoappOk && k.ncav > 0 && k.nfacb < 0) {
      EXPECT_GT(q, 3.4641) << k.what;  // never better than the equilateral triangle
      EXPECT_LT(q, 1e3) << k.what;
    }
    if (k.nfacb == 0) {
      EXPECT_EQ(q, 1.0) << k.what;
    }
    if (k.ncav == 0) {
      EXPECT_EQ(q, 0.0) << k.what;
    }
  }
  // A fan vertex without a boundary point cannot be judged.
  s.place(c, 0.5, 0.4);
  s.db.lpoib[std::size_t(c - 1)] = 0;
  double q = 0, g = 0;
  int ierr = 0;
  testing::internal::CaptureStdout();
  am_chkgeoapp1_(s.fan, s.counter, s.pmark(), s.fmark(), c, 2, 2, Vec1<const int>(cav.data()), 0,
                 Cols<const int>(nullptr, 2), s.m, s.back.b, q, g, ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, kGeoappNoNormal);
  EXPECT_EQ(g, -1.0);
  EXPECT_NE(out.find(" ## internal : geoapp1 : inserting "), std::string::npos);
}

TEST(GeoappFan, LinePointMakesNoTriangleWithItsLineEdge) {
  // New point 10 at the middle of the open edge (1, 2) of triangle 1, the cavity.
  fixtures::SrfCase s;
  square(s, 1);
  const int c = 10;
  s.place(c, 0.5, 0.0);
  const int ip = s.make_boundary(c, 1);
  s.db.bci()(2, ip) = 1;  // its background vertex
  s.set_normal(ip, 0.0, 0.0, 1.0);
  const std::vector<int> cav = {1}, line = {1, 2};
  struct Case {
    int type, nline, code;
  };
  for (const Case k : {Case{1, 1, kGeoappOk}, Case{2, 0, kGeoappDegenerate}, Case{1, 0, kGeoappDegenerate}}) {
    s.db.bci()(4, ip) = k.type;
    double q = 0, g = 0;
    int ierr = -1;
    am_chkgeoapp1_(s.fan, s.counter, s.pmark(), s.fmark(), c, k.type, 1, Vec1<const int>(cav.data()), k.nline,
                   Cols<const int>(line.data(), 2), s.m, s.back.b, q, g, ierr);
    EXPECT_EQ(ierr, k.code) << "type " << k.type << " nline " << k.nline;
    if (k.code == kGeoappOk) {
      EXPECT_NEAR(g, 1.0, 1e-12);
      EXPECT_LT(q, 1e3);
    }
  }
}

TEST(GeoappFan, PositionedPointExistingPointAndNewTriangles) {
  fixtures::SrfCase s;
  square(s, 1);
  const int c = 10;
  s.make_boundary(c, 2);
  const std::vector<int> cav = {1, 2};
  const double up[3] = {0, 0, 1}, tilted[3] = {0.6, 0, 0.8};
  struct Case {
    const char* what;
    double x, y;
    const double* nor;
    double geoapp;
  };
  for (const Case& k : {Case{"in the plane", 0.5, 0.4, up, 1.0}, Case{"tilted normal", 0.5, 0.4, tilted, 0.8},
                        Case{"folded", 0.5, -0.3, up, -1.0}, Case{"on a border edge", 0.5, 0.0, up, 0.0}}) {
    const double pos[3] = {k.x, k.y, 0.0};
    double g = -7;
    am_chkgeoapp3_(s.db.tris(), s.db.neigh(), s.counter, s.fmark(), c, pos, k.nor, 2, Vec1<const int>(cav.data()),
                   s.m, g);
    EXPECT_NEAR(g, k.geoapp, 1e-12) << k.what;
  }

  // The existing centre vertex 5 over its ball: the ball again, in the plane.
  std::vector<int> ball;
  for (int f = 1; f <= s.db.nf; ++f)
    for (int k = 1; k <= 3; ++k)
      if (s.db.tris()(k, f) == 5) ball.push_back(f);
  double g = -7;
  am_chkrdgapp1_(s.db.tris(), s.db.neigh(), s.counter, s.fmark(), 5, int(ball.size()), Vec1<const int>(ball.data()),
                 s.m, g);
  EXPECT_NEAR(g, 1.0, 1e-12);
  s.place(5, 1.0, 1.0, 0.5);  // lifted: the ball tilts away from the stored normals
  am_chkrdgapp1_(s.db.tris(), s.db.neigh(), s.counter, s.fmark(), 5, int(ball.size()), Vec1<const int>(ball.data()),
                 s.m, g);
  EXPECT_NEAR(g, 1.0 / std::sqrt(1.5), 1e-12);  // the triangles (2,6,5) and (4,5,8) tilt most
  s.place(5, 1.0, 1.0, 0.0);

  // Triangles created after the count 6: 7 and 8; folded, then deleted.
  am_chkgeoapp2_(6, 8, s.db.tris(), s.m, g);
  EXPECT_NEAR(g, 1.0, 1e-12);
  std::swap(s.db.tris()(2, 8), s.db.tris()(3, 8));
  am_chkgeoapp2_(6, 8, s.db.tris(), s.m, g);
  EXPECT_NEAR(g, -1.0, 1e-12);
  s.db.tris()(1, 8) = 0;
  am_chkgeoapp2_(6, 8, s.db.tris(), s.m, g);
  EXPECT_NEAR(g, 1.0, 1e-12);
  am_chkgeoapp2_(8, 8, s.db.tris(), s.m, g);
  EXPECT_EQ(g, 1.0);
}

TEST(GeoappReport, PerPointValuesLeaveTheCadParametersAlone) {
  fixtures::SrfCase s;
  square(s, 0);
  for (int ip = 1; ip <= s.db.npoib; ++ip) s.db.bcr()(1, ip) = 0.25 * ip;  // the CAD (u, v) of each point
  s.place(5, 1.0, 1.0, 0.5);  // the ball of the centre tilts
  std::vector<double> pp(std::size_t(s.db.npoib), -7.0);
  int worst = -1;
  testing::internal::CaptureStdout();
  const double cmin = am_rprtgeoappisurf_(s.db.npoib, s.db.nf, s.db.tris(), s.db.refs(), 1, 0,
                                          Vec1<const int>(nullptr), s.m, Vec1<double>(pp.data()), &worst);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NEAR(cmin, 1.0 / std::sqrt(1.5), 1e-12);
  ASSERT_GT(worst, 0);
  bool has5 = false;
  for (int k = 1; k <= 3; ++k) has5 |= s.db.tris()(k, worst) == 5;
  EXPECT_TRUE(has5);
  EXPECT_NE(out.find("  -- Geometric deviation  "), std::string::npos);
  EXPECT_NE(out.find("     for face "), std::string::npos);
  EXPECT_NE(out.find(" 0 un-checked face "), std::string::npos);
  for (int ip = 1; ip <= s.db.npoib; ++ip) {
    EXPECT_EQ(s.db.bcr()(1, ip), 0.25 * ip) << "point " << ip;
    EXPECT_GE(pp[std::size_t(ip - 1)], cmin - 1e-12);
    EXPECT_LE(pp[std::size_t(ip - 1)], 1.0);
  }
  EXPECT_NEAR(pp[std::size_t(s.db.lpoib[4] - 1)], cmin, 1e-12);  // the centre itself
  EXPECT_EQ(pp[std::size_t(s.db.lpoib[2] - 1)], 1.0);            // (2,0): only in the flat triangle 3
  // Another surface, or a list of deleted triangles: nothing measured.
  testing::internal::CaptureStdout();
  EXPECT_EQ(am_rprtgeoappisurf_(s.db.npoib, s.db.nf, s.db.tris(), s.db.refs(), 2, 0, Vec1<const int>(nullptr), s.m,
                                Vec1<double>(nullptr), &worst),
            1.0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(worst, 0);
}

TEST(GeoappReport, OnlyLinePointsAndCornersLeaveEveryTriangleUnchecked) {
  fixtures::SrfCase s;
  fixtures::cube_surface(s.db, 1);
  fixtures::read_stage(s.db, 1, 160.0, 1);
  s.finish();
  int worst = -1;
  for (int ref = 1; ref <= 6; ++ref) {
    testing::internal::CaptureStdout();
    const double cmin = am_rprtgeoappisurf_(s.db.npoib, s.db.nf, s.db.tris(), s.db.refs(), ref, 0,
                                            Vec1<const int>(nullptr), s.m, Vec1<double>(nullptr), &worst);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(cmin, 1.0);
    EXPECT_EQ(worst, 0);
    EXPECT_EQ(out.find("for face"), std::string::npos);
    EXPECT_NE(out.find(" 2 un-checked face "), std::string::npos) << out;
  }
}

TEST(GeoappLine, FlatTriangleOnALineEdge) {
  // Triangle 1 has the open edge (1, 2) (type 1 in the table); vertex 3 sets its largest angle.
  struct Case {
    double y3;
    bool closed;  // a closed surface: no edge in the table
    int flag;
  };
  for (const Case k : {Case{0.01, false, 1}, Case{0.5, false, 0}, Case{0.01, true, 0}}) {
    fixtures::SurfDB db;
    if (k.closed)
      fixtures::build_surface(db, {{0, 0, 0}, {2, 0, 0}, {1, k.y3, 0}, {1, 0, 1}},
                              {{1, 2, 3, 1}, {1, 4, 2, 1}, {2, 4, 3, 1}, {3, 4, 1, 1}});
    else
      fixtures::build_surface(db, {{0, 0, 0}, {2, 0, 0}, {1, k.y3, 0}}, {{1, 2, 3, 1}});
    int flag = -1;
    am_facelin_(db.mesh, db.xyz(), db.tris().col(1), flag);
    EXPECT_EQ(flag, k.flag) << "y3 " << k.y3 << " closed " << k.closed;
  }
}

TEST(BoundaryPointChecks, PointsCutOffFromTheSurface) {
  // One tetrahedron (1,2,3,4) whose only live triangle is (1,2,3); triangle 2 (1,2,4) is deleted.
  // Boundary points: vertices 4, 1 and 5 (5 is in nothing).
  const std::vector<int> tet = {1, 2, 3, 4}, tri = {1, 2, 3, 0, 0, 2, 4, 0};
  const std::vector<int> bconi = {4, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 0, 5, 0, 0, 2, 1, 0};
  std::vector<int> w1(5), w2(5);
  testing::internal::CaptureStdout();
  am_chksrf2_(5, 3, 2, 1, Cols<const int>(bconi.data(), 6), Cols<const int>(tri.data(), 4),
              Cols<const int>(tet.data(), 4), Vec1<int>(w1.data()), Vec1<int>(w2.data()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  ## internal check: boundary point disconnected  from surface          4 type   1 but in element "
            "           1 =          1         2         3         4\n");
  testing::internal::CaptureStdout();
  am_chksrf_(5, 3, 2, Cols<const int>(bconi.data(), 6), Cols<const int>(tri.data(), 4), Vec1<int>(w1.data()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  ## internal check: boundary point disconnected  from surface          4 type   1\n"
            "  ## internal check: boundary point disconnected  from surface          5 type   2\n");
  testing::internal::CaptureStdout();
  am_chkbkge_(6, 0, nullptr);
  am_chkbkge_(6, 3, bconi.data());
  const std::string out = testing::internal::GetCapturedStdout();
  // free format: a leading blank, then the text and the count in 12 columns
  EXPECT_EQ(out, "  number of null germs " + std::string(11, ' ') + "0\n" + "  number of null germs " +
                     std::string(11, ' ') + "3\n");
}

TEST(GeoappFan, ABoundedCheckGivesUpOnlyAtItsBound) {
  // Point 10 over the two triangles of the cell [0,1]^2: the check bounded above the fan's worst
  // quality gives every result of the plain one; bounded at or below it, it stops with code 6 and a
  // worst quality that reaches the bound.
  fixtures::SrfCase s;
  square(s, 1);
  const int c = 10;
  s.make_boundary(c, 2);
  const std::vector<int> cav = {1, 2};
  for (const double y : {0.4, 0.1, -0.3}) {  // a good fan, a poor one, a folded one
    s.place(c, 0.5, y);
    double q = 0, g = 0;
    int ierr = -1;
    am_chkgeoapp1_(s.fan, s.counter, s.pmark(), s.fmark(), c, 2, 2, Vec1<const int>(cav.data()), 0,
                   Cols<const int>(nullptr, 2), s.m, s.back.b, q, g, ierr);
    for (const double f : {2.0, 1.0000001, 1.0, 0.5, 1e-3}) {
      SCOPED_TRACE(testing::Message() << "y " << y << " bound " << f << " x worst");
      double qb = 0, gb = 0;
      int eb = -1;
      am_chkgeoapp1_(s.fan, s.counter, s.pmark(), s.fmark(), c, 2, 2, Vec1<const int>(cav.data()), 0,
                     Cols<const int>(nullptr, 2), s.m, s.back.b, qb, gb, eb, f * q);
      if (f > 1.0 && ierr == kGeoappOk) {
        EXPECT_EQ(eb, ierr);
        EXPECT_EQ(qb, q);
        EXPECT_EQ(gb, g);
      } else if (f <= 1.0) {
        if (eb != kGeoappWorse) {
          // only a fan given up earlier by its own check may stop before the bound
          EXPECT_NE(ierr, kGeoappOk);
          EXPECT_EQ(eb, ierr);
        } else {
          EXPECT_GE(qb, f * q);
        }
      }
    }
  }
}
