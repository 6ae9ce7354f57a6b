// Curvature metrics of surface and curve points: sizes from the chord rule.
#include "kernel/geometry/am_surfmetcurv.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixtures/capture.hpp"

namespace {

// u^T M u for a metric in the layout (m11, m12, m13, m22, m23, m33).
double along(const double* m, const double* u) {
  return m[0] * u[0] * u[0] + m[3] * u[1] * u[1] + m[5] * u[2] * u[2] +
         2.0 * (m[1] * u[0] * u[1] + m[2] * u[0] * u[2] + m[4] * u[1] * u[2]);
}

// A surface point in the (x, y) plane with the curvature record (k1 along x, k2 along y).
struct Point {
  double deriv[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  double curv[8] = {0, 1, 0, 0, 0, 0, 1, 0};
  Point(double k1, double k2) { curv[0] = k1, curv[4] = k2; }
};

}  // namespace

TEST(SurfMetCurv, SizesFollowTheChordRule) {
  const double eps = 0.01, hmax = 10.0, R = 2.0;
  const double chord = 2.0 * R * std::sqrt(eps * (2.0 - eps));  // 0.28213 R
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  const struct {
    const char* name;
    double k1, k2;
    int law;
    double ratio, hx, hy;  // expected sizes along x and y
  } cases[] = {
      {"flat anisotropic", 0, 0, 1, 0, hmax, hmax},
      {"flat isotropic", 0, 0, 0, 0, hmax, hmax},
      {"sphere", 1 / R, -1 / R, 1, 0, chord, chord},
      {"cylinder anisotropic", 1 / R, 0, 1, 0, chord, hmax},
      {"cylinder isotropic", 1 / R, 0, 0, 0, hmax, hmax},
      {"cylinder ratio 10", 1 / R, 0, 1, 10, chord, 10 * chord},
  };
  for (const auto& c : cases) {
    Point p(c.k1, c.k2);
    double met[6], nor[3];
    int32_t ierr = -1;
    am_surfmetcurv_(7, eps, -1.0, hmax, c.law, c.ratio, p.deriv, p.curv, met, nor, ierr);
    ASSERT_EQ(ierr, 0) << c.name;
    EXPECT_NEAR(nor[2], 1.0, 1e-15) << c.name;
    EXPECT_NEAR(1.0 / std::sqrt(along(met, x)), c.hx, 1e-12 * c.hx) << c.name;
    EXPECT_NEAR(1.0 / std::sqrt(along(met, y)), c.hy, 1e-12 * c.hy) << c.name;
    // Along the normal: the larger in-plane eigenvalue.
    EXPECT_NEAR(along(met, z), std::max(along(met, x), along(met, y)), 1e-12 * along(met, z)) << c.name;
  }
  // hmin bounds a strongly curved point.
  Point tight(1e3, 1e3);
  double met[6], nor[3];
  int32_t ierr = -1;
  am_surfmetcurv_(1, eps, 0.5, hmax, 1, 0.0, tight.deriv, tight.curv, met, nor, ierr);
  EXPECT_NEAR(along(met, x), 4.0, 1e-12);
}

TEST(SurfMetCurv, DegenerateTangentsKeepTheIsotropicMetric) {
  Point p(1.0, 1.0);
  p.deriv[3] = 0.0;  // S_u = 0
  double met[6], nor[3] = {9, 9, 9};
  int32_t ierr = 0;
  const std::string out = capture::output_of([&] { am_surfmetcurv_(12, 0.01, -1.0, 2.0, 1, 0.0, p.deriv, p.curv, met, nor, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("  ## WARNING : AM_SURFMETCURV: DEGENERATED (TANGENT1) SURFACE AT POINT "), std::string::npos) << out;
  EXPECT_NE(out.find("12"), std::string::npos);
  const double iso[6] = {0.25, 0, 0, 0.25, 0, 0.25};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(met[i], iso[i]);
  // Parallel tangents: the plain warning block.
  Point q(1.0, 1.0);
  q.deriv[6] = 1.0, q.deriv[7] = 0.0;
  const std::string par = capture::output_of([&] { am_surfmetcurv_(3, 0.01, -1.0, 2.0, 1, 0.0, q.deriv, q.curv, met, nor, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(par.find("  ## WARNING : AM_SURFMETCURV: DEGENERATED SURFACE AT POINT "), std::string::npos) << par;
}

TEST(LinMetCurv, CurvePoints) {
  const double hmax = 4.0, eps = 0.01;
  // A straight edge: isotropic 1/hmax^2, code 0.
  const double line[9] = {0, 0, 0, 1, 0, 0, 0, 0, 0}, flat[4] = {0, 1, 0, 0};
  double met[6];
  int32_t ierr = -1;
  am_linmetcurv_(1, eps, -1.0, hmax, line, flat, met, ierr);
  EXPECT_EQ(ierr, 0);
  const double iso[6] = {1 / 16.0, 0, 0, 1 / 16.0, 0, 1 / 16.0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(met[i], iso[i]);
  // A circle of radius 2 in the (x, y) plane: the chord size along the tangent only.
  const double R = 2.0, circ[9] = {R, 0, 0, 0, R, 0, -R, 0, 0}, ck[4] = {1 / R, 0, 1, 0};
  am_linmetcurv_(1, eps, -1.0, hmax, circ, ck, met, ierr);
  ASSERT_EQ(ierr, 0);
  const double t[3] = {0, 1, 0}, n[3] = {1, 0, 0};
  EXPECT_NEAR(1.0 / std::sqrt(along(met, t)), 2 * R * std::sqrt(eps * (2 - eps)), 1e-12);
  EXPECT_NEAR(along(met, n), 1 / 16.0, 1e-15);
  // X' parallel to X'' with a curvature: degenerate.
  const double par[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  am_linmetcurv_(1, eps, -1.0, hmax, par, ck, met, ierr);
  EXPECT_EQ(ierr, 1);
}
