// The interface edges that a collapse creates and removes, and the cavity flags of a layer colour.
#include "kernel/layers/am_bladap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "blbox.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/layers/am_insmulti.hpp"
#include "kernel/topo/am_lnum.hpp"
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

// Whether a live tetrahedron or a live boundary triangle of m still holds point p.
bool in_use(const msh& m, int p) {
  for (int e = 0; e < m.nelem; ++e)
    if (m.intmat[4 * std::size_t(e)] > 0 &&
        std::count(m.intmat + 4 * std::size_t(e), m.intmat + 4 * std::size_t(e) + 4, p))
      return true;
  for (int f = 0; f < m.nface; ++f)
    if (m.bface[4 * std::size_t(f)] > 0 &&
        std::count(m.bface + 4 * std::size_t(f), m.bface + 4 * std::size_t(f) + 3, p))
      return true;
  return false;
}

// Every live boundary triangle lies in one side of the box [0,2] x [0,2] x [0,1.5].
bool on_the_box(const msh& m) {
  const double side[3][2] = {{0, 2}, {0, 2}, {0, 1.5}};
  for (int f = 0; f < m.nface; ++f) {
    const int* v = m.bface + 4 * std::size_t(f);
    if (v[0] <= 0) continue;
    bool flat = false;
    for (int d = 0; d < 3 && !flat; ++d)
      for (const double s : side[d]) {
        bool all = true;
        for (int k = 0; k < 3; ++k)
          all = all && std::fabs(m.coord[3 * std::size_t(v[k] - 1) + std::size_t(d)] - s) < 1e-12;
        flat = flat || all;
      }
    if (!flat) return false;
  }
  return true;
}

}  // namespace

TEST(LayerCollapse, TheEndOfAShortEdgeThatGoesFollowsThePointTypes) {
  // The layer's top: 10 (0, 0) on the line of the sides x = 0 and y = 0, 11 (1, 0) on the side
  // y = 0, 14 (1, 1) inside; (10, 11) lies on the border of the interface, (10, 14) and (11, 14)
  // inside it. 14 is interior (type 3); the types of 10 and 11 are set per case (0 corner, 1 line,
  // 2 surface).
  readers::InDir dir("layer_collapse_types");
  struct Case {
    int a, b, type_a, type_b, removed;  // removed: 0 when both stay
  };
  for (const Case& c : std::vector<Case>{{10, 11, 1, 2, 11}, {10, 11, 0, 2, 11}, {10, 11, 1, 1, 0}, {10, 11, 0, 1, 0},
                                         {10, 11, 0, 0, 0}, {11, 14, 2, 3, 14}, {11, 14, 1, 3, 14}, {11, 15, 2, 2, 0}}) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b) + " types " + std::to_string(c.type_a) + " " +
                 std::to_string(c.type_b));
    blmesh::LayeredBox b(0.0);
    ASSERT_EQ(b.m.lpoib[14 - 1], 0);
    // The other points of the side y = 0 lie on its lines: as surface points of that side (its
    // normal in their real record) they let the side be re-meshed without 11, which the cavity
    // operator refuses to leave without a surface point.
    auto point = [&](int p, int type) {
      const int r = b.m.lpoib[p - 1];
      ASSERT_GT(r, 0);
      b.m.bconi[6 * std::size_t(r - 1) + 3] = type;
      for (int k = 2; k < 5; ++k)
        b.m.bconr[5 * std::size_t(r - 1) + k] = b.m.bconr[5 * std::size_t(b.m.lpoib[11 - 1] - 1) + k];
    };
    for (const int p : {1, 2, 3, 12, 19, 20, 21}) point(p, 2);
    for (const int p : {10, 11}) point(p, p == c.a ? c.type_a : p == c.b ? c.type_b : p == 11 ? 2 : 1);
    // the interface face and local edge of (a, b)
    int lesho[2] = {0, 0};
    const Cols<const int> bf = b.t.bfabo.c(4);
    for (int f = 1; f <= b.t.nfabo; ++f)
      for (int j = 1; j <= 3; ++j) {
        const int p = bf(kTriEdge[j - 1][0], f), q = bf(kTriEdge[j - 1][1], f);
        if ((p == c.a && q == c.b) || (p == c.b && q == c.a)) lesho[0] = f, lesho[1] = j;
      }
    ASSERT_GT(lesho[0], 0);
    const double dlesho[1] = {0.1};
    int nmod = -1;
    const auto [out, code] =
        capture::captured([&] { am_bladap_(b.c, nullptr, nullptr, 0, nullptr, nullptr, 1, lesho, dlesho, nmod); });
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(nmod, c.removed != 0 ? 1 : 0) << out;
    for (const int p : {c.a, c.b}) EXPECT_EQ(in_use(b.m, p), p != c.removed) << p << out;
    EXPECT_NEAR(b.volume(), 6.0, 1e-12);
    EXPECT_TRUE(on_the_box(b.m));
    const BlItfMesh view = itfmesh_(b.m, Vec1<const int>(b.run.coltyp.data() + 1));
    for (int f = 1; f <= b.t.nfabo; ++f) {
      int ierr = -1;
      chkitffa_("test", view, b.c.itf, f, ierr);
      EXPECT_EQ(ierr, 0) << f;
      if (bf(1, f) > 0 && c.removed != 0) {
        EXPECT_EQ(std::count(&bf(1, f), &bf(1, f) + 3, c.removed), 0) << f;
      }
    }
  }
}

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
