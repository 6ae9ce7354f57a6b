/*
 * Runs the boundary-node routines on tiny hand-written meshes and compares counts, renumbering
 * maps and moved data with values worked out by hand. The arrays count from 1, so slot 0 is
 * padding and node n has its coordinates at 3 * n. The renumbering routines rewrite connectivity
 * and coordinates in place, which is why the mode loop makes a new mesh on each pass.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3.hpp"

namespace {

// Two triangles on nodes 1, 2, 3, 5 of five (node 4 on no face).
struct Gap {
  // Node n sits at (n, n, n) and carries 10 * n in d1, so after a renumbering a value tells which
  // node it came from.
  std::vector<double> x{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5};
  std::vector<int> inibf{0, 0, 0, 1, 2, 3, 2, 5, 3};
  std::vector<double> d1{0, 10, 20, 30, 40, 50};
};

}  // namespace

TEST(Ug3NodeCounts, CompactRenumberingByMode) {
  struct Case {
    int mode, nnodeb;
    std::vector<int> map;  // empty: freed
  };
  // Node 5 becomes 4 in the maps. The unused node 4 gets 0 in modes 0 and 7, but 5 in mode -1,
  // after the face nodes. Mode 7 also leaves the count at 5.
  const std::vector<Case> cases = {{0, 4, {0, 1, 2, 3, 0, 4}}, {-1, 4, {0, 1, 2, 3, 5, 4}}, {1, 4, {}}, {7, 5, {0, 1, 2, 3, 0, 4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Gap g;
    int nnodeb = 0;
    ug3_nnodeb(2, 0, &nnodeb, g.inibf.data(), nullptr);
    EXPECT_EQ(nnodeb, 5);
    int* map = nullptr;
    ASSERT_EQ(ug3_bnd_nodes(c.mode, &nnodeb, 5, 2, 0, g.inibf.data(), nullptr, &map, nullptr, g.d1.data(), g.x.data()), 0);
    EXPECT_EQ(nnodeb, c.nnodeb);
    if (c.map.empty()) {
      EXPECT_EQ(map, nullptr);
      // Mode 1 applies the map itself: the face entry 5 turns into 4, and the data of node 5 moves
      // to slot 4.
      EXPECT_EQ(g.inibf, (std::vector<int>{0, 0, 0, 1, 2, 3, 2, 4, 3}));
      EXPECT_EQ(g.x[12], 5);
      EXPECT_EQ(g.d1[4], 50);
    } else {
      ASSERT_NE(map, nullptr);
      EXPECT_EQ(std::vector<int>(map + 1, map + 6), std::vector<int>(c.map.begin() + 1, c.map.end()));
    }
    ug_free(map);
  }
  // no gap: mode 1 changes nothing
  Gap h;
  // The faces now use 1, 2, 3, 4 without a break.
  h.inibf[7] = 4;
  std::vector<double> x = h.x;
  int nnodeb = 0, *map = nullptr;
  ASSERT_EQ(ug3_bnd_nodes(1, &nnodeb, 4, 2, 0, h.inibf.data(), nullptr, &map, nullptr, nullptr, h.x.data()), 0);
  EXPECT_EQ(nnodeb, 4);
  EXPECT_EQ(h.x, x);
}

TEST(Ug3NodeCounts, QuadraticFacesVolumesAndBoxes) {
  std::vector<int> inibf{0, 0, 0, 1, 2, 3}, p2{0, 0, 0, 4, 9, 5};
  int n = 0;
  ug3_p2_nnodeb(1, 0, &n, 1, inibf.data(), nullptr, nullptr, nullptr);
  EXPECT_EQ(n, 3);
  ug3_p2_nnodeb(1, 0, &n, 2, inibf.data(), nullptr, p2.data(), nullptr);
  // The result is the highest number, not a tally: six nodes are used, but the p2 entry 9 decides.
  EXPECT_EQ(n, 9);
  // With zeros in all four slots the highest node of the tetrahedron, 7, is returned; with ones in
  // all four no node counts and the result is 0.
  std::vector<int> iniel{0, 0, 0, 0, 3, 7, 2, 5}, open(8, 0), closed{0, 0, 0, 0, 1, 1, 1, 1};
  ug3_nnodeb2(1, &n, open.data(), iniel.data());
  EXPECT_EQ(n, 7);
  ug3_nnodeb2(1, &n, closed.data(), iniel.data());
  EXPECT_EQ(n, 0);
  // a tetrahedron numbered from 0 whose face uses its nodes 1, 2, 3: shifted, then the face nodes first
  std::vector<double> x{0, 0, 0, 9, 9, 9, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<int> face{0, 0, 0, 1, 2, 3}, tet{0, 0, 0, 0, 0, 1, 2, 3};
  int nnodeb = 0;
  ASSERT_EQ(ug3_bnd_vol_nodes(&nnodeb, 4, 1, 1, 0, 0, 0, 0, face.data(), tet.data(), nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, x.data()),
            0);
  EXPECT_EQ(nnodeb, 3);
  // after the shift the face holds nodes 2, 3, 4: they become 1, 2, 3 and node 1 goes last
  EXPECT_EQ(face, (std::vector<int>{0, 0, 0, 1, 2, 3}));
  // The shift makes the tetrahedron 1, 2, 3, 4; the renumbering then sends 1 to 4 and 2, 3, 4 to
  // 1, 2, 3. The coordinates follow, so the 9s end in slot 4.
  EXPECT_EQ(tet, (std::vector<int>{0, 0, 0, 0, 4, 1, 2, 3}));
  EXPECT_EQ(x[12], 9);
  EXPECT_EQ(x[3], 1);
  std::vector<double> one{0, 0, 0, 1, 2, 3};
  double a, b, c, d, e, f;
  ug3_xmax(1, &a, &b, &c, &d, &e, &f, one.data());
  // With one node the smallest and largest value on an axis coincide, hence the equal pairs.
  EXPECT_EQ(std::vector<double>({a, b, c, d, e, f}), (std::vector<double>{1, 1, 2, 2, 3, 3}));
  std::vector<double> uv{0, 0, 0.25, 0.75}, out(6);
  ug3_x2x3(1, uv.data(), out.data(), 1, 0, 0, 0, 1, 0, 0, 0, 5);
  EXPECT_EQ(std::vector<double>(out.begin() + 3, out.end()), (std::vector<double>{0.25, 0.75, 5}));
}
