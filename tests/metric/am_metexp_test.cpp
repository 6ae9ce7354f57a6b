/*
 * Checks the logarithm and exponential of metric tensors, both computed in place on columns of six
 * packed entries. getexpmet_ is run on the array getlogmet_ has just overwritten, so the two calls
 * together must restore the input. Other cases feed negative, zero or NaN entries and check the
 * repair, the printed lines or the fatal code, and the last reads a written log-metric back from
 * its file.
 */
#include "metric/am_metexp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "support/fatal.hpp"

namespace {

using capture::output_of;
using capture::count_of;

// The tolerance is absolute, so 0.0 demands exact equality. b needs six entries, since the loop
// indexes it without a check.
void expect_near6(const double* a, std::vector<double> b, double tol) {
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(a[k], b[std::size_t(k)], tol) << "component " << k + 1;
}

}  // namespace

TEST(MetricLogExp, LogThenExpGivesBackPositiveMetrics) {
  // Three metrics with stride 8 (two padding values each that must stay untouched).
  std::vector<double> a = {4, 1, 0.5, 3, 0.2, 2, -7, -7,    //
                           1, 0, 0, 1, 0, 1, -7, -7,        //
                           0.25, 0, 0, 0.25, 0, 0.25, -7, -7};
  const std::vector<double> orig = a;
  Cols<double> met(a.data(), 8);
  const std::string out = output_of([&] { getlogmet_(3, met); });
  EXPECT_EQ(out, "");
  // Identity has the zero log; 1/h^2 with h = 2 has -2 log 2 on the diagonal.
  expect_near6(met.col(2), {0, 0, 0, 0, 0, 0}, 1e-14);
  const double d = -2 * std::log(2.0);
  expect_near6(met.col(3), {d, 0, 0, d, 0, d}, 1e-14);
  getexpmet_(3, met);
  for (int i = 1; i <= 3; ++i) expect_near6(met.col(i), {orig.begin() + 8 * (i - 1), orig.begin() + 8 * (i - 1) + 6}, 1e-12);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a[std::size_t(8 * i + 6)], -7.0);
  // The zero log-metric has the identity as exponential.
  std::vector<double> z(6, 0.0);
  getexpmet_(1, {z.data(), 6});
  expect_near6(z.data(), {1, 0, 0, 1, 0, 1}, 1e-15);
  // A count of 0 or less changes nothing.
  getexpmet_(0, {z.data(), 6});
  getlogmet_(-1, {z.data(), 6});
  expect_near6(z.data(), {1, 0, 0, 1, 0, 1}, 1e-15);
}

TEST(MetricLogExp, NonPositiveEigenvaluesAreReportedAndRepaired) {
  // Both tensors are diagonal, so the last entry is the offending eigenvalue: -4 is replaced by
  // its absolute value and gives log 4 = 1.386, while 0 is raised to 1e-12 and gives about -27.6.
  std::vector<double> a = {1, 0, 0, 1, 0, -4, 1, 0, 0, 1, 0, 0};
  const std::string out = output_of([&] { getlogmet_(2, {a.data(), 6}); });
  EXPECT_EQ(count_of(out, "  ## ERROR: GETLOGMET: INVALID METRIC FIELD "), 2);
  EXPECT_EQ(count_of(out, "            EIG-VAL < 0 "), 2);
  expect_near6(a.data(), {0, 0, 0, 0, 0, std::log(4.0)}, 1e-14);
  expect_near6(a.data() + 6, {0, 0, 0, 0, 0, std::log(1e-12)}, 1e-12);

  std::vector<double> b = {1, 0, 0, 1, 0, -4};
  // getlogmet2_ takes the same first tensor silently: the eigenvalues 1 become log 1 = 0, but -4
  // is kept.
  EXPECT_EQ(output_of([&] { getlogmet2_(1, {b.data(), 6}); }), "");
  expect_near6(b.data(), {0, 0, 0, 0, 0, -4}, 1e-14);
}

TEST(MetricLogExp, IsotropicValueAndFailedDecomposition) {
  double m[6] = {9, 9, 9, 9, 9, 9};
  sethmax3_(m, 0.25);
  expect_near6(m, {0.25, 0, 0, 0.25, 0, 0.25}, 0.0);
  // A tensor that cannot be decomposed ends the run with code 15.
  double bad[6] = {NAN, 0, 0, 1, 0, 1};
  testing::internal::CaptureStdout();
  try {
    getexpmet_(1, {bad, 6});
    ADD_FAILURE() << "no fatal end";
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 15);
  }
  testing::internal::GetCapturedStdout();
}

TEST(MetricLogarithm, WriterOfALogMetricWritesItsExponential) {
  const double l4 = std::log(4.0);
  const std::vector<double> logmet = {l4, 0, 0, l4, 0, l4};
  readers::captured([&] { gmfwrtmetlog_("log.sol", 3, 1, {logmet.data(), 6}); });
  const auto k = readers::read_kwd("log.sol", GmfSolAtVertices);
  ASSERT_EQ(k.reals.size(), 1u);
  // The file order puts the diagonal at 0, 2 and 5, whereas in memory it sits at 0, 3 and 5.
  for (int j : {0, 2, 5}) EXPECT_NEAR(k.reals[0][std::size_t(j)], 4.0, 1e-12);
  for (int j : {1, 3, 4}) EXPECT_NEAR(k.reals[0][std::size_t(j)], 0.0, 1e-12);
}
