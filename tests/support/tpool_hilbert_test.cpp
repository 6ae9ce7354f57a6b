#include "support/tpool_hilbert.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "support/tpool.hpp"
#include "support/tpool_fixture.hpp"

namespace {

// Points with a row 0, dim doubles per row.
struct Cloud {
  int dim, n;
  std::vector<double> xyz;
  Cloud(int d, int count) : dim(d), n(count), xyz(size_t(d) * size_t(count + 1), 0.0) {}
  double* row(int i) { return xyz.data() + size_t(dim) * size_t(i); }
  const double* row(int i) const { return xyz.data() + size_t(dim) * size_t(i); }
  double dist(int a, int b) const {
    double s = 0;
    for (int k = 0; k < dim; ++k) s += (row(a)[k] - row(b)[k]) * (row(a)[k] - row(b)[k]);
    return std::sqrt(s);
  }
};

// Old numbers in the new order; checks that both columns of the table are inverse permutations.
std::vector<int> renumber(ParallelContext* pool, const Cloud& c, const double* box) {
  std::vector<uint64_t> table(2 * (size_t(c.n) + 1), 0);
  const int ok = c.dim == 3 ? HilbertRenumbering(pool, c.n, box, c.xyz.data(), table.data())
                            : HilbertRenumbering2D(pool, c.n, box, c.xyz.data(), table.data());
  EXPECT_EQ(ok, 1);
  std::vector<int> order(size_t(c.n)), seen(size_t(c.n) + 1, 0);
  for (int j = 1; j <= c.n; ++j) {
    const uint64_t old = table[2 * size_t(j) + 1], now = table[2 * size_t(j)];
    EXPECT_TRUE(old >= 1 && old <= uint64_t(c.n) && now >= 1 && now <= uint64_t(c.n));
    if (old < 1 || old > uint64_t(c.n)) return {};
    ++seen[size_t(old)];
    EXPECT_EQ(table[2 * old], uint64_t(j)) << "new number of the j-th point";
    order[size_t(j - 1)] = int(old);
  }
  EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), c.n);
  return order;
}

// Cell centres of a side^dim grid in the box [0, side]^dim, numbered in a scrambled order.
Cloud gridCentres(int dim, int side, unsigned seed) {
  const int n = dim == 3 ? side * side * side : side * side;
  Cloud c(dim, n);
  std::vector<int> perm(static_cast<size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin(), perm.end(), std::mt19937(seed));
  for (int i = 0; i < n; ++i) {
    const int q = perm[size_t(i)];
    double* p = c.row(i + 1);
    p[0] = 0.5 + q % side;
    p[1] = 0.5 + (q / side) % side;
    if (dim == 3) p[2] = 0.5 + q / (side * side);
  }
  return c;
}

Cloud randomCloud(int dim, int n, unsigned seed) {
  Cloud c(dim, n);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 1; i <= n; ++i)
    for (int k = 0; k < dim; ++k) c.row(i)[k] = u(rng);
  return c;
}

double meanStep(const Cloud& c, const std::vector<int>& order) {
  double s = 0;
  for (size_t k = 1; k < order.size(); ++k) s += c.dist(order[k - 1], order[k]);
  return s / double(order.size() - 1);
}

}  // namespace

// On the cell centres of a power-of-two grid the curve is continuous: consecutive points of the
// new order are neighbours across a face, whatever the thread count and the sort taken.
TEST(HilbertRenumbering, GridCentresFollowTheCurveCellByCell) {
  struct Case {
    int dim, side, threads;
  };
  const Case cases[] = {{3, 16, 1}, {3, 16, 4}, {3, 32, 2}, {3, 32, 8}, {2, 64, 1}, {2, 64, 8}, {2, 8, 3}};
  for (const Case& k : cases) {
    Pool pool(InitParallel(k.threads));
    const Cloud c = gridCentres(k.dim, k.side, 7);
    const double s = k.side;
    const double box3[6] = {0, 0, 0, s, s, s}, box2[4] = {0, 0, s, s};
    const auto order = renumber(pool.get(), c, k.dim == 3 ? box3 : box2);
    ASSERT_EQ(int(order.size()), c.n);
    int jumps = 0;
    for (size_t j = 1; j < order.size(); ++j) jumps += std::abs(c.dist(order[j - 1], order[j]) - 1.0) > 1e-12;
    EXPECT_EQ(jumps, 0) << k.dim << "-D side " << k.side << " threads " << k.threads;
    // The curve starts and ends in corner cells of the box.
    for (int end : {order.front(), order.back()})
      for (int d = 0; d < k.dim; ++d) EXPECT_TRUE(c.row(end)[d] == 0.5 || c.row(end)[d] == s - 0.5);
  }
}

// Random points: a permutation, the same for any thread count and for either sort, and far more
// local than the input order.
TEST(HilbertRenumbering, SameOrderForAnyThreadCountAndEitherSort) {
  const double box[6] = {0, 0, 0, 1, 1, 1};
  const Cloud c = randomCloud(3, 30000, 11);
  std::vector<int> first;
  for (int threads : {1, 2, 8}) {
    Pool pool(InitParallel(threads));
    const auto order = renumber(pool.get(), c, box);
    if (first.empty()) first = order;
    EXPECT_EQ(order, first) << threads << " threads";
  }
  EXPECT_LT(meanStep(c, first), 0.1 * meanStep(c, [&] {
              std::vector<int> input(size_t(c.n));
              std::iota(input.begin(), input.end(), 1);
              return input;
            }()));

  // 9999 of the points take the single sort: they come out in the same relative order.
  Cloud fewer(3, 9999);
  std::copy(c.xyz.begin(), c.xyz.begin() + 3 * 10000, fewer.xyz.begin());
  Pool pool(InitParallel(4));
  const auto small = renumber(pool.get(), fewer, box);
  std::vector<int> kept;
  for (int i : first)
    if (i <= 9999) kept.push_back(i);
  EXPECT_EQ(small, kept);
}

TEST(HilbertRenumbering, SmallAndDegenerateSets) {
  Pool pool(InitParallel(3));
  {  // one point at the box minimum
    Cloud c(3, 1);
    c.row(1)[0] = -1, c.row(1)[1] = 2, c.row(1)[2] = 5;
    const double box[6] = {-1, 2, 5, 0, 3, 6};
    std::vector<uint64_t> table(4, 77);
    ASSERT_EQ(HilbertRenumbering(pool.get(), 1, box, c.xyz.data(), table.data()), 1);
    EXPECT_EQ(table[2], 1u);
    EXPECT_EQ(table[3], 1u);
    EXPECT_EQ(table[0], 77u);  // row 0 untouched
  }
  {  // equal points get consecutive numbers; points on the upper faces stay beside their neighbours
    Cloud c(3, 6);
    const double pts[6][3] = {{1, 1, 1}, {0.5, 0.5, 0.5}, {0, 0, 0}, {1, 1, 0.99}, {0.5, 0.5, 0.5}, {0.01, 0, 0}};
    for (int i = 0; i < 6; ++i) std::copy(pts[i], pts[i] + 3, c.row(i + 1));
    const double box[6] = {0, 0, 0, 1, 1, 1};
    const auto order = renumber(pool.get(), c, box);
    const auto at = [&](int p) { return std::find(order.begin(), order.end(), p) - order.begin(); };
    EXPECT_EQ(std::abs(at(2) - at(5)), 1);
    EXPECT_EQ(std::abs(at(1) - at(4)), 1);
    EXPECT_EQ(std::abs(at(3) - at(6)), 1);
  }
  for (int dim : {3, 2}) {  // a flat box: every point at the minimum along z (or y)
    Cloud c = randomCloud(dim, 500, 3);
    for (int i = 1; i <= c.n; ++i) c.row(i)[dim - 1] = 2.0;
    const double box3[6] = {0, 0, 2, 1, 1, 2}, box2[4] = {0, 2, 1, 2};
    EXPECT_EQ(int(renumber(pool.get(), c, dim == 3 ? box3 : box2).size()), 500);
  }
  std::vector<uint64_t> table(4, 0);
  const double box[6] = {0, 0, 0, 1, 1, 1}, pts[6] = {0, 0, 0, 0.5, 0.5, 0.5};
  EXPECT_EQ(HilbertRenumbering(nullptr, 1, box, pts, table.data()), 0);
  EXPECT_EQ(HilbertRenumbering(pool.get(), 0, box, pts, table.data()), 0);
  EXPECT_EQ(HilbertRenumbering2D(nullptr, 1, box, pts, table.data()), 0);
}

// The renumbering declares its loop-index type for the call only; with no free slot it refuses and
// leaves the table unchanged.
TEST(HilbertRenumbering, TypeSlotIsGivenBack) {
  Pool pool(InitParallel(2));
  const Cloud c = randomCloud(3, 200, 5);
  const double box[6] = {0, 0, 0, 1, 1, 1};
  std::vector<uint64_t> table(2 * 201, 9);
  for (int k = 0; k < 99; ++k) ASSERT_GT(NewType(pool.get(), 10), 0);
  for (int round = 0; round < 3; ++round) EXPECT_EQ(HilbertRenumbering(pool.get(), 200, box, c.xyz.data(), table.data()), 1);
  int threads = 0, types = 0;
  GetPoolInformation(pool.get(), &threads, &types);
  EXPECT_EQ(types, 99);
  ASSERT_GT(NewType(pool.get(), 10), 0);
  std::fill(table.begin(), table.end(), 9);
  EXPECT_EQ(HilbertRenumbering(pool.get(), 200, box, c.xyz.data(), table.data()), 0);
  EXPECT_EQ(std::count(table.begin(), table.end(), 9u), 402);
}

TEST(HilbertRenumbering, KernelFormsAgree) {
  Pool pool(InitParallel(4));
  const int64_t handle = reinterpret_cast<int64_t>(pool.get());
  for (int n : {300, 12000}) {
    const Cloud c = randomCloud(3, n, 17);
    const double box[6] = {0, 0, 0, 1, 1, 1};
    std::vector<uint64_t> table(2 * (size_t(n) + 1));
    ASSERT_EQ(HilbertRenumbering(pool.get(), n, box, c.xyz.data(), table.data()), 1);
    std::vector<int64_t> perm(size_t(n), 0);
    hilbertrenumbering_(handle, n, box, c.row(1), perm.data());
    for (int i = 1; i <= n; ++i) EXPECT_EQ(uint64_t(perm[size_t(i - 1)]), table[2 * size_t(i)]);
  }
  const int n = 700;
  const Cloud c = randomCloud(2, n, 19);
  const double box[4] = {0, 0, 1, 1};
  std::vector<uint64_t> table(2 * (size_t(n) + 1));
  ASSERT_EQ(HilbertRenumbering2D(pool.get(), n, box, c.xyz.data(), table.data()), 1);
  std::vector<int64_t> flat(2 * size_t(n));
  hilbertrenumbering2d_(handle, n, box, c.row(1), flat.data());
  for (size_t k = 0; k < flat.size(); ++k) EXPECT_EQ(uint64_t(flat[k]), table[k + 2]);

  int v[5] = {4, 1, 5, 2, 3};
  ParallelQsort(pool.get(), v, 5, sizeof(int), [](const void* a, const void* b) {
    return *static_cast<const int*>(a) - *static_cast<const int*>(b);
  });
  EXPECT_TRUE(std::is_sorted(v, v + 5));
}
