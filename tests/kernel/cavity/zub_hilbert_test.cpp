#include "kernel/cavity/zub_hilbert.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/vardoa_renum.hpp"
#include "support/fatal.hpp"

namespace {

using Points = std::vector<double>;  // 3 per point

// The k^3 grid points (i, j, l) scaled by (sx, sy, sz), in a shuffled order; grid(p) gives back the
// integer position of point p (numbered from 1).
struct Grid {
  Points xyz;
  std::vector<int> ijk;  // 3 per point
};
Grid grid(int k, double sx, double sy, double sz, unsigned seed) {
  std::vector<int> cells(std::size_t(k) * k * k);
  std::iota(cells.begin(), cells.end(), 0);
  std::mt19937 rng(seed);
  std::shuffle(cells.begin(), cells.end(), rng);
  Grid g;
  for (int c : cells) {
    const int i = c % k, j = (c / k) % k, l = c / (k * k);
    g.ijk.insert(g.ijk.end(), {i, j, l});
    g.xyz.insert(g.xyz.end(), {sx * i, sy * j, sz * l});
  }
  return g;
}

int npoints(const Points& xyz) { return int(xyz.size() / 3); }

std::vector<int> order(const Points& xyz, int ibase) {
  const int n = npoints(xyz);
  std::vector<int> perm(std::size_t(std::max(n, 1)), -7);
  zub_insertorder_(n, ibase, xyz.data(), perm.data());
  perm.resize(std::size_t(n));
  return perm;
}

void expect_permutation(const std::vector<int>& perm, int ibase) {
  std::vector<int> s(perm);
  std::sort(s.begin(), s.end());
  for (std::size_t i = 0; i < s.size(); ++i) ASSERT_EQ(s[i], ibase + int(i) + 1);
}

// The code of point p over the bounding box of the first n points, as the ordering computes it.
struct Coder {
  std::uint64_t w[16];
  double cube[24];
  Coder(const Points& xyz, int n) {
    double box[6] = {xyz[0], xyz[0], xyz[1], xyz[1], xyz[2], xyz[2]};
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) {
        box[2 * k] = std::min(box[2 * k], xyz[3 * i + k]);
        box[2 * k + 1] = std::max(box[2 * k + 1], xyz[3 * i + k]);
      }
    vardoa_hilbertWeights(w);
    vardoa_hilbertCube(box, cube);
  }
  std::uint64_t operator()(const double* p) const { return Hilbert3d(p, cube, 0, 15, w); }
};

TEST(HilbertOrder, GridPointsFollowTheCurveFromCornerToCorner) {
  // 8^3 grid points each fill one cell of the third level: along the curve, consecutive points are
  // grid neighbours. The curve runs from (xmin, ymin, zmin) to (xmin, ymax, zmin). Also in a box
  // that is not a cube, and for a 4^3 grid.
  struct Case {
    int k;
    double sx, sy, sz;
  };
  for (const Case& c : {Case{8, 1, 1, 1}, Case{8, 2.0, 3.0, 0.5}, Case{4, 1e-3, 7.0, 1.0}}) {
    const Grid g = grid(c.k, c.sx, c.sy, c.sz, 11);
    const int ibase = 5;
    const auto perm = order(g.xyz, ibase);
    expect_permutation(perm, ibase);
    auto at = [&](int q, int a) { return g.ijk[3 * std::size_t(perm[q] - ibase - 1) + a]; };
    for (std::size_t q = 1; q < perm.size(); ++q) {
      int steps = 0;
      for (int a = 0; a < 3; ++a) steps += std::abs(at(int(q), a) - at(int(q) - 1, a));
      ASSERT_EQ(steps, 1) << "k " << c.k << " position " << q;
    }
    const int last = int(perm.size()) - 1;
    EXPECT_EQ(at(0, 0) + at(0, 1) + at(0, 2), 0);
    EXPECT_EQ(at(last, 0), 0);
    EXPECT_EQ(at(last, 1), c.k - 1);
    EXPECT_EQ(at(last, 2), 0);
  }
}

TEST(HilbertOrder, SmallBatches) {
  // No point: perm untouched. One point: ibase + 1. Corners c0 and c5 of the box: c0 first.
  EXPECT_EQ(order({}, 3).size(), 0u);
  int untouched = -7;
  zub_insertorder_(0, 3, nullptr, &untouched);
  EXPECT_EQ(untouched, -7);
  EXPECT_EQ(order({0.5, 0.5, 0.5}, 9), std::vector<int>({10}));
  EXPECT_EQ(order({1, 1, 1, 0, 0, 0}, 0), std::vector<int>({2, 1}));
  EXPECT_EQ(order({0, 0, 0, 1, 1, 1}, 20), std::vector<int>({21, 22}));
}

TEST(HilbertOrder, FirstDigitAndDegenerateBox) {
  // Near (xmin, ymin, zmax) the first digit is 2, near (xmin, ymax, zmin) it is 8 (codes count
  // digits from 0). Equal points land in octant 5 at every level.
  const Points xyz = {0, 0, 0, 1, 1, 1, 0.01, 0.02, 0.97, 0.03, 0.99, 0.02};
  const Coder code(xyz, 4);
  const std::uint64_t top = code.w[14];
  EXPECT_EQ(code(&xyz[0]) / top, 0u);
  EXPECT_EQ(code(&xyz[6]) / top, 1u);
  EXPECT_EQ(code(&xyz[9]) / top, 7u);

  const Points same(3 * 6, 2.5);
  const Coder flat(same, 6);
  EXPECT_EQ(flat(&same[0]), 4 * (code.w[15] - 1) / 7);  // every digit 4
  const auto perm = order(same, 2);
  expect_permutation(perm, 2);
}

TEST(HilbertOrder, CodesAscendAlongTheOrderOfALargeBatch) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-2.0, 5.0);
  Points xyz(3 * 200000);
  for (double& x : xyz) x = u(rng);
  const auto perm = order(xyz, 0);
  expect_permutation(perm, 0);
  const Coder code(xyz, npoints(xyz));
  for (std::size_t q = 1; q < perm.size(); ++q)
    ASSERT_LE(code(&xyz[3 * std::size_t(perm[q - 1] - 1)]), code(&xyz[3 * std::size_t(perm[q] - 1)]));
}

TEST(HilbertOrder, TiesAreContiguousAndTheSameEveryRun) {
  // 600 points at 5 positions: the points of one position come out together, and two runs agree.
  const double pos[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0.5, 0.2, 0.9}, {0, 1, 0}};
  std::mt19937 rng(5);
  Points xyz;
  std::vector<int> which;
  for (int i = 0; i < 600; ++i) {
    const int w = int(rng() % 5);
    which.push_back(w);
    xyz.insert(xyz.end(), pos[w], pos[w] + 3);
  }
  const auto perm = order(xyz, 0);
  expect_permutation(perm, 0);
  EXPECT_EQ(order(xyz, 0), perm);
  int changes = 0;
  for (std::size_t q = 1; q < perm.size(); ++q) changes += which[perm[q] - 1] != which[perm[q - 1] - 1];
  EXPECT_EQ(changes, 4);
}

TEST(HilbertOrderFro, OrdersTheListOverTheBoxOfTheMesh) {
  // The list (a shuffled subset with a repeated vertex) is ordered by the codes over the box of all
  // npoin vertices, not of the listed ones.
  const Grid g = grid(6, 1.0, 2.0, 3.0, 17);
  const int npoin = npoints(g.xyz);
  std::vector<int> list;
  for (int v = 1; v <= npoin; v += 3) list.push_back(v);
  list.push_back(4);
  std::mt19937 rng(2);
  std::shuffle(list.begin(), list.end(), rng);
  const std::vector<int> before = list;
  zub_insertorderfro_(npoin, int(list.size()), g.xyz.data(), list.data());
  EXPECT_TRUE(std::is_permutation(list.begin(), list.end(), before.begin()));
  const Coder code(g.xyz, npoin);
  for (std::size_t q = 1; q < list.size(); ++q)
    ASSERT_LE(code(&g.xyz[3 * std::size_t(list[q - 1] - 1)]), code(&g.xyz[3 * std::size_t(list[q] - 1)]));
}

TEST(HilbertOrderFro, AnEntryOutOfRangeLeavesTheListAsItWas) {
  const Points xyz = {1, 1, 1, 0, 0, 0, 0.5, 0.5, 0.0};
  for (int bad : {0, 4, -1}) {
    std::vector<int> list = {1, 2, bad, 3};
    const std::vector<int> before = list;
    zub_insertorderfro_(3, 4, xyz.data(), list.data());
    EXPECT_EQ(list, before) << bad;
  }
  std::vector<int> list = {1, 2};  // no mesh vertex at all
  zub_insertorderfro_(0, 2, xyz.data(), list.data());
  EXPECT_EQ(list, std::vector<int>({1, 2}));
  list = {1, 2};
  zub_insertorderfro_(3, 2, xyz.data(), list.data());
  EXPECT_EQ(list, std::vector<int>({2, 1}));
}

TEST(HilbertOrderBase, APointSetApartFollowsTheLastCodedPoint) {
  // Flags are read at ibase + i; those below ibase + 1 are negative and must be ignored.
  const Grid g = grid(4, 1.0, 1.0, 1.0, 23);
  const int n = npoints(g.xyz), ibase = 3;
  std::vector<int> flag(std::size_t(ibase + n), 0);
  std::fill_n(flag.begin(), ibase, -1);
  flag[std::size_t(ibase + 2 - 1)] = -1;  // point 2
  std::vector<int> perm(std::size_t(n), 0);
  testing::internal::CaptureStdout();
  zub_insertorder_base_(n, ibase, g.xyz.data(), perm.data(), flag.data());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "nnegbs 1 \n\n");
  expect_permutation(perm, ibase);
  const auto last = std::find(perm.begin(), perm.end(), ibase + n);  // the last coded point
  ASSERT_NE(last + 1, perm.end());
  EXPECT_EQ(last[1], ibase + 2);
  // Without point 2 the others keep the order of the full ordering.
  std::vector<int> full = order(g.xyz, ibase), rest;
  std::copy_if(full.begin(), full.end(), std::back_inserter(rest), [&](int p) { return p != ibase + 2; });
  std::vector<int> got;
  std::copy_if(perm.begin(), perm.end(), std::back_inserter(got), [&](int p) { return p != ibase + 2; });
  EXPECT_EQ(got, rest);
}

TEST(HilbertOrderBase, EndsTheRunWhenAllOrNoPointsAreSetApart) {
  const std::string all = "nnegbs = npoin in zub_insertorder_base !!!!!!!!!!!!!!!\n";
  const std::string none = "NO POINTS WOULD HAE BEEN INSERTED zub_insertorder_base!!!\n";
  const Points xyz = {0, 0, 0, 1, 1, 1, 0.5, 0.5, 0.5};
  struct Case {
    int n;
    std::vector<int> flag;
    std::string message;
  };
  const Case cases[] = {{3, {-1, -2, -1}, all}, {0, {0}, all}, {3, {0, 1, 0}, none}, {-1, {0}, none}};
  for (const Case& c : cases) {
    std::vector<int> perm(3, 0);
    int code = 0;
    testing::internal::CaptureStdout();
    try {
      zub_insertorder_base_(c.n, 0, xyz.data(), perm.data(), c.flag.data());
    } catch (const FatalExit& e) {
      code = e.code;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.n;
    EXPECT_EQ(code, 13) << c.n;  // an error stop, never a normal end
  }
}

}  // namespace

TEST(SortFro, OrdersAFrontAlongTheHilbertCurve) {
  // Forwards to the Hilbert ordering of a vertex list; its last two arguments are not read.
  const double coord[] = {1, 1, 1, 0, 0, 0, 0.1, 0.1, 0.9, 0.2, 0.9, 0.1, 0.5, 0.5, 0.5};
  std::vector<int> list = {1, 4, 3, 2}, expected = list;
  zub_insertorderfro_(5, 4, coord, expected.data());
  sortfro_(5, 4, coord, list.data(), -99, 12345);
  EXPECT_EQ(list, expected);
  EXPECT_EQ(list.front(), 2);  // (xmin, ymin, zmin) starts the curve
  std::vector<int> bad = {1, 6, 2};
  sortfro_(5, 3, coord, bad.data(), 0, 0);
  EXPECT_EQ(bad, std::vector<int>({1, 6, 2}));
}
