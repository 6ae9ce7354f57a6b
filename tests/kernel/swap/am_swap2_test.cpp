#include "kernel/swap/am_swap2.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "kernel/cavity/am_delcrit.hpp"
#include "swap_fixture.hpp"

namespace {

struct Grown {
  std::vector<int> list;
  int iflag = -1, ierr = -1;
};

Grown grow(cavfix::Cube& c, int ip, int icrit, std::vector<int> seeds, int cap = 2056) {
  Grown g;
  g.list.assign(std::size_t(cap), 0);
  for (std::size_t i = 0; i < seeds.size(); ++i) g.list[i] = seeds[i];
  CavLists cav;
  cav.mesup = cap;
  cav.nesup = int(seeds.size());
  cav.elsup = g.list.data();
  CavMesh m = c.view();
  delselvoswp_(m, ip, icrit, cav, g.iflag, g.ierr);
  c.sync(m);
  g.list.resize(std::size_t(cav.nesup));
  return g;
}

bool cell_111(const cavfix::Cube& c, int e) {
  for (int k = 0; k < 4; ++k) {
    const double* x = &c.coord[std::size_t(c.intmat[std::size_t(e - 1) * 4 + std::size_t(k)] - 1) * 3];
    if (x[0] < 1 || x[1] < 1 || x[2] < 1) return false;
  }
  return true;
}

TEST(ReinsertionCavity, SeedWhoseNeighboursAllFailStaysAlone) {
  auto c = cavfix::make_cube(3, 0, 0, 0);
  for (int icrit : {1, 0}) {
    const Grown g = grow(*c, c->vid(3, 3, 3), icrit, {1});
    EXPECT_EQ(g.ierr, 0);
    EXPECT_EQ(g.iflag, 0);
    EXPECT_EQ(g.list, std::vector<int>{1});
    // the seed and the vertex carry the fresh mark
    EXPECT_EQ(c->lelem[0], c->imark);
    EXPECT_EQ(c->pmark[std::size_t(c->vid(3, 3, 3) - 1)], c->imark);
  }
}

// The centre vertex of a cube of 2 x 2 x 2 cells lies on the circumsphere of every tetrahedron: the
// cavity takes the whole domain it can reach, and never a tetrahedron of another domain.
TEST(ReinsertionCavity, ANeighbourOfAnotherDomainNeverJoins) {
  for (bool other : {false, true}) {
    SCOPED_TRACE(other ? "cell (1,1,1) in domain 2" : "one domain");
    auto c = cavfix::make_cube(2, 0, 0, 0);
    int n111 = 0;
    for (int e = 1; e <= c->ne; ++e)
      if (cell_111(*c, e)) {
        ++n111;
        if (other) c->coltet[std::size_t(e - 1)] = 2;
      }
    ASSERT_EQ(n111, 6);
    const Grown g = grow(*c, c->vid(1, 1, 1), 1, {1});
    EXPECT_EQ(g.ierr, 0);
    const std::set<int> got(g.list.begin(), g.list.end());
    EXPECT_EQ(got.size(), g.list.size()) << "a tetrahedron listed twice";
    EXPECT_EQ(int(got.size()), other ? c->ne - 6 : c->ne);
    for (int e : got) EXPECT_EQ(c->coltet[std::size_t(e - 1)], 1);
  }
}

TEST(ReinsertionCavity, MixedSeedsAndAFullList) {
  auto c = cavfix::make_cube(2, 0, 0, 0);
  c->coltet[1] = 2;
  Grown g = grow(*c, c->vid(1, 1, 1), 1, {1, 2});
  EXPECT_EQ(g.ierr, 1);
  EXPECT_EQ(g.list, (std::vector<int>{1, 2}));
  c->coltet[1] = 1;
  g = grow(*c, c->vid(1, 1, 1), 1, {1}, 10);
  EXPECT_EQ(g.ierr, 1);
  EXPECT_EQ(g.list.size(), 10u);
  EXPECT_EQ(g.list[0], 1);
}

// A metric that shrinks the cube's diagonal 10 times changes the cavity of the metric test (mode 1)
// and not that of the Euclidean one; each member a cavity gained passes the test of its mode and
// touches the cavity by a face.
TEST(ReinsertionCavity, ModeOneMeasuresInTheMetric) {
  std::set<int> got[2][2];  // [shrunk][icrit]
  for (int shrunk : {0, 1})
    for (int icrit : {0, 1}) {
      SCOPED_TRACE(testing::Message() << (shrunk ? "shrunk diagonal" : "unit metric") << ", mode " << icrit);
      auto c = cavfix::make_cube(2, 0, 0, 0);
      if (shrunk)
        for (int p = 0; p < c->np; ++p) {
          const double m[6] = {0.67, -0.33, -0.33, 0.67, -0.33, 0.67};  // I - 0.99 u u^T, u along (1, 1, 1)
          std::copy(m, m + 6, &c->met[std::size_t(p) * 6]);
        }
      const int ip = c->vid(2, 1, 0);
      const Grown g = grow(*c, ip, icrit, {1});
      ASSERT_EQ(g.ierr, 0);
      Cols<const int> tm(c->intmat.data(), 4), vs(c->esuel.data(), 4);
      Cols<const double> xyz(c->coord.data(), 3), met(c->met.data(), 6);
      std::set<int>& in = got[shrunk][icrit];
      in.insert(g.list.begin(), g.list.end());
      for (std::size_t i = 1; i < g.list.size(); ++i) {
        const int e = g.list[i];
        int flag = 0;
        if (icrit == 1)
          delcrit_(xyz, met, xyz.col(ip), met.col(ip), tm(1, e), tm(2, e), tm(3, e), tm(4, e), flag);
        else
          delcritiso_(xyz, xyz.col(ip), tm(1, e), tm(2, e), tm(3, e), tm(4, e), flag);
        EXPECT_EQ(flag, -1) << "tet " << e;
        bool touches = false;
        for (int q = 1; q <= 4; ++q) touches = touches || in.count(vs(q, e)) != 0;
        EXPECT_TRUE(touches) << "tet " << e;
      }
    }
  EXPECT_GT(got[0][1].size(), 1u);
  EXPECT_NE(got[0][1], got[1][1]);
  EXPECT_EQ(got[0][0], got[1][0]);
}

}  // namespace
