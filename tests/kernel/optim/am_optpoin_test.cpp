#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/optim/am_optpoin.hpp"

namespace {

// A star: point 1 at the origin joined to points 2..n, nothing else joined; metrics per point.
struct Star {
  std::vector<double> c0, c1, m0, m1;
  std::vector<int> start, adj, fix, fix2, host;
  int np = 0;
  explicit Star(const std::vector<std::array<double, 3>>& pts, double m = 1.0) {
    np = int(pts.size());
    for (const auto& p : pts) c0.insert(c0.end(), p.begin(), p.end());
    for (int i = 0; i < np; ++i) m0.insert(m0.end(), {m, 0, 0, m, 0, m});
    c1.assign(c0.size(), -7.0);
    m1.assign(m0.size(), -7.0);
    start.push_back(1);
    for (int j = 2; j <= np; ++j) adj.push_back(j);
    start.push_back(np);
    for (int i = 2; i <= np; ++i) start.push_back(np);  // the others have no neighbour
    fix.assign(np, 0);
    fix2.assign(np, 0);
    host.assign(np, 1);
  }
  std::string run(int ifix = 0, int irelo = 0, const VolBack& bk = VolBack{}) {
    return capture::output_of([&] {
      optpoin_(np, Vec1<const int>(fix.data()), Vec1<const int>(fix2.data()), ifix, Cols<const double>(c0.data(), 3),
               Cols<double>(c1.data(), 3), Cols<const double>(m0.data(), 6), Cols<double>(m1.data(), 6),
               Vec1<const int>(start.data()), Vec1<const int>(adj.data()), irelo, bk, Vec1<int>(host.data()));
    });
  }
  double x(int i, int k) const { return c1[std::size_t(3 * (i - 1) + k)]; }
};

}  // namespace

TEST(Optpoin, TargetsAtUnitMetricLength) {
  // all edges of unit length: point 1 stays; the closing line reads 0 and 0
  Star unit({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}});
  const std::string out = unit.run();
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(unit.x(1, k), 0.0, 1e-15);
  EXPECT_TRUE(capture::has(out, " nerror  ")) << out;
  EXPECT_EQ(unit.c0, unit.c1);  // every point copied, none moved
  EXPECT_EQ(unit.m0, unit.m1);

  // a single neighbour at metric length 2 (Euclidean 1 in the metric 4 I): a twentieth of the way
  Star two({{0, 0, 0}, {1, 0, 0}}, 4.0);
  two.run();
  EXPECT_NEAR(two.x(1, 0), 0.05, 1e-15);
  EXPECT_NEAR(two.x(1, 1), 0.0, 1e-15);

  // the same edge at metric length 2 in the identity: the target is the midpoint again
  Star far({{0, 0, 0}, {0, 2, 0}});
  far.run();
  EXPECT_NEAR(far.x(1, 1), 0.1, 1e-15);
}

TEST(Optpoin, IgnoredNeighboursAndFixedPointsAreCopied) {
  // a neighbour at metric length below 1e-10 gives nothing: the point stays and is not relocated
  Star tiny({{0, 0, 0}, {1, 0, 0}}, 1e-22);
  tiny.host[0] = 99;
  tiny.run(0, 1);
  EXPECT_EQ(tiny.c0, tiny.c1);
  EXPECT_EQ(tiny.host[0], 99);

  // the first flag always fixes, the second only under the fixing switch
  Star f({{0, 0, 0}, {3, 0, 0}});
  f.fix[0] = 1;
  f.run();
  EXPECT_EQ(f.c0, f.c1);
  f.fix[0] = 0, f.fix2[0] = 1;
  f.run(0);
  EXPECT_NE(f.x(1, 0), 0.0);
  f.run(1);
  EXPECT_EQ(f.c0, f.c1);

  // a neighbour that is the point itself is reported and skipped
  Star self({{0, 0, 0}, {0, 0, 0}});
  const std::string out = self.run();
  EXPECT_TRUE(capture::has(out, " gros pb here ")) << out;
  EXPECT_EQ(self.c0, self.c1);
}

TEST(Optpoin, RelocationInterpolatesTheBackgroundMetric) {
  // background: one large tetrahedron carrying log(4) I at every vertex
  std::vector<double> bc = {-10, -10, -10, 10, -10, -10, -10, 10, -10, -10, -10, 10};
  std::vector<int> bt = {1, 2, 3, 4}, bn = {0, 0, 0, 0}, stamp = {0};
  const double l4 = std::log(4.0);
  std::vector<double> lm;
  for (int i = 0; i < 4; ++i) lm.insert(lm.end(), {l4, 0, 0, l4, 0, l4});
  StampCounter counter;
  WalkRandom rng;
  VolBack bk;
  bk.walk.npoin = 4, bk.walk.nelem = 1;
  bk.walk.coord = Cols<const double>(bc.data(), 3);
  bk.walk.intmat = Cols<const int>(bt.data(), 4);
  bk.walk.esuel = Cols<const int>(bn.data(), 4);
  bk.logmet = Cols<const double>(lm.data(), 6);
  bk.tstamp = Vec1<int>(stamp.data());
  bk.counter = &counter, bk.rng = &rng;

  Star s({{-8, -8, -8}, {-6, -8, -8}});
  s.host[0] = 1;
  const std::string out = s.run(0, 1, bk);
  EXPECT_NEAR(s.x(1, 0), -7.9, 1e-12);
  for (int k : {0, 3, 5}) EXPECT_NEAR(s.m1[std::size_t(k)], 4.0, 1e-12);
  EXPECT_DOUBLE_EQ(s.m1[1], 0.0);
  EXPECT_EQ(s.m1[6], 1.0);  // point 2 has no neighbour: copied
  EXPECT_EQ(s.host[0], 1);

  // a moved point outside the background keeps its metric and counts one error
  Star o({{20, 20, 20}, {22, 20, 20}});
  const std::string out2 = o.run(0, 1, bk);
  EXPECT_EQ(o.m1[0], 1.0);
  EXPECT_TRUE(capture::has(out2, "1\n")) << out2;
}

TEST(Optpoin, MeanDisplacement) {
  std::vector<double> a = {0, 0, 0, 1, 1, 1}, b = {3, 4, 0, 1, 1, 1};
  EXPECT_EQ(respoi_(2, Cols<const double>(a.data(), 3), Cols<const double>(a.data(), 3)), 0.0);
  EXPECT_DOUBLE_EQ(respoi_(2, Cols<const double>(a.data(), 3), Cols<const double>(b.data(), 3)), 2.5);
}
