#include "kernel/quality/am_rotmet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixtures/capture.hpp"

namespace {

using capture::output_of;

struct V3 {
  double x[3];
};

V3 unit(double a, double b, double c) {
  const double r = std::sqrt(a * a + b * b + c * c);
  return {{a / r, b / r, c / r}};
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// v^T M v for a metric in the 6-value form.
double form(const double* m, const double* v) {
  return m[0] * v[0] * v[0] + m[3] * v[1] * v[1] + m[5] * v[2] * v[2] +
         2.0 * (m[1] * v[0] * v[1] + m[2] * v[0] * v[2] + m[4] * v[1] * v[2]);
}

constexpr double kMet[6] = {4.0, 0.5, -0.3, 2.0, 0.2, 9.0};  // an anisotropic metric

}  // namespace

TEST(Rotation, RotvecFormula) {
  const double ex[3] = {1, 0, 0}, ez[3] = {0, 0, 1}, x[3] = {0.3, -1.2, 2.5};
  double out[3];
  am_rotvec_(1.0, 0.0, ez, x, out);  // no turn
  for (int c = 0; c < 3; ++c) EXPECT_EQ(out[c], x[c]);
  am_rotvec_(0.0, 1.0, ez, ex, out);  // quarter turn about e_z
  EXPECT_NEAR(out[0], 0.0, 1e-15);
  EXPECT_NEAR(out[1], 1.0, 1e-15);
  EXPECT_NEAR(out[2], 0.0, 1e-15);
}

// For pairs of directions: the rotation carries a onto b, keeps the axis a x b, keeps lengths and
// angles; a frame turns column by column; a metric measures turned vectors as the original measured
// the vectors themselves. Parallel and opposite pairs turn nothing.
TEST(Rotation, CarriesSourceOntoTargetOrLeavesParallelPairsAlone) {
  struct Case {
    V3 a, b;
    bool turns;
  };
  const Case cases[] = {
      {unit(0, 0, 1), unit(1, 0, 0), true},
      {unit(1, 2, 3), unit(-2, 0.5, 1), true},
      {unit(0.3, -0.1, 1), unit(0.31, -0.1, 1), true},  // a small turn
      {unit(1, 1, 0), unit(-1, 0.2, -0.05), true},      // more than a quarter turn
      {unit(1, 2, 3), unit(1, 2, 3), false},            // parallel
      {unit(1, 2, 3), unit(-1, -2, -3), false},         // opposite
  };
  const double x[3] = {0.7, -0.4, 1.9};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a.x[0] << " " << k.a.x[1] << " " << k.a.x[2] << " -> " << k.b.x[0]);
    const double* a = k.a.x;
    const double* b = k.b.x;
    double ra[3], rx[3], axis[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    am_rotmetvec_(b, a, a, ra);
    am_rotmetvec_(b, a, x, rx);
    if (k.turns) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(ra[c], b[c], 1e-14);
      double rk[3];
      am_rotmetvec_(b, a, axis, rk);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(rk[c], axis[c], 1e-14);
      EXPECT_NEAR(dot(rx, rx), dot(x, x), 1e-13);
      EXPECT_NEAR(dot(rx, b), dot(x, a), 1e-13);
    } else {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(rx[c], x[c]);
    }

    // the frame form turns every column alike
    double frame[9] = {a[0], a[1], a[2], x[0], x[1], x[2], axis[0], axis[1], axis[2]}, rf[9];
    am_rotmet_(b, a, frame, rf);
    for (int j = 0; j < 3; ++j) {
      double rc[3];
      am_rotmetvec_(b, a, frame + 3 * j, rc);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(rf[3 * j + c], rc[c], 1e-15);
    }

    // the metric form: source first; M'(Rv, Rv) = M(v, v)
    double m[6];
    int ierr = -1;
    std::string out = output_of([&] { am_alignsurfmet2_(a, b, kMet, m, ierr); });
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(out, "");
    for (const double* v : {a, x, static_cast<const double*>(axis)}) {
      double rv[3];
      am_rotmetvec_(b, a, v, rv);
      EXPECT_NEAR(form(m, rv), form(kMet, v), 1e-12 * (1 + form(kMet, v)));
    }
    if (!k.turns) {
      for (int c = 0; c < 6; ++c) EXPECT_EQ(m[c], kMet[c]);
    }
    // in place: the output may be the input
    double inplace[6];
    for (int c = 0; c < 6; ++c) inplace[c] = kMet[c];
    am_alignsurfmet2_(a, b, inplace, inplace, ierr);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(inplace[c], m[c]);
    // the flat-frame form is the metric form from e_z
    const double ez[3] = {0, 0, 1};
    double flat[6], viaz[6];
    am_alignsurfmet_(b, kMet, flat);
    am_alignsurfmet2_(ez, b, kMet, viaz, ierr);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(flat[c], viaz[c]);
  }
}

TEST(Rotation, QuarterTurnOfADiagonalMetric) {
  const double ez[3] = {0, 0, 1}, ex[3] = {1, 0, 0}, m[6] = {1, 0, 0, 4, 0, 9};
  double r[6];
  int ierr = -1;
  am_alignsurfmet2_(ez, ex, m, r, ierr);
  const double want[6] = {9, 0, 0, 4, 0, 1};
  for (int c = 0; c < 6; ++c) EXPECT_NEAR(r[c], want[c], 1e-14) << c;
  EXPECT_EQ(ierr, 0);
  // the frame form with e_z onto +-e_z keeps the frame
  const double frame[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, mz[3] = {0, 0, -1};
  double f[9];
  for (const double* n : {ez, mz}) {
    am_rotmet_(ez, n, frame, f);
    for (int c = 0; c < 9; ++c) EXPECT_EQ(f[c], frame[c]);
  }
}

// Directions that are not of unit length: a tolerance of 1e-6 on the squared length; beyond it the
// metric is copied, reported and flagged, unless both directions are zero.
TEST(Rotation, AlignRejectsDirectionsThatAreNotUnit) {
  const double s1 = std::sqrt(1.0000005), s2 = std::sqrt(1.00001);
  struct Case {
    double a[3], b[3];
    int ierr;
    bool message, copied;
  };
  const Case cases[] = {
      {{0, 0, s1}, {1, 0, 0}, 0, false, false},
      {{0, 0, s2}, {1, 0, 0}, 1, true, true},
      {{0, 0, 1}, {0.5, 0, 0}, 1, true, true},
      {{0, 0, 0}, {0, 0, 0}, 0, false, true},
      {{0, 0, 0}, {1, 0, 0}, 1, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a[2] << " " << k.b[0]);
    double r[6];
    int ierr = -1;
    const std::string out = output_of([&] { am_alignsurfmet2_(k.a, k.b, kMet, r, ierr); });
    EXPECT_EQ(ierr, k.ierr);
    EXPECT_EQ(out.find("  ** internal: alignsurfmet2: invalid direction ") != std::string::npos, k.message) << out;
    bool same = true;
    for (int c = 0; c < 6; ++c) same = same && r[c] == kMet[c];
    EXPECT_EQ(same, k.copied);
  }
}
