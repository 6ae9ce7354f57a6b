#include "kernel/surface/am_facecross.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "srfcav_fixture.hpp"

using capture::captured;
using srfcav::Srf;

namespace {

struct CrossOut {
  int icross = -1, ierro = -1, icaver = -1;
  std::string log;
};

CrossOut repair(Srf& s, int it1, int it2) {
  CrossOut o;
  o.log = captured([&] {
    am_facecross_(s.mpoin, s.mface, s.np, s.nf, it1, it2, s.xyz(), s.faces(), s.links(), s.refs(), s.counter,
                  s.stamps(), o.icross, o.ierro, o.icaver);
  }).first;
  return o;
}

// The triangle (0,0,0), (1,0,0), (0,1,0) and a triangle whose first edge (0.2,0.2,-1)-(0.3,0.2,1)
// crosses it at (0.25, 0.2, 0); the other two edges pass outside it.
Srf crossing_pair(int pts) {
  Srf s;
  const int a = s.add_point(0, 0, 0), b = s.add_point(1, 0, 0), c = s.add_point(0, 1, 0);
  const int d = s.add_point(0.2, 0.2, -1), e = s.add_point(0.3, 0.2, 1), f = s.add_point(2, 2, 0);
  s.add_tri(a, b, c, 1);
  s.add_tri(d, e, f, 2);
  s.finish(pts, 8);
  return s;
}

}  // namespace

TEST(FaceCrossRepair, CrossingPointInsertedIntoTheFirstTriangle) {
  Srf s = crossing_pair(2);
  const double area = s.area_sum();
  const CrossOut o = repair(s, 1, 2);
  EXPECT_EQ(o.ierro, 0);
  EXPECT_EQ(o.icaver, 0);
  EXPECT_EQ(o.icross, 1);
  ASSERT_EQ(s.np, 7);
  EXPECT_NEAR(s.p(7)[0], 0.25, 1e-12);
  EXPECT_NEAR(s.p(7)[1], 0.2, 1e-12);
  EXPECT_NEAR(s.p(7)[2], 0.0, 1e-12);
  EXPECT_FALSE(s.live(1));
  EXPECT_TRUE(s.live(2));
  EXPECT_EQ(s.nf, 2 + 3);
  for (int f = 3; f <= 5; ++f) {
    EXPECT_EQ(s.v(f, 1), 7);
    EXPECT_EQ(s.lfasu[std::size_t(f - 1)], 1);
  }
  EXPECT_NEAR(s.area_sum(), area, 1e-12);
  s.expect_consistent();
}

TEST(FaceCrossRepair, NoRoomForThePointChangesNothing) {
  Srf s = crossing_pair(0);
  const std::vector<int> faces = s.bface, links = s.fsufa;
  const CrossOut o = repair(s, 1, 2);
  EXPECT_EQ(o.ierro, 1);
  EXPECT_EQ(o.icaver, 100);
  EXPECT_EQ(s.np, 6);
  EXPECT_EQ(s.nf, 2);
  EXPECT_EQ(s.bface, faces);
  EXPECT_EQ(s.fsufa, links);
  s.expect_consistent();
}

TEST(FaceCrossRepair, CoplanarNeighboursAndSeparateTriangles) {
  // Two triangles of one plane sharing an edge: the shared edge is skipped, nothing crosses.
  Srf g = srfcav::grid(1, 2, 8);
  CrossOut o = repair(g, 1, 2);
  EXPECT_EQ(o.ierro, 0);
  EXPECT_EQ(g.np, 4);
  EXPECT_EQ(g.nf, 2);
  // Two overlapping coplanar triangles of the same orientation: an edge pair crossing inside both is
  // split and the point inserted around both triangles.
  Srf s;
  const int a = s.add_point(0, 0, 0), b = s.add_point(1, 0, 0), c = s.add_point(0, 1, 0);
  const int d = s.add_point(0.5, -0.5, 0), e = s.add_point(0.5, 0.5, 0), f = s.add_point(-0.5, 0.5, 0);
  s.add_tri(a, b, c, 1);
  s.add_tri(d, e, f, 2);
  s.finish(2, 16);
  o = repair(s, 1, 2);
  EXPECT_EQ(o.ierro, 0);
  EXPECT_EQ(o.icross, 1);
  ASSERT_EQ(s.np, 7);
  EXPECT_NEAR(s.p(7)[2], 0.0, 1e-12);
  EXPECT_FALSE(s.live(1));
  EXPECT_FALSE(s.live(2));
  EXPECT_TRUE(capture::has(o.log, " edge ierro ")) << o.log;
  s.expect_consistent();
  // A deleted triangle: nothing happens.
  Srf t = crossing_pair(2);
  t.bface[0] = 0;
  o = repair(t, 1, 2);
  EXPECT_EQ(o.icross, 0);
  EXPECT_EQ(t.np, 6);
}
