/*
 * Compares the octree wrappers with an exhaustive search over random points. Each of four builders
 * fills a handle, which the nearest-point and box queries then take and oct_freeoctree_ sets back
 * to zero, so a round runs build, query, free in that order. The main case also matches the
 * printed messages in full. A second case covers a tree without points and repeated frees.
 */
#include "kernel/locate/am_octwrap.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

std::vector<double> cloud(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> U(-2.0, 5.0);
  std::vector<double> x(3 * std::size_t(n));
  for (double& v : x) v = U(rng);
  return x;
}

// Squared distances are compared and one root is taken at the end; an empty cloud would give
// sqrt(DBL_MAX).
double brute(const std::vector<double>& x, const double* p) {
  double best = DBL_MAX;
  for (std::size_t i = 0; i < x.size(); i += 3) {
    const double a = x[i] - p[0], b = x[i + 1] - p[1], c = x[i + 2] - p[2];
    best = std::min(best, a * a + b * b + c * c);
  }
  return std::sqrt(best);
}

}  // namespace

TEST(OctreeWrappers, EveryBuilderIndexesThePointsAndPrintsItsHandle) {
  const int n = 2000;
  const std::vector<double> x = cloud(n, 4);
  // Edges, triangles and elements of 4 int32 over the points.
  std::vector<int> items;
  // Neighbouring items share one point: i = 0 gives 1 2 3 4 and i = 3 gives 4 5 6 7. With n = 2000
  // the last item is 1996 to 1999, so point 2000 is in no item, yet brute still counts it as a
  // candidate.
  for (int i = 0; i + 3 < n; i += 3) items.insert(items.end(), {i + 1, i + 2, i + 3, i + 4});
  const int nitem = int(items.size() / 4);
  const struct {
    const char* label;
    int which;
  } builders[] = {{" point-octree id ", 0}, {" edge-octree id ", 1}, {" face-octree id ", 2}, {" octree id ", 3}};
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> Q(-4.0, 7.0);
  for (const auto& b : builders) {
    int64_t h = 0;
    const std::string out = capture::output_of([&] {
      if (b.which == 0) oct_pointoctree_(h, n, x.data());
      if (b.which == 1) oct_edgeoctree_(h, n, nitem, x.data(), items.data());
      if (b.which == 2) oct_faceoctree_(h, n, nitem, x.data(), items.data());
      if (b.which == 3) oct_elemoctree_(h, n, nitem, x.data(), items.data());
    });
    ASSERT_NE(h, 0);
    EXPECT_EQ(out, b.label + std::to_string(h) + " \n");
    for (int q = 0; q < 200; ++q) {
      const double p[3] = {Q(rng), Q(rng), Q(rng)};
      double dist = -1;
      int near = -1;
      oct_nearoctree_(h, p, dist, near);
      ASSERT_GE(near, 1);
      ASSERT_LE(near, n);
      EXPECT_EQ(dist, brute(x, p));
      const double* v = &x[3 * std::size_t(near - 1)];
      // Distances are compared, not indices, so either of two equally near points passes.
      EXPECT_EQ(std::sqrt((v[0] - p[0]) * (v[0] - p[0]) + (v[1] - p[1]) * (v[1] - p[1]) + (v[2] - p[2]) * (v[2] - p[2])),
                dist);
    }
    // The box query asks for elements, which no builder indexes.
    std::vector<int> list(100, -7);
    int count = -1;
    const double c[3] = {1, 1, 1};
    const std::string said = capture::output_of([&] { oct_boxroctree_(h, 100, count, list.data(), c, 10.0); });
    EXPECT_EQ(count, 0);
    EXPECT_EQ(said, " number  of tet found 0 \n");
    oct_freeoctree_(&h);
    EXPECT_EQ(h, 0);
  }
}

TEST(OctreeWrappers, EmptyTreeAndFreeingTwice) {
  int64_t h = 0;
  capture::output_of([&] { oct_pointoctree_(h, 0, nullptr); });
  ASSERT_NE(h, 0);
  const double p[3] = {0, 0, 0};
  double dist = 0;
  int near = 5;
  oct_nearoctree_(h, p, dist, near);
  // Point numbers start at 1, so 0 stands for no point found.
  EXPECT_EQ(near, 0);
  oct_freeoctree_(&h);
  EXPECT_EQ(h, 0);
  oct_freeoctree_(&h);  // already freed: nothing
  oct_freeoctree_(nullptr);
  EXPECT_EQ(h, 0);
}
