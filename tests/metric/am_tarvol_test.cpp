#include "metric/am_tarvol.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/quality/am_metric.hpp"
#include "support/uti_liblapack.hpp"

namespace {

using capture::captured;
using capture::count_of;
using capture::has;

constexpr double kS = 9.99999979959123e-21;  // the anisotropic floor

std::vector<double> iso(double c) { return {c, 0, 0, c, 0, c}; }

double det6(const double* m) { return getdet3_(m); }

// A field of np varied, turned, indefinite Hessians with varied weights.
struct Field {
  int np;
  std::vector<double> w, hes;
};
Field varied(int np) {
  Field f{np, std::vector<double>(std::size_t(np)), std::vector<double>(6 * std::size_t(np))};
  for (int i = 0; i < np; ++i) {
    const double t = 0.37 * i;
    const double d[3] = {1.0 + 50.0 * (1 + std::sin(t)), -(0.5 + 5.0 * (1 + std::cos(1.7 * t))), 0.01 + 0.1 * i};
    const double axis[3] = {std::cos(t), std::sin(2 * t), 0.3 + 0.01 * i};
    double fr[9];
    frenet3_(axis, fr);
    getmet3_(d, fr, f.hes.data() + 6 * i);
    f.w[std::size_t(i)] = 0.001 * (1.0 + 0.5 * std::sin(3.1 * t));
  }
  return f;
}

// Two triangles without a shared vertex in the plane z = 0 (vertices 1-3 and 4-6).
struct TwoTriangles {
  std::vector<double> area = {0.5, 0.5};
  std::vector<double> nor = {0, 0, 1, 0, 0, 1};
  std::vector<int> tri = {1, 2, 3, 0, 4, 5, 6, 0};
  std::vector<int> ref = {1, 1};
};

struct Out {
  std::string text;
  int code;
  int status;
};

Out volume(const Field& f, std::vector<double>& met, double p, double ct, double err, double s, double hmax) {
  met.assign(6 * std::size_t(f.np), -1.0);
  int status = -1;
  auto [text, code] = captured([&] {
    am_setlpmet_(f.np, Vec1<const double>(f.w.data()), {f.hes.data(), 6}, {met.data(), 6}, p, ct, err, s, hmax,
                 status);
  });
  return {text, code, status};
}

Out surface(const std::vector<double>& hes, std::vector<double>& met, double p, double ct, double err, double hmax) {
  TwoTriangles t;
  met.assign(36, -1.0);
  int status = -1;
  auto [text, code] = captured([&] {
    am_setlpmetsrf_(6, 2, Vec1<const double>(t.area.data()), {t.nor.data(), 3}, {t.tri.data(), 4},
                    Vec1<const int>(t.ref.data()), {hes.data(), 6}, {met.data(), 6}, p, ct, err, kS, hmax, status);
  });
  return {text, code, status};
}

// The last progress line of the passes: complexity and error.
void last_pass(const std::string& out, double& k, double& e) {
  const std::size_t at = out.rfind("     Complexity ");
  ASSERT_NE(at, std::string::npos) << out;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "     Complexity %lf\tError %lf", &k, &e), 2) << out;
}

}  // namespace

// The exponent of the optimal metric: two vertices whose Hessians differ by the factor c get metrics
// that differ by c^(1 + N q), N the dimension.
TEST(LpNormalisation, ExponentOfTheOptimalMetric) {
  struct Case {
    const char* what;
    bool surf;
    double p, q;
  };
  const Case cases[] = {
      {"p = 1 in 3-D", false, 1.0, -1.0 / 5.0},
      {"p = 2 in 3-D", false, 2.0, -1.0 / 7.0},
      {"p = 2 on a surface", true, 2.0, -1.0 / 6.0},
      {"p = 1 on a surface", true, 1.0, -1.0 / 4.0},
      {"L-infinity", false, 0.5, 0.0},
  };
  const double c = 128.0;
  for (const auto& cs : cases) {
    std::vector<double> met;
    double ratio;
    if (!cs.surf) {
      Field f{2, {1.0, 1.0}, iso(c)};
      for (double x : iso(1.0)) f.hes.push_back(x);
      const Out o = volume(f, met, cs.p, 1000.0, 0.0, kS, 1e6);
      ASSERT_EQ(o.code, -1) << cs.what << o.text;
      EXPECT_EQ(o.status, 0);
      ratio = met[0] / met[6];
      EXPECT_NEAR(ratio, std::pow(c, 1 + 3 * cs.q), 1e-9 * ratio) << cs.what;
      EXPECT_NEAR(std::sqrt(det6(met.data())) + std::sqrt(det6(met.data() + 6)), 1000.0, 1e-4 * 1000) << cs.what;
    } else {
      std::vector<double> hes;
      for (int v = 0; v < 6; ++v)
        for (double x : iso(v < 3 ? c : 1.0)) hes.push_back(x);
      const Out o = surface(hes, met, cs.p, 1000.0, 0.0, 1e6);
      ASSERT_EQ(o.code, -1) << cs.what << o.text;
      EXPECT_EQ(o.status, 0);
      EXPECT_TRUE(has(o.text, "   Build LP surface metric  \n"));
      for (int v = 1; v < 3; ++v) EXPECT_NEAR(met[6 * v], met[0], 1e-9 * met[0]);
      ratio = met[0] / met[18];
      EXPECT_NEAR(ratio, std::pow(c, 1 + 2 * cs.q), 1e-9 * ratio) << cs.what;
      EXPECT_NEAR(met[3], met[0], 1e-9 * met[0]) << cs.what;  // isotropic in the plane
    }
  }
}

TEST(LpNormalisation, ParameterLines) {
  Field f = varied(10);
  std::vector<double> met;
  Out o = volume(f, met, 2.0, 1000.0, 0.0, kS, 10.0);
  EXPECT_TRUE(has(o.text, "   Build LP metric  \n     LP norm    \t2.0 \n     Complexity \t1000\n"
                          "     SizeMax    \t10   \n     Ratio-Max  \t1e+10   \n"))
      << o.text;
  EXPECT_TRUE(has(o.text, "     Threshold complexity (all sizes at MaxSize) "));
  EXPECT_TRUE(has(o.text, "     Converging MinSize/MaxSize for Lp metric \n"));
  EXPECT_TRUE(has(o.text, "     MinSize(Lp)/MinSize(Linf)\t"));
  o = volume(f, met, 0.5, -1.0, 0.01, 1.0, 10.0);
  EXPECT_TRUE(has(o.text, "     LP norm    \tLinf\n     Error      \t0.01\n     SizeMax    \t10   \n"
                          "     Ratio-Max  \t1   \n"))
      << o.text;
}

// A linear field (zero Hessians) or Hessians that are all one multiple of the identity: size hmax.
TEST(LpNormalisation, ConstantOrLinearField) {
  const double hmax = 0.5, a = 1 / (hmax * hmax);
  for (const double c : {0.0, 3.0}) {
    Field f{4, {1, 2, 3, 4}, {}};
    for (int i = 0; i < 4; ++i)
      for (double x : iso(c)) f.hes.push_back(x);
    std::vector<double> met;
    Out o = volume(f, met, 2.0, 5000.0, 0.0, kS, hmax);
    EXPECT_TRUE(has(o.text, "     Constant or linear field detected \n")) << c;
    EXPECT_EQ(o.status, 0);
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 6; ++k) EXPECT_EQ(met[6 * i + k], iso(a)[k]) << c;
    std::vector<double> h;
    for (int v = 0; v < 6; ++v)
      for (double x : iso(c)) h.push_back(x);
    o = surface(h, met, 2.0, 5000.0, 0.0, hmax);
    EXPECT_TRUE(has(o.text, "     Constant or linear field detected \n")) << c;
    for (int i = 0; i < 6; ++i)
      for (int k = 0; k < 6; ++k) EXPECT_EQ(met[6 * i + k], iso(a)[k]) << c;
  }
}

// Above the threshold complexity the passes meet the target within 1e-4 and keep every size within
// hmax and every ratio within the bound; below it every size goes to hmax.
TEST(LpNormalisation, TargetsUnderTheSizeBounds) {
  const Field f = varied(300);
  struct Case {
    const char* what;
    double ct, err, s, hmax;
    bool below;  // target below the threshold complexity
  };
  const Case cases[] = {
      {"complexity, sizes clipped", 2000.0, 0.0, kS, 0.6, false},
      {"complexity, few sizes clipped", 1e5, 0.0, kS, 10.0, false},
      {"error target", -1.0, 0.05, kS, 0.6, false},
      {"isotropic", 2000.0, 0.0, 1.0, 0.6, false},
      {"ratio bound 10", 2000.0, 0.0, 0.01, 0.6, false},
      {"target below the threshold", 1.0, 0.0, kS, 0.6, true},
  };
  for (const auto& c : cases) {
    std::vector<double> met;
    const Out o = volume(f, met, 2.0, c.ct, c.err, c.s, c.hmax);
    ASSERT_EQ(o.code, -1) << c.what << o.text;
    ASSERT_EQ(o.status, 0) << c.what;
    EXPECT_LE(count_of(o.text, "     Complexity "), 20) << c.what;
    const double a = 1 / (c.hmax * c.hmax);
    double k = 0.0;
    for (int i = 0; i < f.np; ++i) {
      const double* m = met.data() + 6 * i;
      double ev[3], r[9];
      eigen3_(m, ev, r);
      EXPECT_GE(ev[0], a * (1 - 1e-9)) << c.what << " vertex " << i;  // no size above hmax
      EXPECT_LE(ev[2], ev[0] / c.s * (1 + 1e-9)) << c.what;          // ratio within 1/sqrt(s)
      if (c.below) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(ev[j], a, 1e-9 * a) << c.what;
      }
      k += f.w[std::size_t(i)] * std::sqrt(ev[0] * ev[1] * ev[2]);
    }
    double kk, e;
    last_pass(o.text, kk, e);
    EXPECT_NEAR(k, kk, 1e-5 * kk) << c.what;  // the printed complexity (6 digits) is the metric's
    if (c.below) continue;
    if (c.ct > 0)
      EXPECT_NEAR(k, c.ct, 1e-4 * c.ct) << c.what << o.text;
    else
      EXPECT_NEAR(e, c.err, 1e-4 * c.err) << c.what << o.text;
  }
}

TEST(LpNormalisation, SizeCorrectionHoldsDirectionsAtTheLargestSize) {
  struct Case {
    const char* what;
    double lam[3], g;
  };
  const double a = 1.0, q = -1.0 / 7.0;
  const Case cases[] = {
      {"none held", {100, 200, 300}, 1.0},
      {"one held", {0.5, 200, 300}, 1.0},
      {"two held", {0.5, 0.6, 300}, 1.0},
      {"one held pulls a second", {0.01, 1.2, 900}, 1.0},
      {"all held", {0.01, 0.02, 0.03}, 1.0},
  };
  for (const auto& c : cases) {
    double lmax = std::fmax(c.lam[0], std::fmax(c.lam[1], c.lam[2]));
    double d[3], d0[3];
    NormHes3(d, c.lam, lmax, kS, q);
    for (int k = 0; k < 3; ++k) d0[k] = d[k];
    EXPECT_EQ(CorMetSize(c.lam, d, c.g, a, q), 1);
    int held = 0;
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(c.g * d[k], a * (1 - 1e-12)) << c.what << k;  // no size above hmax
      if (std::fabs(c.g * d[k] - a) <= 1e-12 * a) ++held;
    }
    // The free directions keep the proportions of their curvatures.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (c.g * d[i] > a * (1 + 1e-12) && c.g * d[j] > a * (1 + 1e-12)) {
          EXPECT_NEAR(d[i] / d[j], c.lam[i] / c.lam[j], 1e-12 * d[i] / d[j]) << c.what;
        }
    int held0 = 0;
    for (double x : d0) held0 += a >= c.g * x;
    EXPECT_GE(held, held0) << c.what;
  }
  // The 2-D rule.
  const double lam2[2] = {0.5, 300};
  double d2[2];
  NormHes(d2, lam2, 300, kS, -1.0 / 6.0);
  CorMetSize2(lam2, d2, 1.0, a, -1.0 / 6.0);
  EXPECT_NEAR(d2[0], a, 1e-12);
  EXPECT_GT(d2[1], a);
}

TEST(LpNormalisation, Failures) {
  // Both targets missing: a line on standard error, status 1, metric untouched.
  Field f = varied(5);
  std::vector<double> met(30, 7.0);
  int status = -1;
  testing::internal::CaptureStderr();
  const auto [text, code] = captured([&] {
    am_setlpmet_(5, Vec1<const double>(f.w.data()), {f.hes.data(), 6}, {met.data(), 6}, 2.0, 0.0, -0.01, kS, 1.0,
                 status);
  });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(code, -1);
  EXPECT_TRUE(has(err, "INVALID COMPLEXITY (0) OR ERROR (-0.01), MUST BE > 0  \n")) << err;
  for (double x : met) EXPECT_EQ(x, 7.0);

  // A Hessian that is not finite ends the run; one of 1e300 beside ordinary ones is measured.
  Field fine = varied(5);
  for (int k : {0, 3, 5}) fine.hes[6 + std::size_t(k)] = 1e300;
  std::vector<double> m1;
  const Out ok = volume(fine, m1, 2.0, 1000.0, 0.0, kS, 1.0);
  EXPECT_EQ(ok.code, -1) << ok.text;
  EXPECT_EQ(ok.status, 0);
  for (double x : m1) EXPECT_TRUE(std::isfinite(x));
  Field big = varied(5);
  for (int k : {0, 3, 5}) big.hes[6 + std::size_t(k)] = HUGE_VAL;
  std::vector<double> m2;
  const Out o = volume(big, m2, 2.0, 1000.0, 0.0, kS, 1.0);
  EXPECT_EQ(o.code, 15) << o.text;
  EXPECT_TRUE(has(o.text, "  ## ERROR: EIGEN3: CANNOT COMPUTE EIGENVALUES ")) << o.text;
}

// The volume normalisation to a complexity does not depend on the scale of the Hessians, and an
// error target scales with them: Hessians times 1e-200 or 1e200 (whose eigenvalue products leave
// the range of doubles) give the metric of the Hessians themselves, a power of two bit for bit.
TEST(LpNormalisation, AnyScaleOfTheHessiansGivesTheSameMetric) {
  const Field f = varied(200);
  struct Target {
    double ct, err;
  };
  for (const Target t : {Target{3000.0, 0.0}, Target{-1.0, 0.05}}) {
    std::vector<double> ref;
    ASSERT_EQ(volume(f, ref, 2.0, t.ct, t.err, kS, 0.6).status, 0);
    for (const double c : {1e-200, 1e200, 0x1p-600, 0x1p600}) {
      SCOPED_TRACE(c);
      Field g = f;
      for (double& h : g.hes) h *= c;
      std::vector<double> met;
      const Out o = volume(g, met, 2.0, t.ct, t.err * c, kS, 0.6);
      ASSERT_EQ(o.code, -1) << o.text;
      ASSERT_EQ(o.status, 0);
      EXPECT_EQ(o.text.find("Constant or linear field"), std::string::npos);
      const bool exact = c == std::ldexp(1.0, std::ilogb(c));
      for (std::size_t k = 0; k < met.size(); ++k) {
        if (exact)
          EXPECT_EQ(met[k], ref[k]) << k;
        else
          EXPECT_NEAR(met[k], ref[k], 1e-9 * std::fabs(ref[k]) + 1e-12 * std::fabs(ref[k - k % 6])) << k;
      }
    }
  }
}
