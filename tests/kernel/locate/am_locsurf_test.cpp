#include "kernel/locate/am_locsurf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/fatal.hpp"

namespace {

double dist3(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The unit right triangle (0,0,0), (1,0,0), (0,1,0) as vertices 1..3.
const std::vector<double> kTri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const int kFace[3] = {1, 2, 3};
const double kUp[3] = {0, 0, 1};

}  // namespace

TEST(SegmentProjection, CasesAndSnaps) {
  const std::vector<double> xyz = {0, 0, 0, 2, 0, 0};
  const int e[2] = {1, 2};
  struct Case {
    double px, py;
    int ans, iend;
    double u, s, qx, dist;
  } cases[] = {
      {1.0, 1.0, 1, 0, 0.5, 0.5, 1.0, 1.0},         // midpoint
      {3.0, 0.0, 0, 2, 0.0, 1.0, 2.0, 1.0},         // beyond B (s = 1.5)
      {-1.0, 0.0, 0, 1, 1.0, 0.0, 0.0, 1.0},        // before A
      {-1e-8, 1.0, 1, 0, 1 + 5e-9, -5e-9, 0.0, 1.0},  // s = -5e-9 snaps to A, weights unrounded
      {2 + 1e-8, 0.0, 1, 0, -5e-9, 1 + 5e-9, 2.0, 1e-8},
  };
  for (const auto& c : cases) {
    const double p[3] = {c.px, c.py, 0.0};
    double dist = -1, w[2] = {-7, -7}, q[3] = {-7, -7, -7};
    int ans = -1, iend = -1;
    isinedge2loc_(3, 2, xyz.data(), e, p, dist, w, q, ans, iend);
    SCOPED_TRACE(c.px);
    EXPECT_EQ(ans, c.ans);
    EXPECT_EQ(iend, c.iend);
    EXPECT_NEAR(w[0], c.u, 1e-15);
    EXPECT_NEAR(w[1], c.s, 1e-15);
    EXPECT_DOUBLE_EQ(q[0], c.qx);
    EXPECT_EQ(q[1], 0.0);
    EXPECT_NEAR(dist, c.dist, 1e-15);
    EXPECT_DOUBLE_EQ(dist, dist3(p, q));
  }
}

TEST(SegmentProjection, DegenerateEdgeLeavesResults) {
  const std::vector<double> xyz = {1, 2, 3, 1, 2, 3};
  const int e[2] = {1, 2};
  const double p[3] = {0, 0, 0};
  double dist = 0, w[2] = {-7, -7}, q[3] = {-7, -7, -7};
  int ans = 5, iend = 5;
  isinedge2loc_(3, 2, xyz.data(), e, p, dist, w, q, ans, iend);
  EXPECT_EQ(dist, kDistDegenerate);
  EXPECT_EQ(ans, 0);
  EXPECT_EQ(iend, 0);
  EXPECT_EQ(w[0], -7);
  EXPECT_EQ(q[0], -7);

  // The side form reports zeros for the coordinates, code 10 + side.
  const std::vector<double> t = {0, 0, 0, 1, 0, 0, 1, 0, 0};
  double b[3] = {9, 9, 9};
  int code = 0;
  isinfedge2loc_(3, 3, t.data(), 1, kFace, p, dist, b, q, ans, code);
  EXPECT_EQ(dist, kDistDegenerate);
  EXPECT_EQ(ans, 0);
  EXPECT_EQ(code, 11);
  EXPECT_EQ(b[0], 0.0);
  EXPECT_EQ(b[1], 0.0);
  EXPECT_EQ(b[2], 0.0);
}

TEST(SideProjection, BarycentricFormAndInvalidSide) {
  // Side 2 = (3, 1) runs from (0,1,0) to (0,0,0); s = 0.25 puts the foot at (0, 0.75, 0).
  double dist, b[3], q[3];
  int ans, code;
  const double p1[3] = {-1, 0.75, 0};
  isinfedge2loc_(3, 3, kTri.data(), 2, kFace, p1, dist, b, q, ans, code);
  EXPECT_EQ(code, 12);
  EXPECT_EQ(ans, 1);
  EXPECT_DOUBLE_EQ(b[0], 0.25);
  EXPECT_EQ(b[1], 0.0);
  EXPECT_DOUBLE_EQ(b[2], 0.75);
  EXPECT_DOUBLE_EQ(dist, 1.0);
  // Beyond the second end of side 2 (vertex 1).
  const double p2[3] = {-1, -2, 0};
  isinfedge2loc_(3, 3, kTri.data(), 2, kFace, p2, dist, b, q, ans, code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(ans, 0);
  EXPECT_EQ(b[0], 1.0);
  EXPECT_EQ(b[2], 0.0);

  // Two sides: the nearer wins, a tie keeps the first.
  isinbifedge2loc_(3, 3, kTri.data(), 1, 2, kFace, p1, dist, b, q, ans, code);
  EXPECT_EQ(code, 12);
  EXPECT_EQ(ans, 1);
  isinbifedge2loc_(3, 3, kTri.data(), 2, 3, kFace, p2, dist, b, q, ans, code);
  EXPECT_EQ(code, 1);

  testing::internal::CaptureStdout();
  int ecode = -1;
  try {
    isinfedge2loc_(3, 3, kTri.data(), 4, kFace, p1, dist, b, q, ans, code);
  } catch (const FatalExit& e) {
    ecode = e.code;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ecode, 13);
  EXPECT_EQ(out.rfind("  ## ERROR: INVALID EDGE ", 0), 0u) << out;
}

TEST(NearestVertices, TiesGoToLowerLocalNumber) {
  int iloc = 0, ip = 0, ord[3];
  const int face[3] = {7, 8, 9};
  std::vector<double> xyz(27, 0.0);
  auto set = [&](int v, double x, double y) { xyz[3 * (v - 1)] = x; xyz[3 * (v - 1) + 1] = y; };
  set(7, 1, 0);
  set(8, -1, 0);
  set(9, 0, 5);
  const double o[3] = {0, 0, 0};
  am_ipclo_(3, 0, o, 0, xyz.data(), face, iloc, ip);  // d1 = d2 < d3
  EXPECT_EQ(iloc, 1);
  EXPECT_EQ(ip, 7);
  set(8, 0, 5);
  set(9, -1, 0);  // d1 = d3 < d2
  am_ipclo_(3, 0, o, 0, xyz.data(), face, iloc, ip);
  EXPECT_EQ(iloc, 1);
  am_ieclo_(3, 0, o, 0, xyz.data(), face, ord);
  EXPECT_EQ(ord[0], 1);
  EXPECT_EQ(ord[1], 3);
  EXPECT_EQ(ord[2], 2);
}

TEST(TriangleProjection, CasesOfTheUnitTriangle) {
  double dist, b[3], q[3];
  int ans, icase;
  {
    const double p[3] = {1.0 / 3, 1.0 / 3, 2};
    isinface2loc_(3, 3, kTri.data(), kFace, kUp, p, dist, b, q, ans, icase);
    EXPECT_EQ(icase, 0);
    EXPECT_EQ(ans, 1);
    EXPECT_DOUBLE_EQ(dist, 2.0);
    EXPECT_DOUBLE_EQ(q[0], 1.0 / 3);
    EXPECT_DOUBLE_EQ(q[1], 1.0 / 3);
    EXPECT_EQ(q[2], 0.0);
    for (double x : b) EXPECT_NEAR(x, 1.0 / 3, 1e-15);
  }
  {
    const double p[3] = {2, 2, 0};
    isinface2loc_(3, 3, kTri.data(), kFace, kUp, p, dist, b, q, ans, icase);
    EXPECT_EQ(icase, 11);
    EXPECT_EQ(ans, 1);
    EXPECT_EQ(b[0], 0.0);
    EXPECT_DOUBLE_EQ(b[1], 0.5);
    EXPECT_DOUBLE_EQ(b[2], 0.5);
    EXPECT_DOUBLE_EQ(dist, std::sqrt(4.5));
  }
  {
    const double p[3] = {-1, -1, 0};
    isinface2loc_(3, 3, kTri.data(), kFace, kUp, p, dist, b, q, ans, icase);
    EXPECT_EQ(icase, 1);
    EXPECT_EQ(ans, 0);
    EXPECT_EQ(b[0], 1.0);
    EXPECT_EQ(b[1], 0.0);
    EXPECT_EQ(b[2], 0.0);
    EXPECT_DOUBLE_EQ(dist, std::sqrt(2.0));
  }
  {
    const double p[3] = {0, 0.5, 1};  // foot on side 2: b2 = 0 counts as inside
    isinface2loc_(3, 3, kTri.data(), kFace, kUp, p, dist, b, q, ans, icase);
    EXPECT_EQ(icase, 0);
    EXPECT_EQ(ans, 1);
  }
}

TEST(TriangleProjection, NormalLengthCheck) {
  double dist = 0, b[3] = {7, 7, 7}, q[3] = {7, 7, 7};
  int ans = 5, icase = 42;
  const double p[3] = {0.2, 0.2, 1};
  const double ok[3] = {0, 0, std::sqrt(1.0009)};
  isinface2loc_(3, 3, kTri.data(), kFace, ok, p, dist, b, q, ans, icase);
  EXPECT_EQ(icase, 0);
  const double bad[3] = {0, 0, std::sqrt(1.002)};
  icase = 42;
  b[0] = q[0] = 7;
  isinface2loc_(3, 3, kTri.data(), kFace, bad, p, dist, b, q, ans, icase);
  EXPECT_EQ(dist, kDistUnset);
  EXPECT_EQ(ans, 0);
  EXPECT_EQ(icase, 42);
  EXPECT_EQ(b[0], 7);
  EXPECT_EQ(q[0], 7);
}

TEST(TriangleProjection, ReversedNormalPrintsAndKeepsCase) {
  double dist, b[3], q[3];
  int ans, icase = 42;
  const double down[3] = {0, 0, -1};
  const double p[3] = {1.0 / 3, 1.0 / 3, 2};
  testing::internal::CaptureStdout();
  isinface2loc_(3, 3, kTri.data(), kFace, down, p, dist, b, q, ans, icase);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("  ## ERROR : INTERNAL NNEG = ", 0), 0u) << out;
  EXPECT_NE(out.find(" dist "), std::string::npos);
  EXPECT_NE(out.find(" face bary "), std::string::npos);
  EXPECT_EQ(icase, 42);
  EXPECT_EQ(ans, 0);
  EXPECT_DOUBLE_EQ(dist, 2.0);
  for (double x : b) EXPECT_NEAR(x, -1.0 / 3, 1e-15);
}

TEST(TriangleProjection, DegenerateTriangles) {
  double dist, b[3], q[3];
  int ans, icase;
  // Collinear vertices: the point's plane foot lies on the line beyond the triangle; the nearest
  // point is the far vertex, not the foot.
  const std::vector<double> line = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  const double p[3] = {5, 0, 1};
  isinface2loc_(3, 3, line.data(), kFace, kUp, p, dist, b, q, ans, icase);
  EXPECT_DOUBLE_EQ(dist, std::sqrt(10.0));
  EXPECT_EQ(q[0], 2.0);
  EXPECT_EQ(icase, 3);
  EXPECT_EQ(b[2], 1.0);
  EXPECT_EQ(ans, 0);
  // A foot between the ends lands on a side.
  const double r[3] = {1.5, 0, 1};
  isinface2loc_(3, 3, line.data(), kFace, kUp, r, dist, b, q, ans, icase);
  EXPECT_DOUBLE_EQ(dist, 1.0);
  EXPECT_GT(icase, 10);
  EXPECT_EQ(ans, 1);
  // Three coincident vertices: every side is of zero length, so the sentinel of a degenerate side.
  const std::vector<double> dot = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  isinface2loc_(3, 3, dot.data(), kFace, kUp, p, dist, b, q, ans, icase);
  EXPECT_EQ(dist, kDistDegenerate);
  EXPECT_EQ(ans, 0);
  EXPECT_EQ(icase, 11);
  EXPECT_EQ(b[0] + b[1] + b[2], 0.0);
}

// Random triangles and points: the nearest point lies on the triangle, its distance matches the
// result and no sampled point of the triangle is nearer; the case code agrees with the coordinates.
TEST(TriangleProjection, MatchesBruteForceSampling) {
  for (unsigned seed : {1u, 2u, 3u, 17u, 99u}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> U(-1.0, 1.0);
    for (int it = 0; it < 200; ++it) {
      std::vector<double> xyz(9);
      for (double& x : xyz) x = U(rng);
      const double* v1 = &xyz[0];
      const double* v2 = &xyz[3];
      const double* v3 = &xyz[6];
      double e1[3], e2[3], n[3];
      for (int k = 0; k < 3; ++k) {
        e1[k] = v2[k] - v1[k];
        e2[k] = v3[k] - v1[k];
      }
      n[0] = e1[1] * e2[2] - e1[2] * e2[1];
      n[1] = e1[2] * e2[0] - e1[0] * e2[2];
      n[2] = e1[0] * e2[1] - e1[1] * e2[0];
      const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (ln < 1e-3) continue;
      for (double& x : n) x /= ln;
      const double p[3] = {2 * U(rng), 2 * U(rng), 2 * U(rng)};
      double dist, b[3], q[3];
      int ans, icase = -1;
      isinface2loc_(3, 3, xyz.data(), kFace, n, p, dist, b, q, ans, icase);
      SCOPED_TRACE(testing::Message() << "seed " << seed << " it " << it);
      EXPECT_NEAR(dist, dist3(p, q), 1e-12);
      // q on the triangle: its normalised coordinates are in [0, 1].
      double bn[3];
      if (icase == 0) {
        const double s = b[0] + b[1] + b[2];
        for (int k = 0; k < 3; ++k) bn[k] = b[k] / s;
        EXPECT_EQ(ans, 1);
      } else {
        for (int k = 0; k < 3; ++k) bn[k] = b[k];
        EXPECT_NEAR(b[0] + b[1] + b[2], 1.0, 1e-12);
        if (icase > 10) {
          EXPECT_EQ(b[icase - 11], 0.0);
          EXPECT_EQ(ans, 1);
        } else {
          ASSERT_GE(icase, 1);
          EXPECT_EQ(b[icase - 1], 1.0);
          EXPECT_EQ(ans, 0);
        }
      }
      for (int k = 0; k < 3; ++k) {
        EXPECT_GE(bn[k], -1e-9);
        EXPECT_NEAR(q[k], bn[0] * v1[k] + bn[1] * v2[k] + bn[2] * v3[k], 1e-9);
      }
      const int m = 60;
      double best = 1e300;
      for (int i = 0; i <= m; ++i)
        for (int j = 0; i + j <= m; ++j) {
          const double a = double(i) / m, c = double(j) / m, d = 1 - a - c;
          const double s[3] = {a * v1[0] + c * v2[0] + d * v3[0], a * v1[1] + c * v2[1] + d * v3[1],
                               a * v1[2] + c * v2[2] + d * v3[2]};
          best = std::min(best, dist3(p, s));
        }
      EXPECT_LE(dist, best + 1e-12);
    }
  }
}

TEST(TriangleProjection, PlaneDistanceAndSmallestSide) {
  const double p[3] = {5, -3, -2.5};
  double d = 0;
  distface2loc_(3, 3, kTri.data(), kFace, kUp, p, d);
  EXPECT_EQ(d, 2.5);
  EXPECT_DOUBLE_EQ(hreftri_(&kTri[0], &kTri[3], &kTri[6]), 1.0);
}

namespace locsurf_tet_test {

TEST(TetInclusion, ValuesAndFacesBeyond) {
  // (0,0,0) (1,0,0) (0,1,0) (0,0,1), then a flat one in z = 0
  const std::vector<double> x = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0};
  const std::vector<int> tets = {1, 2, 3, 4, 1, 2, 3, 5};
  struct Case {
    double p[3];
    int tet;
    std::vector<int> faces;
  } cases[] = {
      {{0.1, 0.2, 0.3}, 1, {}},              // inside
      {{0.3, 0.3, 0.0}, 1, {}},              // on face 4
      {{0.3, 0.3, -0.1}, 1, {4}},            // beyond face 4
      {{-1, -1, -1}, 1, {2, 3, 4}},          // beyond vertex 1
      {{0.6, 0.6, 0.1}, 1, {1}},             // beyond face 1
      {{0.2, 0.2, 0.5}, 2, {}},              // flat: every value 0 but the ones of p
  };
  for (const Case& c : cases) {
    double w[4];
    int n = -1, neg[4] = {0, 0, 0, 0};
    isintet2loc_(Cols<const double>(x.data(), 3), c.p, Cols<const int>(tets.data(), 4), c.tet, w, n, neg);
    double s = 0;
    for (double v : w) {
      EXPECT_TRUE(std::isfinite(v));
      s += v;
    }
    EXPECT_NEAR(s, c.tet == 1 ? 1.0 : 0.0, 1e-14);
    if (c.tet == 1) {
      ASSERT_EQ(n, int(c.faces.size())) << c.p[0];
      for (int k = 0; k < n; ++k) EXPECT_EQ(neg[k], c.faces[std::size_t(k)]);
    }
  }
}

}  // namespace locsurf_tet_test

namespace locsurf_face3_test {

TEST(FaceInclusionTolerant, InsideEdgeOutsideAndFlat) {
  const std::vector<double> x = {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0};
  const int tri[3] = {1, 2, 3}, flat[3] = {1, 2, 4};
  struct Case {
    double p[3];
    int flag;
  } cases[] = {{{0.2, 0.3, 0.5}, 1}, {{0.5, 0.5, -2}, 1}, {{0.5, -1e-15, 0.1}, 1}, {{0.5, -1e-6, 0}, 0},
               {{0, 0, 1}, 1},       {{0.7, 0.7, 0}, 0}};
  for (const Case& c : cases) {
    int flag = -1;
    double dist = -1, areas[3] = {-1, -1, -1}, proj[3];
    isinface3_(3, 0, x.data(), tri, c.p, flag, dist, areas, proj);
    EXPECT_EQ(flag, c.flag) << c.p[0] << " " << c.p[1];
    EXPECT_DOUBLE_EQ(dist, std::fabs(c.p[2]));
    EXPECT_DOUBLE_EQ(proj[2], 0.0);
    if (c.flag == 1) {
      EXPECT_NEAR(areas[0] + areas[1] + areas[2], 0.5, 1e-12);
    }
  }
  // a flat triangle: flag 0, results untouched
  int flag = -1;
  double dist = -7, areas[3] = {-7, -7, -7}, proj[3] = {-7, -7, -7};
  const double p[3] = {0.5, 0, 1};
  isinface3_(3, 0, x.data(), flat, p, flag, dist, areas, proj);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(dist, -7.0);
  EXPECT_EQ(areas[0], -7.0);
  EXPECT_EQ(proj[0], -7.0);
}

}  // namespace locsurf_face3_test

namespace {

// The results of intertet_ for one line and one tetrahedron.
struct LineTet {
  double tedge[6] = {}, sedge[6] = {}, d2edge[6] = {}, tface[4] = {}, areas[12] = {};
  int inedge[6] = {}, erredge[6] = {}, inface[4] = {}, state[4] = {};
  LineTet(const std::vector<double>& xyz, const double* p0, const double* d) {
    for (double& a : areas) a = -7.0;  // left as they are where no plane is met
    const int tet[4] = {1, 2, 3, 4};
    intertet_(3, 0, 0, xyz.data(), tet, p0, d, tedge, inedge, sedge, d2edge, erredge, tface, inface, areas, state);
  }
};

const std::vector<double> kUnitTet = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

TEST(LineTetIntersection, EdgesFacesAndTheirDegenerateCases) {
  {  // from inside along a direction: one face is left at a positive parameter, in the face
    const double p0[3] = {0.1, 0.2, 0.15}, d[3] = {0.48, 0.6, 0.64};
    const LineTet r(kUnitTet, p0, d);
    int out = 0;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(r.state[k], 0) << k;
      if (r.inface[k] == 1 && r.tface[k] > 0) ++out;
    }
    EXPECT_EQ(out, 1);
    EXPECT_EQ(r.inface[0], 1);  // the slanted face x + y + z = 1, opposite vertex 1
    EXPECT_NEAR(r.tface[0], (1 - 0.45) / 1.72, 1e-14);
  }
  {  // along the edge (1,2), the x axis: that edge is met, the two faces holding it meet the line
     // in a plane of theirs, so they are parallel to it
    const double p0[3] = {-1, 0, 0}, d[3] = {1, 0, 0};
    const LineTet r(kUnitTet, p0, d);
    EXPECT_EQ(r.erredge[0], 1);  // parallel to its own edge: t and s as before the first edge
    EXPECT_EQ(r.tedge[0], 0.0);
    EXPECT_EQ(r.sedge[0], 0.0);
    // edge (1,3): the closest points are the origin on both, at distance 0
    EXPECT_EQ(r.erredge[1], 0);
    EXPECT_NEAR(r.tedge[1], 1.0, 1e-14);
    EXPECT_NEAR(r.sedge[1], 0.0, 1e-14);
    EXPECT_NEAR(r.d2edge[1], 0.0, 1e-24);
    EXPECT_EQ(r.inedge[1], 1);
    EXPECT_EQ(r.state[2], 1);  // face (2,1,4) in y = 0 and face (1,2,3) in z = 0 hold the line
    EXPECT_EQ(r.state[3], 1);
    for (const int k : {2, 3}) {
      EXPECT_EQ(r.tface[k], 0.0);
      EXPECT_EQ(r.inface[k], 0);
      for (int j = 0; j < 3; ++j) EXPECT_EQ(r.areas[3 * k + j], -7.0);
    }
    EXPECT_EQ(r.state[1], 0);  // face (1,3,4) in x = 0 is crossed at the origin, on its corner
    EXPECT_NEAR(r.tface[1], 1.0, 1e-14);
    EXPECT_EQ(r.inface[1], 1);
  }
  {  // a flat tetrahedron whose face (1,2,3) has three collinear points
    const std::vector<double> flat = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 1};
    const double p0[3] = {0.5, 0.5, 0.5}, d[3] = {0, 0, 1};
    const LineTet r(flat, p0, d);
    EXPECT_EQ(r.state[3], 2);
    EXPECT_EQ(r.tface[3], 0.0);
    EXPECT_EQ(r.inface[3], 0);
  }
}

namespace locsurf_layer_test {

TEST(IsInBl, TetAndPipe) {
  // The negative-face list of isintet2loc_ is relative: a translation and a scaling of all the
  // points leave it as it is, for points well inside, on a face, just beyond a face and beyond two.
  const double base[4][3] = {{0.1, 0.0, 0.2}, {1.3, 0.1, 0.0}, {0.2, 1.1, 0.1}, {0.3, 0.2, 0.9}};
  const int tet[4] = {1, 2, 3, 4};
  auto faces_of = [&](const double* p, double scale, const double* shift) {
    std::vector<double> x;
    for (const auto& v : base)
      for (int i = 0; i < 3; ++i) x.push_back(v[i] * scale + shift[i]);
    double q[3], w[4];
    for (int i = 0; i < 3; ++i) q[i] = p[i] * scale + shift[i];
    int n = -1, neg[4] = {0, 0, 0, 0};
    isintet2loc_(Cols<const double>(x.data(), 3), q, Cols<const int>(tet, 4), 1, w, n, neg);
    return std::vector<int>(neg, neg + n);
  };
  // the centre of face 4 (1, 2, 3), moved along its inward normal by a little
  double c4[3], n4[3];
  for (int i = 0; i < 3; ++i) c4[i] = (base[0][i] + base[1][i] + base[2][i]) / 3.0;
  {
    const double u[3] = {base[1][0] - base[0][0], base[1][1] - base[0][1], base[1][2] - base[0][2]};
    const double v[3] = {base[2][0] - base[0][0], base[2][1] - base[0][1], base[2][2] - base[0][2]};
    n4[0] = u[1] * v[2] - u[2] * v[1], n4[1] = u[2] * v[0] - u[0] * v[2], n4[2] = u[0] * v[1] - u[1] * v[0];
  }
  std::vector<std::array<double, 3>> points = {{0.4, 0.35, 0.3}, {-1.0, -1.0, -1.0}};
  for (const double off : {1e-3, -1e-3, -1e-5})
    points.push_back({c4[0] + off * n4[0], c4[1] + off * n4[1], c4[2] + off * n4[2]});
  const double zero[3] = {0, 0, 0}, far[3] = {1e3, -2e3, 5e2};
  for (const auto& p : points) {
    const std::vector<int> ref = faces_of(p.data(), 1.0, zero);
    for (const double s : {1e-3, 1.0, 1e4})
      for (const double* sh : {zero, far}) EXPECT_EQ(faces_of(p.data(), s, sh), ref) << p[0] << " scale " << s;
  }
  EXPECT_EQ(faces_of(points[3].data(), 1.0, zero), (std::vector<int>{4}));

  // isinpipeloc_ on the unit corner tetrahedron from its centre P0 towards X = P0 - U (point 5):
  // face k recorded when crossed; a face U does not enter is recorded and ends the scan.
  struct Case {
    const char* name;
    double u[3];
    std::array<int, 2> faces;
    int ierr;
  };
  const Case cases[] = {
      {"face 1 not entered: recorded, the scan ends", {1, 1, 1}, {1, 0}, 0},
      {"face 1 crossed, face 2 not entered: the scan ends before faces 3 and 4", {-0.1, -0.3, -0.3}, {1, 2}, 0},
      {"through the edge of faces 1 and 2, face 3 not entered: a third face", {0.5, -0.5, -0.5}, {1, 2}, 1},
  };
  for (const Case& c : cases) {
    const double p0[3] = {0.25, 0.25, 0.25};
    std::vector<double> x = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 3; ++i) x.push_back(p0[i] - c.u[i]);
    int rec[6] = {-1, -1, -1, -1, -1, -1}, ierr = -1;
    testing::internal::CaptureStdout();
    isinpipeloc_(3, 3, 0, x.data(), 5, p0, c.u, 1.0, tet, 1, ierr, rec);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ierr, c.ierr) << c.name;
    EXPECT_EQ(rec[2], c.faces[0]) << c.name;
    EXPECT_EQ(rec[5], c.faces[1]) << c.name;
    EXPECT_EQ(out.find("STRANGE CONFIGURATION") != std::string::npos, c.ierr == 1) << c.name << out;
  }
}

}  // namespace locsurf_layer_test
// The triangle normals and the two point-in-face tests on a table of triangles; the strict test
// against the projection of the live localisation on random triangles and points.
TEST(LocSurf, Normals) {
  // vertices 1..3 the unit right triangle, 4 collinear with 1 and 2, 5 above the plane
  std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 1};
  struct NormalCase {
    int a, b, c;
    double thr;
    int flag;
    double n[3];
  };
  const NormalCase normal_cases[] = {{1, 2, 3, 1e-12, 0, {0, 0, 1}},
                                     {1, 3, 2, 1e-12, 0, {0, 0, -1}},
                                     {1, 2, 4, 1e-12, 1, {0, 0, 0}},
                                     // a tolerance above twice the area: the raw cross product
                                     {1, 2, 3, 2.0, 1, {0, 0, 1}},
                                     {1, 5, 2, 1e-12, 0, {0, 1, 0}}};
  for (const NormalCase& k : normal_cases) {
    const int tri[3] = {k.a, k.b, k.c};
    double n[3] = {9, 9, 9};
    int flag = -1;
    getnrm_(3, 0, 0, xyz.data(), tri, n, k.thr, flag);
    EXPECT_EQ(flag, k.flag) << k.a << k.b << k.c;
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(n[i], k.n[i]) << k.a << k.b << k.c << " " << i;
  }

  // mean normals: opposite triangles cancel, equal orientations give the common normal
  const std::vector<int> tris = {1, 2, 3, 7, 1, 3, 2, 7, 2, 4, 3, 7};
  struct MeanCase {
    int f1, f2;
    double n[3];
  };
  const double s = 1.0;
  const MeanCase mean_cases[] = {{1, 2, {0, 0, 0}}, {1, 3, {0, 0, s}}, {1, 1, {0, 0, s}}};
  for (const MeanCase& k : mean_cases) {
    double n[3] = {9, 9, 9};
    getmeannrm_(3, 4, 0, 0, k.f1, k.f2, xyz.data(), tris.data(), n);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(n[i], k.n[i]) << k.f1 << k.f2 << " " << i;
  }

  // the point tests: on a side, at a vertex, just outside a side, a degenerate triangle
  struct FaceCase {
    int a, b, c;
    double x[3];
    int in2, in3;
  };
  const FaceCase face_cases[] = {{1, 2, 3, {0.5, 0.0, 0.3}, 1, 1},
                                 {1, 2, 3, {0.0, 0.0, -2.0}, 1, 1},
                                 {1, 2, 3, {0.5, 0.5, 0.0}, 1, 1},
                                 {1, 2, 3, {0.3, -1e-15, 0.0}, 0, 1},
                                 {1, 2, 3, {0.3, -1e-3, 0.0}, 0, 0},
                                 {1, 2, 3, {0.2, 0.2, 0.5}, 1, 1},
                                 {1, 2, 4, {0.5, 0.0, 1.0}, 0, 0}};
  for (const FaceCase& k : face_cases) {
    const int tri[3] = {k.a, k.b, k.c};
    const bool flat = k.c == 4;
    for (int form = 2; form <= 3; ++form) {
      int flag = -1;
      double dist = -7.0, areas[3] = {-7, -7, -7}, proj[3] = {-7, -7, -7};
      (form == 2 ? isinface2_ : isinface3_)(3, 0, xyz.data(), tri, k.x, flag, dist, areas, proj);
      EXPECT_EQ(flag, form == 2 ? k.in2 : k.in3) << form << " " << k.x[0] << " " << k.x[1];
      if (flat) {
        EXPECT_EQ(dist, -7.0);
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(areas[i], -7.0);
          EXPECT_EQ(proj[i], -7.0);
        }
        continue;
      }
      EXPECT_DOUBLE_EQ(dist, std::fabs(k.x[2]));
      EXPECT_DOUBLE_EQ(proj[2], 0.0);
      if (flag == 1) {
        EXPECT_NEAR(areas[0] + areas[1] + areas[2], 0.5, 1e-14);
      }
    }
  }
  {
    // a failure at the second test keeps the caller's later sub-areas
    const int tri[3] = {1, 2, 3};
    const double x[3] = {-0.1, 0.5, 0.0};
    int flag = -1;
    double dist = 0.0, areas[3] = {-7, -7, -7}, proj[3];
    isinface2_(3, 0, xyz.data(), tri, x, flag, dist, areas, proj);
    EXPECT_EQ(flag, 0);
    EXPECT_GT(areas[0], 0.0);
    EXPECT_EQ(areas[1], -7.0);
    EXPECT_EQ(areas[2], -7.0);
  }

  // random triangles and points: isinface2_ and isinface2loc_ agree away from a band of the sides
  std::mt19937 rng(121);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int compared = 0;
  for (int t = 0; t < 1000; ++t) {
    std::vector<double> x(12);
    for (double& v : x) v = u(rng);
    const int tri[3] = {1, 2, 3};
    const double* p = x.data();
    const double e1[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]}, e2[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double L = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (L < 1e-3) continue;
    for (double& v : n) v /= L;
    int flag = -1;
    double dist = 0.0, areas[3], proj[3];
    isinface2_(3, 0, x.data(), tri, x.data() + 9, flag, dist, areas, proj);
    // the distance of the projection to the nearest side line, in the plane
    double band = 1e30;
    for (int k = 0; k < 3; ++k) {
      const double* a = p + 3 * k;
      const double* b = p + 3 * ((k + 1) % 3);
      double ab[3], aq[3];
      for (int i = 0; i < 3; ++i) ab[i] = b[i] - a[i], aq[i] = proj[i] - a[i];
      const double c[3] = {ab[1] * aq[2] - ab[2] * aq[1], ab[2] * aq[0] - ab[0] * aq[2], ab[0] * aq[1] - ab[1] * aq[0]};
      band = std::min(band, std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) /
                                std::sqrt(ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]));
    }
    if (band < 1e-9) continue;
    double ldist = 0.0, bary[3], copro[3];
    int ans = -1, icase = -1;
    isinface2loc_(0, 0, x.data(), tri, n, x.data() + 9, ldist, bary, copro, ans, icase);
    EXPECT_EQ(flag == 1, icase == 0) << t;
    EXPECT_NEAR(dist, flag == 1 ? ldist : dist, 1e-12) << t;
    ++compared;
  }
  EXPECT_GT(compared, 900);
}
