// The coordinate dichotomy in its two forms, its test functions, and the Newton minimisers run on
// the Rosenbrock function from fixed and drawn start points.
#include "kernel/curved/optim_dicho.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/curved/optim_newton.hpp"

namespace {

const double kBox[4] = {-1, 1, -1, 1};

// A cost that records every point it is asked for (2 variables) and evaluates the sphere or the
// Rosenbrock function; stop_after > 0 sets ierro at that evaluation.
struct Recorder {
  bool rosenbrock = false;
  int stop_after = 0;
  std::vector<double> pts;
  double value(const double* w) const {
    int e = 0;
    if (!rosenbrock) return fopt_testdicho_(2, w, nullptr, e);
    double f = 0, g[2], h[3];
    fopt_testnewton_(2, w, f, g, h, nullptr, e);
    return f;
  }
  static double cost(int, const double* w, void* data, int& ierro) {
    auto* r = static_cast<Recorder*>(data);
    r->pts.insert(r->pts.end(), {w[0], w[1]});
    if (r->stop_after > 0 && int(r->pts.size()) / 2 == r->stop_after) ierro = 3;
    return r->value(w);
  }
};

struct DichoResult {
  double x[2], fopt;
  int iflag, ierro;
  std::vector<double> pts;
};

DichoResult callback_run(const double* start, int maxcyc, bool rosenbrock, double tol = 1e-12, int stop_after = 0) {
  Recorder r{rosenbrock, stop_after, {}};
  DichoResult d{{start[0], start[1]}, 0.0, 7, 0, {}};
  optim_dichondseq_(2, d.x, kBox, tol, maxcyc, Recorder::cost, &r, d.fopt, d.iflag, d.ierro);
  d.pts = r.pts;
  return d;
}

// The reverse-communication form driven to its end (at most `budget` evaluations).
DichoResult driver_run(const double* start, int maxcyc, bool rosenbrock, double tol = 1e-12, int budget = 100000) {
  Recorder r{rosenbrock, 0, {}};
  DichoResult d{{start[0], start[1]}, 0.0, 0, 5, {}};
  int icyc = -3, icoord = -3;
  double xm = 0, xa = 0, xb = 0, fa = 0, fb = 0, f = 0, x[2] = {0, 0};
  for (int calls = 0; calls < budget; ++calls) {
    optim_dichondseq_drivertype_(2, kBox, tol, icyc, maxcyc, icoord, xm, xa, xb, fa, fb, x, f, d.x, d.fopt, d.iflag,
                                 d.ierro);
    if (d.iflag == 0) break;
    r.pts.insert(r.pts.end(), {x[0], x[1]});
    f = r.value(x);
  }
  d.pts = r.pts;
  return d;
}

}  // namespace

TEST(TestFunctions, SphereAndRosenbrockValues) {
  const double w[2] = {0.25, 0.5};
  int ierro = 4;
  EXPECT_DOUBLE_EQ(fopt_testdicho_(2, w, nullptr, ierro), 0.3125);
  EXPECT_EQ(ierro, 0);
  const double one[2] = {1, 1};
  double f = 9, g[2], h[3];
  ierro = 4;
  fopt_testnewton_(2, one, f, g, h, nullptr, ierro);
  EXPECT_EQ(ierro, 0);
  EXPECT_EQ(f, 0.0);
  EXPECT_EQ(g[0], 0.0);
  EXPECT_EQ(g[1], 0.0);
  EXPECT_DOUBLE_EQ(h[0], 802.0);
  EXPECT_DOUBLE_EQ(h[1], -400.0);
  EXPECT_DOUBLE_EQ(h[2], 200.0);
  // the gradient and Hessian are the derivatives of the value
  const double p[2] = {-0.7, 1.3}, e = 1e-6;
  fopt_testnewton_(2, p, f, g, h, nullptr, ierro);
  for (int i = 0; i < 2; ++i) {
    double q[2] = {p[0], p[1]}, fp, fm, gp[2], gm[2], hh[3];
    q[i] = p[i] + e;
    fopt_testnewton_(2, q, fp, gp, hh, nullptr, ierro);
    q[i] = p[i] - e;
    fopt_testnewton_(2, q, fm, gm, hh, nullptr, ierro);
    EXPECT_NEAR(g[i], (fp - fm) / (2 * e), 1e-5 * std::fabs(g[i]) + 1e-6) << i;
    EXPECT_NEAR(h[i], (gp[0] - gm[0]) / (2 * e), 1e-4) << i;  // h11, h12
    if (i == 1) {
      EXPECT_NEAR(h[2], (gp[1] - gm[1]) / (2 * e), 1e-4);
    }
  }
}

TEST(Dichotomy, FirstEvaluationsOnTheSphere) {
  // from (0.25, 0.5): w1 = -1, 1, 0 (better middle, equal ends: the lower end moves to 0), then 0.5
  // (worse than the lower end: the upper end moves), then 0.25; w2 stays at 0.5
  const double start[2] = {0.25, 0.5};
  const double w1[5] = {-1, 1, 0, 0.5, 0.25};
  for (const DichoResult& d : {callback_run(start, 1, false), driver_run(start, 1, false)}) {
    ASSERT_GE(d.pts.size(), 10u);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(d.pts[2 * k], w1[k]) << k;
      EXPECT_EQ(d.pts[2 * k + 1], 0.5) << k;
    }
  }
}

TEST(Dichotomy, StartClampedIntoTheBoxAndCycleCap) {
  // (3, -7) starts at (1, -1): every point of the first search has w2 = -1, and one search leaves it
  const double outside[2] = {3, -7};
  for (const DichoResult& d : {callback_run(outside, 1, false), driver_run(outside, 1, false)}) {
    EXPECT_EQ(d.iflag, 0);
    for (std::size_t k = 1; k < d.pts.size(); k += 2) EXPECT_EQ(d.pts[k], -1.0);
    EXPECT_NEAR(d.x[0], 0.0, 1e-11);
    EXPECT_EQ(d.x[1], -1.0);
    EXPECT_NEAR(d.fopt, 1.0, 1e-20);
  }
  // maxcyc 2 in two variables: each coordinate searched once, then iflag 0 at the minimum (to the
  // rounding of 0.25 + w1^2 in the first search)
  const double start[2] = {0.25, 0.5};
  const DichoResult c = callback_run(start, 2, false), r = driver_run(start, 2, false);
  for (const DichoResult* d : {&c, &r}) {
    EXPECT_EQ(d->iflag, 0);
    EXPECT_EQ(d->ierro, 0);
    EXPECT_NEAR(d->x[0], 0.0, 1e-8);
    EXPECT_NEAR(d->x[1], 0.0, 1e-11);
    EXPECT_LT(d->fopt, 1e-16);
  }
  // the two forms make the same decisions: the same points in the same order
  EXPECT_EQ(c.pts, r.pts);
  EXPECT_EQ(c.fopt, r.fopt);
}

TEST(Dichotomy, BothFormsAgreeAndImproveTheRosenbrockValue) {
  // the self-test's second problem: same start, bounds and settings, ten coordinate searches
  const double start[2] = {0.25, 0.5};
  const DichoResult c = callback_run(start, 10, true), r = driver_run(start, 10, true);
  double f0 = 0, g[2], h[3];
  int e = 0;
  fopt_testnewton_(2, start, f0, g, h, nullptr, e);
  EXPECT_LT(c.fopt, f0);
  EXPECT_EQ(c.pts, r.pts);
  EXPECT_EQ(c.fopt, r.fopt);
  EXPECT_EQ(c.x[0], r.x[0]);
  EXPECT_EQ(c.x[1], r.x[1]);
  // the best point is the point of the best value
  double fx = 0;
  fopt_testnewton_(2, c.x, fx, g, h, nullptr, e);
  EXPECT_EQ(fx, c.fopt);
}

TEST(Dichotomy, StopsAndEndsOfTheSearch) {
  const double start[2] = {0.25, 0.5};
  // the cost asks to stop at the second interval end: nothing more is evaluated
  const DichoResult s = callback_run(start, 10, false, 1e-12, 2);
  EXPECT_EQ(s.ierro, 3);
  EXPECT_EQ(s.pts.size(), 4u);
  EXPECT_EQ(s.iflag, 7);  // not the cycle cap's end
  // no cycle cap: the search ends once a whole cycle lowers nothing; a zero tolerance still ends
  // each coordinate search when the interval cannot be halved any more
  for (double tol : {1e-12, 0.0}) {
    const DichoResult u = callback_run(start, 0, false, tol);
    EXPECT_EQ(u.iflag, 0) << tol;
    EXPECT_LT(u.fopt, 1e-16) << tol;
    EXPECT_LT(u.pts.size(), 20000u) << tol;
  }
  // the driver form with no cap keeps going: its caller ends the loop
  const DichoResult d = driver_run(start, 0, false, 1e-12, 500);
  EXPECT_GT(d.iflag, 0);
  EXPECT_LT(d.fopt, 1e-16);
  // an unknown state is left alone
  int icyc = 0, icoord = 0, iflag = 9, ierro = 6;
  double xm = 0, xa = 0, xb = 0, fa = 0, fb = 0, x[2] = {4, 4}, xopt[2] = {0, 0}, fopt = -2;
  optim_dichondseq_drivertype_(2, kBox, 1e-12, icyc, 3, icoord, xm, xa, xb, fa, fb, x, 1.0, xopt, fopt, iflag, ierro);
  EXPECT_EQ(iflag, 9);
  EXPECT_EQ(ierro, 6);
  EXPECT_EQ(fopt, -2.0);
  EXPECT_EQ(x[0], 4.0);
}

TEST(NewtonSelfTest, RosenbrockFromTheFixedStart) {
  // the callback minimiser
  double x[2] = {0.25, 0.5}, f = 0;
  int iconv = 0, ierro = 0;
  capture::output_of([&] { optim_newton_(2, x, 1e-12, 1000, fopt_testnewton_, nullptr, f, iconv, ierro); });
  EXPECT_EQ(ierro, 0);
  EXPECT_EQ(iconv, 1);
  EXPECT_NEAR(x[0], 1.0, 1e-10);
  EXPECT_NEAR(x[1], 1.0, 1e-10);
  EXPECT_LT(f, 1e-20);
  // the full-step reverse-communication variant from the same start
  double y[2] = {0.25, 0.5}, fy = 0, g[2] = {0, 0}, h[3] = {1, 0, 1}, yopt[2] = {0, 0}, fopt = 0;
  int iter = 0, iflag = 0;
  optim_newton_drivertype_(2, y, fy, g, h, 1e-12, iter, 1000, iflag, 0, yopt, fopt, ierro);
  for (int k = 0; k < 1000 && iflag > 0 && ierro == 0; ++k) {
    fopt_testnewton_(2, y, fy, g, h, nullptr, ierro);
    const double prev[2] = {y[0], y[1]};
    optim_newton_drivertype_(2, y, fy, g, h, 1e-12, iter, 1000, iflag, 0, yopt, fopt, ierro);
    if (std::fabs(y[0] - prev[0]) + std::fabs(y[1] - prev[1]) <= 1e-14) break;
  }
  EXPECT_EQ(ierro, 0);
  EXPECT_NEAR(yopt[0], 1.0, 1e-8);
  EXPECT_NEAR(yopt[1], 1.0, 1e-8);
  EXPECT_LT(fopt, 1e-16);
}

TEST(NewtonSelfTest, RosenbrockFromDrawnStarts) {
  // starts drawn in [-2.5, 2.5)^2 (a fixed seed), each minimised by the callback minimiser and by
  // the line-search minimiser within 100 evaluations; neither ends above its start value
  std::mt19937 gen(20261218u);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 8; ++trial) {
    const double s[2] = {5.0 * (u(gen) - 0.5), 5.0 * (u(gen) - 0.5)};
    SCOPED_TRACE(testing::Message() << s[0] << " " << s[1]);
    double f0 = 0, g[2], h[3];
    int e = 0;
    fopt_testnewton_(2, s, f0, g, h, nullptr, e);
    double x[2] = {s[0], s[1]}, f = 0;
    int iconv = 0, ierro = 0;
    capture::output_of([&] { optim_newton_(2, x, 1e-12, 1000, fopt_testnewton_, nullptr, f, iconv, ierro); });
    if (ierro == 0 && iconv == 1) {
      EXPECT_NEAR(x[0], 1.0, 1e-8);
      EXPECT_NEAR(x[1], 1.0, 1e-8);
    }
    // the line-search minimiser
    double y[2] = {s[0], s[1]}, fy = 0, rwrk[64] = {}, yopt[2] = {0, 0}, fopt = 0;
    int iter = 0, iflag = 0, ihess = 0, iwrk[3] = {0, 0, 0};
    ierro = 0;
    optim_newton_drivertype_searchdir_(2, y, fy, g, h, 1e-12, 1e-12, 0, 1e-4, 0.9, 1.0, iter, 1000, 0, iflag, ihess,
                                       64, rwrk, 3, iwrk, yopt, fopt, ierro);
    int evaluations = 0;
    while (iflag > 0 && ierro <= 0 && evaluations < 100) {
      fopt_testnewton_(2, y, fy, g, h, nullptr, e);
      ++evaluations;
      optim_newton_drivertype_searchdir_(2, y, fy, g, h, 1e-12, 1e-12, 0, 1e-4, 0.9, 1.0, iter, 1000, 0, iflag,
                                         ihess, 64, rwrk, 3, iwrk, yopt, fopt, ierro);
    }
    EXPECT_LE(ierro, 0);
    EXPECT_LE(fopt, f0);
    EXPECT_LT(fopt, 1e-6);
    double fo = 0;
    fopt_testnewton_(2, yopt, fo, g, h, nullptr, e);
    EXPECT_EQ(fo, fopt);
  }
}
