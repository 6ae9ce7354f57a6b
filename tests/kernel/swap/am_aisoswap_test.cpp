#include "kernel/swap/am_aisoswap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "kernel/quality/am_qual.hpp"
#include "kernel/swap/am_swaptab.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "aiso_fixture.hpp"

namespace {

using aisofix::AisoMesh;

struct SwapCall {
  int iswap = -1, nerng = -1, ifull = -1;
  double qbest = -1.0;
};

// The worst of the first n tetrahedra (the shell): an edge is swapped from the worst of its shell.
int worst_of(const AisoMesh& m, int n) {
  return int(std::max_element(m.qua.begin(), m.qua.begin() + n) - m.qua.begin()) + 1;
}

SwapCall swap_edge(AisoMesh& m, int ielem, int iedge, int icrit, int itest = 0, int iopsw = 0, double hthr = 0.0) {
  SwapCall r;
  aisoswap3def_(3, 4, 6, m.melem, m.ne, m.np, ielem, iedge, itest, iopsw, icrit, hthr, m.intmat.data(),
                m.esuel.data(), m.mark.data(), m.coord.data(), m.met.data(), m.vol.data(), m.qua.data(), m.h2.data(),
                r.iswap, r.qbest, r.nerng, r.ifull);
  return r;
}

TEST(AisoSwap, ClosedShellsOfThreeToSevenAreSwappedAndEightIsNot) {
  for (int n = 3; n <= 8; ++n)
    for (bool caps : {false, true}) {
      SCOPED_TRACE(testing::Message() << "shell " << n << " caps " << caps);
      AisoMesh m(n, 1.6, true, caps);
      const double v0 = m.volume();
      const int ne0 = m.ne, live0 = m.live();
      const SwapCall r = swap_edge(m, worst_of(m, n), 1, 0);
      EXPECT_EQ(r.nerng, n);
      EXPECT_EQ(r.ifull, 0);
      if (n == 8) {
        EXPECT_EQ(r.iswap, 0);
        EXPECT_EQ(m.ne, ne0);
        continue;
      }
      EXPECT_EQ(r.iswap, 1);
      EXPECT_EQ(m.ne, ne0 + 2 * (n - 2));
      EXPECT_EQ(m.live(), live0 - n + 2 * (n - 2));
      for (int e = 1; e <= n; ++e) {
        EXPECT_EQ(m.v(1, e), 0);
        EXPECT_EQ(m.mark[std::size_t(e - 1)], 0);
      }
      for (int e = ne0 + 1; e <= m.ne; ++e) EXPECT_EQ(m.mark[std::size_t(e - 1)], 1);
      EXPECT_NEAR(m.volume(), v0, 1e-12);
      m.expect_valid();
      // the edge (1, 2) is gone
      for (int e = 1; e <= m.ne; ++e)
        if (m.v(1, e) > 0) {
          const auto t = m.tet(e);
          EXPECT_FALSE(std::count(t.begin(), t.end(), 1) && std::count(t.begin(), t.end(), 2)) << "tet " << e;
        }
    }
}

TEST(AisoSwap, OpenShellOfTwoIsClosedWithNoNeighbourOnItsClosingSide) {
  // the edge (1, 2) on the flat boundary y = 0 with its ring ends 3 and 5; ring vertex 4 inside
  for (int iopsw : {0, 1}) {
    AisoMesh m({0, 0, 1.6, 0, 0, -1.6, 1, 0, 0, 0, -1, 0, -1, 0, 0}, {{1, 2, 3, 4}, {1, 2, 4, 5}}, 400);
    const double v0 = m.volume();
    const int ne0 = m.ne;
    const SwapCall r = swap_edge(m, worst_of(m, 2), 1, 0, 0, iopsw);
    if (iopsw == 0) {
      EXPECT_EQ(r.iswap, 0);
      EXPECT_EQ(m.ne, ne0);
      continue;
    }
    ASSERT_EQ(r.iswap, 1);
    ASSERT_EQ(m.ne, ne0 + 2);
    EXPECT_NEAR(m.volume(), v0, 1e-12);
    m.expect_valid();
    // the closing side (5, 3) with either end of the edge faces nothing
    for (int e = ne0 + 1; e <= m.ne; ++e) {
      int closing = 0;
      for (int k = 1; k <= 4; ++k) {
        const std::set<int> f = m.face(e, k);
        if (f.count(3) && f.count(5) && (f.count(1) || f.count(2))) {
          EXPECT_EQ(m.nb(k, e), 0);
          ++closing;
        }
      }
      EXPECT_EQ(closing, 1);
    }
  }
}

// The ring triangulation that a swap of the square shell chose: 1 or 2 by its diagonal.
int chosen_square(const AisoMesh& m, int ne0) {
  std::set<int> verts;
  for (int k = 1; k <= 4; ++k)
    if (m.v(k, ne0 + 1) > 2) verts.insert(m.v(k, ne0 + 1) - 2);
  for (int c = 1; c <= 2; ++c) {
    std::set<int> tri(&LCTRIA[1][c - 1][0], &LCTRIA[1][c - 1][3]);
    if (tri == verts) return c;
  }
  return 0;
}

// The diagonal of the ring square that the new tetrahedra ne0 + 1 .. ne0 + 4 hold.
std::set<int> diagonal(const AisoMesh& m, int ne0) {
  std::set<int> out;
  for (int v = 3; v <= 6; ++v) {
    int n = 0;
    for (int e = ne0 + 1; e <= ne0 + 4; ++e) {
      const auto t = m.tet(e);
      n += int(std::count(t.begin(), t.end(), v));
    }
    if (n == 4) out.insert(v);
  }
  return out;
}

TEST(AisoSwap, SelectionOfTheVolumeAndQualityCriteria) {
  // square ring: both triangulations have congruent candidates, exact volumes: a tie on the
  // smallest volume goes to the later triangulation
  const std::vector<double> square = {1, 1, 1, 1};
  {
    AisoMesh m(4, 3.0, true, false, 400, square);
    for (int e = 1; e <= 4; ++e) m.qua[std::size_t(e - 1)] = 1.0;
    const int ne0 = m.ne;
    ASSERT_EQ(swap_edge(m, 1, 1, 0).iswap, 1);
    EXPECT_EQ(chosen_square(m, ne0), 2);
    m.expect_valid();
  }
  // ring (0.5, 0), (0, -1.5), (-0.5, 0), (0, 1): by hand, the diagonal (3, 5) leaves a smallest
  // triangle of area 0.5, the diagonal (4, 6) two of 0.625: the largest smallest volume is (4, 6)
  const std::vector<double> rh = {0.5, 1.5, 0.5, 1.0};
  for (int icrit : {0, 1}) {
    AisoMesh m(4, 3.0, true, false, 400, rh);
    const int ne0 = m.ne;
    const double qold = *std::max_element(m.qua.begin(), m.qua.begin() + 4);
    const SwapCall r = swap_edge(m, worst_of(m, 4), 1, icrit);
    ASSERT_EQ(r.iswap, 1);
    m.expect_valid();
    double qw = 0.0;
    for (int e = ne0 + 1; e <= m.ne; ++e) qw = std::max(qw, m.qua[std::size_t(e - 1)]);
    if (icrit == 0) {
      EXPECT_EQ(diagonal(m, ne0), (std::set<int>{4, 6}));
      EXPECT_EQ(r.qbest, 0.0);
    } else {
      EXPECT_LT(qw, qold);
      EXPECT_DOUBLE_EQ(r.qbest, qw);
    }
  }
  // icrit 1 refuses a swap that does not lower the worst quality: the flat shell of a short edge
  {
    AisoMesh m(4, 0.3, true, false, 400, square);
    const int ne0 = m.ne;
    std::vector<int> tm0 = m.intmat;
    const SwapCall r = swap_edge(m, worst_of(m, 4), 1, 1);
    EXPECT_EQ(r.iswap, 0);
    EXPECT_EQ(m.ne, ne0);
    EXPECT_EQ(m.intmat, tm0);
  }
}

TEST(AisoSwap, TestSwitchChangesNothingAndNamesTheEdge) {
  AisoMesh m(4, 1.6, true, true);
  const AisoMesh before = m;
  // tetrahedron 1 = (1, 2, 3, 4): its edge 1 is (1, 2); the other edges lie on the caps
  const int w = worst_of(m, 4);
  const SwapCall r = swap_edge(m, w, 0, 0, 1);
  EXPECT_GE(r.iswap, 1);
  EXPECT_EQ(m.ne, before.ne);
  EXPECT_EQ(m.intmat, before.intmat);
  EXPECT_EQ(m.esuel, before.esuel);
  EXPECT_EQ(m.mark, before.mark);
  EXPECT_EQ(m.vol, before.vol);
  // the swap itself takes the same edge
  AisoMesh s = before;
  EXPECT_EQ(swap_edge(s, w, 0, 0).iswap, r.iswap);
  s.expect_valid();
}

TEST(AisoSwap, SevenShellWithoutRoomForItsCandidates) {
  AisoMesh m(7, 1.6, true, false, 349);
  const std::vector<int> tm0 = m.intmat;
  const SwapCall r = swap_edge(m, worst_of(m, 7), 1, 0);
  EXPECT_EQ(r.ifull, 1);
  EXPECT_EQ(r.iswap, 0);
  EXPECT_EQ(m.intmat, tm0);
  AisoMesh ok(7, 1.6, true, false, 350);
  EXPECT_EQ(swap_edge(ok, worst_of(ok, 7), 1, 0).iswap, 1);
  ok.expect_valid();
}

TEST(AisoSwap, WorseTetrahedronOfTheShellKeepsTheEdge) {
  AisoMesh m(4, 1.6, true, false);
  for (int e = 1; e <= 4; ++e) m.qua[std::size_t(e - 1)] = 1.0;
  m.qua[2] = 2.0;
  EXPECT_EQ(swap_edge(m, 1, 1, 0).iswap, 0);
  m.qua[2] = 1.0;  // ties allowed
  EXPECT_EQ(swap_edge(m, 1, 1, 0).iswap, 1);
}

// Two tetrahedra on the face (1, 2, 3): apex 4 above, 5 below; tetrahedron 3 caps the face
// (1, 2, 4) with vertex 6, so the swap re-points an outer neighbour.
AisoMesh face_pair(double below = -0.8) {
  return AisoMesh({0, 0, 0, 1, 0, 0, 0.1, 1, 0, 0.35, 0.3, 0.9, 0.3, 0.35, below, 0.5, -0.8, 0.9},
                  {{1, 2, 3, 4}, {1, 2, 3, 5}, {1, 2, 4, 6}}, 10);
}

SwapCall swap_face(AisoMesh& m, int ielem, int iface, int icrit, int itest, int* lnew) {
  SwapCall r;
  aisoswap3d23_(3, 4, 6, m.melem, m.ne, m.np, ielem, iface, itest, icrit, 0.0, m.intmat.data(), m.esuel.data(),
                m.mark.data(), m.coord.data(), m.met.data(), m.vol.data(), m.qua.data(), m.h2.data(), lnew, r.iswap,
                r.qbest, r.ifull);
  return r;
}

TEST(AisoSwap23, PairBecomesThreeAroundTheJoiningEdge) {
  for (int icrit : {0, 1, 3}) {
    SCOPED_TRACE(testing::Message() << "icrit " << icrit);
    AisoMesh m = face_pair();
    const double v0 = m.volume();
    const int ielem = m.qua[0] >= m.qua[1] ? 1 : 2;
    if (icrit == 1) m.qua[std::size_t(ielem - 1)] = 1e6;  // the old pair is worse than any new one
    int lnew[3] = {};
    const SwapCall r = swap_face(m, ielem, 0, icrit, 0, lnew);
    ASSERT_GT(r.iswap, 0);
    EXPECT_EQ(m.ne, 4);
    EXPECT_EQ(lnew[0], ielem);
    EXPECT_GT(m.v(1, ielem), 0);
    EXPECT_EQ(m.live(), 4);
    EXPECT_NEAR(m.volume(), v0, 1e-12);
    m.expect_valid();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.mark[std::size_t(lnew[i] - 1)], 1);
    // the three share the edge (4, 5)
    for (int i = 0; i < 3; ++i) {
      const auto t = m.tet(lnew[i]);
      EXPECT_TRUE(std::count(t.begin(), t.end(), 4) && std::count(t.begin(), t.end(), 5));
    }
  }
}

int face_to(const AisoMesh& m, int e, int o) {
  for (int k = 1; k <= 4; ++k)
    if (m.nb(k, e) == o) return k;
  return 0;
}

TEST(AisoSwap23, RefusedFaces) {
  int lnew[3] = {};
  const int k12 = face_to(face_pair(), 1, 2);
  ASSERT_GT(k12, 0);
  {  // towards a boundary triangle, or a marked neighbour
    AisoMesh m = face_pair();
    m.esuel[std::size_t(k12 - 1)] = -7;
    m.qua[0] = 1e6;
    EXPECT_EQ(swap_face(m, 1, k12, 0, 0, lnew).iswap, 0);
    AisoMesh n = face_pair();
    n.qua[0] = 1e6;
    n.mark[1] = -1;
    EXPECT_EQ(swap_face(n, 1, k12, 0, 0, lnew).iswap, 0);
    EXPECT_EQ(n.ne, 3);
  }
  {  // from the better tetrahedron of the pair
    AisoMesh m = face_pair();
    m.qua[0] = 1.0;
    m.qua[1] = 2.0;
    EXPECT_EQ(swap_face(m, 1, k12, 0, 0, lnew).iswap, 0);
  }
  {  // icrit 1: an equal worst quality is no improvement; the test switch changes nothing
    AisoMesh m = face_pair();
    m.qua[0] = m.qua[1] = 1e6;
    const AisoMesh before = m;
    const SwapCall t = swap_face(m, 1, k12, 1, 1, lnew);
    ASSERT_GT(t.iswap, 0);
    EXPECT_EQ(m.intmat, before.intmat);
    EXPECT_EQ(m.esuel, before.esuel);
    EXPECT_EQ(m.ne, before.ne);
    m.qua[0] = m.qua[1] = t.qbest;
    EXPECT_EQ(swap_face(m, 1, k12, 1, 0, lnew).iswap, 0);
    EXPECT_EQ(m.intmat, before.intmat);
    m.qua[0] = m.qua[1] = std::nextafter(t.qbest, 1e300);
    EXPECT_GT(swap_face(m, 1, k12, 1, 0, lnew).iswap, 0);
    m.expect_valid();
  }
  {  // a pair whose joining edge leaves the pair: inverted candidates
    AisoMesh m({0, 0, 0, 1, 0, 0, 0, 1, 0, 0.9, 0.9, 0.5, 0.9, 0.9, -0.5}, {{1, 2, 3, 4}, {1, 2, 3, 5}}, 5);
    m.qua[0] = m.qua[1];
    EXPECT_EQ(swap_face(m, 1, k12, 0, 0, lnew).iswap, 0);
    EXPECT_EQ(m.ne, 2);
  }
}

}  // namespace

namespace {

TEST(AisoSwap23, NewFormAppendsThreeAndRemovesThePair) {
  AisoMesh m = face_pair();
  const double v0 = m.volume();
  const int ielem = m.qua[0] >= m.qua[1] ? 1 : 2, jelem = 3 - ielem;
  const int k = [&] {
    for (int f = 1; f <= 4; ++f)
      if (m.nb(f, ielem) == jelem) return f;
    return 0;
  }();
  int lnew[3] = {}, lrem[4] = {}, nrem = 0;
  SwapCall r;
  aisoswap3d23new_(3, 4, 6, m.melem, m.ne, m.np, ielem, k, 0, 0, 0.0, m.intmat.data(), m.esuel.data(), m.mark.data(),
                   m.coord.data(), m.met.data(), m.vol.data(), m.qua.data(), m.h2.data(), lnew, r.iswap, r.qbest, nrem,
                   lrem, r.ifull);
  ASSERT_EQ(r.iswap, k);
  EXPECT_EQ(m.ne, 6);
  EXPECT_EQ(lnew[0], 5);
  EXPECT_EQ(lnew[1], 4);
  EXPECT_EQ(lnew[2], 6);
  EXPECT_EQ(nrem, 2);
  EXPECT_EQ(lrem[0], ielem);
  EXPECT_EQ(lrem[1], jelem);
  EXPECT_EQ(m.v(1, 1), 0);
  EXPECT_EQ(m.v(1, 2), 0);
  EXPECT_NEAR(m.volume(), v0, 1e-12);
  m.expect_valid();
  // no room for three more
  AisoMesh f = face_pair();
  f.melem = f.ne + 2;
  aisoswap3d23new_(3, 4, 6, f.melem, f.ne, f.np, ielem, k, 0, 0, 0.0, f.intmat.data(), f.esuel.data(), f.mark.data(),
                   f.coord.data(), f.met.data(), f.vol.data(), f.qua.data(), f.h2.data(), lnew, r.iswap, r.qbest, nrem,
                   lrem, r.ifull);
  EXPECT_EQ(r.ifull, 1);
  EXPECT_EQ(r.iswap, 0);
  EXPECT_EQ(f.ne, 3);
}

}  // namespace
