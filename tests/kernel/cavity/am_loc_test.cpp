#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/cavity/am_loc.hpp"

namespace {

// Two tetrahedra sharing vertex 4 = (0,0,1): (1,2,3,4) over the base z = 0 and (4,5,7,6) under the
// plane z = 2; every vertex carries the metric diag(a, a, b). The background is one large
// tetrahedron carrying the logarithm of the same metric, or a small one away from the mesh.
struct HeightFix {
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.2, 0.2, 1, 0, 0, 2, 0, 1, 2, 1, 0, 2};
  std::vector<int> intmat = {1, 2, 3, 4, 4, 5, 7, 6};
  std::vector<double> met, vele1 = {2e4, 5e5};
  std::vector<double> bc, lm;
  std::vector<int> bt = {1, 2, 3, 4}, bn = {0, 0, 0, 0}, stamp = {0}, hint;
  StampCounter counter;
  WalkRandom rng;
  VolBack bk;
  HeightFix(double a, double b, bool far_background = false) {
    for (int i = 0; i < 7; ++i) met.insert(met.end(), {a, 0, 0, a, 0, b});
    const double o = far_background ? 50.0 : 0.0;
    bc = {o - 10, o - 10, o - 10, o + 30, o - 10, o - 10, o - 10, o + 30, o - 10, o - 10, o - 10, o + 30};
    for (int i = 0; i < 4; ++i) lm.insert(lm.end(), {std::log(a), 0, 0, std::log(a), 0, std::log(b)});
    hint.assign(7, 1);
    bk.walk.npoin = 4, bk.walk.nelem = 1;
    bk.walk.coord = Cols<const double>(bc.data(), 3);
    bk.walk.intmat = Cols<const int>(bt.data(), 4);
    bk.walk.esuel = Cols<const int>(bn.data(), 4);
    bk.logmet = Cols<const double>(lm.data(), 6);
    bk.tstamp = Vec1<int>(stamp.data());
    bk.counter = &counter, bk.rng = &rng;
  }
  int run(int n, const int* ball, const int* ipos, double* p) {
    int ierr = -5;
    am_optimsmooquanl_(7, 0, Cols<const double>(coord.data(), 3), Cols<const double>(met.data(), 6),
                       Cols<const int>(intmat.data(), 4), Vec1<const double>(vele1.data()), 4, n, ball, ipos, p, bk,
                       Vec1<int>(hint.data()), ierr);
    return ierr;
  }
};

}  // namespace

TEST(OptimSmooQuaNl, ConstantMetricGivesTheUnitHeightAfterOneIteration) {
  HeightFix f(1.0, 4.0);
  const int ball[1] = {1}, ipos[1] = {4};
  double p[3] = {-9, -9, -9};
  const int before = f.counter.value;
  EXPECT_EQ(f.run(1, ball, ipos, p), 0);
  // above the centroid of (1,2,3) along +z at sqrt(2/3) / sqrt(4)
  EXPECT_NEAR(p[0], 1.0 / 3.0, 1e-14);
  EXPECT_NEAR(p[1], 1.0 / 3.0, 1e-14);
  EXPECT_NEAR(p[2], 0.81649658092772 / 2.0, 1e-13);
  EXPECT_EQ(f.counter.value - before, 2);  // two locations: the second finds the height already unit
  EXPECT_EQ(f.hint[3], 1);
}

TEST(OptimSmooQuaNl, CappedWeightsAverageEquallyAndFailuresKeepTheUnitNormal) {
  HeightFix f(1.0, 1.0);
  const int ball[2] = {1, 2}, ipos[2] = {4, 1};
  double a[3], b[3], both[3];
  ASSERT_EQ(f.run(1, ball, ipos, a), 0);
  ASSERT_EQ(f.run(1, ball + 1, ipos + 1, b), 0);
  ASSERT_EQ(f.run(2, ball, ipos, both), 0);
  EXPECT_NEAR(b[2], 2.0 - 0.81649658092772, 1e-13);  // below the upper face
  for (int q = 0; q < 3; ++q) EXPECT_NEAR(both[q], 0.5 * (a[q] + b[q]), 1e-14);

  // a first location that fails leaves the centroid plus the unit normal, with its error
  HeightFix g(1.0, 4.0, true);
  double p[3];
  EXPECT_EQ(g.run(1, ball, ipos, p), 1);
  EXPECT_NEAR(p[2], 1.0, 1e-14);
  EXPECT_NEAR(p[0], 1.0 / 3.0, 1e-14);

  // an empty ball has nothing to average
  double q[3] = {7, 7, 7};
  EXPECT_EQ(f.run(0, ball, ipos, q), 2);
  EXPECT_EQ(q[0], 7.0);
}
