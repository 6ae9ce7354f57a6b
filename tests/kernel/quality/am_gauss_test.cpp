#include "kernel/quality/am_gauss.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

using capture::output_of;

// The residual max |a x - b| of the original system.
double residual(int n, const std::vector<double>& a, const std::vector<double>& b, const double* x) {
  double r = 0.0;
  for (int i = 0; i < n; ++i) {
    double s = -b[std::size_t(i)];
    for (int j = 0; j < n; ++j) s += a[std::size_t(i + n * j)] * x[j];
    r = std::fmax(r, std::fabs(s));
  }
  return r;
}

}  // namespace

TEST(Gauss, SolvesDenseSystemsOfEveryOrderAndScale) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  struct Case {
    int n;
    double scale;
  };
  for (const Case c : {Case{1, 1.0}, Case{2, 1e-30}, Case{3, 1.0}, Case{6, 1.0}, Case{6, 1e25}, Case{6, 1e-25}}) {
    std::vector<double> a(std::size_t(c.n * c.n)), b(std::size_t(c.n));
    for (double& v : a) v = c.scale * u(gen);
    for (int i = 0; i < c.n; ++i) a[std::size_t(i + c.n * i)] += c.scale * 3.0;  // well conditioned
    for (double& v : b) v = c.scale * u(gen);
    std::vector<double> wa = a, wb = b, x(std::size_t(c.n), 0.0);
    int ierr = -1;
    const std::string out = output_of([&] { gauss_(c.n, wa.data(), wb.data(), x.data(), ierr); });
    EXPECT_EQ(ierr, 0) << c.n;
    EXPECT_TRUE(out.empty());
    EXPECT_LT(residual(c.n, a, b, x.data()), 1e-13 * c.scale) << c.n << " " << c.scale;
  }
}

TEST(Gauss, ImpliedMetricOfATetrahedronInSixUnknowns) {
  // Edges of the tetrahedron (0,0,0), (2,0,0), (0,3,0), (0,0,4) as rows (dx^2, 2dxdy, 2dxdz, dy^2,
  // 2dydz, dz^2) with right-hand side 1: every edge has unit length in the solution.
  const double p[4][3] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}};
  const int e[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  std::vector<double> a(36), b(6, 1.0);
  for (int k = 0; k < 6; ++k) {
    const double x = p[e[k][1]][0] - p[e[k][0]][0], y = p[e[k][1]][1] - p[e[k][0]][1], z = p[e[k][1]][2] - p[e[k][0]][2];
    const double row[6] = {x * x, 2 * x * y, 2 * x * z, y * y, 2 * y * z, z * z};
    for (int j = 0; j < 6; ++j) a[std::size_t(k + 6 * j)] = row[j];
  }
  std::vector<double> wa = a, wb = b;
  double m[6];
  int ierr = -1;
  gauss_(6, wa.data(), wb.data(), m, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_LT(residual(6, a, b, m), 1e-14);
  EXPECT_NEAR(m[0], 0.25, 1e-15);
  EXPECT_NEAR(m[3], 1.0 / 9, 1e-15);
  EXPECT_NEAR(m[5], 1.0 / 16, 1e-15);
}

TEST(Gauss, ZeroLeadingEntryIsPivotedNotSingular) {
  // [[0, 1], [2, 0]] x = (3, 4): the rows are exchanged.
  double a[4] = {0, 2, 1, 0}, b[2] = {3, 4}, x[2] = {0, 0};
  int ierr = -1;
  const std::string out = output_of([&] { gauss_(2, a, b, x, ierr); });
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(out.empty());
  EXPECT_DOUBLE_EQ(x[0], 2.0);
  EXPECT_DOUBLE_EQ(x[1], 3.0);
}

TEST(Gauss, SingularSystemsReportTheirPivotAndLeaveTheSolution) {
  struct Case {
    int n;
    std::vector<double> a;
    const char* bound;  // the text before the bound: one blank inside the elimination, two at the last pivot
  };
  const Case cases[] = {
      {1, {1e-41}, " EPS  "},
      {2, {1, 2, 2, 4}, " EPS  "},               // dependent rows: the last pivot vanishes
      {3, {0, 0, 0, 1, 2, 3, 4, 5, 6}, " EPS "},  // a zero column: the first pivot
      {6, std::vector<double>(36, 1.0), " EPS "},
  };
  for (const Case& c : cases) {
    std::vector<double> a = c.a, b(std::size_t(c.n), 1.0), x(std::size_t(c.n), -7.0);
    int ierr = -1;
    const std::string out = output_of([&] { gauss_(c.n, a.data(), b.data(), x.data(), ierr); });
    EXPECT_EQ(ierr, 1) << c.n;
    EXPECT_EQ(out.rfind("   ## ERROR: GAUSS: SINGULAR MATRIX ", 0), 0u) << out;
    const std::string tail = std::string(c.bound) + "   1.00000000000000e-40\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    for (double v : x) EXPECT_EQ(v, -7.0);
  }
}

TEST(Gauss, EqualPivotsKeepTheUpperRow) {
  // Rows 2 and 3 tie in the first column (|-2| = |2|): the upper one (row 2) is exchanged with
  // row 1, which the reduced matrix shows. [[1, 1, 1], [-2, 1, 0], [2, 0, 1]] x = (6, 0, 5).
  double a[9] = {1, -2, 2, 1, 1, 0, 1, 0, 1}, b[3] = {6, 0, 5}, x[3];
  int ierr = -1;
  gauss_(3, a, b, x, ierr);
  ASSERT_EQ(ierr, 0);
  // Row 1 of the reduced matrix is the pivot row (-2, 1, 0), scaled by 1/2.
  EXPECT_DOUBLE_EQ(a[0], -1.0);
  EXPECT_DOUBLE_EQ(a[3], 0.5);
  EXPECT_DOUBLE_EQ(a[6], 0.0);
  EXPECT_DOUBLE_EQ(x[0], 1.0);
  EXPECT_DOUBLE_EQ(x[1], 2.0);
  EXPECT_DOUBLE_EQ(x[2], 3.0);
}
