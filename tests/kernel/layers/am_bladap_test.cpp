// The interface edges that a collapse creates and removes, and the cavity flags of a layer colour.
#include "kernel/layers/am_bladap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "kernel/topo/am_toponm.hpp"

namespace {

// A closed fan of m interface faces around point 1 (rim points 2 .. m + 1, in order): face i is
// (1, rim i, rim i+1), its neighbours across edges 1..3 are outside (0), face i+1 and face i-1.
struct Fan {
  int m;
  std::vector<int> faces, voi;
  explicit Fan(int m_) : m(m_) {
    for (int i = 0; i < m; ++i) {
      faces.insert(faces.end(), {1, 2 + i, 2 + (i + 1) % m, 0});
      voi.insert(voi.end(), {0, 1 + (i + 1) % m, 1 + (i + m - 1) % m, 0});
    }
  }
};

std::vector<std::pair<int, int>> edges(int n, const int* pairs) {
  std::vector<std::pair<int, int>> e;
  for (int k = 0; k < n; ++k) e.emplace_back(pairs[2 * k], pairs[2 * k + 1]);
  std::sort(e.begin(), e.end());
  return e;
}

}  // namespace

TEST(CollapseEdges, AClosedBallOfMFacesListsMOldAndMMinusThreeNewEdges) {
  for (const int m : {4, 5, 7}) {
    SCOPED_TRACE(m);
    const Fan fan(m);
    std::vector<int> ball(static_cast<std::size_t>(m), 0);
    for (int i = 0; i < m; ++i) ball[std::size_t(i)] = i + 1;
    std::vector<int> pstamp(std::size_t(m) + 3, 0), fstamp(std::size_t(m) + 2, 0), pairs(2 * 130, 0);
    StampCounter counter;
    const Cols<const int> f(fan.faces.data(), 4), v(fan.voi.data(), 4);
    int nold = 0, nnew = 0;
    am_edgcavrem_(f, v, counter, Vec1<int>(pstamp.data()), Vec1<int>(fstamp.data()), 1, m, ball.data(), kAdapMedge,
                  nold, pairs.data());
    std::vector<std::pair<int, int>> want;
    for (int i = 0; i < m; ++i) want.emplace_back(1, 2 + i);
    EXPECT_EQ(edges(nold, pairs.data()), want);
    // the kept point c = 2 on the rim: no edge to itself nor to its two rim neighbours 3 and m + 1
    am_edgcav_(f, v, counter, Vec1<int>(pstamp.data()), Vec1<int>(fstamp.data()), 2, m, ball.data(), 0, nullptr,
               kAdapMedge, nnew, pairs.data());
    want.clear();
    for (int x = 4; x <= m; ++x) want.emplace_back(2, x);
    EXPECT_EQ(edges(nnew, pairs.data()), want);
    // a list too short for the ball says so
    am_edgcavrem_(f, v, counter, Vec1<int>(pstamp.data()), Vec1<int>(fstamp.data()), 1, m, ball.data(), 2, nold,
                  pairs.data());
    EXPECT_EQ(nold, 3);
  }
}

TEST(CollapseEdges, OnlyTheLayerColourIsTested) {
  std::vector<int> flg(6, -1);
  blcolflg_(4, 3, Vec1<int>(flg.data()));
  EXPECT_EQ(flg, (std::vector<int>{1, 1, 0, 1, 1, -1}));
}
