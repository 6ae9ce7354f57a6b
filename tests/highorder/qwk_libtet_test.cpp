// The element library: interpolation, fixed node sets, maps and Jacobians, Gauss rules, measures of
// curved elements, lattice sub-meshes and element differentials.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_nodes.hpp"

namespace {

// Interpolation nodes of a reference node set in the layout of qwk_makePoly.
std::vector<double> interp_nodes(int dim, int k) {
  const int n = qwk_NodeCount(dim, k);
  std::vector<double> ref(std::size_t(n) * (dim + 1)), crd;
  EXPECT_EQ(qwk_CreatePkGeometry(dim, k, ref.data()), 1);
  for (int i = 0; i < n; ++i) {
    const double* b = &ref[std::size_t(i) * (dim + 1)];
    if (dim == 1) {
      crd.push_back(b[1]);
    } else {
      crd.push_back(b[1]), crd.push_back(b[2]), crd.push_back(dim == 3 ? b[3] : 0.0);
    }
  }
  return crd;
}

// Every coefficient of total degree at most k, in monomial order.
std::vector<double*> coefficients(int dim, int k, Polynomial p) {
  std::vector<double*> c;
  if (dim == 1)
    for (int i = 0; i <= k; ++i) c.push_back(&p[0][0][i]);
  else if (dim == 2)
    for (int i = 0; i <= k; ++i)
      for (int j = 0; j <= k - i; ++j) c.push_back(&p[0][i][j]);
  else
    for (int i = 0; i <= k; ++i)
      for (int j = 0; j <= k - i; ++j)
        for (int l = 0; l <= k - i - j; ++l) c.push_back(&p[i][j][l]);
  return c;
}

}  // namespace

TEST(ElementInterp, LinearTriangleCoefficients) {
  const double crd[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const double a = 1.5, b = -2.0, c = 4.25, val[3] = {a, b, c};
  Polynomial p = AllocPol(2, 1);
  ASSERT_EQ(qwk_makePoly(2, 1, 3, crd, val, p), 1);
  EXPECT_NEAR(p[0][0][0], a, 1e-15);
  EXPECT_NEAR(p[0][0][1], c - a, 1e-15);
  EXPECT_NEAR(p[0][1][0], b - a, 1e-15);
  FreePol(2, 1, p);
}

TEST(ElementInterp, RandomPolynomialsComeBackFromTheirNodeValues) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (int dim = 1; dim <= 3; ++dim)
    for (int k = 1; k <= 6; ++k) {
      const int n = qwk_NodeCount(dim, k);
      const std::vector<double> crd = interp_nodes(dim, k);
      // a random polynomial of degree kp <= k, evaluated at the nodes
      const int kp = k - (k % 2);
      Polynomial src = AllocPol(dim, k);
      for (double* c : coefficients(dim, kp, src)) *c = u(gen);
      std::vector<double> val(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) {
        const double* x = dim == 1 ? &crd[std::size_t(i)] : &crd[3 * std::size_t(i)];
        val[std::size_t(i)] = EvalPolHorner(dim, k, src, x);
      }
      Polynomial p = AllocPol(dim, k);
      ASSERT_EQ(qwk_makePoly(dim, k, n, crd.data(), val.data(), p), 1) << dim << " " << k;
      const auto want = coefficients(dim, k, src), got = coefficients(dim, k, p);
      for (std::size_t m = 0; m < want.size(); ++m) EXPECT_NEAR(*got[m], *want[m], 1e-9) << dim << " " << k << " " << m;
      for (int i = 0; i < n; ++i) {
        const double* x = dim == 1 ? &crd[std::size_t(i)] : &crd[3 * std::size_t(i)];
        EXPECT_NEAR(EvalPolHorner(dim, k, p, x), val[std::size_t(i)], 1e-11);
      }
      if (dim == 3) {
        Polynomial q = AllocPol(3, k);
        ASSERT_EQ(qwk_makePoly3D(k, n, crd.data(), val.data(), q), 1);
        const auto got3 = coefficients(3, k, q);
        for (std::size_t m = 0; m < want.size(); ++m) EXPECT_NEAR(*got3[m], *want[m], 1e-9) << k << " " << m;
        FreePol(3, k, q);
      }
      FreePol(dim, k, src);
      FreePol(dim, k, p);
    }
}

TEST(ElementInterp, CoefficientListsFactorialAndElimination) {
  // ConvertCustom then ConvertPol gives the polynomial back
  const int k = 3, n = qwk_NodeCount(3, k);
  Polynomial p = AllocPol(3, k), q = AllocPol(3, k);
  auto cp = coefficients(3, k, p);
  for (std::size_t m = 0; m < cp.size(); ++m) *cp[m] = 0.5 + double(m) * (m % 3 == 0 ? -1 : 1);
  std::vector<double> coef(static_cast<std::size_t>(n));
  std::vector<int> expo(3 * std::size_t(n));
  ASSERT_EQ(ConvertCustom(k, p, coef.data(), expo.data()), 1);
  for (double* c : coefficients(3, k, q)) *c = 99.0;
  ASSERT_EQ(ConvertPol(k, coef.data(), expo.data(), q), 1);
  const auto cq = coefficients(3, k, q);
  for (std::size_t m = 0; m < cp.size(); ++m) EXPECT_EQ(*cq[m], *cp[m]);
  // the exponents of the list: x^1 y^0 z^2 stands at its own coefficient
  for (int m = 0; m < n; ++m)
    EXPECT_EQ(coef[std::size_t(m)], p[expo[3 * std::size_t(m)]][expo[3 * std::size_t(m) + 1]][expo[3 * std::size_t(m) + 2]]);
  FreePol(3, k, p);
  FreePol(3, k, q);

  for (const auto& [nn, f] : std::vector<std::pair<int, int>>{{0, 1}, {-3, 1}, {1, 1}, {5, 120}, {12, 479001600}})
    EXPECT_EQ(factor(nn), f) << nn;

  // a zero first pivot: the rows are exchanged
  const double mat[9] = {0, 2, 1, 1, 1, 1, 2, 1, 3};
  const double x[3] = {1.0, -2.0, 3.0};
  double rhs[3];
  for (int r = 0; r < 3; ++r) rhs[r] = mat[3 * r] * x[0] + mat[3 * r + 1] * x[1] + mat[3 * r + 2] * x[2];
  double sol[3];
  ASSERT_EQ(PivGaussSAVE(3, mat, rhs, sol), 1);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(sol[r], x[r], 1e-14);
  EXPECT_EQ(mat[0], 0.0);  // inputs untouched
}

// Every refusal of the library: its line, the failure result, the outputs as they were and the
// process still running.
TEST(ElementGeometryBadInput, RefusalsPrintTheirLineAndLeaveTheOutputs) {
  struct Row {
    const char* what;
    std::string line;
    std::function<bool()> fails;  // true when the call failed and left its outputs
  };
  const double tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0}, val3[3] = {1, 2, 3};
  const double twice[9] = {0, 0, 0, 1, 0, 0, 1, 0, 0};
  auto untouched = [](int dim, int k, Polynomial p) {
    bool same = true;
    for (double* c : coefficients(dim, k, p)) same = same && *c == 5.0;
    return same;
  };
  auto fresh = [](int dim, int k) {
    Polynomial p = AllocPol(dim, k);
    for (double* c : coefficients(dim, k, p)) *c = 5.0;
    return p;
  };
  const std::vector<Row> rows = {
      {"dimension 4", "  ## ERROR: qwk_makePoly: invalid dimension\n",
       [&] {
         Polynomial p = fresh(3, 1);
         const bool r = qwk_makePoly(4, 1, 4, tri, val3, p) == 0 && untouched(3, 1, p);
         FreePol(3, 1, p);
         return r;
       }},
      {"wrong node count", "  ## ERROR: qwk_makePoly: wrong number of nodes\n",
       [&] {
         Polynomial p = fresh(2, 1);
         const bool r = qwk_makePoly(2, 1, 2, tri, val3, p) == 0 && untouched(2, 1, p);
         FreePol(2, 1, p);
         return r;
       }},
      {"wrong node count 3-D", "  ## ERROR: qwk_makePoly3D: wrong number of nodes\n",
       [&] {
         Polynomial p = fresh(3, 1);
         const bool r = qwk_makePoly3D(1, 3, tri, val3, p) == 0 && untouched(3, 1, p);
         FreePol(3, 1, p);
         return r;
       }},
      {"two equal nodes", "  ## ERROR: qwk_makePoly: singular interpolation system\n",
       [&] {
         Polynomial p = fresh(2, 1);
         const bool r = qwk_makePoly(2, 1, 3, twice, val3, p) == 0 && untouched(2, 1, p);
         FreePol(2, 1, p);
         return r;
       }},
      {"DerivPol comp 2 in 2-D", "  ## ERROR: DerivPol: component exceeds dimension\n",
       [&] {
         Polynomial p = fresh(2, 2), q = fresh(2, 1);
         const bool r = DerivPol(2, 2, 2, p, q) == 0 && untouched(2, 1, q);
         FreePol(2, 2, p);
         FreePol(2, 1, q);
         return r;
       }},
      {"ConvertPol exponent beyond the degree", "  ## ERROR: ConvertPol: exponents 2 0 0 exceed the degree 1\n",
       [&] {
         Polynomial p = fresh(3, 1);
         const double coef[4] = {1, 2, 3, 4};
         const int expo[12] = {0, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 0};
         const bool r = ConvertPol(1, coef, expo, p) == 0 && untouched(3, 1, p);
         FreePol(3, 1, p);
         return r;
       }},
      {"factor 13", "  ## ERROR: factor: 13! exceeds the int range\n", [&] { return factor(13) == 0; }},
      {"PivGaussSAVE zero column", "  ## ERROR: PivGaussSAVE: no pivot in column 1\n",
       [&] {
         const double mat[4] = {1, 0, 2, 0}, rhs[2] = {1, 1};
         double sol[2] = {5, 5};
         return PivGaussSAVE(2, mat, rhs, sol) == 0 && sol[0] == 5 && sol[1] == 5;
       }},
  };
  for (const Row& row : rows) {
    bool failed = false;
    const auto [out, code] = capture::captured([&] { failed = row.fails(); });
    EXPECT_EQ(code, -1) << row.what;
    EXPECT_TRUE(failed) << row.what;
    EXPECT_EQ(out, row.line) << row.what;
  }
}
