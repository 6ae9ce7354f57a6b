/*
 * Checks the projection of a point onto background lines, started either from a germ vertex
 * (linloc) or from a germ edge (linloc0). Both wrappers return the edge, its two weights, the foot
 * and the distance in an R. The lines meet at a junction, so the search must choose between
 * branches as well as move along a line. Stamps and counter live in the fixture and are carried
 * from one call to the next.
 */
#include "kernel/locate/am_locline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/backloc.hpp"
#include "fixtures/readers.hpp"
#include "kernel/topo/am_topo.hpp"

namespace {

// Line A along the x axis through vertices 1..6 (edges 1..5, reference 1, between surfaces 1 and 2);
// line B from vertex 4 = (3, 0, 0) up through 7 and 8 (edges 6, 7, reference 2, between surfaces 2
// and 3). Three edges meet at vertex 4.
struct Lines {
  std::vector<double> x = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 3, 1, 0, 3, 2, 0};
  // Two end vertices, then the neighbours across them, 0 at a free end. At vertex 4, where three
  // edges meet, the entry is negative and leads round a ring: edge 3 names 4, edge 4 names 6 and
  // edge 6 names 3.
  std::vector<int> ed = {1, 2, 0, 2, 2, 3, 1, 3, 3, 4, 2, -4, 4, 5, -6, 5, 5, 6, 4, 0, 4, 7, -3, 7, 7, 8, 6, 0};
  std::vector<int> ledg = {1, 1, 1, 1, 1, 2, 2};
  std::vector<int> lpob = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<int> bboni = std::vector<int>(8 * 6, 0);
  std::vector<int> hp2ed = std::vector<int>(9, 0), lp2ed = std::vector<int>(20, 0);
  std::vector<int> vstamp = std::vector<int>(8, 0), emark = std::vector<int>(7, 0);
  StampCounter counter;
  BackLines b;

  Lines() {
    for (int v = 1; v <= 8; ++v) {
      int* r = &bboni[std::size_t(v - 1) * 6];
      r[0] = v;
      r[3] = (v == 1 || v == 4 || v == 6 || v == 8) ? 0 : 1;
      // The pair of surfaces next to the line, used by the restriction r1, r2. Vertex 4 lies on
      // both lines but carries the pair of line A.
      r[1] = v >= 7 ? 2 : 1;
      r[2] = v >= 7 ? 3 : 2;
    }
    setlp2edge_(8, 8, 7, Vec1<const int>(lpob.data()), Cols<int>(bboni.data(), 6), Cols<const int>(ed.data(), 4), 20,
                Vec1<int>(hp2ed.data()), Vec1<int>(lp2ed.data()));
    b = fixtures::backloc::back_lines(8, 7, bboni, lpob, ed, ledg, hp2ed, lp2ed);
    b.coorb = Cols<const double>(x.data(), 3);
  }
  struct R {
    // The -1 values are no valid result, so an output that a call leaves unwritten shows up in the
    // checks.
    int e = -1, ierr = -1;
    double w[2] = {}, q[3] = {}, d = -1;
  };
  R linloc(const double* p, int germ, int r1 = 0, int r2 = 0, int idebug = 0) {
    R r;
    am_linloc_(b, counter, Vec1<int>(vstamp.data()), Vec1<int>(emark.data()), p, germ, r1, r2, r.e, r.w, r.q, r.d,
               idebug, r.ierr);
    return r;
  }
  R linloc0(const double* p, int germ, int iref) {
    R r;
    am_linloc0_(b, counter, Vec1<int>(emark.data()), p, germ, iref, r.e, r.w, r.q, r.d, 0, r.ierr);
    return r;
  }
};

}  // namespace

TEST(LineLocalisation, FootInsideAnEdgeFromAnyGermOnTheLine) {
  Lines l;
  const double p[3] = {2.5, 0.3, 0.0};
  // These germs are vertices, not edges. The foot is (2.5, 0, 0), halfway along edge 3, whether
  // the search arrives from the left or through the junction.
  for (int germ : {1, 2, 3, 4, 5, 6}) {
    const auto r = l.linloc(p, germ);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(r.e, 3) << germ;
    EXPECT_NEAR(r.w[0] + r.w[1], 1.0, 1e-15);
    EXPECT_NEAR(r.w[0], 0.5, 1e-15);
    EXPECT_NEAR(r.d, 0.3, 1e-15);
  }
}

TEST(LineLocalisation, SharedVertexFreeEndAndJunction) {
  Lines l;
  // Nearest to vertex 2, shared by edges 1 and 2: the first edge reached, foot on vertex 2.
  const double p1[3] = {1.0, 0.5, 0.0};
  auto r = l.linloc(p1, 1);
  EXPECT_EQ(r.e, 1);
  EXPECT_EQ(r.w[1], 1.0);
  EXPECT_NEAR(r.d, 0.5, 1e-15);
  // Beyond the free end of line A.
  const double p2[3] = {6.5, 0.0, 0.0};
  r = l.linloc(p2, 2);
  EXPECT_EQ(r.e, 5);
  // The foot is clamped to the end vertex at x = 5, so the weights are exactly 0 and 1 and the
  // distance is 6.5 - 5.
  EXPECT_EQ(r.w[0], 0.0);
  EXPECT_EQ(r.w[1], 1.0);
  EXPECT_NEAR(r.d, 1.5, 1e-15);
  // Germ at the junction, point near line B; and from the far end of line A.
  const double p3[3] = {3.2, 1.5, 0.0};
  // Edge 7 is 0.2 away while line A is 1.5 away, so from vertex 1 the search has to turn off at
  // the junction.
  for (int germ : {4, 1}) {
    r = l.linloc(p3, germ);
    EXPECT_EQ(r.e, 7) << germ;
    EXPECT_NEAR(r.d, 0.2, 1e-15);
  }
}

TEST(LineLocalisation, RestrictionsAndBadGerms) {
  Lines l;
  const double p[3] = {2.5, 0.3, 0.0};
  auto r = l.linloc(p, 2, 5, 6);  // no line between surfaces 5 and 6
  // With no admissible line the edge is 0, the code 1 and the distance stays at the huge value
  // 1e25.
  EXPECT_EQ(r.e, 0);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(r.d, 1e25);
  r = l.linloc(p, 2, 2, 1);  // line A separates surfaces 1 and 2 (either order)
  EXPECT_EQ(r.e, 3);
  testing::internal::CaptureStdout();
  r = l.linloc(p, 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  ## ERROR: AM_LINLOC: WRONG INITIAL POINT "), std::string::npos);
  EXPECT_EQ(r.ierr, 1);
  testing::internal::CaptureStdout();
  // Edge 8 is one past the last of the 7 edges.
  r = l.linloc0(p, 8, 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  ## ERROR: AM_LINLOC: WRONG INITIAL EDGE "), std::string::npos);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(r.e, 0);
}

TEST(LineLocalisation, DescentFromAGermEdge) {
  Lines l;
  const double p[3] = {3.2, 1.5, 0.0};
  testing::internal::CaptureStdout();
  // From edge 1 the distance falls along edges 1, 2, 3, 6, 7 as about 2.66, 1.92, 1.51, 0.54 and
  // 0.2.
  auto r = l.linloc0(p, 1, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" nvisit "), std::string::npos);
  EXPECT_EQ(r.e, 7);
  EXPECT_NEAR(r.d, 0.2, 1e-15);
  // Restricted to line A: the foot below the point on edge 4.
  testing::internal::CaptureStdout();
  // Reference 1 shuts out edges 6 and 7. Edge 4 at 1.5 then beats edge 3 at about 1.51.
  r = l.linloc0(p, 1, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(l.ledg[std::size_t(r.e - 1)], 1);
  EXPECT_EQ(r.e, 4);
  EXPECT_NEAR(r.d, 1.5, 1e-15);
  EXPECT_NEAR(r.q[0], 3.2, 1e-15);
}

TEST(LineLocalisation, DebugSwitchWritesTheBackgroundLinesWithThePoint) {
  readers::InDir dir("linloc_germ");
  ASSERT_TRUE(dir.ok());
  Lines l;
  const double p[3] = {2.5, 0.3, 0.0};
  const auto plain = l.linloc(p, 1);
  // Removes any earlier file, so the one read below comes from the debug call. The second Lines
  // gives that call fresh stamps.
  std::remove("germ-efr.mesh");
  Lines l2;
  Lines::R r;
  const std::string out = readers::captured([&] { r = l2.linloc(p, 1, 0, 0, 1); });
  EXPECT_EQ(r.e, plain.e);  // the trace changes nothing
  EXPECT_NE(out.find(" germ-efr.mesh created for debug \n"), std::string::npos);
  // The 8 line vertices plus the point itself, appended as vertex 9 and marked as the one corner.
  EXPECT_EQ(readers::read_kwd("germ-efr.mesh", GmfVertices).count, 9);
  EXPECT_EQ(readers::read_kwd("germ-efr.mesh", GmfEdges).count, 7);
  const auto c = readers::read_kwd("germ-efr.mesh", GmfCorners);
  ASSERT_EQ(c.count, 1);
  EXPECT_EQ(c.ints[0][0], 9);
}
