// Local frames and small linear algebra.
#include "kernel/quality/am_frames.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixtures/capture.hpp"

namespace {

// C = A B for column-major 3x3 matrices.
void fr_mul(const double* a, const double* b, double* c) {
  // Entry (i, j) sits at i + 3 * j; c must not overlap a or b, since it is written while they are
  // still being read.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += a[i + 3 * k] * b[k + 3 * j];
      c[i + 3 * j] = s;
    }
}

void fr_identity(const double* m, const char* what) {
  // The diagonal of a 3x3 matrix falls on indices 0, 4 and 8, the multiples of 4.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], i % 4 == 0 ? 1.0 : 0.0, 1e-14) << what << " entry " << i;
}

}  // namespace

TEST(Frames, PointFrameAndInverse) {
  // A zero direction is accepted and gives the x axis; the others are scaled to unit length, so
  // (1, 2, -2) of length 3 becomes (1/3, 2/3, -2/3).
  const struct {
    double d[3];
    double row1[3];
  } cases[] = {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 2}, {0, 0, 1}}, {{1, 2, -2}, {1 / 3.0, 2 / 3.0, -2 / 3.0}}};
  for (const auto& c : cases) {
    double f[9], finv[9], p[9];
    int ierr = -1;
    am_pointframe_(c.d, f, finv, ierr);
    ASSERT_EQ(ierr, 0);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(f[3 * j], c.row1[j], 1e-15);  // first row: the direction
    fr_mul(f, finv, p);
    fr_identity(p, "F F^-1");
    // the rows are orthonormal: F F^T = I
    double ft[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) ft[i + 3 * j] = f[j + 3 * i];
    fr_mul(f, ft, p);
    fr_identity(p, "F F^T");
  }
  // Tangents of (0, 0, 2) lie in the x-y plane.
  double f[9], finv[9];
  int ierr = 0;
  am_pointframe_(cases[1].d, f, finv, ierr);
  // Entries 7 and 8 are the third column of rows 2 and 3, the z components of the two tangents.
  EXPECT_NEAR(f[7], 0.0, 1e-15);
  EXPECT_NEAR(f[8], 0.0, 1e-15);
}

TEST(Frames, InverseOfASingularMatrixIsRefused) {
  // Stored by columns, so the last three values are the zero column.
  const double a[9] = {1, 2, 3, 4, 5, 7, 0, 0, 0};  // third column zero
  double inv[9];
  // Starts at 0 so that the 1 expected below must come from the call.
  int ierr = 0;
  const std::string out = capture::output_of([&] { invmat33_(a, inv, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("  ## ERROR: INVMAT33: CANNOT INVERSE MATRIX "), std::string::npos) << out;
  const double b[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
  invmat33_(b, inv, ierr);
  ASSERT_EQ(ierr, 0);
  double p[9];
  fr_mul(b, inv, p);
  fr_identity(p, "B B^-1");
}

TEST(Frames, MetricAndVectorMaps) {
  const double m[6] = {3, 0.5, -0.25, 2, 0.125, 1};
  double u[9], out[6];
  am_unitframe_(u);
  fr_identity(u, "unit frame");
  am_mapmetric_(m, u, out);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(out[k], m[k]);
  // diag(2, 1, 1) doubles x: the xx entry gets the factor twice, 3 * 4 = 12, xy and xz once, 0.5 *
  // 2 = 1 and -0.25 * 2 = -0.5, and the rest stay. All factors are powers of two, so exact
  // comparison holds.
  const double p[9] = {2, 0, 0, 0, 1, 0, 0, 0, 1};
  am_mapmetric_(m, p, out);
  const double want[6] = {12, 1, -0.5, 2, 0.125, 1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(out[k], want[k]) << k;
  const double x[3] = {1, 2, 3};
  double y[3];
  am_mapvec_(x, p, y);
  EXPECT_EQ(y[0], 2.0);
  EXPECT_EQ(y[1], 2.0);
  EXPECT_EQ(y[2], 3.0);
  const double v[2] = {1, 1}, m2[3] = {1, 0.5, 1};
  // The off-diagonal value counts twice: 1 + 2 * 0.5 + 1 = 3.
  EXPECT_EQ(tumu2_(v, m2), 3.0);
}

TEST(Frames, RadialHessianAndPrinter) {
  // The points lie on the unit circle; at angle 0 the expected values are (-1, 0, 1), and the two
  // diagonal entries cancel at every angle.
  for (const double a : {0.0, 0.7, 2.1}) {
    const double x = std::cos(a), y = std::sin(a);
    double h[3];
    ana_hessian_(1.0, x, y, h);
    EXPECT_NEAR(h[0], y * y - x * x, 1e-14);
    EXPECT_NEAR(h[1], -2 * x * y, 1e-14);
    EXPECT_NEAR(h[2], x * x - y * y, 1e-14);
  }
  double h[3];
  ana_hessian_(1.0, 1.0, 0.0, h);
  EXPECT_EQ(h[1], 0.0);
  const int t[4] = {4, 8, 15, 16};
  const std::string out = capture::output_of([&] { printtet_("TET", t); });
  // Only the label, the bracket and the last number are looked for, so the spacing of the numbers
  // is left open.
  EXPECT_NE(out.find("TET"), std::string::npos);
  EXPECT_NE(out.find(" = ["), std::string::npos);
  EXPECT_NE(out.find("16"), std::string::npos);
}
