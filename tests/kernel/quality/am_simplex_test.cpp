// The tableau simplex on small programs with a known answer: optima found by phase two alone and
// through phase one (at-least and equality constraints), degenerate pivots, infeasible and
// unbounded programs, and the input errors with their own result codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/quality/am_simplex.hpp"

namespace {

// A tableau of m constraints over n variables, rows given as (b, coefficients...) in the stored sign.
struct Tableau {
  int m, n, mp;
  std::vector<double> a;
  Tableau(int m_, int n_, const std::vector<std::vector<double>>& rows) : m(m_), n(n_), mp(m_ + 2) {
    a.assign(std::size_t(mp) * std::size_t(n + 1), -99.0);
    for (int i = 0; i < int(rows.size()); ++i)
      for (int k = 0; k <= n; ++k) (*this)(i + 1, k + 1) = rows[std::size_t(i)][std::size_t(k)];
  }
  double& operator()(int i, int k) { return a[std::size_t(k - 1) * std::size_t(mp) + std::size_t(i - 1)]; }
  Cols<double> view() { return Cols<double>(a.data(), mp); }
};

struct Solved {
  int icase = 99;
  std::vector<int> izrov, iposv;
  double opt = 0.0;
  std::vector<double> x;  // value of every caller variable
  std::string out;
};

Solved solve(Tableau t, int m1, int m2, int m3, int icase_in = 99) {
  Solved s;
  s.icase = icase_in;
  s.izrov.assign(std::size_t(std::max(t.n, 1)), 0);
  s.iposv.assign(std::size_t(std::max(t.m, 1)), 0);
  s.out = capture::output_of([&] {
    simplex_(t.view(), t.m, t.n, m1, m2, m3, s.icase, Vec1<int>(s.izrov.data()), Vec1<int>(s.iposv.data()));
  });
  s.opt = t(1, 1);
  s.x.assign(std::size_t(t.n), 0.0);
  if (s.icase == 0)
    for (int i = 1; i <= t.m; ++i)
      if (s.iposv[std::size_t(i - 1)] <= t.n) s.x[std::size_t(s.iposv[std::size_t(i - 1)] - 1)] = t(i + 1, 1);
  return s;
}

TEST(Simplex, TwoUpperBoundsGiveTheCornerWithTheDocumentedBasis) {
  // max x1 + x2 under x1 <= 1, x2 <= 2.
  const Solved s = solve(Tableau(2, 2, {{0, 1, 1}, {1, -1, 0}, {2, 0, -1}}), 2, 0, 0);
  EXPECT_EQ(s.icase, kSimplexOptimum);
  EXPECT_DOUBLE_EQ(s.opt, 3.0);
  EXPECT_EQ(s.iposv, (std::vector<int>{1, 2}));
  EXPECT_EQ(s.izrov, (std::vector<int>{3, 4}));
  EXPECT_TRUE(s.out.empty());
}

TEST(Simplex, ProgramsWithKnownOptimum) {
  struct Case {
    const char* name;
    int m, n, m1, m2, m3;
    std::vector<std::vector<double>> rows;
    double opt;
    std::vector<double> x;
  };
  const std::vector<Case> cases = {
      // The textbook program: max x1 + x2 + 3x3 - x4/2 under x1 + 2x3 <= 740, 2x2 - 7x4 <= 0,
      // x2 - x3 + 2x4 >= 1/2, x1 + x2 + x3 + x4 = 9.
      {"mixed kinds", 4, 4, 2, 1, 1,
       {{0, 1, 1, 3, -0.5}, {740, -1, 0, -2, 0}, {0, 0, -2, 0, 7}, {0.5, 0, -1, 1, -2}, {9, -1, -1, -1, -1}},
       17.025, {0.0, 3.325, 4.725, 0.95}},
      // min x1 + x2 (max -x1 - x2) under x1 + x2 >= 2: phase one ends on the surplus.
      {"at least", 1, 2, 0, 1, 0, {{0, -1, -1}, {2, -1, -1}}, -2.0, {}},
      // max 2x1 + x2 under x1 + x2 = 4, x1 <= 3.
      {"equality", 2, 2, 1, 0, 1, {{0, 2, 1}, {3, -1, 0}, {4, -1, -1}}, 7.0, {3.0, 1.0}},
      // Degenerate vertex: max x1 + x2 under x1 - x2 <= 0, x1 + x2 <= 0 (b = 0 twice).
      {"degenerate", 2, 2, 2, 0, 0, {{0, 1, 1}, {0, -1, 1}, {0, -1, -1}}, 0.0, {0.0, 0.0}},
      // An objective coefficient equal to EPS does not improve.
      {"coefficient at eps", 1, 1, 1, 0, 0, {{5, kSimplexEps}, {1, -1}}, 5.0, {0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Solved s = solve(Tableau(c.m, c.n, c.rows), c.m1, c.m2, c.m3);
    ASSERT_EQ(s.icase, kSimplexOptimum);
    EXPECT_NEAR(s.opt, c.opt, 1e-12);
    for (std::size_t k = 0; k < c.x.size(); ++k) EXPECT_NEAR(s.x[k], c.x[k], 1e-12) << "x" << k + 1;
  }
}

TEST(Simplex, InfeasibleUnboundedAndEmpty) {
  // x1 <= 1 and x1 >= 2.
  EXPECT_EQ(solve(Tableau(2, 1, {{0, 1}, {1, -1}, {2, -1}}), 1, 1, 0).icase, kSimplexInfeasible);
  // x1 + x2 = 1 and x1 + x2 >= 3.
  EXPECT_EQ(solve(Tableau(2, 2, {{0, 1, 0}, {3, -1, -1}, {1, -1, -1}}), 0, 1, 1).icase, kSimplexInfeasible);
  // max x1 under x1 - x2 <= 1: x1 grows with x2.
  EXPECT_EQ(solve(Tableau(1, 2, {{0, 1, 0}, {1, -1, 1}}), 1, 0, 0).icase, kSimplexUnbounded);
  // No constraint and no improving coefficient: phase two ends at once.
  const Solved e = solve(Tableau(0, 2, {{4, -1, 0}}), 0, 0, 0);
  EXPECT_EQ(e.icase, kSimplexOptimum);
  EXPECT_DOUBLE_EQ(e.opt, 4.0);
  EXPECT_EQ(e.izrov, (std::vector<int>{1, 2}));
}

TEST(Simplex, InputErrorsPrintAndSetTheirOwnCode) {
  const Solved neg = solve(Tableau(1, 1, {{0, 1}, {-1, -1}}), 1, 0, 0, kSimplexOptimum);
  EXPECT_EQ(neg.icase, kSimplexBadTableau);
  EXPECT_EQ(neg.out, " bad input \"tableau\" in simplex\n");
  const Solved counts = solve(Tableau(1, 1, {{0, 1}, {1, -1}}), 1, 1, 0, kSimplexOptimum);
  EXPECT_EQ(counts.icase, kSimplexBadCounts);
  EXPECT_EQ(counts.out, " bad input constraint counts in simplex\n");
  const Solved big = solve(Tableau(1, kSimplexWork + 1, {}), 1, 0, 0, kSimplexOptimum);
  EXPECT_EQ(big.icase, kSimplexTooLarge);
  EXPECT_TRUE(capture::has(big.out, "INCREASE"));
}

TEST(Simplex, PivotStepsOnTheirOwn) {
  Tableau t(2, 2, {{0, 1, 3}, {4, -2, -1}, {6, -3, -1}});
  const Cols<const double> a = t.view();
  const int ll[2] = {1, 2};
  int kp = -7;
  double bmax = 0.0;
  simp1_(a, 0, ll, 2, 0, kp, bmax);
  EXPECT_EQ(kp, 2);
  EXPECT_DOUBLE_EQ(bmax, 3.0);
  simp1_(a, 1, ll, 2, 1, kp, bmax);  // largest magnitude, signed result
  EXPECT_EQ(kp, 1);
  EXPECT_DOUBLE_EQ(bmax, -2.0);
  kp = 5;
  simp1_(a, 0, ll, 0, 0, kp, bmax);
  EXPECT_EQ(kp, 5);
  EXPECT_EQ(bmax, 0.0);
  // Ratios 4/1 and 6/1 in column 2: row 1; in column 1, 4/2 and 6/3 tie and the next column
  // (-(-1)/(-2) = -0.5 against -1/3) gives the first row.
  int ip = -1;
  simp2_(a, 2, 2, ip, 2);
  EXPECT_EQ(ip, 1);
  simp2_(a, 2, 2, ip, 1);
  EXPECT_EQ(ip, 1);
  // Exchange on a(2,3) = -1: the pivot becomes its reciprocal, the row is scaled by -1/pivot.
  simp3_(t.view(), 2, 2, 1, 2);
  EXPECT_DOUBLE_EQ(t(2, 3), -1.0);
  EXPECT_DOUBLE_EQ(t(2, 1), 4.0);
  EXPECT_DOUBLE_EQ(t(2, 2), -2.0);
  EXPECT_DOUBLE_EQ(t(1, 1), 12.0);  // objective after x2 = 4 - 2 x1 - s1
  EXPECT_DOUBLE_EQ(t(3, 1), 2.0);
}

}  // namespace
