/*
 * Checks the 3-D metric routines against small cases whose answers can be worked out by hand. A
 * metric is six doubles, the upper triangle of a symmetric matrix row by row, so entries 0, 3 and
 * 5 are the diagonal, and a diagonal metric with entry m has size 1 / sqrt(m) along that axis.
 * Polynomials reach the routines as records held by a small owner, and approximate results mostly
 * go through one tolerance helper. Refusals are checked by the zero return together with the
 * captured message.
 */
#include "highorder/qwk_metric3d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "highorder/qwk_pol.hpp"
#include "highorder/qwk_simplex.hpp"

namespace {

// Keeps the degree beside the record because FreePol3D must be given the degree the record was
// allocated with.
struct Pol3 {
  int k;
  Polynomial p;
  explicit Pol3(int deg) : k(deg), p(AllocPol3D(deg)) {}
  ~Pol3() { FreePol3D(k, p); }
};

// Scales the tolerance by the size of the diagonal, so a small off-diagonal entry is judged
// against the whole matrix. For {4, 1, 0.5, 3, 0.2, 2} and rel 0.02 the margin is 0.02 * 9 = 0.18.
void expect_metric_near(const double* got, const double* want, double rel) {
  for (int e = 0; e < 6; ++e)
    EXPECT_NEAR(got[e], want[e], rel * (std::abs(want[0]) + std::abs(want[3]) + std::abs(want[5]))) << e;
}

}  // namespace

TEST(MetricExamination, ConstraintMeanErrorComparisonAndSort) {
  const double X[9] = {1, 2, 0, 0, 1, 0, 0, 0, 3}, p[6] = {1, 0, 0, 1, 1, 2};
  double v[2];
  EvalConstraintLog(X, p, 2, v);
  EXPECT_NEAR(v[0], 1.0, 1e-15);
  EXPECT_NEAR(v[1], 16 + 6 * std::log(6.0), 1e-12);

  Pol3 one(0), sq(2);
  one.p[0][0][0] = 1.0;
  sq.p[2][0][0] = sq.p[0][2][0] = sq.p[0][0][2] = 1.0;
  const double id[6] = {1, 0, 0, 1, 0, 1}, M[6] = {4, 1, 0.5, 3, 0.2, 2};
  EXPECT_NEAR(qwk_EvalMetric(0, one.p, M), 1.0, 1e-12);
  EXPECT_NEAR(qwk_EvalMetric(2, sq.p, id), 1.0, 1e-12);

  const double three[18] = {4, 1, 0.5, 3, 0.2, 2, 1, 0.1, 0, 2, 0.3, 5, 2, 0, 0, 2, 0, 2};
  EXPECT_NEAR(qwk_compareMetric(3, three), 3.00560, 1e-5);
  EXPECT_EQ(qwk_compareMetric(1, three), 0.0);

  const double a = 2.0, b = 2.0, c = 3.0;
  // The larger value compares as -1, so a sort with this comparator runs in descending order.
  EXPECT_EQ(comp_cont(&a, &b), 0);
  EXPECT_EQ(comp_cont(&c, &a), -1);
  EXPECT_EQ(comp_cont(&a, &c), 1);
}

TEST(MetricExamination, EarlierSimplexStaysAdmissible) {
  const double A[6] = {1, 0, 0, 1, 1, 1}, b[3] = {1, 2, 4}, cobj[2] = {1, 1}, x0[2] = {10, 10};
  double x[2] = {0, 0};
  ASSERT_EQ(SimplexeSAVE(3, 2, A, b, cobj, x0, x), 1);
  // The start (10, 10) costs 20. The result has to be admissible and no dearer than that; the
  // optimum 4 is not demanded here.
  EXPECT_LE(x[0] + x[1], 20.0);
  EXPECT_GE(x[0], 1 - 1e-9);
  EXPECT_GE(x[1], 2 - 1e-9);
  EXPECT_GE(x[0] + x[1], 4 - 1e-9);
  const double bad[2] = {0, 0};
  const std::string out = capture::output_of([&] { EXPECT_EQ(SimplexeSAVE(3, 2, A, b, cobj, bad, x), 0); });
  EXPECT_EQ(out, "##ERROR : constraint1    0 x0 is not an admissible point1 1 must be <= 0 \n");
}

TEST(MetricExamination, SelfTestPrintsItsMetricAndWritesTheDisplayFile) {
  readers::InDir dir("simplex_test");
  const std::string out = capture::output_of([] { EXPECT_EQ(qwk_simplex_test(), 0); });
  ASSERT_EQ(out.rfind("  Met 50: ", 0), 0u) << out;
  double m[3] = {};
  ASSERT_EQ(std::sscanf(out.c_str(), "  Met 50: %lf %lf %lf", &m[0], &m[1], &m[2]), 3);
  EXPECT_NEAR(m[0], 31.04, 0.01);
  EXPECT_NEAR(m[1], -79.63, 0.01);
  EXPECT_NEAR(m[2], 629.38, 0.01);
  EXPECT_TRUE(capture::has(out, "  Eig "));
  EXPECT_TRUE(readers::has_kwd("IsoSurf.meshb", 4));  // vertices written
}

TEST(MetricIntersect3D, OneMetricAndMultiples) {
  const double M[6] = {4, 1, 0.5, 3, 0.2, 2};
  double out[6];
  ASSERT_EQ(qwk_MetricIntersect(1, M, out), 1);
  expect_metric_near(out, M, 0.02);
  // With a > 1 the ball of aM lies inside the ball of M, so the intersection of the two is aM
  // itself.
  for (double a : {1.2, 2.0}) {
    double two[12], aM[6];
    for (int e = 0; e < 6; ++e) two[e] = M[e], two[6 + e] = aM[e] = a * M[e];
    ASSERT_EQ(qwk_MetricIntersect(2, two, out), 1);
    expect_metric_near(out, aM, 0.02);
  }
  // The second metric is minus the identity. The message calls it metric 1, so metrics are counted
  // from zero, and keep must retain its sevens.
  const double bad[12] = {1, 0, 0, 1, 0, 1, -1, 0, 0, -1, 0, -1};
  double keep[6] = {7, 7, 7, 7, 7, 7};
  const std::string msg = capture::output_of([&] { EXPECT_EQ(qwk_MetricIntersect(2, bad, keep), 0); });
  EXPECT_TRUE(
      capture::has(msg, "  ## ERROR: cannot intersect metrics if one of them is not positive\n  ## metric 1: "));
  EXPECT_EQ(keep[0], 7.0);
}

TEST(MetricIntersect3D, PushStopsAndKeepsABallInside) {
  Pol3 P(2);
  P.p[2][0][0] = P.p[0][2][0] = P.p[0][0][2] = 1.0;  // level set: the unit sphere
  // The sizes are 1 / sqrt(4) = 0.5, well inside the unit sphere, so the metric must come back bit
  // for bit.
  const double inside[6] = {4, 0, 0, 4, 0, 4};
  double out[6];
  ASSERT_EQ(qwk_MetricPush(2, P.p, inside, out, 100), 1);
  for (int e = 0; e < 6; ++e) EXPECT_EQ(out[e], inside[e]);
  // Already touching along its largest axis: the pushed size does not change, and the push ends.
  const double touching[6] = {1, 0, 0, 4, 0, 4};
  ASSERT_EQ(qwk_MetricPush(2, P.p, touching, out, 100), 1);
  expect_metric_near(out, touching, 1e-3);
  // Reaching a little beyond the level set along its largest axis: the size is brought back onto it
  // and the push ends there (one more pass would change nothing).
  const double beyond[6] = {0.9025, 0, 0, 4, 0, 4};
  // 0.9025 is 0.95 squared, a size of about 1.053 along x. Bringing it back to 1 gives entry 1,
  // while the y entry stays 4.
  ASSERT_EQ(qwk_MetricPush(2, P.p, beyond, out, 100), 1);
  EXPECT_NEAR(out[0], 1.0, 1e-3);
  EXPECT_NEAR(out[3], 4.0, 1e-12);
}

TEST(SimplexDrivers, DegreeOneAndRandomDirections) {
  Pol3 H(2);
  H.p[2][0][0] = H.p[0][2][0] = H.p[0][0][2] = 1.0;
  const double id[6] = {1, 0, 0, 1, 0, 1};
  double out[6];
  ASSERT_EQ(qwk_simplexP1(2, H.p, out, 50, 100), 1);
  expect_metric_near(out, id, 0.05);
  // No pass: the start metric.
  ASSERT_EQ(qwk_simplexP1(2, H.p, out, 0, 100), 1);
  for (int e : {0, 3, 5}) EXPECT_GT(out[e], 0.5);
  Pol3 Z(2);
  // A zero form never reaches its level set, so the size limit 10 alone decides: 1 / 10^2 = 0.01.
  ASSERT_EQ(qwk_simplexP1(2, Z.p, out, 50, 10), 1);
  EXPECT_DOUBLE_EQ(out[0], 0.01);
  EXPECT_EQ(out[1], 0.0);

  std::vector<double> trials(6 * 3);
  // The seeds are passed as variables, so the repeated run gets its own s2 with the same start
  // value instead of reusing s1.
  std::uint32_t s1 = 1, s2 = 1, s3 = 99;
  double a[6], b[6], c[6];
  ASSERT_EQ(qwk_RandomSimplex(2, H.p, a, 50, 1, trials.data(), 100, 60, s1), 1);
  expect_metric_near(a, id, 0.1);
  ASSERT_EQ(qwk_RandomSimplex(2, H.p, b, 50, 1, trials.data(), 100, 60, s2), 1);
  for (int e = 0; e < 6; ++e) EXPECT_EQ(a[e], b[e]);  // the same seed repeats the directions
  ASSERT_EQ(qwk_RandomSimplex(2, H.p, c, 50, 3, trials.data(), 100, 60, s3), 1);
  expect_metric_near(c, id, 0.1);
  ASSERT_EQ(qwk_RandomSimplex(2, Z.p, c, 50, 3, trials.data(), 10, 60, s3), 1);
  EXPECT_DOUBLE_EQ(c[0], 0.01);
}
