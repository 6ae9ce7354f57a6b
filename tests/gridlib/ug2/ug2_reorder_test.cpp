#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug2/ug2.hpp"
#include "tests/gridlib/ug2/ug2_maps.hpp"

using fixtures::Grid2;

TEST(Ug2Reorder, BoundaryNodesFirst) {
  // boundary nodes already first: the count, and no exchange
  Grid2 g = fixtures::unit_square2();
  g.add_node(0.5, 0.25);
  g.iniel[3 * 1 + 1] = 5;  // (1, 5, 3) and (1, 3, 4): node 2 on an edge only
  std::vector<int> perm(g.nnode + 1, -9), flags(g.nnode + 1);
  int nb = 0;
  Grid2 before = g;
  ug2_reorderb(g.nnode, &nb, g.nbedge, g.nelem, 0, g.inibe.data(), g.iniel.data(), nullptr, perm.data(), flags.data(),
               g.x.data());
  EXPECT_EQ(nb, 4);
  EXPECT_EQ(g.x, before.x);
  EXPECT_EQ(g.iniel, before.iniel);
  EXPECT_EQ(perm[5], 5);
  // an interior node in the middle moves behind the boundary nodes, everything renumbered with it
  Grid2 s = fixtures::square2(2);  // node 5 is the centre
  s.add_loop({1, 2, 3, 6, 9, 8, 7, 4});
  Grid2 old = s;
  perm.assign(s.nnode + 1, 0), flags.assign(s.nnode + 1, 0);
  ug2_reorderb(s.nnode, &nb, s.nbedge, s.nelem, 0, s.inibe.data(), s.iniel.data(), nullptr, perm.data(), flags.data(),
               s.x.data());
  EXPECT_EQ(nb, 8);
  EXPECT_EQ(perm[5], 9);
  EXPECT_EQ(perm[9], 5);
  EXPECT_EQ(s.x[2 * 9], 1);
  EXPECT_EQ(s.x[2 * 9 + 1], 1);
  for (int e = 1; e <= s.nelem; ++e) EXPECT_DOUBLE_EQ(s.area2(e), old.area2(e));
  for (std::size_t i = 2; i < s.inibe.size(); ++i) EXPECT_LE(s.inibe[i], 8);
}

TEST(Ug2Reorder, FlaggedTrianglesAndGroups) {
  uglines::Capture capture;
  Grid2 g = fixtures::square2(2);
  std::vector<int> ieliel;
  ASSERT_EQ(ug2test::neighbours(g, 0, 0, ieliel), 0);
  std::vector<int> flags{0, 1, 0, 0, 1, 0, 0, 0, 0}, perm(g.nelem + 1, 0);
  // a threshold that fails: perm planned, nothing moved
  Grid2 same = g;
  std::vector<int> same_ie = ieliel, same_flags = flags;
  int first = 0;
  ug2_reorder0(1, same.nelem, &first, same_ie.data(), same.iniel.data(), same_flags.data(), 0.9, perm.data());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(perm[1], 8);
  EXPECT_EQ(perm[4], 7);
  EXPECT_EQ(same.iniel, g.iniel);
  EXPECT_EQ(same_ie, ieliel);
  EXPECT_EQ(same_flags, flags);
  // passing: the flagged triangles end the list, neighbours renumbered consistently
  ug2_reorder0(1, g.nelem, &first, ieliel.data(), g.iniel.data(), flags.data(), 0.0, perm.data());
  EXPECT_EQ(first, 7);
  EXPECT_EQ(std::vector<int>(flags.begin() + 1, flags.end()), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1}));
  std::vector<int> fresh;
  Grid2 again = g;
  ASSERT_EQ(ug2test::neighbours(again, 0, 0, fresh), 0);
  EXPECT_EQ(fresh, ieliel);
  // groups over one triangle's edges, unconnected: three groups of one node
  Grid2 t;
  t.add_node(0, 0);
  t.add_node(1, 0);
  t.add_node(0, 1);
  t.add_tria(1, 2, 3);
  std::vector<int> jnie(5), work(4), marks(4), inie(8);
  int nedge = 0;
  ug2_inie(1, 0, 3, &nedge, t.iniel.data(), nullptr, jnie.data(), work.data(), marks.data(), inie.data());
  ug2test::List iein;
  std::vector<int> jein(5), dst(4);
  int total = 0;
  ASSERT_EQ(ug2_iein(1, nedge, &iein.capacity, 3, &total, inie.data(), nullptr, &iein.p, jein.data()), 0);
  ASSERT_EQ(ug2_injn2(2, 2, 3, iein.p, inie.data(), jein.data(), marks.data(), dst.data()), 0);
  EXPECT_EQ(uglines::messages(), (std::vector<std::string>{" ", "UG2      : REORDERING NODES AS UNCONNECTED GROUPS", " ",
                                                           "UG2      : Number of Groups  =         3"}));
  EXPECT_EQ(dst, (std::vector<int>{0, 1, 2, 3}));
  // groups over the triangles of a square: a permutation; connected groups walk neighbours
  Grid2 s = fixtures::square2(4);
  ug2test::List ielin;
  std::vector<int> jelin(s.nnode + 2), m(s.nnode + 1), order(s.nnode + 1);
  ASSERT_EQ(ug2_ielin(1, s.nelem, &ielin.capacity, s.nnode, &total, s.iniel.data(), nullptr, &ielin.p, jelin.data()),
            0);
  for (int mode : {0, 1, 2}) {
    ASSERT_EQ(ug2_injn(0, mode, s.nnode, ielin.p, s.iniel.data(), jelin.data(), m.data(), order.data()), 0);
    std::vector<int> sorted(order.begin() + 1, order.end());
    std::sort(sorted.begin(), sorted.end());
    for (int k = 1; k <= s.nnode; ++k) EXPECT_EQ(sorted[k - 1], k);
  }
}
