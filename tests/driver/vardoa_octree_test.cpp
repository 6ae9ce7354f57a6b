#include "driver/vardoa_octree.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A holder made and emptied over the box, freed at the end.
struct Filter {
  PointOctree h;
  explicit Filter(const double* box) {
    EXPECT_EQ(vardoa_newoctree(&h), 0);
    EXPECT_EQ(vardoa_emptypoifilter(&h, box), 0);
  }
  ~Filter() { vardoa_freeoctree(&h); }
};

const double kBox[6] = {-1e-10, 10 + 1e-10, -1e-10, 10 + 1e-10, -1e-10, 5 + 1e-10};

}  // namespace

TEST(PointFilterHolder, CreationAndRelease) {
  EXPECT_EQ(vardoa_newoctree(nullptr), 1);
  EXPECT_EQ(vardoa_freeoctree(nullptr), 1);
  PointOctree h;
  h.shift[1] = 4.0;
  h.scale = 2.5;
  ASSERT_EQ(vardoa_newoctree(&h), 0);
  EXPECT_EQ(h.noct, 0);
  EXPECT_EQ(h.ndim, 3);
  EXPECT_EQ(h.nrbox, 6);
  EXPECT_EQ(h.nlist, 60001);
  EXPECT_EQ(h.mocta, 3000002);
  EXPECT_EQ(h.nioct, 11);
  EXPECT_NE(h.octi, nullptr);
  EXPECT_NE(h.octr, nullptr);
  EXPECT_EQ(h.list1, nullptr);
  EXPECT_EQ(h.list2, nullptr);
  EXPECT_EQ(h.plink, nullptr);
  EXPECT_EQ(h.shift[1], 4.0);  // the transform is left alone
  EXPECT_EQ(h.scale, 2.5);
  // Not yet a filter: the queries find nothing and say so.
  const double p[3] = {1, 1, 1};
  int32_t near = 9;
  double d2 = 0;
  EXPECT_EQ(vardoa_keepcloser(&h, 0, p, p, &near, &d2), 1);
  EXPECT_EQ(near, 0);
  EXPECT_EQ(vardoa_inspoifilter(&h, 1, p, 1), 1);
  EXPECT_EQ(vardoa_freeoctree(&h), 0);
  EXPECT_EQ(h.octi, nullptr);
  EXPECT_EQ(h.octr, nullptr);
  EXPECT_EQ(vardoa_freeoctree(&h), 0);  // twice frees once
}

TEST(PointFilterHolder, NearPointsAreRefusedFartherOnesAccepted) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  const int n = 3000;
  std::vector<double> xyz;
  for (int i = 0; i < n; ++i) xyz.insert(xyz.end(), {10 * U(rng), 10 * U(rng), 5 * U(rng)});
  Filter f(kBox);
  // Empty filter: no nearest point.
  int32_t near = 7;
  double d2 = 0;
  EXPECT_EQ(vardoa_keepcloser(&f.h, n, xyz.data(), &xyz[0], &near, &d2), 0);
  EXPECT_EQ(near, 0);
  EXPECT_EQ(d2, 1e30);
  for (int i = 1; i <= n; ++i) ASSERT_EQ(vardoa_inspoifilter(&f.h, n, xyz.data(), i), 0);
  // Candidates at a stored point, or moved off it by a distance below and above the merging
  // distance of the callers (squared distance 1e-15).
  const struct {
    double offset;
    bool refused;
  } cases[] = {{0.0, true}, {1e-9, true}, {2e-8, true}, {1e-7, false}, {1e-4, false}};
  for (const auto& c : cases) {
    for (int i = 1; i <= n; i += 37) {
      const double* p = &xyz[3 * std::size_t(i - 1)];
      const double dir[3] = {U(rng) - 0.5, U(rng) - 0.5, U(rng) - 0.5};
      const double l = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
      const double q[3] = {p[0] + c.offset * dir[0] / l, p[1] + c.offset * dir[1] / l, p[2] + c.offset * dir[2] / l};
      ASSERT_EQ(vardoa_keepcloser(&f.h, n, xyz.data(), q, &near, &d2), 0);
      const bool refused = near > 0 && d2 < 1e-15;
      EXPECT_EQ(refused, c.refused) << "point " << i << " offset " << c.offset;
      if (c.refused) {
        EXPECT_EQ(near, i);
        EXPECT_NEAR(d2, c.offset * c.offset, 1e-20);
      }
      int32_t keep = 0;
      ASSERT_EQ(vardoa_keeppoint(&f.h, n, xyz.data(), q, &keep), 0);
      EXPECT_EQ(keep, c.offset == 0.0 ? -i : 1);
    }
  }
  // Emptied again: nothing is found.
  ASSERT_EQ(vardoa_emptypoifilter(&f.h, kBox), 0);
  EXPECT_EQ(vardoa_keepcloser(&f.h, n, xyz.data(), &xyz[0], &near, &d2), 0);
  EXPECT_EQ(near, 0);
  EXPECT_EQ(d2, 1e30);
}
