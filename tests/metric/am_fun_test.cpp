/*
 * Checks the analytic functions numbered by n and the error statistics built on them. Values,
 * gradients and Hessians are compared with numbers worked out by hand and, close to the steep
 * layer of functions 10 to 13, with central differences; printed texts are captured and compared
 * as strings. A symmetric 3x3 matrix is held as six numbers in the order xx, xy, xz, yy, yz, zz.
 * Such Hessians are also passed to am_staterr_, whose printed report and hessian_error.dat record
 * are both read back.
 */
#include "metric/am_fun.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/fixtures.hpp"

namespace {

using capture::count_of;
using capture::has;
using capture::output_of;

}  // namespace

TEST(AnalyticFunctions, ValuesAndExactDerivatives) {
  struct Case {
    int n;
    double p[3];
    double f, g[3], h[6];
  };
  const double e10 = std::exp(-10.0);
  const Case cases[] = {
      {14, {1, 2, 3}, 15, {2, -4, 12}, {2, 0, 0, -2, 0, 4}},
      {14, {-0.5, 0, 0.25}, 0.375, {-1, 0, 1}, {2, 0, 0, -2, 0, 4}},
      {15, {0, 7, 7}, 1, {0, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {15, {0.1, 7, 7}, 0, {0, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {10, {0.5, 0, 2}, 1 - e10, {0, 0, 10 * e10}, {0, 0, 0, 10 * e10 * 16 / 32, 0, 10 * e10 * -320 / 32}},
      {16, {1, 2, 3}, 0, {0, 0, 0}, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // The start values differ from the expected results, so an entry that a routine leaves
    // unwritten fails its check. Function 16 therefore has to be answered with explicit zeros.
    double f = -1, g[3] = {9, 9, 9}, h[6] = {9, 9, 9, 9, 9, 9};
    am_evalfun_(c.n, c.p, f);
    am_evalgra_(c.n, c.p, g);
    am_evalhes_(c.n, c.p, h);
    EXPECT_NEAR(f, c.f, 1e-15) << c.n;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(g[k], c.g[k], 1e-15) << c.n << " gradient " << k;
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(h[k], c.h[k], 1e-15) << c.n << " Hessian " << k;
  }

  // Outside the unit cylinder the derivatives of functions 10 to 13 are those of the function:
  // central differences agree.
  for (int n : {10, 11, 12, 13}) {
    // n = 10 to 13 gives lambda = 10 to 10000. The layer around r = 1 is about 1/lambda thick, so
    // the offset of the point and the step both shrink with it.
    const double lambda = std::pow(10.0, n - 9);
    const double p[3] = {0.3, 0.6, 0.8 + 2.0 / lambda};  // r just above 1
    // lambda * step is 0.001 for each n while r - 1 is about 1.6/lambda, so the stencil stays on
    // the outer side of r = 1, where the absolute value has its kink.
    const double step = 1e-3 / lambda;
    auto f = [&](double dx, double dy, double dz) {
      const double q[3] = {p[0] + dx, p[1] + dy, p[2] + dz};
      double v;
      am_evalfun_(n, q, v);
      return v;
    };
    double g[3], h[6];
    am_evalgra_(n, p, g);
    am_evalhes_(n, p, h);
    const double gy = (f(0, step, 0) - f(0, -step, 0)) / (2 * step);
    const double gz = (f(0, 0, step) - f(0, 0, -step)) / (2 * step);
    const double hyy = (f(0, step, 0) - 2 * f(0, 0, 0) + f(0, -step, 0)) / (step * step);
    const double hzz = (f(0, 0, step) - 2 * f(0, 0, 0) + f(0, 0, -step)) / (step * step);
    const double hyz =
        (f(0, step, step) - f(0, step, -step) - f(0, -step, step) + f(0, -step, -step)) / (4 * step * step);
    // x does not enter r, so the x derivative and the three Hessian entries that involve x are
    // exactly zero, not merely small.
    EXPECT_EQ(g[0], 0.0);
    EXPECT_NEAR(g[1], gy, 1e-5 * std::fabs(gy)) << n;
    EXPECT_NEAR(g[2], gz, 1e-5 * std::fabs(gz)) << n;
    // Second derivatives grow with lambda squared, a factor of 100 at n = 10 and 1e8 at n = 13, so
    // the tolerance has to grow with them.
    const double scale = lambda * lambda * std::exp(-2.0);
    EXPECT_NEAR(h[3], hyy, 1e-4 * scale) << n;
    EXPECT_NEAR(h[4], hyz, 1e-4 * scale) << n;
    EXPECT_NEAR(h[5], hzz, 1e-4 * scale) << n;
    for (int k : {0, 1, 2}) EXPECT_EQ(h[k], 0.0);
  }
}

TEST(AnalyticFunctions, Formulas) {
  struct Case {
    int n;
    const char* text;
  };
  const Case cases[] = {
      {10, "  ro = 1.0; \n  lambda = 10; \n  r = sqrt(y*y+z*z);\n  f(x,y,z) = 1.0 - exp(-lambda*fabs(r-ro))\n     \n"},
      {13, "  ro = 1.0; \n  lambda = 10000; \n  r = sqrt(y*y+z*z);\n  f(x,y,z) = 1.0 - exp(-lambda*fabs(r-ro))\n     \n"},
      {14, "  f(x,y,z) = x^2 - y^2 + 2 z^2 \n     \n"},
      {15, "   unknown function \n     \n"},
      {3, "   unknown function \n     \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(output_of([&] { am_printfun_(c.n); }), c.text) << c.n;
}

TEST(AnalyticFunctions, SizeRatiosAlongDirections) {
  const double h[6] = {2, 0, 0, -2, 0, 4}, h4[6] = {8, 0, 0, -8, 0, 16}, zero[6] = {};
  const double dirs[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double r[3];
  am_errorhesdir_(3, h, h, 10.0, dirs, r);
  for (double x : r) EXPECT_NEAR(x, 1.0, 1e-14);
  // Curvatures four times as large give sqrt(8/2) = 2 along each axis. The sign is dropped: -2 and
  // -8 along y give 2 as well.
  am_errorhesdir_(3, h, h4, 10.0, dirs, r);
  for (double x : r) EXPECT_NEAR(x, 2.0, 1e-14);
  am_errorhesdir_(3, zero, h, 1.0, dirs, r);  // the zero Hessian counts as size hmax
  // With hmax = 1 a curvature counts as at least 1/hmax^2 = 1, so the ratios are sqrt(2/1),
  // sqrt(2/1) and sqrt(4/1).
  EXPECT_NEAR(r[0], std::sqrt(2.0), 1e-14);
  EXPECT_NEAR(r[1], std::sqrt(2.0), 1e-14);
  EXPECT_NEAR(r[2], 2.0, 1e-14);
  am_errorhesdir_(3, h, zero, 0.5, dirs, r);  // every curvature below 1/hmax^2: the same sizes
  // The floor is 1/0.5^2 = 4: the curvatures 2, 2 and 4 and the zeros all count as 4.
  for (double x : r) EXPECT_NEAR(x, 1.0, 1e-14);
}

// Function 14 with recovered Hessians exact but for the z curvature: the statistics take the
// directions z, x, y in that order, count only the interior vertices and keep boundary extremes
// apart.
TEST(AnalyticFunctions, ErrorStatistics) {
  const readers::InDir here("fun_error_stats");
  ASSERT_TRUE(here.ok());
  const int np = 10;
  std::vector<double> coord, hes, w(np, 0.5);
  std::vector<int> lpoib(np, 0);
  for (int i = 0; i < np; ++i) {
    for (double x : {0.1 * i, 1.0 - 0.1 * i, 0.3}) coord.push_back(x);
    for (double x : {2.0, 0.0, 0.0, -2.0, 0.0, 16.0}) hes.push_back(x);
  }
  // Any nonzero mark, 1 or 2, makes a boundary vertex; eight interior ones remain.
  lpoib[0] = 1;
  lpoib[9] = 2;
  hes[6 * 9 + 5] = 4.0;  // a boundary vertex recovered exactly
  // With the old record gone, the one read below can only come from this call.
  std::remove("hessian_error.dat");
  const std::string out = output_of([&] {
    am_staterr_(14, np, {coord.data(), 3}, Vec1<const int>(lpoib.data()), Vec1<const double>(w.data()),
                {hes.data(), 6});
  });
  const std::size_t d1 = out.find("  Error on direction            1");
  const std::size_t d2 = out.find("  Error on direction            2");
  const std::size_t d3 = out.find("  Error on direction            3");
  ASSERT_TRUE(d1 != std::string::npos && d2 != std::string::npos && d3 != std::string::npos) << out;
  // Direction 1 (z): sqrt(16/4) = 2 at the 8 interior vertices, 80 % of all 10.
  const std::string first = out.substr(d1, d2 - d1), second = out.substr(d2, d3 - d2);
  EXPECT_TRUE(has(first, "      1       < hnum/hexact < 10                   8        80.00 %\n")) << first;
  EXPECT_TRUE(has(first, "    max_volume  hnum/hexact =        2.00000000000000\n")) << first;
  EXPECT_TRUE(has(first, "    max_surface hnum/hexact =        2.00000000000000\n")) << first;
  // The last vertex has the exact z curvature, so its ratio sqrt(4/4) = 1 is the surface minimum,
  // while the first one keeps the surface maximum at 2.
  EXPECT_TRUE(has(first, "    min_surface hnum/hexact =        1.00000000000000\n")) << first;
  // A ratio of exactly 1 falls in the bracket that ends at 1, not in the one that starts there.
  EXPECT_TRUE(has(second, "      0.1     < hnum/hexact < 1                    8        80.00 %\n")) << second;
  EXPECT_EQ(count_of(out, " %\n"), 3);
  EXPECT_TRUE(has(out, "  Error ||H_exact        ||               = ")) << out;
  // The directional errors: w |16 - 4| per interior vertex along z only.
  EXPECT_TRUE(has(out, "  || h_exact(           1), - h_num(           1) || =        6.92820323027551\n")) << out;
  EXPECT_TRUE(has(out, "  || h_exact(           2), - h_num(           2) || =        0.00000000000000\n")) << out;
  const std::string rec = fixtures::slurp("hessian_error.dat");
  EXPECT_EQ(rec.substr(0, 10), "        10");
  // The record is one line: a vertex count 10 characters wide, five values of 20 characters and
  // the newline.
  EXPECT_EQ(rec.size(), 10u + 5 * 20 + 1);
  // Offset 50 is the third value, the z error of the report: sqrt(8 * 0.5 * 12) = sqrt(48) =
  // 6.9282.
  EXPECT_EQ(rec.substr(50, 20), "      0.69282032E+01") << rec;

  // No function selected: nothing at all.
  EXPECT_EQ(output_of([&] {
              am_staterr_(0, np, {coord.data(), 3}, Vec1<const int>(lpoib.data()), Vec1<const double>(w.data()),
                          {hes.data(), 6});
            }),
            "");
  // Functions 10 to 13 on the x axis: the vertex there is left out, nothing fails.
  std::vector<double> axis = {0, 0, 0, 1, 0, 2};
  // The first vertex has r = 0, where y/r and z/r are undefined; the second has r = 2 and alone
  // supplies the three percentage lines.
  std::vector<int> inner(2, 0);
  std::vector<double> h2(12, 0.0);
  const std::string o2 = output_of([&] {
    am_staterr_(10, 2, {axis.data(), 3}, Vec1<const int>(inner.data()), Vec1<const double>(w.data()),
                {h2.data(), 6});
  });
  EXPECT_EQ(count_of(o2, " %\n"), 3) << o2;
}
