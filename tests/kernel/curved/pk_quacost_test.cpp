// The quality of a curved triangle after a trial move of two of its nodes: against the quality of
// the moved triangle itself, the metrics taken from the background, everything restored, and the
// failed localisations.
#include "kernel/curved/pk_quacost.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/curved/p2_quality.hpp"
#include "pkfix.hpp"

namespace {

// The 2 x 2 grid of [0, 1]^2 and its triangle 1 (vertices 1, 2, 5), whose three mid-edge nodes
// are the local entries 1..3 with the directions (1, 0), (0, 1), (1, 1).
struct Move {
  pkfix::Fix f;
  int lnode[3] = {0, 0, 0};
  double ldir[6] = {1, 0, 0, 1, 1, 1};
  int lguess[3] = {1, 1, 1};
  explicit Move(pkfix::MetricFn metric = pkfix::unit_metric) {
    f.square(2, 1.0, metric);
    for (int j = 1; j <= 3; ++j) lnode[j - 1] = f.m.bfaho(j, 1);
  }
  BissecTri tri() const { return {f.m.nface, f.m.bface, f.m.bfaho, 1}; }
  double quality() const { return p2_triqualaniso_(f.m.nface, f.m.bface, f.m.bfaho, f.m.coord, f.m.met, 1, 1, 0, 0, 0, 2); }
  double trial(int i1, int i2, double s1, double s2, int& ierr, int ifback = 1) {
    return opt_bissecqual_(f.m.coord, f.m.met, Vec1<const int>(lnode), Cols<const double>(ldir, 2), i1, i2, s1, s2,
                           f.back, ifback, Vec1<int>(lguess), tri(), ierr);
  }
};

}  // namespace

TEST(BissecQuality, MovedNodesInAConstantMetric) {
  Move mv;
  const std::vector<double> coord0 = mv.f.coord, met0 = mv.f.met;
  int ierr = -3;
  // no move: the triangle's own quality
  EXPECT_DOUBLE_EQ(mv.trial(1, 2, 0.0, 0.0, ierr), mv.quality());
  EXPECT_EQ(ierr, 0);
  // nodes 1 and 3 moved: the quality of the moved triangle, and the mesh given back as it was
  const double q = mv.trial(1, 3, 0.05, -0.04, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(mv.f.coord, coord0);
  EXPECT_EQ(mv.f.met, met0);
  double* a = mv.f.x(mv.lnode[0]);
  double* c = mv.f.x(mv.lnode[2]);
  a[0] += 0.05;
  c[0] -= 0.04;
  c[1] -= 0.04;
  EXPECT_NEAR(q, mv.quality(), 1e-12 * q);
  EXPECT_GT(q, 0.0);
}

TEST(BissecQuality, MetricsComeFromTheBackground) {
  // a metric that varies along x; the nodes' own metric slots hold something else, which the
  // trial ignores and gives back
  auto metric = [](double x, double, double* m) {
    const double v[6] = {1.0 + 8.0 * x, 0.5, 0, 2.0, 0, 1};
    std::copy(v, v + 6, m);
  };
  Move good(metric), odd(metric);
  for (int j = 0; j < 2; ++j) {
    double* m = odd.f.met.data() + 6 * (odd.lnode[j] - 1);
    const double v[6] = {100, 0, 0, 1, 0, 100};
    std::copy(v, v + 6, m);
  }
  const std::vector<double> met0 = odd.f.met;
  int e1 = 0, e2 = 0;
  const double qg = good.trial(2, 1, 0.03, 0.02, e1), qo = odd.trial(2, 1, 0.03, 0.02, e2);
  EXPECT_EQ(e1, 0);
  EXPECT_EQ(e2, 0);
  EXPECT_DOUBLE_EQ(qg, qo);
  EXPECT_EQ(odd.f.met, met0);
  // the slots' own metrics would give another quality
  odd.f.x(odd.lnode[1])[0] += 0.03;
  odd.f.x(odd.lnode[0])[0] += 0.02;
  EXPECT_GT(std::fabs(odd.quality() - qo), 1e-3 * qo);
  // the guess faces follow the moved nodes
  EXPECT_GE(good.lguess[0], 1);
  EXPECT_GE(good.lguess[1], 1);
}

TEST(BissecQuality, FailedLocalisationChangesNothing) {
  Move mv;
  const std::vector<double> coord0 = mv.f.coord, met0 = mv.f.met;
  int ierr = 0;
  // not a live background face
  EXPECT_EQ(mv.trial(1, 2, 0.01, 0.01, ierr, 0), 0.0);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(mv.trial(1, 2, 0.01, 0.01, ierr, mv.f.bnface + 1), 0.0);
  EXPECT_EQ(ierr, 1);
  // a flat background face gives no normal: the localisation accepts nothing
  mv.f.bfaces[0] = 1, mv.f.bfaces[1] = 2, mv.f.bfaces[2] = 3;
  EXPECT_EQ(mv.trial(1, 2, 0.01, 0.01, ierr, 1), 0.0);
  EXPECT_NE(ierr, 0);
  EXPECT_EQ(mv.f.coord, coord0);
  EXPECT_EQ(mv.f.met, met0);
}
