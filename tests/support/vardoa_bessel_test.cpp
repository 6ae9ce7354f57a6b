#include "support/vardoa_bessel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

constexpr double kPi = std::numbers::pi;

// Spherical Bessel functions j_n and y_n of orders 0 to 3 in closed form.
void spherical(int n, double x, double& j, double& y) {
  const double s = std::sin(x), c = std::cos(x);
  switch (n) {
    case 0: j = s / x; y = -c / x; break;
    case 1: j = s / (x * x) - c / x; y = -c / (x * x) - s / x; break;
    case 2:
      j = (3 / (x * x) - 1) * s / x - 3 * c / (x * x);
      y = (-3 / (x * x) + 1) * c / x - 3 * s / (x * x);
      break;
    default:
      j = (15 / (x * x * x) - 6 / x) * s / x - (15 / (x * x) - 1) * c / x;
      y = (-15 / (x * x * x) + 6 / x) * c / x - (15 / (x * x) - 1) * s / x;
      break;
  }
}

// Relative closeness with a floor at the scale of the function near its zeros.
void expect_close(double got, double want, double scale, double tol, const char* what, int n, double x) {
  EXPECT_NEAR(got, want, tol * std::fmax(std::fabs(want), scale)) << what << " order " << n << " at " << x;
}

// Arguments that cross every branch: the two-term series (below 1e-4), the backward recurrence,
// Temme's series (below 3), his continued fraction (below 16), the asymptotic forms (from 16 for
// Y, above 25 for J), with their term counts changing at 35 and 130.
const std::vector<double> kArgs = {2e-5, 0.5, 1.0, 2.999, 3.0, 5.0, 10.0, 15.999, 16.0,
                                   20.0, 26.0, 30.0, 36.0, 50.0, 131.0, 200.0, 9999.0};

TEST(Bessel, HalfOrdersMatchTheSphericalFunctionsOfOrdersZeroToThree) {
  for (double x : kArgs) {
    const double f = std::sqrt(2 * x / kPi);  // J_{n+1/2} = sqrt(2x/pi) j_n
    for (int n = 0; n <= 3; ++n) {
      double j, y;
      spherical(n, x, j, y);
      if (x < 1e-3) {
        // the closed forms cancel catastrophically there: the leading terms instead
        j = std::pow(x, n) / (n == 0 ? 1 : n == 1 ? 3 : n == 2 ? 15 : 105);
        y = -(n == 0 ? 1 : n == 1 ? 1 : n == 2 ? 3 : 15) / std::pow(x, n + 1);
      }
      const double scale = f / x;
      double h[2];
      besselh_(h, n, 0.5, x);
      const double tol = x < 1e-3 ? 1e-8 : 1e-11;
      expect_close(besselj_(n, 0.5, x), f * j, scale * 1e-3, tol, "J", n, x);
      expect_close(h[0], f * j, scale * 1e-3, tol, "Re H", n, x);
      expect_close(h[1], f * y, scale * 1e-3, tol, "Im H", n, x);
    }
  }
  // order 0: J(0.5) = sqrt(2/(pi x)) sin x and Y(0.5) = -sqrt(2/(pi x)) cos x
  const double x = 2.5;
  double h[2];
  besselh_(h, 0, 0.5, x);
  EXPECT_NEAR(h[0], std::sqrt(2 / (kPi * x)) * std::sin(x), 1e-15);
  EXPECT_NEAR(h[1], -std::sqrt(2 / (kPi * x)) * std::cos(x), 1e-15);
}

TEST(Bessel, FractionalOrdersMatchTheStandardLibrary) {
  for (double frac : {0.0, 0.25, 0.5, 0.7, 0.999}) {
    for (double x : {0.3, 2.0, 2.999, 7.5, 16.0, 40.0}) {
      const int nord = 12;
      std::vector<double> bj(nord), by(nord);
      int nj = 0, ny = 0;
      rjbesl_(x, frac, nord, bj.data(), nj);
      rybesl_(x, frac, nord, by.data(), ny);
      ASSERT_EQ(nj, nord) << frac << " " << x;
      ASSERT_EQ(ny, nord) << frac << " " << x;
      for (int k = 0; k < nord; ++k) {
        const double nu = frac + k;
        const double j = std::cyl_bessel_j(nu, x), y = std::cyl_neumann(nu, x);
        const double scale = std::sqrt(2 / (kPi * x)) * 1e-3;
        expect_close(bj[size_t(k)], j, scale, 1e-10, "J", k, x);
        expect_close(by[size_t(k)], y, scale, 1e-10, "Y", k, x);
      }
    }
  }
}

TEST(Bessel, AtZeroEveryHalfOrderIsZero) {
  for (int n = 0; n <= 6; ++n) EXPECT_EQ(besselj_(n, 0.5, 0.0), 0.0) << n;
  // order 0 without a fraction is 1 there
  EXPECT_EQ(besselj_(0, 0.0, 0.0), 1.0);
}

TEST(Bessel, AsymptoticAndBackwardRecurrenceAgreeAtThirty) {
  // 31 orders at 30 take the asymptotic form, 32 the backward recurrence: the same values.
  std::vector<double> a(31), b(32);
  int na = 0, nb = 0;
  rjbesl_(30.0, 0.5, 31, a.data(), na);
  rjbesl_(30.0, 0.5, 32, b.data(), nb);
  EXPECT_EQ(na, 31);
  EXPECT_EQ(nb, 32);
  for (int k = 0; k < 31; ++k) {
    const double want = std::cyl_bessel_j(k + 0.5, 30.0);
    EXPECT_NEAR(a[size_t(k)], want, 1e-11 * std::fmax(std::fabs(want), 1e-3)) << k;
    EXPECT_NEAR(b[size_t(k)], want, 1e-11 * std::fmax(std::fabs(want), 1e-3)) << k;
  }
}

TEST(Bessel, YStopsBeforeOverflowWithZerosBeyond) {
  const int nord = 400;
  std::vector<double> by(nord, 7.0);
  int ndone = 0;
  rybesl_(0.01, 0.5, nord, by.data(), ndone);
  ASSERT_GT(ndone, 2);
  ASSERT_LT(ndone, nord);
  EXPECT_TRUE(std::isfinite(by[size_t(ndone - 1)]));
  EXPECT_LT(by[size_t(ndone - 1)], -1e250);
  for (int k = ndone; k < nord; ++k) ASSERT_EQ(by[size_t(k)], 0.0) << k;
  // one order only: nothing written beyond the first entry
  double one[2] = {0.0, 42.0};
  rybesl_(2.0, 0.25, 1, one, ndone);
  EXPECT_EQ(ndone, 1);
  EXPECT_EQ(one[1], 42.0);
  EXPECT_NEAR(one[0], std::cyl_neumann(0.25, 2.0), 1e-13);
}

TEST(Bessel, OutOfRangeArgumentsAreRefused) {
  struct Case {
    double arg, frac;
    int nord, ndone;
  };
  const Case cases[] = {{1.0, 0.5, 0, -1}, {1.0, 0.5, -3, -4}, {1.0, 1.0, 3, -1},
                        {1.0, -0.1, 3, -1}, {-1.0, 0.5, 3, -1}, {2e4, 0.5, 3, -1}};
  for (const Case& c : cases) {
    double b[3] = {5, 5, 5};
    int ndone = 0;
    rjbesl_(c.arg, c.frac, c.nord, b, ndone);
    EXPECT_EQ(ndone, c.ndone) << c.arg << " " << c.frac << " " << c.nord;
    EXPECT_EQ(b[0], 0.0);
    EXPECT_EQ(b[1], 5.0);
  }
  double b[3] = {5, 5, 5};
  int ndone = 0;
  rybesl_(0.0, 0.5, 3, b, ndone);
  EXPECT_EQ(ndone, -1);
  rybesl_(1e8, 0.5, 3, b, ndone);
  EXPECT_EQ(ndone, -1);
}

TEST(Bessel, WrappersReportWhatTheyCannotCompute) {
  const std::string out = capture::output_of([] {
  EXPECT_TRUE(std::isnan(besselj_(1000, 0.5, 1.0)));
  EXPECT_TRUE(std::isnan(besselj_(-1, 0.5, 1.0)));
  EXPECT_TRUE(std::isnan(besselj_(0, 0.5, 2e4)));
  double h[2] = {0, 0};
  besselh_(h, 1000, 0.5, 1.0);
  EXPECT_TRUE(std::isnan(h[0]) && std::isnan(h[1]));
  besselh_(h, 0, 0.5, 0.0);  // Y refuses 0
  EXPECT_TRUE(std::isnan(h[0]) && std::isnan(h[1]));
  besselh_(h, 999, 0.5, 1e-3);  // Y of order 999.5 at 1e-3 overflows
  EXPECT_TRUE(std::isnan(h[1]));
  });
  EXPECT_NE(out.find("  ## ERROR: BESSELJ: ORDER 1000 OUTSIDE 0 TO 999 "), std::string::npos) << out;
  EXPECT_NE(out.find("  ## ERROR: BESSELH: ORDER 1000 OUTSIDE 0 TO 999 "), std::string::npos) << out;
  EXPECT_NE(out.find("  ## ERROR: BESSELH: Y OF ORDER 999"), std::string::npos) << out;
  // the top of the table still computes
  EXPECT_TRUE(std::isfinite(besselj_(999, 0.5, 1000.0)));
}

TEST(Gamma, PolesValuesAndReflection) {
  constexpr double xinf = 1.79e308;
  for (double x : {0.0, -1.0, -2.0, 171.7, 1e-309}) EXPECT_EQ(dgamma_(x), xinf) << x;
  EXPECT_NEAR(dgamma_(0.5), std::sqrt(kPi), 1e-15);
  EXPECT_NEAR(dgamma_(-0.5), -2 * std::sqrt(kPi), 1e-14);
  for (double x : {1e-20, 1e-8, 0.3, 1.0, 1.5, 2.0, 3.7, 11.99, 12.0, 30.5, 100.0, 171.6, -1.5, -2.5, -7.3})
    EXPECT_NEAR(dgamma_(x) / std::tgamma(x), 1.0, x >= 12 ? 1e-9 : 1e-13) << x;
}

}  // namespace
