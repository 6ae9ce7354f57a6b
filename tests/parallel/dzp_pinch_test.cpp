// Pieces of the domain split without pinched vertices.
#include "parallel/dzp_pinch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "support/vardoa_msh.hpp"

namespace {

// The ball of the origin (vertex 1) in the octahedron of vertices +-x, +-y, +-z: one tetrahedron
// per octant, with its face neighbours; `coltet` from `pieces` (octant order: bit 0 x < 0, bit 1
// y < 0, bit 2 z < 0).
struct Octahedron {
  msh m;
  std::vector<int> intmat, esuel, coltet;
  explicit Octahedron(const std::array<int, 8>& pieces) {
    // 2 +x, 3 -x, 4 +y, 5 -y, 6 +z, 7 -z
    for (int o = 0; o < 8; ++o) {
      const int tet[4] = {1, (o & 1) ? 3 : 2, (o & 2) ? 5 : 4, (o & 4) ? 7 : 6};
      intmat.insert(intmat.end(), tet, tet + 4);
    }
    esuel.assign(intmat.size(), 0);
    for (int t = 0; t < 8; ++t)
      for (int k = 0; k < 4; ++k)
        for (int u = 0; u < 8; ++u) {
          if (u == t) continue;
          int shared = 0;
          for (int j = 0; j < 4; ++j)
            if (j != k) shared += std::count(&intmat[4 * std::size_t(u)], &intmat[4 * std::size_t(u)] + 4,
                                             intmat[4 * std::size_t(t) + std::size_t(j)]) > 0;
          if (shared == 3) esuel[4 * std::size_t(t) + std::size_t(k)] = u + 1;
        }
    coltet.assign(pieces.begin(), pieces.end());
    m.npoin = 7;
    m.nelem = 8;
    m.intmat = intmat.data();
    m.esuel = esuel.data();
    m.coltet = coltet.data();
  }
  ~Octahedron() { m.intmat = m.esuel = m.coltet = nullptr; }
};

TEST(SplitPieces, APinchedBallGoesToOnePiece) {
  // Two opposite octants touch at the origin only: the ball goes to the piece of the other six.
  Octahedron o({5, 7, 7, 7, 7, 7, 7, 5});
  EXPECT_EQ(dzp_unpinchpieces(o.m), 1);
  for (int p : o.coltet) EXPECT_EQ(p, 7);
  // Two pieces of one half each meet along a plane: nothing is pinched.
  Octahedron h({3, 3, 3, 3, 9, 9, 9, 9});
  EXPECT_EQ(dzp_unpinchpieces(h.m), 0);
  EXPECT_EQ(h.coltet, std::vector<int>({3, 3, 3, 3, 9, 9, 9, 9}));
  // Opposite octants of piece 5 between two pieces of three octants each joined by faces: the ball
  // goes to the smaller id of the two.
  Octahedron t({5, 7, 7, 7, 4, 4, 4, 5});
  EXPECT_EQ(dzp_unpinchpieces(t.m), 1);
  for (int p : t.coltet) EXPECT_EQ(p, 4);
  // A piece of two octants that meet along an edge only (the one to +x) is pinched there too.
  Octahedron e({5, 5, 7, 5, 7, 5, 5, 5});
  EXPECT_GE(dzp_unpinchpieces(e.m), 1);
  EXPECT_EQ(std::count(e.coltet.begin(), e.coltet.end(), e.coltet[0]), 8);
}

TEST(SplitPieces, TheLeftZoneTakesTheBallsWhereItOrTheKeptPartIsPinched) {
  // The zone pinched at the origin.
  Octahedron z({1, 0, 0, 0, 0, 0, 0, 1});
  const TetBalls bz(z.m);
  EXPECT_EQ(dzp_unpinchzone(z.m, bz), 1);
  for (int p : z.coltet) EXPECT_EQ(p, 1);
  // The kept part pinched at the origin: the zone takes it too.
  Octahedron k({0, 1, 1, 1, 1, 1, 1, 0});
  const TetBalls bk(k.m);
  EXPECT_EQ(dzp_unpinchzone(k.m, bk), 1);
  for (int p : k.coltet) EXPECT_EQ(p, 1);
  // A zone of one half is left as it is.
  Octahedron h({1, 1, 1, 1, 0, 0, 0, 0});
  const TetBalls bh(h.m);
  EXPECT_EQ(dzp_unpinchzone(h.m, bh), 0);
  EXPECT_EQ(h.coltet, std::vector<int>({1, 1, 1, 1, 0, 0, 0, 0}));
}

TEST(SplitPieces, ASurfaceInsideTheMeshJoinsItsTwoSidesAsAnyFace) {
  // The plane z = 0 is a surface inside the mesh (between two materials): `esuel` does not link the
  // octants across it. A piece or a zone of one half x > 0 (or x < 0) reaches across the surface
  // and is not pinched at the origin; two opposite octants still are.
  struct Case {
    std::array<int, 8> pieces;
    bool zone;    // 1 the zone, 0 the kept part; otherwise pieces of a re-split
    int balls;    // the balls given
  };
  const Case cases[] = {
      {{1, 0, 1, 0, 1, 0, 1, 0}, true, 0},  {{0, 1, 0, 1, 0, 1, 0, 1}, true, 0},
      {{3, 9, 3, 9, 3, 9, 3, 9}, false, 0}, {{1, 1, 0, 0, 1, 1, 0, 0}, true, 0},
      {{1, 0, 0, 0, 0, 0, 0, 1}, true, 1},  {{5, 7, 7, 7, 7, 7, 7, 5}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pieces));
    Octahedron o(c.pieces);
    for (int t = 0; t < 8; ++t)
      for (int k = 0; k < 4; ++k) {
        int& u = o.esuel[4 * std::size_t(t) + std::size_t(k)];
        if (u >= 1 && ((u - 1) ^ t) == 4) u = 0;
      }
    const std::array<int, 8> before = c.pieces;
    if (c.zone) {
      const TetBalls b(o.m);
      EXPECT_EQ(dzp_unpinchzone(o.m, b), c.balls);
    } else {
      EXPECT_EQ(dzp_unpinchpieces(o.m), c.balls);
    }
    if (c.balls == 0) {
      EXPECT_TRUE(std::equal(before.begin(), before.end(), o.coltet.begin()));
    }
  }
}

}  // namespace
