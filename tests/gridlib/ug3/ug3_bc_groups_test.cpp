/*
 * Builds small triangulated surfaces, derives their neighbour maps with ug3test::build, and checks
 * how boundary IDs, flags, groups and edge bits respond to angles and flag combinations. The maps
 * come first, because their arrays are arguments of the calls that need neighbours. Face and node
 * arrays are 1-based, hence the sizes of count plus one. Many calls rewrite flags, IDs or fields
 * in place, so a test keeps a copy or resets the array where it compares before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_maps.hpp"

using fixtures::Grid;

namespace {

// Two faces sharing the edge (0,0,0)-(1,0,0); the first lies in the
// plane z = 0 (normal +z), the second leaves the edge at `degrees` from the first, measured on the
// first's normal side.
Grid hinge(double degrees) {
  // An angle of 180 puts node 4 at (0.5, -1, 0) and makes the faces coplanar; 90 puts it straight
  // above the edge. The normals therefore differ by 180 minus `degrees`, so hinge(170) is bent by
  // 10.
  const double t = degrees * std::acos(-1.0) / 180;
  Grid g;
  g.add_node(0, 0, 0);
  g.add_node(1, 0, 0);
  g.add_node(0.5, 1, 0);
  g.add_node(0.5, std::cos(t), std::sin(t));
  // The faces run through the shared edge in opposite directions, which keeps their orientation
  // consistent. Node 3 comes first, so the shared edge, lying opposite it, is edge 0 of face 1.
  g.add_face(3, 1, 2);
  g.add_face(2, 1, 4);
  return g;
}

}  // namespace

TEST(Ug3BcGroups, CubeSidesGetTheirOwnIds) {
  uglines::Capture capture;
  Grid g = fixtures::cube(2);
  ug3test::Maps m;
  ASSERT_EQ(ug3test::build(m, g, 0, 0, 1), 0);
  std::vector<int> ids(g.nbface + 1, 0), list(g.nbface + 1), flags(g.nbface + 1, 1);
  ug3_idibf(2, 1, g.nbface, flags.data(), m.ibfibf.data(), ids.data(), 120.0, g.inibf.data(), list.data(), g.x.data());
  EXPECT_EQ(uglines::messages(), std::vector<std::string>{"Boundary ID        : IDs               =         6"});
  // one ID a side: faces of a side share their normal
  for (int f = 1; f <= g.nbface; ++f)
    for (int e = 1; e <= g.nbface; ++e) {
      double a[3], b[3];
      ug3_bfv_i(f, g.inibf.data(), &a[0], &a[1], &a[2], g.x.data());
      ug3_bfv_i(e, g.inibf.data(), &b[0], &b[1], &b[2], g.x.data());
      // For unit normals the product is 1 within a side, 0 for sides that meet and -1 for opposite
      // sides. Testing every pair checks both that a side has one ID and that two sides never
      // share one.
      EXPECT_EQ(ids[f] == ids[e], a[0] * b[0] + a[1] * b[1] + a[2] * b[2] > 0.99);
    }
  // IDs that already differ, and one ID at angle 0 with one flag, stay
  std::vector<int> given = ids;
  ug3_idibf(2, 1, g.nbface, flags.data(), m.ibfibf.data(), given.data(), 120.0, g.inibf.data(), list.data(),
            g.x.data());
  EXPECT_EQ(given, ids);
  std::vector<int> zero(g.nbface + 1, 0);
  ug3_idibf(2, 1, g.nbface, flags.data(), m.ibfibf.data(), zero.data(), 0.0, g.inibf.data(), list.data(), g.x.data());
  for (int f = 1; f <= g.nbface; ++f) EXPECT_EQ(zero[f], 1);
}

TEST(Ug3BcGroups, FlagRules) {
  uglines::Capture capture;
  struct Case {
    const char* what;
    std::vector<int> flags;  // per face of the sheet or sphere, last entry repeated
    bool sphere;
    // One violation has two numbers: code when ug3_chkbc is called with 0 and no marks array,
    // marked_code when it is called with 1 and has marks to fill.
    int code, marked_code;
  };
  const std::vector<Case> cases = {
      {"flag 8", {1, 8}, false, 343, 200307},
      {"flag 989", {989, 1}, false, 343, 200307},
      {"flag 990", {990, 1}, false, 0, 0},
      {"fixed beside -1", {7, -1}, false, 0, 0},
      {"fixed beside 2", {7, 2}, false, 342, 200305},
      {"closed sphere of -5", {-5}, true, 345, 200316},
      {"sphere of -5 with one -1 face", {-1, -5}, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Grid g = c.sphere ? fixtures::sphere(1) : fixtures::sheet(1);
    ug3test::Maps m;
    ASSERT_EQ(ug3test::build(m, g, 0, 0, 1), 0);
    // Every face first takes the last listed flag, then the loop overwrites faces from 1 on with
    // the earlier entries. {1, 8} gives face 1 flag 1 and the rest 8; {-5} never enters the loop.
    std::vector<int> flags(g.nbface + 1, c.flags.back()), iboibf(g.nbface + 1), list(g.nbface + 1);
    for (std::size_t i = 0; i + 1 < c.flags.size(); ++i) flags[i + 1] = c.flags[i];
    int nbo = 0;
    ug3_iboibf(0, g.nbface, &nbo, m.ibfibf.data(), list.data(), iboibf.data());
    std::vector<int> marks(g.nbface + 1, 0);
    EXPECT_EQ(ug3_chkbc(0, g.nbface, nbo, flags.data(), m.ibfibf.data(), iboibf.data(), nullptr), c.code);
    EXPECT_EQ(ug3_chkbc(1, g.nbface, nbo, flags.data(), m.ibfibf.data(), iboibf.data(), marks.data()),
              c.marked_code);
    int marked = 0;
    for (int f = 1; f <= g.nbface; ++f) marked += marks[f] == -1;
    // Accepted flags must leave no -1 behind, and refused ones must point at one face or more.
    EXPECT_EQ(marked > 0, c.marked_code != 0);
  }
}

TEST(Ug3BcGroups, InclusionAngleOfBlIntersectingFaces) {
  uglines::Capture capture;
  for (auto [degrees, code] : {std::pair{90.0, 0}, std::pair{120.0, 310}}) {
    SCOPED_TRACE(degrees);
    Grid g = hinge(degrees);
    ug3test::Maps m;
    ASSERT_EQ(ug3test::build(m, g, 0, 0, 1), 0);
    // Without this link a result of 0 below could just mean that no pair of faces was compared.
    ASSERT_EQ(m.link(1, 0), 2);
    std::vector<int> flags{0, 2, -1};
    EXPECT_EQ(ug3_chkblis(0, 0, g.nbface, flags.data(), m.ibfibf.data(), m.ibfin, 100.0, nullptr, g.inibf.data(),
                          m.jbfin.data(), g.x.data()),
              code);
    // embedded type 1 or an angle of 180 switch the check off
    EXPECT_EQ(ug3_chkblis(0, 1, g.nbface, flags.data(), m.ibfibf.data(), m.ibfin, 100.0, nullptr, g.inibf.data(),
                          m.jbfin.data(), g.x.data()),
              0);
    EXPECT_EQ(ug3_chkblis(0, 0, g.nbface, flags.data(), m.ibfibf.data(), m.ibfin, 180.0, nullptr, g.inibf.data(),
                          m.jbfin.data(), g.x.data()),
              0);
  }
}

TEST(Ug3BcGroups, GroupsAwayFromTheLayersLoseTheirFlag) {
  Grid g = fixtures::sheet(6);
  ug3test::Maps m;
  ASSERT_EQ(ug3test::build(m, g, 0, 0, 1), 0);
  // A cell holds two consecutively numbered triangles and this returns the first: cell(1, 1) is 2
  // * (6 + 1) + 1 = 15, so that cell owns faces 15 and 16.
  auto cell = [](int i, int j) { return 2 * (j * 6 + i) + 1; };
  std::vector<int> flags(g.nbface + 1, 0), ids(g.nbface + 1, 1), list(g.nbface + 1), groups(g.nbface + 1);
  for (int i = 0; i < 6; ++i) flags[cell(i, 0)] = flags[cell(i, 0) + 1] = -1;
  // Of these three cells only (1, 1) borders the layer row 0; rows 1 to 3 separate the other two
  // from it.
  for (auto [i, j] : {std::pair{4, 4}, std::pair{1, 4}, std::pair{1, 1}}) flags[cell(i, j)] = flags[cell(i, j) + 1] = 2;
  int ngroup = 0;
  // All IDs are equal, so the three groups come from flags and connectivity. The ngroup and groups
  // filled here are input to ug3_chkblisbc, which lowers ngroup to the number of groups that
  // remain.
  ug3_iblisibf(1, g.nbface, &ngroup, flags.data(), m.ibfibf.data(), ids.data(), list.data(), groups.data());
  EXPECT_EQ(ngroup, 3);
  EXPECT_EQ(groups[cell(0, 0)], -1);
  EXPECT_EQ(groups[cell(1, 1)], groups[cell(1, 1) + 1]);
  std::vector<int> node_work(g.nnode + 1);
  ug3_chkblisbc(1, g.nbface, &ngroup, g.nnode, flags.data(), node_work.data(), groups.data(), g.inibf.data(),
                m.irfibf.data());
  EXPECT_EQ(ngroup, 1);
  EXPECT_EQ(flags[cell(1, 1)], 2);
  EXPECT_EQ(flags[cell(1, 4)], 1);
  EXPECT_EQ(flags[cell(4, 4) + 1], 1);
}

TEST(Ug3BcGroups, EdgeBitsFromGeometryTopologyAndFlags) {
  Grid g = fixtures::cube(1);
  ug3test::Maps m;
  ASSERT_EQ(ug3test::build(m, g, 0, 0, 1), 0);
  std::vector<int> bits(g.nbface + 1, 0);
  ug3_set_irfibf(g.nbface, m.ibfibf.data(), nullptr, g.inibf.data(), bits.data(), g.x.data(), 120.0, 0.0);
  // the cube's edges are kept, the diagonals of its sides are free
  for (int f = 1; f <= g.nbface; ++f)
    for (int k = 0; k < 3; ++k) {
      int h = m.link(f, k);
      double a[3], b[3];
      ug3_bfv_i(f, g.inibf.data(), &a[0], &a[1], &a[2], g.x.data());
      ug3_bfv_i(h, g.inibf.data(), &b[0], &b[1], &b[2], g.x.data());
      bool coplanar = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] > 0.99;
      // Bit k belongs to edge k of the face, and a set bit keeps that edge. The expected value
      // comes from the normals on both sides of it.
      EXPECT_EQ(bool(bits[f] & (1 << k)), !coplanar) << f << " " << k;
    }
  // on a tetrahedron every node has three faces round it: every edge is kept
  Grid t = fixtures::tetrahedron();
  ug3test::Maps tm;
  ASSERT_EQ(ug3test::build(tm, t, 0, 0, 1), 0);
  std::vector<int> tb(t.nbface + 1, 0), work(t.nnode + 1);
  ug3_irfibf(t.nbface, t.nnode, nullptr, tm.ibfibf.data(), nullptr, t.inibf.data(), tb.data(), work.data());
  EXPECT_EQ(std::vector<int>(tb.begin() + 1, tb.end()), (std::vector<int>{7, 7, 7, 7}));
  std::vector<int> flags{0, 990, 5, 1, 3}, fb{0, 0, 2, 2, 2};
  // Mode 0 sets all three bits, 1 + 2 + 4 = 7, on the faces with flags 990, 5 and 3. Mode 1 runs
  // on that result: 990 stays at 7, while 5 and 3 drop to 0. The face of flag 1 keeps its 2 both
  // times.
  ug3_irfibfm(0, 4, flags.data(), fb.data());
  EXPECT_EQ(fb, (std::vector<int>{0, 7, 7, 2, 7}));
  ug3_irfibfm(1, 4, flags.data(), fb.data());
  EXPECT_EQ(fb, (std::vector<int>{0, 7, 0, 2, 0}));
  // IDs by angle alone, numbered on from a start
  std::vector<int> ids(g.nbface + 1, 0), list(g.nbface + 1);
  ug3_idibf2(10, g.nbface, m.ibfibf.data(), ids.data(), g.inibf.data(), list.data(), 120.0, g.x.data());
  EXPECT_EQ(*std::min_element(ids.begin() + 1, ids.end()), 11);
  EXPECT_EQ(*std::max_element(ids.begin() + 1, ids.end()), 16);
}

TEST(Ug3BcGroups, BorderSmoothingBetweenLayerSurfaces) {
  Grid g = fixtures::sheet(8);
  ug3test::Maps m;
  ASSERT_EQ(ug3test::build(m, g, 0, 0, 1), 0);
  std::vector<int> flags(g.nbface + 1, -1), ids(g.nbface + 1, 1), level(g.nnode + 1);
  std::vector<double> f1(g.nnode + 1), f2(g.nnode + 1);
  for (int i = 1; i <= g.nnode; ++i) {
    // A step at the border, with nodes at x = 0.5 on the upper side. As f2 is twice f1, it shows
    // later whether both fields are smoothed alike.
    f1[i] = g.x[3 * i] < 0.5 ? 0 : 1;
    f2[i] = 2 * f1[i];
  }
  const std::vector<double> f1_before = f1;
  // one layer surface: nothing changes
  ug3_idsmth(1, g.nbface, 2, g.nnode, flags.data(), m.ibfibf.data(), m.ibfin, ids.data(), g.inibf.data(),
             level.data(), m.jbfin.data(), f1.data(), f2.data());
  EXPECT_EQ(f1, f1_before);
  // two, split at x = 0.5: values near the border are smoothed, away from it they stay
  for (int f = 1; f <= g.nbface; ++f) {
    // The centroid decides, since nodes on the border belong to faces of both surfaces.
    double cx = (g.x[3 * g.node(f, 0)] + g.x[3 * g.node(f, 1)] + g.x[3 * g.node(f, 2)]) / 3;
    ids[f] = cx < 0.5 ? 1 : 2;
  }
  ug3_idsmth(1, g.nbface, 2, g.nnode, flags.data(), m.ibfibf.data(), m.ibfin, ids.data(), g.inibf.data(),
             level.data(), m.jbfin.data(), f1.data(), f2.data());
  bool changed = false;
  for (int i = 1; i <= g.nnode; ++i) {
    // The outer columns are four cells from the border, beyond the two levels asked for, so they
    // must match exactly. Elsewhere smoothing may not leave the old range of 0 to 1.
    if (g.x[3 * i] == 0 || g.x[3 * i] == 1) {
      EXPECT_EQ(f1[i], f1_before[i]);
    }
    if (std::fabs(g.x[3 * i] - 0.5) < 1e-12 && f1[i] != f1_before[i]) changed = true;
    EXPECT_GE(f1[i], 0);
    EXPECT_LE(f1[i], 1);
    EXPECT_NEAR(f2[i], 2 * f1[i], 1e-12);
  }
  EXPECT_TRUE(changed);
  // a level count of 0 keeps no node in the band
  std::vector<double> g1 = f1_before, g2(g.nnode + 1, 0);
  ug3_idsmth(1, g.nbface, 0, g.nnode, flags.data(), m.ibfibf.data(), m.ibfin, ids.data(), g.inibf.data(),
             level.data(), m.jbfin.data(), g1.data(), g2.data());
  EXPECT_EQ(g1, f1_before);
}

TEST(Ug3BcGroups, PlanesBesideTheLayersBecomeBlIntersecting) {
  // a plane of flag 0 meeting a layer-generating face at 90 degrees
  for (auto [min_group, want] : {std::pair{1, 2}, std::pair{2, 1}}) {
    SCOPED_TRACE(min_group);
    Grid g = hinge(90);
    ug3test::Maps m;
    ASSERT_EQ(ug3test::build(m, g, 0, 0, 1), 0);
    std::vector<int> flags{0, 0, -1}, ids{0, 1, 2}, work(3), list(3);
    ug3_setbcp(1, 2, min_group, flags.data(), m.ibfibf.data(), ids.data(), 10.0, g.inibf.data(), work.data(),
               list.data(), g.x.data());
    // Face 1 is alone in its group. A minimum of 1 lets it become BL-intersecting, flag 2; with a
    // minimum of 2 the group is too small and the face ends as a standard surface, flag 1.
    EXPECT_EQ(flags[1], want);
    EXPECT_EQ(flags[2], -1);
  }
  // two faces of one ID 10 degrees apart
  Grid g = hinge(170);
  std::vector<int> ids{0, 3, 3};
  EXPECT_EQ(ug3_chkplane(3, 2, ids.data(), g.inibf.data(), g.x.data(), 5), -1);
  EXPECT_EQ(ug3_chkplane(3, 2, ids.data(), g.inibf.data(), g.x.data(), 15), 0);
  // a BL-intersecting surface bent by 10 degrees is not a plane within 5: back to a standard surface
  std::vector<int> flags{0, 2, 2};
  ug3_chkbcp1(1, 2, flags.data(), ids.data(), g.inibf.data(), g.x.data(), 5);
  EXPECT_EQ(flags, (std::vector<int>{0, 1, 1}));
  flags = {0, 2, 2};
  ug3_chkbcp1(1, 2, flags.data(), ids.data(), g.inibf.data(), g.x.data(), 15);
  EXPECT_EQ(flags, (std::vector<int>{0, 2, 2}));
  // a BL-intersecting face meeting a layer face too flat (170 degrees against 120) is turned back
  ug3test::Maps m;
  ASSERT_EQ(ug3test::build(m, g, 0, 0, 1), 0);
  std::vector<int> two_ids{0, 1, 2};
  flags = {0, 2, -1};
  ug3_chkbcp2(1, 2, flags.data(), m.ibfibf.data(), two_ids.data(), g.inibf.data(), 120, g.x.data());
  EXPECT_EQ(flags, (std::vector<int>{0, 1, -1}));
  Grid right = hinge(90);
  ug3test::Maps rm;
  ASSERT_EQ(ug3test::build(rm, right, 0, 0, 1), 0);
  flags = {0, 2, -1};
  // Same flags and limit as before, but 90 is below 120, so the flag stays. The maps had to be
  // rebuilt because they describe one grid only.
  ug3_chkbcp2(1, 2, flags.data(), rm.ibfibf.data(), two_ids.data(), right.inibf.data(), 120, right.x.data());
  EXPECT_EQ(flags, (std::vector<int>{0, 2, -1}));
}
