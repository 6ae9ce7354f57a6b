// The two reverse-communication minimisers on the Rosenbrock function and a convex quadratic of 50
// variables, driven as their callers drive them; two minimisations interleaved on two records; the
// edge cases of their starts, of the L-BFGS ring of pairs and of the line search's evaluation
// budget; the safeguarded step on functions whose minimiser is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/optim/am_cgfam.hpp"
#include "kernel/optim/am_lbfgs.hpp"

namespace {

using Func = std::function<double(const std::vector<double>&, std::vector<double>&)>;

double rosenbrock(const std::vector<double>& x, std::vector<double>& g) {
  const double a = x[1] - x[0] * x[0], b = 1.0 - x[0];
  g[0] = -400.0 * x[0] * a - 2.0 * b;
  g[1] = 200.0 * a;
  return 100.0 * a * a + b * b;
}

// sum_i (i/5 + 1) (x_i - c_i)^2 / 2 + small couplings of neighbours: convex, minimum at c.
constexpr int kQuadN = 50;
double quad_c(int i) { return std::sin(0.3 * i) + 0.5; }
double quadratic(const std::vector<double>& x, std::vector<double>& g) {
  double f = 0.0;
  for (int i = 0; i < kQuadN; ++i) g[std::size_t(i)] = 0.0;
  for (int i = 0; i < kQuadN; ++i) {
    const double d = x[std::size_t(i)] - quad_c(i), h = i / 5.0 + 1.0;
    f += 0.5 * h * d * d;
    g[std::size_t(i)] += h * d;
    if (i + 1 < kQuadN) {
      const double e = d - (x[std::size_t(i + 1)] - quad_c(i + 1));
      f += 0.25 * e * e;
      g[std::size_t(i)] += 0.5 * e;
      g[std::size_t(i + 1)] -= 0.5 * e;
    }
  }
  return f;
}

// One L-BFGS minimisation as its callers run it (no printout, standard output units).
struct LbfgsRun {
  int n, m;
  Func fn;
  std::vector<double> x, g, diag, work;
  double f = 0.0, gtol = 0.9, eps = 1e-6;
  int iflag = 0, evals = 1, calls = 0;
  int prtctl[2] = {-1, 0};
  LbfgsState st;
  LbfgsRun(int n_, int m_, std::vector<double> x0, Func f_)
      : n(n_), m(m_), fn(std::move(f_)), x(std::move(x0)), g(std::size_t(std::max(n_, 1))),
        diag(std::size_t(std::max(n_, 1))), work(std::size_t(std::max<long long>(lbfgs_work_size(n_, m_), 1))) {
    if (n > 0) f = fn(x, g);
  }
  // One call; then the evaluation the minimiser asked for. Returns false when it stopped.
  bool step() {
    lbfgs_(n, m, x.data(), f, g.data(), 0, diag.data(), prtctl, eps, DBL_EPSILON, work.data(), iflag, 6, 6, gtol,
           1e-20, 1e20, st);
    ++calls;
    if (iflag != 1) return false;
    f = fn(x, g);
    ++evals;
    return true;
  }
  void run(int maxcalls = 20000) {
    while (calls < maxcalls && step()) {
    }
  }
};

// One conjugate-gradient minimisation as its callers run it (method 1, no printout, no restart),
// converged when |g| <= eps max(1, |x|).
struct CgRun {
  int n;
  Func fn;
  std::vector<double> x, g, d, gold, wa;
  double f = 0.0, eps = 1e-6;
  int iflag = 0, evals = 1, calls = 0;
  int prtctl[2] = {-1, 0};
  int finish = 0;
  CgState st;
  std::vector<int> evals_per_iteration;
  int evals_at_iteration = 1;
  CgRun(int n_, std::vector<double> x0, Func f_)
      : n(n_), fn(std::move(f_)), x(std::move(x0)), g(std::size_t(std::max(n_, 1))), d(g.size()), gold(g.size()),
        wa(g.size()) {
    if (n > 0) f = fn(x, g);
  }
  bool step() {
    cgfam_(n, x.data(), f, g.data(), d.data(), gold.data(), prtctl, eps, wa.data(), iflag, 0, 1, finish, st);
    ++calls;
    if (iflag == 1) {
      f = fn(x, g);
      ++evals;
      return true;
    }
    if (iflag == 2) {
      evals_per_iteration.push_back(evals - evals_at_iteration);
      evals_at_iteration = evals;
      double gg = 0.0, xx = 0.0;
      for (int i = 0; i < n; ++i) gg += g[std::size_t(i)] * g[std::size_t(i)], xx += x[std::size_t(i)] * x[std::size_t(i)];
      finish = std::sqrt(gg) <= eps * std::max(1.0, std::sqrt(xx)) ? -1 : 0;
      return true;
    }
    return false;
  }
  void run(int maxcalls = 200000) {
    while (calls < maxcalls && step()) {
    }
  }
};

std::vector<double> quad_start() { return std::vector<double>(kQuadN, 0.0); }

TEST(Minimisers, BothReachTheMinimaOfRosenbrockAndOfAQuadratic) {
  {
    LbfgsRun r(2, 5, {-1.2, 1.0}, rosenbrock);
    r.eps = 1e-8;
    r.run();
    EXPECT_EQ(r.iflag, 0);
    EXPECT_NEAR(r.x[0], 1.0, 1e-6);
    EXPECT_NEAR(r.x[1], 1.0, 1e-6);
    EXPECT_LT(r.st.iter, 100);
  }
  {
    LbfgsRun r(kQuadN, 7, quad_start(), quadratic);
    r.run();
    EXPECT_EQ(r.iflag, 0);
    for (int i = 0; i < kQuadN; ++i) EXPECT_NEAR(r.x[std::size_t(i)], quad_c(i), 1e-5) << i;
  }
  {
    CgRun r(2, {-1.2, 1.0}, rosenbrock);
    r.eps = 1e-7;
    r.run();
    EXPECT_EQ(r.iflag, 0);
    EXPECT_NEAR(r.x[0], 1.0, 1e-5);
    EXPECT_NEAR(r.x[1], 1.0, 1e-5);
  }
  {
    CgRun r(kQuadN, quad_start(), quadratic);
    r.run();
    EXPECT_EQ(r.iflag, 0);
    for (int i = 0; i < kQuadN; ++i) EXPECT_NEAR(r.x[std::size_t(i)], quad_c(i), 1e-5) << i;
    // The first trial of every line search is refined at least once.
    for (int k : r.evals_per_iteration) EXPECT_GE(k, 2);
  }
}

TEST(Minimisers, InterleavedRecordsGiveTheResultsOfSeparateRuns) {
  LbfgsRun la(2, 5, {-1.2, 1.0}, rosenbrock), lb(kQuadN, 4, quad_start(), quadratic);
  LbfgsRun sa = la, sb = lb;
  sa.run();
  sb.run();
  bool a = true, b = true;
  while (a || b) {
    if (a) a = la.step();
    if (b) b = lb.step();
  }
  EXPECT_EQ(la.x, sa.x);
  EXPECT_EQ(lb.x, sb.x);
  EXPECT_EQ(la.evals, sa.evals);
  EXPECT_EQ(lb.evals, sb.evals);

  CgRun ca(2, {-1.2, 1.0}, rosenbrock), cb(kQuadN, quad_start(), quadratic);
  CgRun ta = ca, tb = cb;
  ta.run();
  tb.run();
  a = b = true;
  while (a || b) {
    if (a) a = ca.step();
    if (b) b = cb.step();
  }
  EXPECT_EQ(ca.x, ta.x);
  EXPECT_EQ(cb.x, tb.x);
  EXPECT_EQ(cb.evals, tb.evals);
}

TEST(Lbfgs, StartEdgeCases) {
  // N = 0 or M = 0: -3 at once, X untouched, silent with prtctl(1) = -1, reported otherwise.
  for (auto [n, m] : {std::pair{0, 5}, std::pair{2, 0}}) {
    LbfgsRun r(n, m, {3.0, 4.0}, rosenbrock);
    const std::string out = capture::output_of([&] { r.step(); });
    EXPECT_EQ(r.iflag, -3);
    EXPECT_EQ(r.x, (std::vector<double>{3.0, 4.0}));
    EXPECT_TRUE(out.empty());
    r.prtctl[0] = 0;
    r.iflag = 0;
    EXPECT_TRUE(capture::has(capture::output_of([&] { r.step(); }),
                             " IMPROPER INPUT PARAMETERS (N OR M ARE NOT POSITIVE)"));
  }
  // GTOL at the floor is reset in the caller's variable; just above it stays.
  {
    LbfgsRun r(2, 3, {-1.2, 1.0}, rosenbrock);
    r.gtol = 1e-4;
    const std::string out = capture::output_of([&] { r.step(); });
    EXPECT_EQ(r.gtol, 0.9);
    EXPECT_TRUE(capture::has(out, "  GTOL IS LESS THAN OR EQUAL TO 1.D-04\n IT HAS BEEN RESET TO 9.D-01\n"));
    LbfgsRun s(2, 3, {-1.2, 1.0}, rosenbrock);
    s.gtol = 2e-4;
    s.step();
    EXPECT_EQ(s.gtol, 2e-4);
    EXPECT_EQ(s.st.maxfev, 200);
  }
  // A zero starting gradient: the first line search finds no descent direction.
  {
    LbfgsRun r(2, 3, {1.0, 1.0}, rosenbrock);
    const std::string out = capture::output_of([&] { r.step(); });
    EXPECT_EQ(out, "\n  THE SEARCH DIRECTION IS NOT A DESCENT DIRECTION\n");
    EXPECT_EQ(r.iflag, -1);
    EXPECT_EQ(r.st.info, 0);
    EXPECT_EQ(r.evals, 1);
  }
  // Any code but 1 and 2 starts afresh: a record left in mid-search by another function restarts.
  {
    LbfgsRun r(kQuadN, 4, quad_start(), quadratic);
    for (int k = 0; k < 7; ++k) r.step();
    r.x = {-1.2, 1.0};
    r.n = 2;
    r.fn = rosenbrock;
    r.g.resize(2);
    r.f = rosenbrock(r.x, r.g);
    r.iflag = 5;
    r.run();
    EXPECT_EQ(r.iflag, 0);
    EXPECT_NEAR(r.x[0], 1.0, 1e-4);
  }
}

// The L-BFGS direction -H g by the two-loop recursion over the pairs (s, y) of the accepted iterates
// xs, gs (oldest first) that it takes: the last min(count, m), with the initial inverse Hessian
// (s.y / y.y) I of the newest.
std::vector<double> two_loop_direction(const std::vector<std::vector<double>>& xs,
                                       const std::vector<std::vector<double>>& gs, int m) {
  const std::size_t n = xs.back().size(), pairs = std::min<std::size_t>(xs.size() - 1, std::size_t(m));
  auto dot = [n](const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < n; ++i) d += a[i] * b[i];
    return d;
  };
  std::vector<std::vector<double>> s(pairs, std::vector<double>(n)), y(pairs, std::vector<double>(n));
  for (std::size_t k = 0; k < pairs; ++k) {
    const std::size_t j = xs.size() - 1 - pairs + k;  // pair k joins iterates j and j + 1
    for (std::size_t i = 0; i < n; ++i) s[k][i] = xs[j + 1][i] - xs[j][i], y[k][i] = gs[j + 1][i] - gs[j][i];
  }
  std::vector<double> q(n), alpha(pairs);
  for (std::size_t i = 0; i < n; ++i) q[i] = -gs.back()[i];
  for (std::size_t k = pairs; k-- > 0;) {
    alpha[k] = dot(s[k], q) / dot(y[k], s[k]);
    for (std::size_t i = 0; i < n; ++i) q[i] -= alpha[k] * y[k][i];
  }
  const double h0 = dot(s.back(), y.back()) / dot(y.back(), y.back());
  for (double& v : q) v *= h0;
  for (std::size_t k = 0; k < pairs; ++k) {
    const double beta = dot(y[k], q) / dot(y[k], s[k]);
    for (std::size_t i = 0; i < n; ++i) q[i] += (alpha[k] - beta) * s[k][i];
  }
  return q;
}

TEST(Lbfgs, RingOfPairsWrapsAfterMIterations) {
  constexpr int m = 3;
  LbfgsRun r(kQuadN, m, quad_start(), quadratic);
  std::vector<std::vector<double>> xs{r.x}, gs{r.g};  // the accepted iterates and their gradients
  int last_iter = 0, compared = 0;
  for (;;) {
    const std::vector<double> px = r.x, pg = r.g;  // the point evaluated last
    if (!r.step()) break;
    if (r.st.iter == last_iter) continue;
    last_iter = r.st.iter;
    // The iteration that just began fills slot (iter - 1) mod m and uses min(iter - 1, m) pairs.
    EXPECT_EQ(r.st.point, (r.st.iter - 1) % m) << r.st.iter;
    EXPECT_EQ(r.st.bound, std::min(r.st.iter - 1, m)) << r.st.iter;
    if (r.st.iter == 1) continue;
    // The point evaluated last ended the previous line search; the first trial of this one is that
    // point plus the unit step along the direction of the last m pairs.
    xs.push_back(px);
    gs.push_back(pg);
    const std::vector<double> d = two_loop_direction(xs, gs, m);
    double err = 0.0, norm = 0.0;
    for (int i = 0; i < kQuadN; ++i) {
      err = std::max(err, std::fabs(r.x[std::size_t(i)] - px[std::size_t(i)] - d[std::size_t(i)]));
      norm = std::max(norm, std::fabs(d[std::size_t(i)]));
    }
    EXPECT_LE(err, 1e-8 * norm) << "iteration " << r.st.iter;
    ++compared;
  }
  EXPECT_EQ(r.iflag, 0);
  EXPECT_GT(last_iter, 2 * m);
  EXPECT_GT(compared, 2 * m);  // directions past the wrap of the ring were compared
}

TEST(Lbfgs, LineSearchBudgetTakesTheLastTrialAtTheBestStep) {
  // f(t) = (t - 1)^2 along s = 1 from x = 0; the first trial t = 4 is worse than the start, so the
  // best step stays 0 and, with maxfev = 2, the second trial is the start point itself.
  const double s[1] = {1.0};
  auto eval = [](double t, double& f, double& g) { f = (t - 1) * (t - 1), g = 2 * (t - 1); };
  for (bool meets_both : {false, true}) {
    double x[1] = {0.0}, wa[1], f, g[1];
    eval(0.0, f, g[0]);
    double stp = 4.0;
    int info = 0, nfev = 0;
    LineSearchState ls;
    mcsrch_(1, x, f, g, s, stp, 1e-4, 1e-16, 2, info, nfev, wa, 6, 6, 0.9, 0.0, 1e20, ls);
    ASSERT_EQ(info, -1);
    EXPECT_EQ(x[0], 4.0);
    eval(x[0], f, g[0]);
    mcsrch_(1, x, f, g, s, stp, 1e-4, 1e-16, 2, info, nfev, wa, 6, 6, 0.9, 0.0, 1e20, ls);
    ASSERT_EQ(info, -1);
    EXPECT_EQ(stp, 0.0);
    EXPECT_EQ(x[0], 0.0);
    eval(x[0], f, g[0]);
    if (meets_both) g[0] = -0.1;  // a point that meets both conditions wins over the budget
    mcsrch_(1, x, f, g, s, stp, 1e-4, 1e-16, 2, info, nfev, wa, 6, 6, 0.9, 0.0, 1e20, ls);
    EXPECT_EQ(info, meets_both ? 1 : 3);
    EXPECT_EQ(nfev, 2);
  }
}

TEST(Lbfgs, LineSearchPast199EvaluationsEndsWithInfo3AtTheBestStep) {
  // Every trial t > 0 reports a slightly higher value (t/1000) with the starting slope -1: the
  // search keeps shrinking its bracket towards the start by a fixed factor and never meets its
  // conditions; the 200th trial is the best step, the start itself.
  LbfgsRun r(1, 3, {0.0}, [](const std::vector<double>&, std::vector<double>& g) {
    g[0] = 1.0;
    return 0.0;
  });
  std::vector<double> last;
  while (r.calls < 1000) {
    lbfgs_(r.n, r.m, r.x.data(), r.f, r.g.data(), 0, r.diag.data(), r.prtctl, 1e-5, DBL_EPSILON, r.work.data(),
           r.iflag, 6, 6, r.gtol, 0.0, 1e20, r.st);
    ++r.calls;
    if (r.iflag != 1) break;
    last = r.x;
    r.f = -1e-3 * r.x[0];
    r.g[0] = 1.0;
  }
  EXPECT_EQ(r.iflag, -1);
  EXPECT_EQ(r.st.info, 3);
  EXPECT_EQ(r.st.nfev, 200);
  EXPECT_EQ(last, (std::vector<double>{0.0}));
}

TEST(Lbfgs, SafeguardedStepCases) {
  // (t - 1)^2: from (0, 1, -2) a trial at 3 (4, 4) is higher: case 1, the cubic gives 1.
  {
    double stx = 0, fx = 1, dx = -2, sty = 0, fy = 1, dy = -2, stp = 3;
    bool brackt = false;
    int info = -5;
    mcstep_(stx, fx, dx, sty, fy, dy, stp, 4.0, 4.0, brackt, 0.0, 10.0, info);
    EXPECT_EQ(info, 1);
    EXPECT_TRUE(brackt);
    EXPECT_NEAR(stp, 1.0, 1e-14);
    EXPECT_EQ(sty, 3.0);
    EXPECT_EQ(stx, 0.0);
  }
  // A trial at 1.5 (0.25, 1) is lower with the opposite slope: case 2, the best step moves.
  {
    double stx = 0, fx = 1, dx = -2, sty = 0, fy = 1, dy = -2, stp = 1.5;
    bool brackt = false;
    int info = 0;
    mcstep_(stx, fx, dx, sty, fy, dy, stp, 0.25, 1.0, brackt, 0.0, 10.0, info);
    EXPECT_EQ(info, 2);
    EXPECT_TRUE(brackt);
    EXPECT_NEAR(stp, 1.0, 1e-14);
    EXPECT_EQ(stx, 1.5);
    EXPECT_EQ(sty, 0.0);
  }
  // Same slope sign, smaller in magnitude, not bracketed: case 3 extrapolates.
  {
    double stx = 0, fx = 1, dx = -2, sty = 0, fy = 1, dy = -2, stp = 0.5;
    bool brackt = false;
    int info = 0;
    mcstep_(stx, fx, dx, sty, fy, dy, stp, 0.25, -1.0, brackt, 0.0, 10.0, info);
    EXPECT_EQ(info, 3);
    EXPECT_FALSE(brackt);
    EXPECT_GT(stp, 0.5);
    EXPECT_EQ(stx, 0.5);
  }
  // Steeper descent at the trial, not bracketed: case 4 goes to the upper bound.
  {
    double stx = 0, fx = 1, dx = -1, sty = 0, fy = 1, dy = -1, stp = 0.5;
    bool brackt = false;
    int info = 0;
    mcstep_(stx, fx, dx, sty, fy, dy, stp, 0.5, -2.0, brackt, 0.0, 10.0, info);
    EXPECT_EQ(info, 4);
    EXPECT_EQ(stp, 10.0);
  }
  // Inconsistent input (a trial in the direction of ascent): nothing changes.
  {
    double stx = 0, fx = 1, dx = -2, sty = 0, fy = 1, dy = -2, stp = -1;
    bool brackt = false;
    int info = 7;
    mcstep_(stx, fx, dx, sty, fy, dy, stp, 0.0, 0.0, brackt, 0.0, 10.0, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(stp, -1.0);
    EXPECT_EQ(stx, 0.0);
    double cx = 0, cfx = 1, cdx = -2, cy = 0, cfy = 1, cdy = -2, cstp = 3;
    bool cb = false;
    cstepm_(cx, cfx, cdx, cy, cfy, cdy, cstp, 4.0, 4.0, cb, 0.0, 10.0, info);
    EXPECT_EQ(info, 1);
    EXPECT_NEAR(cstp, 1.0, 1e-14);
  }
}

TEST(Lbfgs, PrintoutOfTheFirstAndLastIterations) {
  LbfgsRun r(2, 5, {-1.2, 1.0}, rosenbrock);
  r.prtctl[0] = 0;
  r.prtctl[1] = 0;
  const std::string out = capture::output_of([&] { r.run(); });
  EXPECT_EQ(r.iflag, 0);
  EXPECT_TRUE(capture::has(out, "  N=    2   NUMBER OF CORRECTIONS= 5\n       INITIAL VALUES\n F=  2.420D+01   GNORM=  2.329D+02\n"));
  EXPECT_TRUE(capture::has(out, "\n   I   NFN    FUNC        GNORM       STEPLENGTH\n\n"));
  EXPECT_TRUE(capture::has(out, "\n THE MINIMIZATION TERMINATED WITHOUT DETECTING ERRORS.\n IFLAG = 0\n"));
  EXPECT_EQ(capture::count_of(out, "\n   1 "), 1);
}

TEST(CgFamily, EdgeCases) {
  {
    CgRun r(0, {2.0}, rosenbrock);
    r.step();
    EXPECT_EQ(r.iflag, -3);
    EXPECT_EQ(r.x[0], 2.0);
  }
  {
    // A zero gradient: the line search refuses the direction before any evaluation.
    CgRun r(2, {1.0, 1.0}, rosenbrock);
    const std::string out = capture::output_of([&] { r.step(); });
    EXPECT_EQ(r.iflag, -1);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.evals, 1);
    EXPECT_EQ(r.x, (std::vector<double>{1.0, 1.0}));
    EXPECT_TRUE(out.empty());
  }
  {
    // FINISH set at an iteration end: 0, X unchanged.
    CgRun r(kQuadN, quad_start(), quadratic);
    while (r.step() && r.iflag != 2) {
    }
    ASSERT_EQ(r.iflag, 2);
    const std::vector<double> x = r.x;
    r.finish = -1;
    r.step();
    EXPECT_EQ(r.iflag, 0);
    EXPECT_EQ(r.x, x);
  }
  {
    // Polak-Ribiere variants reach the quadratic's minimum too.
    for (int method : {2, 3}) {
      CgRun r(kQuadN, quad_start(), quadratic);
      std::vector<double> gl(kQuadN);
      while (r.calls < 100000) {
        cgfam_(r.n, r.x.data(), r.f, r.g.data(), r.d.data(), r.gold.data(), r.prtctl, 0.0, r.wa.data(), r.iflag, 1,
               method, r.finish, r.st);
        ++r.calls;
        if (r.iflag == 1) {
          r.f = quadratic(r.x, r.g);
        } else if (r.iflag == 2) {
          double gg = 0.0;
          for (double v : r.g) gg += v * v;
          r.finish = std::sqrt(gg) < 1e-7 ? -1 : 0;
        } else {
          break;
        }
      }
      EXPECT_EQ(r.iflag, 0) << method;
      EXPECT_NEAR(r.x[7], quad_c(7), 1e-6) << method;
    }
  }
}

}  // namespace

namespace {

TEST(CgFamily, PrintoutOfTheFirstAndLastIterations) {
  CgRun r(kQuadN, quad_start(), quadratic);
  r.prtctl[0] = 0;
  const std::string out = capture::output_of([&] { r.run(); });
  EXPECT_EQ(r.iflag, 0);
  EXPECT_TRUE(capture::has(out, " N=   50\n\nINITIAL VALUES:\n F= "));
  EXPECT_TRUE(capture::has(out, " ----------------------------------------------------\n   1 "));
  EXPECT_TRUE(capture::has(out, " SUCCESSFUL CONVERGENCE (NO ERRORS).\n IFLAG = 0\n"));
  EXPECT_FALSE(capture::has(out, "no descent"));
}

}  // namespace

namespace {

TEST(Lbfgs, CallerSuppliedDiagonal) {
  // The diagonal asked for at each iteration (request 2); a non-positive entry ends with -2.
  for (double bad : {0.0, 1.0}) {
    LbfgsRun r(kQuadN, 5, quad_start(), quadratic);
    std::fill(r.diag.begin(), r.diag.end(), 0.5);
    int requests = 0;
    std::string out;
    r.prtctl[0] = bad == 0.0 ? 0 : -1;
    out = capture::output_of([&] {
      while (r.calls < 20000) {
        lbfgs_(r.n, r.m, r.x.data(), r.f, r.g.data(), 1, r.diag.data(), r.prtctl, 1e-6, DBL_EPSILON, r.work.data(),
               r.iflag, 6, 6, r.gtol, 1e-20, 1e20, r.st);
        ++r.calls;
        if (r.iflag == 1) {
          r.f = quadratic(r.x, r.g);
        } else if (r.iflag == 2) {
          ++requests;
          std::fill(r.diag.begin(), r.diag.end(), 0.5);
          if (requests == 3) r.diag[4] = bad == 0.0 ? 0.0 : 0.5;
        } else {
          break;
        }
      }
    });
    if (bad == 0.0) {
      EXPECT_EQ(r.iflag, -2);
      EXPECT_EQ(requests, 3);
      EXPECT_TRUE(capture::has(out, " IFLAG= -2\n THE    5-TH DIAGONAL ELEMENT OF THE\n"));
    } else {
      EXPECT_EQ(r.iflag, 0);
      EXPECT_GT(requests, 3);
      EXPECT_NEAR(r.x[10], quad_c(10), 1e-5);
    }
  }
}

}  // namespace
