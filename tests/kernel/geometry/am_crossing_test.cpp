/*
 * Checks the crossing routines on small hand-placed shapes whose answers can be worked out on
 * paper, from one segment against one triangle up to edges of a mesh being split. Results come
 * back through reference arguments, a flag and mostly a position along the segment, so the tests
 * preset these and compare them after the call. Where a routine reports a problem by printing, its
 * output is captured and searched for the message.
 */
#include "kernel/geometry/am_crossing.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/capture.hpp"

using capture::captured;
using capture::has;

namespace {

// A right triangle in the plane z = 0, so a point's z is its signed distance from the plane, and
// its footprint is x >= 0, y >= 0, x + y <= 1.
const double T1[3] = {0, 0, 0}, T2[3] = {1, 0, 0}, T3[3] = {0, 1, 0};

}  // namespace

// The position runs from q1 to q2: with ends at z = -1 and z = 3 it is 1 / (1 + 3) = 0.25. In the
// near-plane case both ends lie above the triangle, yet csd_volcros_ counts a crossing at 0.001 /
// (0.001 + 1), while csd_volcrosstri_ counts none.
TEST(Crossing, SegmentAgainstTriangle) {
  struct Case {
    const char* name;
    double q1[3], q2[3];
    int icross;
    double tcross;
    int icross_tri;  // csd_volcrosstri_
  } cases[] = {
      {"through", {0.2, 0.2, -1}, {0.2, 0.2, 1}, 1, 0.5, 1},
      {"through, longer above", {0.2, 0.2, -1}, {0.2, 0.2, 3}, 1, 0.25, 1},
      {"beside", {2, 2, -1}, {2, 2, 1}, 0, 0.0, 0},
      {"one end near the plane", {0.2, 0.2, 0.001}, {0.2, 0.2, 1}, 1, 0.001 / 1.001, 0},
      {"through an edge", {0.5, 0, -1}, {0.5, 0, 1}, 1, 0.5, 1},
      {"in the plane, one end inside", {0.1, 0.1, 0}, {0.2, 0.3, 0}, 1, 0.5, 1},
      {"in the plane, touching a vertex", {1, 0, 0}, {2, 1, 0}, 1, 0.0, 1},
  };
  for (const auto& c : cases) {
    // Neither value is an expected result, so an output left unset fails the comparison.
    int icross = -1;
    double tcross = -1;
    csd_volcros_(T1, T2, T3, c.q1, c.q2, 0, icross, tcross);
    EXPECT_EQ(icross, c.icross) << c.name;
    EXPECT_NEAR(tcross, c.tcross, 1e-12) << c.name;
    csd_volcrosstri_(T1, T2, T3, c.q1, c.q2, 0, icross, tcross);
    EXPECT_EQ(icross, c.icross_tri) << c.name;
  }
  // A degenerate triangle crosses nothing.
  const double flat[3] = {2, 0, 0};
  // T1, T2 and flat all lie on the x axis, so the triangle has no area and no normal, though the
  // segment itself is the one that passes in the first case.
  int icross = -1;
  double tcross = -1;
  csd_volcros_(T1, T2, flat, cases[0].q1, cases[0].q2, 0, icross, tcross);
  EXPECT_EQ(icross, 0);
  // The in-plane test alone.
  csd_sidinfac_(T1, T2, T3, cases[5].q1, cases[5].q2, icross, tcross);
  EXPECT_EQ(icross, 1);
  EXPECT_EQ(tcross, 0.5);
  // The segment runs from T2 away along the x axis. csd_volcros_ does accept a vertex touch, as
  // the last table row shows.
  csd_sidinfac_(T1, T2, T3, T2, flat, icross, tcross);  // a vertex is not inside
  EXPECT_EQ(icross, 0);
}

// The position is measured along p1-p2: in the third case q1 is the near end, yet 0.5 is expected.
// On unit lengths a gap of 0.005 counts as a crossing and 0.02 does not.
TEST(Crossing, SegmentProximity) {
  struct Case {
    const char* name;
    double p1[3], p2[3], q1[3], q2[3];
    int icross;
    double tcross;
  } cases[] = {
      {"crossing at the middles", {0, 0, 0}, {1, 0, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, 1, 0.5},
      {"skew at 2 %", {0, 0, 0}, {1, 0, 0}, {0.5, -0.5, 0.02}, {0.5, 0.5, 0.02}, 0, 0.0},
      {"end within 0.5 % of the middle", {0, 0, 0}, {1, 0, 0}, {0.5, 0.005, 0}, {0.5, 1.005, 0}, 1, 0.5},
      {"parallel and overlapping", {0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}, {1.5, 0, 0}, 1, 0.5},
      {"parallel apart", {0, 0, 0}, {1, 0, 0}, {0, 0.5, 0}, {1, 0.5, 0}, 0, 0.0},
  };
  for (const auto& c : cases) {
    int icross = -1;
    double tcross = -1;
    csd_sidcros_(c.p1, c.p2, c.q1, c.q2, icross, tcross);
    EXPECT_EQ(icross, c.icross) << c.name;
    // For a miss the position in the table is only a filler and is not compared.
    if (c.icross == 1) {
      EXPECT_NEAR(tcross, c.tcross, 1e-12) << c.name;
    }
  }
}

TEST(Crossing, ExactIntersectionEdgesAndTriangles) {
  const double a1[3] = {0, 0, 0}, a2[3] = {1, 0, 0}, b1[3] = {0.5, -1, 0}, b2[3] = {0.5, 1, 0};
  int icross = -1, ierro = -1;
  double s = -1, t = -1;
  am_sidcros_(a1, a2, b1, b2, icross, s, t, ierro);
  EXPECT_EQ(icross, 1);
  EXPECT_EQ(ierro, 0);
  EXPECT_DOUBLE_EQ(s, 0.5);
  EXPECT_DOUBLE_EQ(t, 0.5);
  // Parallel to the first edge and one unit away, so no single pair s, t solves the intersection.
  const double c1[3] = {0, 1, 0}, c2[3] = {1, 1, 0};
  auto [out, code] = captured([&] { am_sidcros_(a1, a2, c1, c2, icross, s, t, ierro); });
  EXPECT_EQ(icross, 0);
  EXPECT_EQ(ierro, 1);
  EXPECT_TRUE(has(out, " todo : am_sidcros: degenrated case ! ")) << out;
  EXPECT_EQ(capture::count_of(out, " dot123 "), 4);
  auto [out2, code2] = captured([&] { am_sidcros_(a1, a1, c1, c2, icross, s, t, ierro); });
  EXPECT_EQ(ierro, 1);
  EXPECT_TRUE(has(out2, " degenerated edge on input ")) << out2;

  const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 1, 5, 5, 5, 6, 5, 5, 5, 6, 5};
  double len2 = -1;
  int flag = -1;
  // Vertices are numbered from 1; naming vertex 2 twice gives length zero and raises the flag. The
  // length is squared: vertices 2 and 3 give 1 + 1 = 2.
  am_validedge_(3, 0, xyz.data(), 2, 2, len2, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(len2, 0.0);
  am_validedge_(3, 0, xyz.data(), 2, 3, len2, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_DOUBLE_EQ(len2, 2.0);
  // Triangles sharing only a vertex cross (shared end points are not excluded); far ones do not.
  const std::vector<int> tris = {1, 2, 3, 1, 4, 5, 6, 7, 8};
  facecross_(3, 3, 0, 0, 1, 2, tris.data(), xyz.data(), icross);
  EXPECT_EQ(icross, 1);
  facecross_(3, 3, 0, 0, 1, 3, tris.data(), xyz.data(), icross);
  EXPECT_EQ(icross, 0);
}

TEST(Crossing, CrossingEdgesAreSplitAtTheirIntersection) {
  // Two triangles whose edges (1,2) and (4,5) cross at (0.5, 0, 0); room for one more point.
  std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, -1, 0, 0.5, 0.5, 0, 0.5, -1, 1, 0, 0, 0};
  const std::vector<int> tris = {1, 2, 3, 4, 5, 6}, refs = {1, 2};
  int npoin = 6, nedge = 0, ierro = -1;
  std::vector<int> ledge(2 * 20), lemark(20), pmark(7);
  auto [out, code] = captured([&] {
    am_crossedge_(1e-6, 3, 3, 0, 0, 7, npoin, 2, xyz.data(), tris.data(), 0, refs.data(), 20, nedge, ledge.data(),
                  lemark.data(), pmark.data(), ierro);
  });
  ASSERT_EQ(code, -1) << out;
  EXPECT_EQ(ierro, 0);
  ASSERT_EQ(npoin, 7);
  EXPECT_NEAR(xyz[18], 0.5, 1e-12);
  EXPECT_NEAR(xyz[19], 0.0, 1e-12);
  EXPECT_NEAR(xyz[20], 0.0, 1e-12);
  int live = 0, at7 = 0;
  for (int e = 0; e < nedge; ++e) {
    // A first vertex below 1 marks an entry that is no longer an edge, so nedge alone is not the
    // count of live edges.
    if (ledge[2 * std::size_t(e)] < 1) continue;
    ++live;
    at7 += (ledge[2 * std::size_t(e)] == 7 || ledge[2 * std::size_t(e) + 1] == 7) ? 1 : 0;
  }
  // Six triangle edges, less the two that cross, plus two halves for each of them, make 8; the
  // four halves are those that meet at point 7.
  EXPECT_EQ(live, 6 - 2 + 4);
  EXPECT_EQ(at7, 4);
  // No room for the point: the work stops before anything is written.
  std::vector<double> xyz2(xyz.begin(), xyz.begin() + 18);
  // The first call raised npoin to 7; it goes back to 6, equal to the limit passed below, so that
  // no slot is free.
  npoin = 6;
  auto [out2, code2] = captured([&] {
    am_crossedge_(1e-6, 3, 3, 0, 0, 6, npoin, 2, xyz2.data(), tris.data(), 0, refs.data(), 20, nedge, ledge.data(),
                  lemark.data(), pmark.data(), ierro);
  });
  EXPECT_EQ(ierro, 1);
  EXPECT_EQ(npoin, 6);
  EXPECT_TRUE(has(out2, "INCREASE MPOIN OR MEDGE")) << out2;
}
