/*
 * Checks the Newton minimisers on quadratics whose minimiser c and minimum value 1 are known, then
 * the helpers that average directions and extrapolate a sequence. In the reverse-communication
 * forms the test owns the loop: a first call with iflag 0 sets up the search, and while iflag is
 * positive the test stores f, g and h at the current x and calls again. The state between calls
 * lives in the caller's variables, so the same ones must be handed back. The callback form runs
 * its own loop and reaches the quadratic through a data pointer.
 */
#include "kernel/curved/optim_newton.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixtures/capture.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// f(x) = 1/2 (x - c)^T A (x - c) + 1 for a packed symmetric A of n = 1..3 variables.
struct Quadratic {
  int n;
  double A[6];
  double c[3];
  double eval(const double* x, double* g, double* h) const {
    double d[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) d[i] = x[i] - c[i];
    auto a = [&](int i, int j) {
      // The upper triangle is packed row by row: for three variables A holds 11, 12, 13, 22, 23,
      // 33, so a(2, 1) reads A[4].
      static const int i2[2][2] = {{0, 1}, {1, 2}}, i3[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
      return n == 1 ? A[0] : n == 2 ? A[i2[i][j]] : A[i3[i][j]];
    };
    double f = 1.0;
    for (int i = 0; i < n; ++i) {
      g[i] = 0.0;
      for (int j = 0; j < n; ++j) {
        g[i] += a(i, j) * d[j];
        f += 0.5 * d[i] * a(i, j) * d[j];
      }
    }
    for (int k = 0; k < n * (n + 1) / 2; ++k) h[k] = A[k];
    return f;
  }
};

// Keeps what the line-search minimiser needs from one call to the next. A new search starts from a
// fresh Driver, whose iflag is 0.
struct Driver {
  int n, iter = 0, iflag = 0, ihess = 0, ierro = 0, calls = 0;
  double x[3] = {0, 0, 0}, f = 0, g[3] = {0, 0, 0}, h[6] = {0, 0, 0, 0, 0, 0}, rwrk[100] = {}, xopt[3] = {0, 0, 0},
         fopt = 0;
  int iwrk[3] = {0, 0, 0};
  void call(int itermax = 200, int nrwrk = 100, int iavg = 0, double theta = 1.0, int iverb = 0) {
    ++calls;
    optim_newton_drivertype_searchdir_(n, x, f, g, h, 1e-12, 1e-12, iavg, 1e-4, 0.9, theta, iter, itermax, iverb,
                                       iflag, ihess, nrwrk, rwrk, 3, iwrk, xopt, fopt, ierro);
  }
};

}  // namespace

TEST(NewtonOptimiser, MinimisesConvexQuadraticsInOneTwoAndThreeVariables) {
  const Quadratic qs[] = {{1, {3.0}, {0.7}}, {2, {4.0, 1.0, 2.0}, {1.0, -2.0}}, {3, {5, 1, 0.5, 4, 0.2, 3}, {1, 2, -1}}};
  for (const Quadratic& q : qs) {
    SCOPED_TRACE(q.n);
    Driver d{q.n, 0};
    d.x[0] = 3.0;
    d.call();
    ASSERT_EQ(d.ierro, 0);
    ASSERT_EQ(d.iflag, 1);
    // No point has been evaluated yet, so the best value is still a huge placeholder.
    EXPECT_EQ(d.fopt, 1e30);
    capture::output_of([&] {  // the 3-D inverse reports each inversion
      while (d.iflag > 0 && d.ierro <= 0 && d.calls < 100) {
        d.f = q.eval(d.x, d.g, d.h);
        d.call();
      }
    });
    EXPECT_EQ(d.iflag, 0);
    EXPECT_LE(d.ierro, 0);
    for (int i = 0; i < q.n; ++i) EXPECT_NEAR(d.xopt[i], q.c[i], 1e-12);
    EXPECT_NEAR(d.fopt, 1.0, 1e-15);
    // exact Newton on a quadratic: start, one trial at the minimum, then the converged direction
    EXPECT_EQ(d.calls, 3);
  }
}

TEST(NewtonOptimiser, WorkAreaIterationBudgetAndSingularHessian) {
  Driver small{2, 0};
  // For two variables 24 reals of work space are refused and 25 accepted. The refusal leaves iflag
  // at 0, so a caller's loop would not start.
  const std::string out = capture::output_of([&] { small.call(200, 24, 0, 1.0, 1); });
  EXPECT_EQ(small.ierro, 3);
  EXPECT_EQ(small.iflag, 0);
  EXPECT_TRUE(capture::has(out, " ## Error nrwrk < ")) << out;
  Driver ok{2, 0};
  ok.call(200, 25);
  EXPECT_EQ(ok.ierro, 0);
  EXPECT_EQ(ok.iflag, 1);

  const Quadratic q{2, {4.0, 1.0, 2.0}, {1.0, -2.0}};
  Driver one{2, 0};
  one.call(1);
  EXPECT_EQ(one.iflag, 1);
  // The set-up call already counts as iteration 1, so a budget of 1 ends the search right after
  // the start point's evaluation.
  EXPECT_EQ(one.iter, 1);
  one.f = q.eval(one.x, one.g, one.h);
  one.call(1);
  EXPECT_EQ(one.iflag, 0);
  EXPECT_EQ(one.xopt[0], 0.0);  // the evaluated start point is kept as the best

  Driver sing{2, 0};
  sing.call();
  sing.f = 1.0;
  sing.g[0] = 1.0;
  // An all-zero Hessian cannot be inverted. iflag stays at 1 on this error, which is why the loops
  // here test ierro as well.
  for (double& h : sing.h) h = 0.0;
  const std::string o2 = capture::output_of([&] { sing.call(); });
  EXPECT_EQ(sing.ierro, 2);
  EXPECT_EQ(sing.iflag, 1);
  EXPECT_TRUE(capture::has(o2, " newton invmat ierro ")) << o2;
}

TEST(NewtonOptimiser, CorrectsIndefiniteHessiansIn2D) {
  struct Case {
    double l1, l2, want1, want2;
  };
  // The wanted values fit a floor of a tenth of the largest eigenvalue magnitude: (4, -2) keeps 4
  // and lifts -2 to 0.4, while (-1, -3) becomes 0.3 twice. The corrected matrix is read back from
  // d.h, so the call must overwrite the Hessian it was given.
  for (const Case& c : {Case{4, -2, 0.4, 4}, Case{-1, -3, 0.3, 0.3}}) {
    // H = R diag(l1, l2) R^T for a rotation by 0.3
    const double cs = std::cos(0.3), sn = std::sin(0.3);
    Driver d{2, 0};
    d.call();
    d.f = 2.0;
    d.g[0] = 0.5;
    d.g[1] = -0.25;
    d.h[0] = c.l1 * cs * cs + c.l2 * sn * sn;
    d.h[1] = (c.l1 - c.l2) * cs * sn;
    d.h[2] = c.l1 * sn * sn + c.l2 * cs * cs;
    d.call();
    double ev[2], vec[4];
    eigen2_(d.h, ev, vec);
    EXPECT_NEAR(ev[0], std::min(c.want1, c.want2), 1e-12);
    EXPECT_NEAR(ev[1], std::max(c.want1, c.want2), 1e-12);
    EXPECT_EQ(d.iflag, 2);
  }
}

TEST(NewtonOptimiser, StepShrinksToItsMinimumWhenTheCostNeverDecreases) {
  Driver d{2, 0};
  // The budget of 1000 lies far above the evaluations needed, so the minimum step ends this search
  // and not the iteration count.
  d.call(1000);
  int evaluations = 0;
  while (d.iflag > 0 && d.ierro <= 0 && evaluations < 500) {
    // a descent direction whose cost keeps rising: the line search rejects every trial
    d.f = 1.0 + evaluations;
    d.g[0] = 1.0;
    d.g[1] = 0.0;
    d.h[0] = 1.0;
    d.h[1] = 0.0;
    d.h[2] = 1.0;
    ++evaluations;
    d.call(1000);
  }
  // 0.6^54 is about 1.05e-12, still above the limit, and 0.6^55 is about 6.3e-13, below it; hence
  // the 55 in the count.
  EXPECT_EQ(d.iflag, 0);
  // one direction, then 55 reductions of the step from 1 by 0.6 to below 1e-12
  EXPECT_EQ(evaluations, 1 + 55);
  EXPECT_EQ(d.fopt, 1.0);
}

TEST(NewtonOptimiser, FullStepAndCallbackVariants) {
  const Quadratic q{2, {4.0, 1.0, 2.0}, {1.0, -2.0}};
  double x[2] = {5, 5}, f = 0, g[2] = {0, 0}, h[3] = {1, 0, 1}, xopt[2] = {0, 0}, fopt = 0;
  int iter = 0, iflag = 0, ierro = 0;
  optim_newton_drivertype_(2, x, f, g, h, 1e-12, iter, 50, iflag, 0, xopt, fopt, ierro);
  EXPECT_EQ(iflag, 1);
  double prev[2];
  for (int k = 0; k < 10; ++k) {
    f = q.eval(x, g, h);
    prev[0] = x[0];
    prev[1] = x[1];
    optim_newton_drivertype_(2, x, f, g, h, 1e-12, iter, 50, iflag, 0, xopt, fopt, ierro);
    // This loop ends when x stops moving, not on iflag. From (5, 5) the full Newton step is x - c
    // = (4, 7), which lands on (1, -2); the next step is then zero up to rounding.
    if (std::fabs(x[0] - prev[0]) + std::fabs(x[1] - prev[1]) <= 1e-12) break;
  }
  EXPECT_EQ(ierro, 0);
  EXPECT_NEAR(x[0], 1.0, 1e-12);
  EXPECT_NEAR(x[1], -2.0, 1e-12);
  // every eigenvalue negative: refused
  const double neg[3] = {-1, 0, -2};
  // The line-search form repairs such a Hessian, as the (-1, -3) case above shows; this form
  // reports error 4 instead.
  optim_newton_drivertype_(2, x, f, g, neg, 1e-12, iter, 50, iflag, 0, xopt, fopt, ierro);
  EXPECT_EQ(ierro, 4);

  struct Data {
    Quadratic q;
  } data{q};
  // The lambda captures nothing, so the quadratic has to come in through the void pointer.
  auto cost = [](int, const double* xx, double& ff, double* gg, double* hh, void* p, int&) {
    ff = static_cast<Data*>(p)->q.eval(xx, gg, hh);
  };
  double y[2] = {-3, 4}, fy = 0;
  int iconv = 0, ierr = 0;
  const std::string out = capture::output_of([&] { optim_newton_(2, y, 1e-12, 20, cost, &data, fy, iconv, ierr); });
  EXPECT_EQ(iconv, 1);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(y[0], 1.0, 1e-12);
  EXPECT_TRUE(capture::has(out, " iter "));
  double z[4] = {0, 0, 0, 0};
  const std::string o2 = capture::output_of([&] { optim_newton_(4, z, 1e-12, 20, cost, &data, fy, iconv, ierr); });
  EXPECT_TRUE(capture::has(o2, " optim_newton called with nvar > 0, not implemented"));
}

TEST(NewtonOptimiser, AveragingAndExtrapolationHelpers) {
  // four equal directions (1, 0) of lengths 1, 2, 3, 4 and points on a line
  const double dring[8] = {1, 0, 2, 0, 3, 0, 4, 0}, xring[8] = {0, 0, 1, 0, 2, 0, 3, 0};
  double xn[2], dn[2];
  int ierr = 5;
  // ierr starts at 5, so reading 0 afterwards proves that the call sets it on success.
  avg_oscillating_descents_(2, 1, xring, xn, dring, dn, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_DOUBLE_EQ(dn[0], 1.0);
  EXPECT_DOUBLE_EQ(dn[1], 0.0);
  // the centroid 1.5 pushed by the distance between the newest (slot 4) and oldest (slot 1) points
  EXPECT_DOUBLE_EQ(xn[0], 1.5 + 3.0);
  // Slot 2 now holds a zero vector, which has no direction to average, and the call reports 1.
  const double shortd[8] = {1, 0, 0, 0, 3, 0, 4, 0};
  avg_oscillating_descents_(2, 1, xring, xn, shortd, dn, ierr);
  EXPECT_EQ(ierr, 1);
  const double ring[3] = {4, 0, 1};  // slots 1, 2, 3
  double next = -1;
  // Slot 2 is the oldest entry, so the sequence reads 0, 1, 4. Quadratic extrapolation gives 3*4 -
  // 3*1 + 0 = 9, the next square.
  capture::output_of([&] { guess_next_(1, 3, 2, ring, &next); });
  EXPECT_DOUBLE_EQ(next, 9.0);
  next = -1;
  // With 2 as the second argument there is no extrapolation, and next keeps its old value.
  guess_next_(1, 2, 2, ring, &next);
  EXPECT_EQ(next, -1.0);
}
