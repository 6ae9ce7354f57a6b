#include <cmath>
#include <random>

#include "vrent3_lib.hpp"

namespace {

class Bl1SpacingLaw : public vrent3t::Lib {};

struct Law {
  int nbl1;
  double blr1, bldr2, blr2;
  void set() const { bl1_set_ds_param(nbl1, 1.0, bldr2, blr2, blr1, blr2); }
};

// D(n) of the law walked by hand: spacing capped at dsmax, rate blr1 for the first nbl1 nodes,
// then rising by bldr2 up to blr2.
double distance(const Law& l, int n, double ds0, double dsmax) {
  double s = std::min(ds0, dsmax), d = 0, r = l.blr1;
  for (int k = 2; k <= n; ++k) {
    d += s;
    if (k > l.nbl1) r = l.blr1 < l.blr2 ? std::min(r * l.bldr2, l.blr2) : std::max(r / l.bldr2, l.blr2);
    const double rate = k <= l.nbl1 ? l.blr1 : r;
    s = std::min(s * rate, dsmax);
  }
  return d;
}

TEST_F(Bl1SpacingLaw, Table) {
  double s = -7, d = -7;
  // Before configuration nothing is computed and the outputs are left.
  EXPECT_EQ(bl1_ds(3, 0, &s, &d, nullptr, 0, 1e-3, 1, 0), 1);
  int n = -7;
  EXPECT_EQ(bl1_i_s(0, 1e-3, 1, 0.5, &n, 100, 0, nullptr), 1);
  EXPECT_EQ(s, -7);
  EXPECT_EQ(n, -7);

  // The library's configuration of its default-like rates.
  const Law lib{5, 1.2, 1.05, 1.5};
  lib.set();
  int nbl1 = 0, nbl2 = 0, nbl34 = 0;
  double bldr2 = 0, bldr3 = 0, blr1 = 0, blr2 = 0, blr3 = 0;
  ASSERT_EQ(bl1_get_ds_param(&nbl1, &nbl2, &nbl34, &bldr2, &bldr3, &blr1, &blr2, &blr3), 0);
  EXPECT_EQ(nbl2, 10);
  EXPECT_EQ(nbl34, 0);

  // Node 1: the initial spacing (capped) on the wall.
  for (const double ds0 : {1e-3, 5.0}) {
    EXPECT_EQ(bl1_ds(1, 0, &s, &d, nullptr, 0, ds0, 1.0, 0), ds0 >= 1.0 ? -3 : 0);
    EXPECT_EQ(s, std::min(ds0, 1.0));
    EXPECT_EQ(d, 0.0);
  }
  // Against the hand walk, including the phase change and the cap.
  for (int k = 1; k <= 40; ++k) {
    ASSERT_LE(bl1_ds(k, 0, &s, &d, nullptr, 0, 1e-3, 0.05, 0), 0);
    EXPECT_NEAR(d, distance(lib, k, 1e-3, 0.05), 1e-12) << k;
  }

  // A rate of 1 throughout: evenly spaced nodes.
  const Law even{3, 1.0, 1.0, 1.0};
  even.set();
  for (int k : {1, 2, 3, 7, 30}) {
    ASSERT_EQ(bl1_ds(k, 0, &s, &d, nullptr, 0, 0.02, 0.5, 0), 0);
    EXPECT_NEAR(d, (k - 1) * 0.02, 1e-12) << k;
    EXPECT_EQ(s, 0.02);
  }

  // Once the spacing reaches its cap the code says so: -2 short of the thickness, -3 beyond it.
  lib.set();
  EXPECT_EQ(bl1_ds(60, 0, &s, &d, nullptr, 0, 1e-3, 0.01, 1e6), -2);
  EXPECT_EQ(s, 0.01);
  EXPECT_EQ(bl1_ds(60, 0, &s, &d, nullptr, 0, 1e-3, 0.01, 0.05), -3);
  EXPECT_EQ(bl1_ds(60, 0, &s, &d, nullptr, 0, 1e-3, 0.01, 0), -3);
  // Below the cap: 0 short of the thickness, -1 beyond.
  EXPECT_EQ(bl1_ds(4, 0, &s, &d, nullptr, 0, 1e-3, 1, 1.0), 0);
  EXPECT_EQ(bl1_ds(8, 0, &s, &d, nullptr, 0, 1e-3, 1, 1e-3), -1);

  // The inverse: the first node reaching the target.
  for (const double target : {1e-4, 1e-3, 2.2e-3, 0.01, 0.3}) {
    ASSERT_EQ(bl1_i_s(0, 1e-3, 0.05, target, &n, 1000, 0, nullptr), 0);
    EXPECT_GE(distance(lib, n, 1e-3, 0.05), target) << target;
    if (n >= 2) {
      EXPECT_LT(distance(lib, n - 1, 1e-3, 0.05), target) << target;
    }
  }
  // Never beyond nmax.
  ASSERT_EQ(bl1_i_s(0, 1e-3, 0.05, 1e9, &n, 50, 0, nullptr), 0);
  EXPECT_EQ(n, 50);

  // Tabulated law.
  const double tab[] = {0.0, 0.1, 0.3, 0.6};
  ASSERT_EQ(bl1_ds(2, 4, &s, &d, tab, 0, 0, 1, 0), 0);
  EXPECT_DOUBLE_EQ(d, 0.1);
  EXPECT_DOUBLE_EQ(s, 0.2);
  ASSERT_EQ(bl1_i_s(0, 0, 1, 0.25, &n, 100, 4, tab), 0);
  EXPECT_EQ(n, 3);
}

TEST_F(Bl1SpacingLaw, InverseInvertsTheLawForRandomRates) {
  std::mt19937 rng(112);
  std::uniform_real_distribution<double> rate1(1.0, 1.3), rate2(1.05, 2.0), accel(1.001, 1.2), unit(0, 1);
  std::uniform_int_distribution<int> first(0, 12);
  for (int trial = 0; trial < 300; ++trial) {
    const double blr1 = rate1(rng);
    const Law law{first(rng), blr1, accel(rng), std::max(blr1 + 0.01, rate2(rng))};
    law.set();
    const double ds0 = std::pow(10.0, -1 - 4 * unit(rng));
    const double dsmax = ds0 * (1 + 1000 * unit(rng));
    const double target = ds0 * (0.5 + 500 * unit(rng));
    int n = 0;
    ASSERT_EQ(bl1_i_s(0, ds0, dsmax, target, &n, 100000, 0, nullptr), 0);
    double s = 0, d = 0, dprev = 0;
    bl1_ds(n, 0, &s, &d, nullptr, 0, ds0, dsmax, 0);
    bl1_ds(n - 1, 0, &s, &dprev, nullptr, 0, ds0, dsmax, 0);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n << " target " << target);
    EXPECT_GE(d, target);
    if (n >= 2) {
      EXPECT_LT(dprev, target);
    }
  }
}

TEST_F(Bl1SpacingLaw, FlatPlateEstimates) {
  // Turbulent wall units: linear below 3, the wall law from 3 on.
  EXPECT_EQ(bl1_yp_up(2, 2.5), 2.5);
  const double g = 0.41 * 3;
  EXPECT_DOUBLE_EQ(bl1_yp_up(2, 3.0), 3 + 0.12873490358780423 * (std::exp(g) - 1 - g - g * g / 2 - g * g * g / 6));
  EXPECT_GT(bl1_yp_up(2, 3.0), 3.0);
  EXPECT_EQ(bl1_yp_up(7, 3.0), 0.0);
  // Velocity and distance invert each other, laminar and turbulent.
  const double re = 1e6, x = 0.5;
  for (int type : {1, 2}) {
    const double del = bl1_del(type, re, x);
    for (const double u : {0.1, 0.5, 0.8}) {
      const double y = bl1_y_u(type, re, x, u);
      EXPECT_GT(y, 0.0);
      EXPECT_LT(y, 2 * del);
      EXPECT_NEAR(bl1_u_y(type, re, x, y), u, 1e-4) << type << " " << u;
    }
  }
  EXPECT_NEAR(bl1_cf(1, 1e6, 1), 0.664e-3, 1e-12);
  EXPECT_DOUBLE_EQ(bl1_xm(0.5, 2, 0, 2), 2.0);  // t = 1 above s: unchanged
  EXPECT_DOUBLE_EQ(bl1_xm(0.5, 2, 0, 0), 0.5);  // t = 0: lifted to s/2 of the range
}

}  // namespace
