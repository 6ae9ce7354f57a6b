#include "kernel/swap/am_swap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <vector>
#include <cmath>

#include "swap_fixture.hpp"

namespace {

using swapfix::OneSwap;
using swapfix::SwapOptions;
using swapfix::wrapped;

// Two tetrahedra on the triangle (a, b, c) of the plane z = 0, with apexes d and e at heights h and
// -h above and below its centroid, wrapped in the layer of flat prisms.
std::unique_ptr<cavfix::Cube> two_tets(double h) {
  const double s3 = std::sqrt(3.0);
  return wrapped({{0, 0, 0}, {1, 0, 0}, {0.5, s3 / 2, 0}, {0.5, s3 / 6, h}, {0.5, s3 / 6, -h}},
                 {{1, 2, 3, 4}, {1, 2, 3, 5}}, {{1, 2, 4}, {2, 3, 4}, {3, 1, 4}, {1, 2, 5}, {2, 3, 5}, {3, 1, 5}},
                 {0.5, s3 / 6, 0});
}

double qual(const cavfix::Cube& c, int a, int b, int d, int e) {
  double v = 0, q = 0, h = 0;
  int flag = 0;
  Cols<const double> xyz(c.coord.data(), 3), met(c.met.data(), 6);
  qualtet0_(a, b, d, e, xyz, met, v, q, h, flag, 1, -1.0);
  if (!(v > 0.0)) qualtet0_(a, d, b, e, xyz, met, v, q, h, flag, 1, -1.0);
  return q;
}

// The only re-meshing of two tetrahedra that changes them is the 2-3 face swap: it is made exactly
// when its worst new tetrahedron is below 0.95 times the old worst.
TEST(GenericSwap, FirstCandidateNeedsAFivePercentGain) {
  int made = 0, refused_gain = 0, refused = 0;
  for (int i = 0; i <= 80; ++i) {
    const double h = 0.05 * std::pow(1.03, i);
    auto c = two_tets(h);
    const int t = c->vele1[0] >= c->vele1[1] ? 1 : 2;
    const double q0 = c->vele1[std::size_t(t - 1)];
    const double qn = std::max({qual(*c, 1, 2, 4, 5), qual(*c, 2, 3, 4, 5), qual(*c, 3, 1, 4, 5)});
    SwapOptions o(2);
    OneSwap s;
    s.run(*c, o, t);
    double qlayer = 1e300;
    for (int e = 3; e <= 20; ++e) qlayer = std::min(qlayer, c->vele1[std::size_t(e - 1)]);
    ASSERT_GT(qlayer, q0) << "h " << h;
    const bool expect = qn < 0.95 * q0;
    EXPECT_EQ(s.ierr == 0, expect) << "h " << h << " ratio " << qn / q0;
    if (s.ierr == 0) {
      ++made;
      EXPECT_EQ(c->ne, 23);
      EXPECT_NEAR(c->velem[20] + c->velem[21] + c->velem[22], std::sqrt(3.0) * h, 1e-12);
      EXPECT_NEAR(std::max({c->vele1[20], c->vele1[21], c->vele1[22]}), qn, 1e-9 * qn);
      swapfix::expect_valid(*c);
    } else {
      EXPECT_EQ(c->ne, 20);
      (qn < q0 ? refused_gain : refused) += 1;
    }
  }
  // the table covers a swap, a refused gain below 5 % and a refused loss
  EXPECT_GT(made, 0);
  EXPECT_GT(refused_gain, 0);
  EXPECT_GT(refused, 0);
}

// The cube with its interior vertices moved: each swap replaces its cavity by tetrahedra of the same
// total volume, and the mesh stays positive and conforming.
TEST(GenericSwap, SwapsKeepTheCavityVolumeAndTheNeighbours) {
  for (int istra : {1, 2}) {
    auto c = cavfix::make_cube(3, 0, 4000, 0);
    swapfix::perturb(*c, 0.3, 7);
    swapfix::measure_all(*c);
    swapfix::expect_valid(*c);
    const double q_before = swapfix::worst(*c);
    SwapOptions o(istra);
    OneSwap s;
    int swaps = 0;
    const int ne0 = c->ne;
    for (int t = 1; t <= ne0; ++t) {
      const int nold = c->ne;
      s.run(*c, o, t);
      if (s.ierr != 0) {
        EXPECT_EQ(c->ne, nold);
        continue;
      }
      ++swaps;
      double vold = 0.0, vnew = 0.0;
      for (int i = 0; i < s.cav.nesup; ++i) {
        EXPECT_LE(c->intmat[std::size_t(s.elsup[std::size_t(i)] - 1) * 4], 0);
        vold += c->velem[std::size_t(s.elsup[std::size_t(i)] - 1)];
      }
      for (int e = nold + 1; e <= c->ne; ++e) vnew += c->velem[std::size_t(e - 1)];
      EXPECT_NEAR(vnew, vold, 1e-12 * 27.0);
      if (istra == 1) {
        EXPECT_EQ(s.ipair[1], 0);
      }
    }
    EXPECT_GT(swaps, 0);
    EXPECT_NEAR(swapfix::volume(*c), 27.0, 1e-10);
    EXPECT_LT(swapfix::worst(*c), q_before);
    swapfix::expect_valid(*c);
    if (istra == 1) {
      // no vertex has left the mesh
      std::vector<int> used(std::size_t(c->np), 0);
      for (int e = 0; e < c->ne; ++e)
        if (c->intmat[std::size_t(e) * 4] > 0)
          for (int k = 0; k < 4; ++k) used[std::size_t(c->intmat[std::size_t(e) * 4 + std::size_t(k)] - 1)] = 1;
      EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0);
    }
  }
}

// The sliver a four-cycle "linear" run left beside the thin layer (cube_0.079, by the cube edge
// x = y = 0, quality 4.0), in the coordinates of its metric there (a unit metric here), scaled by
// `scale`: the shell of the edge 1-2 (length 1.39) holds it, tetrahedron 2 (ring vertices 3 and 4),
// and three good tetrahedra (ring 6-3, 4-5, 5-6), wrapped in the layer of flat prisms. At scale 1
// every edge is in the unit range, and each reconnection that takes the sliver out joins two ring
// vertices about 1.52 apart.
std::unique_ptr<cavfix::Cube> unit_sliver(double scale) {
  std::vector<std::array<double, 3>> p = {{0, 0, 0},
                                          {0.0462, 0.7725, 1.1576},
                                          {0.1301, 0, 0.9492},
                                          {0.1918, 0.9844, 0.1851},
                                          {-0.7950, 0.7947, 0.0477},
                                          {-0.7950, 0, 0.7929}};
  std::array<double, 3> centre = {0, 0, 0};
  for (auto& x : p)
    for (int i = 0; i < 3; ++i) x[std::size_t(i)] *= scale, centre[std::size_t(i)] += x[std::size_t(i)] / 6.0;
  std::vector<std::array<int, 4>> tets;
  std::vector<std::array<int, 3>> hull;
  for (int r = 0; r < 4; ++r) {
    const int a = 3 + (r + 3) % 4, b = 3 + r;  // ring 6-3, 3-4, 4-5, 5-6: the sliver second
    tets.push_back({1, 2, a, b});
    hull.push_back({1, a, b});
    hull.push_back({2, a, b});
  }
  return wrapped(p, tets, hull, centre);
}

double length(const cavfix::Cube& c, int a, int b) {
  double s = 0.0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t k = std::size_t(i);
    const double d = c.coord[std::size_t(b - 1) * 3 + k] - c.coord[std::size_t(a - 1) * 3 + k];
    s += d * d;
  }
  return std::sqrt(s);
}

// The length-keeping swap leaves the sliver of unit edges (no new edge above sqrt 2 unless a longer
// one goes). With the allowance for slivers it swaps it, making no tetrahedron worse than the gain
// bound, removing no vertex and making no edge longer than the allowance. Scaled by 1.1 its swap
// would need an edge longer than the allowance (1.67): it stays.
TEST(GenericSwap, TheAllowanceForSliversSwapsAFlatTetrahedronOfUnitEdges) {
  struct Case {
    double scale;
    bool sliver, swapped;
  };
  const Case cases[] = {{1.0, false, false}, {1.0, true, true}, {1.1, false, false}, {1.1, true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << k.scale << " allowance " << k.sliver);
    auto c = unit_sliver(k.scale);
    constexpr int kSliver = 2, kInner = 4;
    const int ne0 = c->ne;
    const double q0 = c->vele1[kSliver - 1];
    for (int e = 1; e <= kInner; ++e) {
      if (e == kSliver) continue;
      ASSERT_LT(c->vele1[std::size_t(e - 1)] * swapfix::kNorm, kSwapSliverGain);
    }
    ASSERT_GT(q0 * swapfix::kNorm, kSwapSliverQuality);
    if (k.scale == 1.0)
      for (int a = 1; a <= 6; ++a)
        for (int b = a + 1; b <= 6; ++b)
          if (!((a == 3 && b == 5) || (a == 4 && b == 6))) {  // the two ring diagonals are no edges
            EXPECT_GE(length(*c, a, b), kSwapShortEdge) << a << "-" << b;
            EXPECT_LE(length(*c, a, b), kSwapLongEdge) << a << "-" << b;
          }
    const double vol = swapfix::volume(*c);
    SwapOptions o(2);
    OneSwap s;
    CavEdgeWork lw;
    s.run(*c, o, kSliver, -1.0, &lw, k.sliver);
    EXPECT_EQ(s.ierr == 0, k.swapped);
    swapfix::expect_valid(*c);
    EXPECT_NEAR(swapfix::volume(*c), vol, 1e-12);
    if (!k.swapped) {
      EXPECT_EQ(c->ne, ne0);
      EXPECT_GT(c->intmat[std::size_t(kSliver - 1) * 4], 0);
      EXPECT_EQ(c->vele1[kSliver - 1], q0);
      continue;
    }
    EXPECT_LE(c->intmat[std::size_t(kSliver - 1) * 4], 0);
    EXPECT_EQ(s.ipair[1], 0);
    ASSERT_GT(c->ne, ne0);
    double lmax = 0.0;
    for (int e = ne0 + 1; e <= c->ne; ++e) {
      const int* v = &c->intmat[std::size_t(e - 1) * 4];
      EXPECT_LT(c->vele1[std::size_t(e - 1)] * swapfix::kNorm, kSwapSliverGain) << "tet " << e;
      for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) lmax = std::max(lmax, length(*c, v[a], v[b]));
    }
    EXPECT_GT(lmax, kSwapLongEdge);
    EXPECT_LE(lmax, kSwapSliverLongEdge);
  }
}

// The length check of a reconnection that removes no vertex: the shell of the sliver's edge 1-2
// re-meshed as the ball of ring vertex 3 replaces the edge 1-2 (1.39) by the new edge 3-5 (1.52),
// refused under the unit bound and taken when lreconnect reaches it.
TEST(GenericSwap, TheLengthCheckTakesTheNewEdgesOfAReconnectionUpToItsBound) {
  auto c = unit_sliver(1.0);
  const double l35 = length(*c, 3, 5);
  ASSERT_GT(l35, kSwapLongEdge);
  ASSERT_GT(l35, length(*c, 1, 2));
  struct Case {
    double lreconnect;
    bool kept;
  };
  const Case cases[] = {{0.0, false}, {kSwapLongEdge, false}, {l35 - 1e-9, false}, {l35 + 1e-9, true},
                        {kSwapSliverLongEdge, true}};
  const int shell[4] = {1, 2, 3, 4};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "lreconnect " << k.lreconnect);
    CavMesh m = c->view();
    CavEdgeWork lw;
    EXPECT_EQ(am_cavkeeplen_(m, 3, 4, shell, kSwapShortEdge, kSwapLongEdge, lw, k.lreconnect), k.kept);
    c->sync(m);
  }
}

// A stamp counter close to the end of its range starts again instead of running past it.
TEST(GenericSwap, StampCounterNearItsEndStartsAgain) {
  auto c = two_tets(0.1);
  c->imark = INT_MAX - 3;
  SwapOptions o(2);
  OneSwap s;
  testing::internal::CaptureStdout();
  s.run(*c, o, c->vele1[0] >= c->vele1[1] ? 1 : 2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("RESETTING MARK"), std::string::npos);
  EXPECT_EQ(s.ierr, 0);
  EXPECT_LT(c->imark, 1000);
  swapfix::expect_valid(*c);
}

// The measures a generic swap keeps serve its own call only: a work record that served a mesh of
// the same numbering with other positions (its stamp running on, or at the end of its range) swaps
// every tetrahedron exactly as a fresh record does.
TEST(GenericSwap, KeptMeasuresServeOnlyTheirOwnCall) {
  auto moved = [](unsigned long long seed) {
    auto c = cavfix::make_cube(3, 0, 4000, 0);
    swapfix::perturb(*c, 0.3, seed);
    swapfix::measure_all(*c);
    return c;
  };
  for (const int stamp : {0, INT_MAX - 2}) {
    SCOPED_TRACE(stamp);
    SwapOptions o(2);
    OneSwap shared;
    auto other = moved(7);
    for (int t = 1, ne0 = other->ne; t <= ne0; ++t) shared.run(*other, o, t);
    if (stamp != 0) shared.w.swap_memo_stamp = stamp;
    auto fresh = moved(8), reused = moved(8);
    int swaps = 0;
    for (int t = 1, ne0 = fresh->ne; t <= ne0; ++t) {
      OneSwap s;
      s.run(*fresh, o, t);
      shared.run(*reused, o, t);
      ASSERT_EQ(shared.ierr, s.ierr) << "tetrahedron " << t;
      ASSERT_EQ(reused->ne, fresh->ne) << "tetrahedron " << t;
      swaps += s.ierr == 0 ? 1 : 0;
    }
    EXPECT_GT(swaps, 0);
    EXPECT_EQ(reused->intmat, fresh->intmat);
    EXPECT_EQ(reused->vele1, fresh->vele1);
    swapfix::expect_valid(*reused);
  }
}

TEST(GenericSwap, NothingForADeletedOrMissingTetrahedron) {
  auto c = two_tets(0.1);
  SwapOptions o(2);
  OneSwap s;
  s.run(*c, o, 0);
  EXPECT_EQ(s.ierr, 1);
  c->intmat[0] = 0;
  s.run(*c, o, 1);
  EXPECT_EQ(s.ierr, 1);
  EXPECT_EQ(c->ne, 20);
}

}  // namespace
