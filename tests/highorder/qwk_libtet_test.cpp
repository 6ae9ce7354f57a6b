// The element library: interpolation, fixed node sets, maps and Jacobians, Gauss rules, measures of
// curved elements, lattice sub-meshes and element differentials.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/capture.hpp"
#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_newton.hpp"
#include "highorder/qwk_nodes.hpp"

namespace {

// Interpolation nodes of a reference node set in the layout of qwk_makePoly.
std::vector<double> interp_nodes(int dim, int k) {
  // Each row of ref holds dim + 1 barycentric weights of one node. Callers step through the result
  // by one double per node in 1-D and by three otherwise, so in 2-D a z of 0 is stored to keep the
  // stride at 3.
  const int n = qwk_NodeCount(dim, k);
  std::vector<double> ref(std::size_t(n) * (dim + 1)), crd;
  // EXPECT, not ASSERT: the fatal gtest macros return without a value, so they compile only in
  // functions returning void.
  EXPECT_EQ(qwk_CreatePkGeometry(dim, k, ref.data()), 1);
  for (int i = 0; i < n; ++i) {
    // The weight b[0] belongs to the vertex at the origin and is 1 minus the others, so b[1] to
    // b[dim] already are the Cartesian coordinates. The 2-D row (0.5, 0, 0.5) becomes the point
    // (0, 0.5, 0).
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
  // The result holds pointers into p, so a caller can both fill and read the polynomial through
  // it, but only until FreePol. The layout differs by dimension: [0][0][i] in 1-D, [0][i][j] in
  // 2-D, [i][j][l] in 3-D. Two lists made with the same dim and k name the same monomial at the
  // same position m, which the coefficient comparisons below depend on.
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

// In 2-D, p[0][i][j] multiplies x^i y^j. With the values 1.5, -2 and 4.25 at (0,0), (1,0) and
// (0,1), the constant is 1.5, the x coefficient is -2 - 1.5 = -3.5 and the y coefficient is 4.25 -
// 1.5 = 2.75.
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

// The nodes of degree k determine a polynomial of that degree uniquely, so interpolating the node
// values of a known one must return its coefficients. The generator has a fixed seed, which makes
// a failure repeatable.
TEST(ElementInterp, RandomPolynomialsComeBackFromTheirNodeValues) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (int dim = 1; dim <= 3; ++dim)
    for (int k = 1; k <= 6; ++k) {
      const int n = qwk_NodeCount(dim, k);
      const std::vector<double> crd = interp_nodes(dim, k);
      // a random polynomial of degree kp <= k, evaluated at the nodes
      const int kp = k - (k % 2);
      // src has room for degree k but only terms up to kp are drawn: k = 5 gives kp = 4, k = 1
      // gives a constant, and an even k fills everything. Evaluation and comparison below still
      // read all terms up to k, so those above kp keep what AllocPol put there.
      Polynomial src = AllocPol(dim, k);
      for (double* c : coefficients(dim, kp, src)) *c = u(gen);
      std::vector<double> val(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) {
        // interp_nodes stores one double per node in 1-D and three otherwise; the evaluation loop
        // further down uses the same stride.
        const double* x = dim == 1 ? &crd[std::size_t(i)] : &crd[3 * std::size_t(i)];
        val[std::size_t(i)] = EvalPolHorner(dim, k, src, x);
      }
      Polynomial p = AllocPol(dim, k);
      ASSERT_EQ(qwk_makePoly(dim, k, n, crd.data(), val.data(), p), 1) << dim << " " << k;
      const auto want = coefficients(dim, k, src), got = coefficients(dim, k, p);
      // The bound on coefficients, 1e-9, is wider than the 1e-11 asked of the node values below,
      // since rounding in the solve shows more in single coefficients than in the interpolated
      // values at the nodes.
      for (std::size_t m = 0; m < want.size(); ++m) EXPECT_NEAR(*got[m], *want[m], 1e-9) << dim << " " << k << " " << m;
      for (int i = 0; i < n; ++i) {
        const double* x = dim == 1 ? &crd[std::size_t(i)] : &crd[3 * std::size_t(i)];
        EXPECT_NEAR(EvalPolHorner(dim, k, p, x), val[std::size_t(i)], 1e-11);
      }
      if (dim == 3) {
        Polynomial q = AllocPol(3, k);
        // The 3-D routine gets the same nodes and values as the general one and has to reach the
        // same coefficients.
        ASSERT_EQ(qwk_makePoly3D(k, n, crd.data(), val.data(), q), 1);
        const auto got3 = coefficients(3, k, q);
        for (std::size_t m = 0; m < want.size(); ++m) EXPECT_NEAR(*got3[m], *want[m], 1e-9) << k << " " << m;
        FreePol(3, k, q);
      }
      FreePol(dim, k, src);
      FreePol(dim, k, p);
    }
}

TEST(ElementInterp, CallsOnDifferentOutputsRunAtOnce) {
  // each thread interpolates its own polynomial many times; no call may see another's work
  const int k = 4, n = qwk_NodeCount(2, k);
  const std::vector<double> crd = interp_nodes(2, k);
  // One counter per thread. Different elements of a vector<int> are separate memory locations, so
  // the threads need no lock; a vector<bool> packs its elements and would not allow this.
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < 4; ++t)
    pool.emplace_back([&, t] {
      // Each thread owns src, p and val, while n, k and crd are shared and only read. The index t
      // is captured by copy because the loop changes it while the threads run.
      Polynomial src = AllocPol(2, k), p = AllocPol(2, k);
      // Thread t uses t + 1 for every coefficient, so work leaking from another thread shifts a
      // coefficient by about 1 or more, far above the 1e-9 bound.
      for (double* c : coefficients(2, k, src)) *c = t + 1.0;
      std::vector<double> val(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) val[std::size_t(i)] = EvalPolHorner(2, k, src, &crd[3 * std::size_t(i)]);
      for (int rep = 0; rep < 200; ++rep) {
        // Errors are counted here and checked in the main thread after the join. One repetition
        // can add up to 16: one for the return value and one for each of the 15 coefficients of
        // degree 4.
        if (qwk_makePoly(2, k, n, crd.data(), val.data(), p) != 1) ++wrong[std::size_t(t)];
        for (double* c : coefficients(2, k, p))
          if (std::abs(*c - (t + 1.0)) > 1e-9) ++wrong[std::size_t(t)];
      }
      FreePol(2, k, src);
      FreePol(2, k, p);
    });
  // Joining first makes the counters visible to this thread without a race; destroying a thread
  // that is still joinable would also end the process.
  for (auto& th : pool) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[std::size_t(t)], 0) << t;
}

TEST(ElementInterp, CoefficientListsFactorialAndElimination) {
  // ConvertCustom then ConvertPol gives the polynomial back
  const int k = 3, n = qwk_NodeCount(3, k);
  Polynomial p = AllocPol(3, k), q = AllocPol(3, k);
  auto cp = coefficients(3, k, p);
  // The 20 values are all different, for instance 0.5, 1.5, 2.5, -2.5 for m = 0 to 3, so two
  // exchanged exponents cannot go unnoticed. They are exact in binary, which permits EXPECT_EQ
  // after the round trip.
  for (std::size_t m = 0; m < cp.size(); ++m) *cp[m] = 0.5 + double(m) * (m % 3 == 0 ? -1 : 1);
  std::vector<double> coef(static_cast<std::size_t>(n));
  std::vector<int> expo(3 * std::size_t(n));
  ASSERT_EQ(ConvertCustom(k, p, coef.data(), expo.data()), 1);
  // A coefficient that ConvertPol fails to write keeps 99 and breaks the comparison.
  for (double* c : coefficients(3, k, q)) *c = 99.0;
  ASSERT_EQ(ConvertPol(k, coef.data(), expo.data(), q), 1);
  const auto cq = coefficients(3, k, q);
  for (std::size_t m = 0; m < cp.size(); ++m) EXPECT_EQ(*cq[m], *cp[m]);
  // the exponents of the list: x^1 y^0 z^2 stands at its own coefficient
  for (int m = 0; m < n; ++m)
    EXPECT_EQ(coef[std::size_t(m)], p[expo[3 * std::size_t(m)]][expo[3 * std::size_t(m) + 1]][expo[3 * std::size_t(m) + 2]]);
  FreePol(3, k, p);
  FreePol(3, k, q);

  // Zero and negative arguments give 1. The last pair is the upper end of the range: 12! =
  // 479001600 fits a 32-bit int, whereas 13! = 6227020800 does not and is refused in the bad-input
  // test.
  for (const auto& [nn, f] : std::vector<std::pair<int, int>>{{0, 1}, {-3, 1}, {1, 1}, {5, 120}, {12, 479001600}})
    EXPECT_EQ(factor(nn), f) << nn;

  // a zero first pivot: the rows are exchanged
  const double mat[9] = {0, 2, 1, 1, 1, 1, 2, 1, 3};
  const double x[3] = {1.0, -2.0, 3.0};
  double rhs[3];
  // The right-hand side is built from the known solution: rhs = (-1, 2, 9) for x = (1, -2, 3).
  for (int r = 0; r < 3; ++r) rhs[r] = mat[3 * r] * x[0] + mat[3 * r + 1] * x[1] + mat[3 * r + 2] * x[2];
  double sol[3];
  ASSERT_EQ(PivGaussSAVE(3, mat, rhs, sol), 1);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(sol[r], x[r], 1e-14);
  // Exchanging rows inside the caller's matrix would leave 1 or 2 in this place.
  EXPECT_EQ(mat[0], 0.0);  // inputs untouched
}

namespace {

// A node set of the kind and degree.
std::vector<double> node_set(int dim, int k) {
  // Unlike interp_nodes this keeps the full barycentric rows of dim + 1 weights, the form in which
  // the map, measure and gradient routines are given their node sets.
  std::vector<double> ref(std::size_t(qwk_NodeCount(dim, k)) * (dim + 1));
  EXPECT_EQ(qwk_CreatePkGeometry(dim, k, ref.data()), 1);
  return ref;
}

// Positions of the nodes of the straight element with vertices v (dim + 1 points of 3 doubles),
// each moved by bump(node) when given: node n at sum over v of l_v(n) v.
std::vector<double> element_nodes(int dim, int k, const std::vector<double>& ref, const double (*v)[3],
                                  const std::function<void(int, double*)>& bump = {}) {
  // v must have at least dim + 1 rows. The result has three coordinates per node even for
  // triangles, so a triangle may lie anywhere in space.
  const int n = qwk_NodeCount(dim, k);
  std::vector<double> x(3 * std::size_t(n), 0.0);
  for (int i = 0; i < n; ++i) {
    // The sums start from the zeros of x. A node with weights (0.5, 0.5, 0) lands halfway between
    // the first two vertices.
    for (int a = 0; a <= dim; ++a)
      for (int c = 0; c < 3; ++c) x[3 * std::size_t(i) + c] += ref[std::size_t(i) * (dim + 1) + a] * v[a][c];
    // An empty std::function converts to false, so the default argument leaves the element
    // straight. The bump runs in node order, which keeps random displacements repeatable for a
    // given seed.
    if (bump) bump(i, &x[3 * std::size_t(i)]);
  }
  return x;
}

// Triple product of the edges from a, equal to six times the signed volume: 1 for the unit
// tetrahedron, -1 after two of its vertices are exchanged, 0 for four points in a plane.
double det3(const double* a, const double* b, const double* c, const double* d) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]},
               w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// Returns a double because the moments below go up to 21!, for order 9 and degree 18 on the
// tetrahedron, which no longer fits a 64-bit integer.
double fact(int n) { return n <= 1 ? 1.0 : n * fact(n - 1); }

}  // namespace

TEST(FixedNodeSets, EqualTheDisplayNodeSetsAndHoldTheirTables) {
  // Each case pairs a fixed-table routine with the dim and k for which node_set must produce the
  // same table.
  struct Case {
    const char* what;
    int dim, k;
    int (*create)(double*);
    int node;              // a telling row
    // Only the first dim + 1 entries are compared; the fourth entry of a triangle case is
    // zero-filled and not read.
    double row[4];
  };
  const double t = 1.0 / 3.0;
  const Case cases[] = {
      {"P2 tetrahedron", 3, 2, qwk_CreateP2TetPelmoGeometry, 7, {0.5, 0, 0, 0.5}},
      {"P2 triangle", 2, 2, qwk_CreateP2TriPelmoGeometry, 5, {0.5, 0, 0.5}},
      {"P3 triangle", 2, 3, qwk_CreateP3TriPelmoGeometry, 9, {t, t, t}},
      {"P4 triangle", 2, 4, qwk_CreateP4TriPelmoGeometry, 12, {0.5, 0.25, 0.25}},
  };
  for (const Case& c : cases) {
    const int w = c.dim + 1, n = qwk_NodeCount(c.dim, c.k);
    // One entry more than the table needs, preset to -7, so that a write just past the end is
    // noticed.
    std::vector<double> fixed(std::size_t(n * w) + 1, -7.0);
    ASSERT_EQ(c.create(fixed.data()), 1) << c.what;
    EXPECT_EQ(fixed.back(), -7.0) << c.what;  // nothing past the table
    const std::vector<double> ref = node_set(c.dim, c.k);
    // Exact equality on purpose: the fixed table and the general routine must agree to the last
    // bit, including the thirds of the P3 triangle.
    for (int i = 0; i < n * w; ++i) EXPECT_EQ(fixed[std::size_t(i)], ref[std::size_t(i)]) << c.what << " " << i;
    for (int v = 0; v < w; ++v) EXPECT_EQ(fixed[std::size_t(c.node * w + v)], c.row[v]) << c.what;
    for (int i = 0; i < n; ++i) {  // lattice points summing to 1, the vertices first
      double s = 0;
      for (int v = 0; v < w; ++v) {
        const double l = fixed[std::size_t(i * w + v)];
        s += l;
        // Multiplied by the degree, each weight must be a whole number, as 0.25 * 4 = 1 for the P4
        // triangle. The tolerance covers weights such as 1/3.
        EXPECT_NEAR(l * c.k, std::round(l * c.k), 1e-14);
        if (i < w) {
          EXPECT_EQ(l, v == i ? 1.0 : 0.0);
        }
      }
      EXPECT_NEAR(s, 1.0, 1e-15);
    }
  }
}

// An order-n product rule has n points per direction, hence n^2 or n^3 points. It must integrate
// all monomials up to degree 2n - 1 and miss at least one of degree 2n, so a rule filed under the
// wrong order fails on one of the two sides.
TEST(GaussRules, ProductRulesAreExactUpToTheirDegreeAndNotBeyond) {
  // Sized for the largest rule used here, the tetrahedron of order 9 with 9^3 = 729 points of
  // three coordinates; the triangle rules use two coordinates per point in the same buffer.
  std::vector<double> pts(3 * 729), wgt(729);
  for (int n = 1; n <= 9; ++n) {
    int np = -1;
    ASSERT_EQ(ini_tria_prod(n, np, pts.data(), wgt.data()), 1);
    ASSERT_EQ(np, n * n);
    double sum = 0;
    for (int p = 0; p < np; ++p) sum += wgt[std::size_t(p)];
    // Integrating the constant 1 gives the area of the reference triangle, 1/2.
    EXPECT_NEAR(sum, 0.5, 1e-14) << n;
    for (int d = 0; d <= 2 * n; ++d) {
      double worst = 0;
      for (int p = 0; p <= d; ++p) {
        const int q = d - p;
        double s = 0;
        // Triangle points are stored with a stride of two. For the exponent 0 std::pow returns 1,
        // even when the base is 0.
        for (int i = 0; i < np; ++i) s += wgt[std::size_t(i)] * std::pow(pts[2 * std::size_t(i)], p) * std::pow(pts[2 * std::size_t(i) + 1], q);
        // The integral of x^p y^q over the reference triangle is p! q! / (p + q + 2)!; for p = q =
        // 1 that is 1/24.
        const double exact = fact(p) * fact(q) / fact(p + q + 2);
        // The error is taken relative to the exact value since the moments shrink quickly: for p =
        // q = 9 it is about 5.4e-8, where an absolute bound would say little.
        worst = std::max(worst, std::abs(s - exact) / exact);
      }
      // Order 1 shows the limit. The centroid with weight 1/2 integrates x^2 to 1/18, while the
      // exact value is 2/24 = 1/12, a relative error of 1/3 already at degree 2.
      if (d <= 2 * n - 1)
        EXPECT_LT(worst, 1e-12) << "triangle order " << n << " degree " << d;
      else
        EXPECT_GT(worst, 1e-9) << "triangle order " << n << " degree " << d;
    }
    ASSERT_EQ(ini_tetra_prod(n, np, pts.data(), wgt.data()), 1);
    ASSERT_EQ(np, n * n * n);
    sum = 0;
    for (int p = 0; p < np; ++p) sum += wgt[std::size_t(p)];
    EXPECT_NEAR(sum, 1.0 / 6.0, 1e-14) << n;
    for (int d = 0; d <= 2 * n; ++d) {
      double worst = 0;
      for (int p = 0; p <= d; ++p)
        for (int q = 0; q <= d - p; ++q) {
          // p and q run freely and r takes the rest, so each monomial of total degree exactly d is
          // visited once.
          const int r = d - p - q;
          double s = 0;
          for (int i = 0; i < np; ++i) {
            const double* x = &pts[3 * std::size_t(i)];
            s += wgt[std::size_t(i)] * std::pow(x[0], p) * std::pow(x[1], q) * std::pow(x[2], r);
          }
          // The tetrahedron counterpart: p! q! r! / (p + q + r + 3)!, for example 1/720 for xyz.
          const double exact = fact(p) * fact(q) * fact(r) / fact(p + q + r + 3);
          worst = std::max(worst, std::abs(s - exact) / exact);
        }
      if (d <= 2 * n - 1)
        EXPECT_LT(worst, 1e-12) << "tetrahedron order " << n << " degree " << d;
      else
        EXPECT_GT(worst, 1e-9) << "tetrahedron order " << n << " degree " << d;
    }
  }
  // order 1: the centroids
  int np = 0;
  // These calls write into the buffers of the loop above and overwrite only their first entries,
  // so the checks read no further than the points of the rule just requested.
  ini_tria_prod(1, np, pts.data(), wgt.data());
  EXPECT_NEAR(pts[0], 1.0 / 3, 1e-15); EXPECT_NEAR(pts[1], 1.0 / 3, 1e-15);
  ini_tetra_prod(1, np, pts.data(), wgt.data());
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(pts[std::size_t(c)], 0.25, 1e-15);
  // the order-2 triangle points of the published rule
  ini_tria_prod(2, np, pts.data(), wgt.data());
  // The reference values have ten decimals, hence the tolerance of 1e-10. The two weights checked
  // add up to 0.25, half the area of the triangle.
  EXPECT_NEAR(pts[0], 0.0750311102, 1e-10); EXPECT_NEAR(pts[1], 0.2800199155, 1e-10);
  EXPECT_NEAR(wgt[0], 0.0909793091, 1e-10); EXPECT_NEAR(wgt[2], 0.1590206909, 1e-10);
}

TEST(GaussRules, OneDimensionalRulesIntervalsAndMonomials) {
  // The rules are 1-based: nodes and weights fill entries 1 to n. With n = 64 that leaves entry 0
  // and entry 65 as guards.
  double x[66], w[66];
  // Gauss-Legendre over the one generator, entry 0 and past the end untouched
  for (int n : {1, 5, 20, 32, 64}) {
    // The guard value 9 cannot be mistaken for a node, as the nodes lie within [-1, 1].
    std::fill(x, x + 66, 9.0), std::fill(w, w + 66, 9.0);
    ASSERT_EQ(legendre_set(n, x, w), 1) << n;
    EXPECT_EQ(x[0], 9.0); EXPECT_EQ(w[0], 9.0); EXPECT_EQ(x[n + 1], 9.0);
    double xr[64], wr[64], s = 0;
    qwk_legendre(n, xr, wr);
    for (int i = 1; i <= n; ++i) {
      // The generator writes from index 0 and legendre_set from index 1, hence the shift. The
      // values must be bit-identical.
      EXPECT_EQ(x[i], xr[i - 1]); EXPECT_EQ(w[i], wr[i - 1]);
      s += w[i];
      // Nodes have to come in strictly increasing order, which also rules out repeated ones.
      if (i > 1) {
        EXPECT_LT(x[i - 1], x[i]);
      }
    }
    // The weights add up to the length of [-1, 1].
    EXPECT_NEAR(s, 2.0, 1e-13);
  }
  // the Gauss-Jacobi rules: telling rows, weight sums and exactness for degree 2n - 1
  struct Jac {
    // One telling rule: the routine, the exponent beta of the weight (1 + x)^beta, and the n nodes
    // and weights expected. Rows with n = 1 leave the second entries zero and the loop does not
    // read them.
    int (*set)(int, double*, double*);
    int beta, n;
    double x[2], w[2];
  };
  const Jac rows[] = {{legendre_set_x1, 1, 1, {1.0 / 3}, {2}},
                      {legendre_set_x1, 1, 2, {-0.28989794855663564, 0.6898979485566357}, {0.7278344730240913, 1.2721655269759087}},
                      {legendre_set_x2, 2, 1, {0.5}, {2.6666666666666665}},
                      {legendre_set_x2, 2, 2, {-0.08830368802245057, 0.7549703546891172}, {0.8062870566386034, 1.8603796100280632}}};
  // The one-point rows can be checked by hand. For beta = 1 the weight is the integral of 1 + x,
  // which is 2, and the node is (2/3) / 2 = 1/3. For beta = 2 they are 8/3 and (4/3) / (8/3) =
  // 0.5.
  for (const Jac& r : rows) {
    ASSERT_EQ(r.set(r.n, x, w), 1);
    for (int i = 0; i < r.n; ++i) {
      EXPECT_NEAR(x[i + 1], r.x[i], 1e-15);
      EXPECT_NEAR(w[i + 1], r.w[i], 2e-15);
    }
  }
  for (int beta : {1, 2})
    for (int n = 1; n <= 9; ++n) {
      ASSERT_EQ((beta == 1 ? legendre_set_x1 : legendre_set_x2)(n, x, w), 1);
      for (int d = 0; d <= 2 * n - 1; ++d) {
        // the integral of x^d (1 + x)^beta over [-1, 1]
        double s = 0, exact = 0;
        // The rule supplies the factor (1 + x)^beta through its weights, so only x^d is evaluated
        // here.
        for (int i = 1; i <= n; ++i) s += w[i] * std::pow(x[i], d);
        for (int e = 0; e <= beta; ++e) {
          // Binomial coefficients of (1 + x)^beta: 1, 1 for beta = 1 and 1, 2, 1 for beta = 2.
          const double c = beta == 1 ? 1.0 : (e == 1 ? 2.0 : 1.0);
          // Adds the integral of c x^(d+e) over [-1, 1], which is zero when d + e is odd. For d =
          // 1 and beta = 2 only e = 1 contributes, giving 2 * 2/3 = 4/3.
          exact += c * (1.0 - std::pow(-1.0, d + e + 1)) / (d + e + 1);
        }
        EXPECT_NEAR(s, exact, 1e-13) << beta << " " << n << " " << d;
      }
    }
  // from [-1, 1] to [2, 6]
  x[0] = w[0] = x[4] = w[4] = 7.0;
  x[1] = -0.5, x[2] = 0, x[3] = 0.5, w[1] = 1, w[2] = 2, w[3] = 3;
  // The new interval is twice as long and centred at 4, so x becomes 4 + 2x and the weights
  // double: -0.5 goes to 3 and weight 1 to 2. Entries 0 and 4 lie outside the three 1-based values
  // and must keep their 7.
  rule_adjust(-1, 1, 2, 6, 3, x, w);
  EXPECT_DOUBLE_EQ(x[1], 3); EXPECT_DOUBLE_EQ(x[2], 4); EXPECT_DOUBLE_EQ(x[3], 5);
  EXPECT_DOUBLE_EQ(w[1], 2); EXPECT_DOUBLE_EQ(w[2], 4); EXPECT_DOUBLE_EQ(w[3], 6);
  EXPECT_EQ(x[0], 7.0); EXPECT_EQ(x[4], 7.0); EXPECT_EQ(w[4], 7.0);
  // The integral of x^k from a to b, with arguments k, a, b: 27/3 = 9 here, the length 3.5 for k =
  // 0, and 0 for an empty interval.
  EXPECT_EQ(IntegXk(2, 0, 3), 9.0);
  EXPECT_DOUBLE_EQ(IntegXk(0, -1.5, 2), 3.5);
  EXPECT_EQ(IntegXk(3, 2, 2), 0.0);
}

TEST(CurvedMeasures, SignedVolumesAndAreasOfCurvedElements) {
  const std::vector<double> ref1 = node_set(3, 1);
  const double nodes[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Elements refer to nodes by numbers starting at 1. Exchanging two vertices reverses the
  // orientation, so the second volume must come out negative.
  const int tet[4] = {1, 2, 3, 4}, mirrored[4] = {1, 3, 2, 4};
  EXPECT_NEAR(VolPkEntMsh(3, 1, ref1.data(), nodes, tet), 1.0 / 6, 1e-15);
  EXPECT_NEAR(VolPkEntMsh(3, 1, ref1.data(), nodes, mirrored), -1.0 / 6, 1e-15);

  // straight elements of every degree the rules serve measure their plain area or volume
  for (int dim : {2, 3})
    for (int k = 1; k <= 17; k += dim == 2 ? 1 : 4) {
      // Triangles are tried at each degree from 1 to 17, tetrahedra at 1, 5, 9, 13 and 17.
      const std::vector<double> ref = node_set(dim, k);
      const double v[4][3] = {{0.2, 0.1, 0.3}, {1.1, 0.3, 0.2}, {0.1, 1.4, 0.4}, {0.3, 0.2, 1.2}};
      const std::vector<double> x = element_nodes(dim, k, ref, v);
      std::vector<int> ele(static_cast<std::size_t>(qwk_NodeCount(dim, k)));
      for (std::size_t i = 0; i < ele.size(); ++i) ele[i] = int(i) + 1;
      // The vertices have different z values, yet the 2-D expectation uses x and y only: in
      // dimension 2 the measure is the signed area in the xy plane.
      const double plain = dim == 2 ? ((v[1][0] - v[0][0]) * (v[2][1] - v[0][1]) - (v[1][1] - v[0][1]) * (v[2][0] - v[0][0])) / 2
                                    : det3(v[0], v[1], v[2], v[3]) / 6;
      double got = 0;
      // The capture keeps anything the call prints out of the test log; the text itself is not
      // examined here.
      capture::output_of([&] { got = VolPkEntMsh(dim, k, ref.data(), x.data(), ele.data()); });
      EXPECT_NEAR(got, plain, 1e-10) << dim << " " << k;
    }

  // The cube around an inner vertex: 12 P2 tetrahedra sharing their mid-edge nodes. Moving the
  // inner vertex and the inner mid-edge nodes keeps the total volume 1.
  std::vector<double> crd;
  // Returns the 1-based number of the point just added, matching the numbering VolPkEntMsh
  // expects. Appending may reallocate crd, so pointers into it do not survive a call.
  auto add = [&](double x, double y, double z) {
    crd.insert(crd.end(), {x, y, z});
    return int(crd.size() / 3);
  };
  int corner[8];
  // The bits of v are the coordinates: v = 5, binary 101, is the corner (1, 0, 1).
  for (int v = 0; v < 8; ++v) corner[v] = add(v & 1, (v >> 1) & 1, (v >> 2) & 1);
  const int centre = add(0.5, 0.5, 0.5);
  // The corners of a face are listed around its edge, so cutting along f[0]-f[2] yields two
  // triangles. Six faces with two triangles each, joined to the centre, give the 12 tetrahedra.
  // The sense of rotation is not uniform, which is why orientation is corrected below.
  const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  std::map<std::pair<int, int>, int> mid;
  auto midpoint = [&](int a, int b) {
    // The ordered pair makes an edge find the same node from either end, so neighbouring elements
    // really share it. std::minmax returns references to a and b, which live until the lambda
    // returns.
    const auto key = std::minmax(a, b);
    auto it = mid.find(key);
    if (it != mid.end()) return it->second;
    const double* pa = &crd[3 * std::size_t(a - 1)];
    const double* pb = &crd[3 * std::size_t(b - 1)];
    // The coordinates are computed and passed by value before add grows crd; pa and pb must not be
    // used after this line.
    const int m = add((pa[0] + pb[0]) / 2, (pa[1] + pb[1]) / 2, (pa[2] + pb[2]) / 2);
    return mid[key] = m;
  };
  // Vertex pairs in the order of the P2 mid-edge nodes, so pair m belongs to local node 4 + m.
  // Pair 3 is {0, 3}, matching row 7 of the P2 table, (0.5, 0, 0, 0.5).
  const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
  std::vector<std::array<int, 10>> elems;
  for (const auto& f : faces)
    for (const auto& t : {std::array<int, 3>{f[0], f[1], f[2]}, std::array<int, 3>{f[0], f[2], f[3]}}) {
      std::array<int, 10> e{};
      e[0] = corner[t[0]], e[1] = corner[t[1]], e[2] = corner[t[2]], e[3] = centre;
      // A negative determinant means a mirrored tetrahedron, whose volume would be subtracted from
      // the total. The swap has to come before the mid-edge nodes are filled in, because their
      // slots follow the vertex order.
      if (det3(&crd[3 * std::size_t(e[0] - 1)], &crd[3 * std::size_t(e[1] - 1)], &crd[3 * std::size_t(e[2] - 1)],
               &crd[3 * std::size_t(e[3] - 1)]) < 0)
        std::swap(e[1], e[2]);
      elems.push_back(e);
    }
  // A separate pass, after all vertices are final. midpoint only appends to crd and mid and leaves
  // elems alone, so the iteration stays valid.
  for (auto& e : elems)
    for (int m = 0; m < 6; ++m) e[std::size_t(4 + m)] = midpoint(e[std::size_t(edges[m][0])], e[std::size_t(edges[m][1])]);
  const std::vector<double> ref2 = node_set(3, 2);
  // Captures by reference and reads crd at each call, so the same lambda measures the mesh before
  // and after the nodes are moved.
  auto total = [&] {
    double s = 0;
    for (const auto& e : elems) s += VolPkEntMsh(3, 2, ref2.data(), crd.data(), e.data());
    return s;
  };
  // Twelve straight tetrahedra of volume 1/12 each.
  EXPECT_NEAR(total(), 1.0, 1e-13);
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-0.08, 0.08);
  for (int c = 0; c < 3; ++c) crd[3 * std::size_t(centre - 1) + c] += u(gen);
  // The eight corner-to-centre edges already have their nodes, so midpoint only looks them up
  // here. Nodes on the surface of the cube stay fixed; an inner face that bends takes volume from
  // one element and gives the same amount to its neighbour.
  for (int v = 0; v < 8; ++v)
    for (int c = 0; c < 3; ++c) crd[3 * std::size_t(midpoint(corner[v], centre) - 1) + c] += u(gen);
  const double first = VolPkEntMsh(3, 2, ref2.data(), crd.data(), elems[0].data());
  EXPECT_GT(std::abs(first - 1.0 / 12), 1e-4);  // the elements did change
  EXPECT_NEAR(total(), 1.0, 1e-13);

  // a flat P2 triangle in any orientation has its plain area; a lifted mid-edge node adds to it
  const std::vector<double> tri2 = node_set(2, 2);
  const double flat[3][3] = {{0, 0, 0}, {2, 0.5, 0}, {0.3, 1.5, 0}};
  // Half the cross product of the two edges from the first vertex: 0.5 * (3 - 0.15) = 1.425.
  const double plain = 0.5 * (2 * 1.5 - 0.5 * 0.3);
  for (int r = 0; r < 5; ++r) {
    // a rotation about a random axis, then a shift
    std::uniform_real_distribution<double> a(-1, 1);
    // The elements of a braced list are evaluated from left to right, so the draws reach the axis
    // in a fixed order.
    double ax[3] = {a(gen), a(gen), a(gen)};
    const double len = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
    for (double& v : ax) v /= len;
    const double th = 3 * a(gen), cs = std::cos(th), sn = std::sin(th);
    double R[3][3];
    // Rodrigues' formula: this loop sets up cos * I + (1 - cos) * a a^T, and the statement after
    // it adds the antisymmetric part sin * [a]x. It needs the unit axis made above; otherwise R
    // would not preserve areas.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) R[i][j] = (i == j ? cs : 0) + (1 - cs) * ax[i] * ax[j];
    R[0][1] -= sn * ax[2], R[0][2] += sn * ax[1], R[1][0] += sn * ax[2], R[1][2] -= sn * ax[0], R[2][0] -= sn * ax[1],
        R[2][1] += sn * ax[0];
    double v[3][3];
    // Applies the rotation to each vertex and then shifts it by (0, 0.7, 1.4).
    for (int p = 0; p < 3; ++p)
      for (int i = 0; i < 3; ++i) v[p][i] = R[i][0] * flat[p][0] + R[i][1] * flat[p][1] + R[i][2] * flat[p][2] + 0.7 * i;
    std::vector<double> x = element_nodes(2, 2, tri2, v);
    EXPECT_NEAR(qwk_Aera3DPkTri(2, tri2.data(), x.data()), plain, 1e-13) << r;
    // Column 2 of R is the image of the z axis, hence the unit normal of the rotated triangle.
    // Node 4 is the middle of the edge between the second and third vertices.
    for (int c = 0; c < 3; ++c) x[3 * 4 + c] += 0.2 * R[c][2];  // node 4 along the normal
    EXPECT_GT(qwk_Aera3DPkTri(2, tri2.data(), x.data()), plain + 1e-3) << r;
  }
}

TEST(ElementMaps, StraightAndCurvedElementMaps) {
  const double tv[4][3] = {{0.1, 0.2, -0.3}, {1.4, 0.1, 0.2}, {0.3, 1.2, 0.1}, {0.2, 0.4, 0.9}};
  const double swapped[4][3] = {{0.1, 0.2, -0.3}, {0.3, 1.2, 0.1}, {1.4, 0.1, 0.2}, {0.2, 0.4, 0.9}};
  // For a straight element the Jacobian determinant of the map is constant and equals six times
  // the signed volume, whatever the degree k of the nodes.
  const double det = det3(tv[0], tv[1], tv[2], tv[3]);
  const double probes[3][3] = {{0, 0, 0}, {0.2, 0.3, 0.1}, {0.05, 0.6, 0.3}};
  for (int k = 1; k <= 3; ++k) {
    const std::vector<double> ref = node_set(3, k);
    // Both arrays decay to row pointers, so v == tv below tells which one is in use. The swapped
    // element has the same volume with opposite orientation and needs the negative determinant.
    for (const auto* v : {tv, swapped}) {
      const std::vector<double> x = element_nodes(3, k, ref, v);
      Polynomial map[3] = {AllocPol(3, k), AllocPol(3, k), AllocPol(3, k)};
      ASSERT_EQ(qwk_MapRef2Pk(3, k, ref.data(), x.data(), map), 1);
      for (const auto& p : probes) EXPECT_NEAR(JacPkEntPol(3, k, map, p), v == tv ? det : -det, 1e-12) << k;
      for (auto& m : map) FreePol(3, k, m);
    }
  }

  // every map takes each node's reference coordinates to the node; nodes looked up by number
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-0.05, 0.05);
  const double triv[3][3] = {{0, 0, 0}, {1.2, 0.2, 0}, {0.1, 0.9, 0}};
  for (int dim : {2, 3})
    for (int k : {2, 3}) {
      const std::vector<double> ref = node_set(dim, k);
      const int n = qwk_NodeCount(dim, k);
      // The vertices, nodes 0 to dim, stay in place and only the other nodes move. With c < dim a
      // triangle remains in the plane z = 0.
      const std::vector<double> x = element_nodes(dim, k, ref, dim == 2 ? triv : tv, [&](int i, double* p) {
        if (i > dim)
          for (int c = 0; c < dim; ++c) p[c] += u(gen);
      });
      // the mesh holds the nodes in reverse order behind a spare node
      std::vector<double> mesh(3 * std::size_t(n + 1), 0.0);
      std::vector<int> ele(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) {
        // Local node i gets number n + 1 - i and is stored at index n - i. Node 0 thus sits last,
        // node n - 1 has number 2, and index 0 is the spare node that no number refers to. A map
        // that ignored ele would pick up wrong points.
        ele[std::size_t(i)] = n + 1 - i;
        std::copy(&x[3 * std::size_t(i)], &x[3 * std::size_t(i)] + 3, &mesh[3 * std::size_t(n - i)]);
      }
      // Only the first dim entries are allocated; for triangles the third stays null.
      Polynomial map[3] = {}, direct[3] = {};
      for (int c = 0; c < dim; ++c) map[c] = AllocPol(dim, k), direct[c] = AllocPol(dim, k);
      ASSERT_EQ(MapRef2Pk(dim, k, ref.data(), mesh.data(), ele.data(), map), 1);
      ASSERT_EQ(qwk_MapRef2Pk(dim, k, ref.data(), x.data(), direct), 1);
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < dim; ++c) {
          // Skips the first barycentric weight; the remaining dim values are the reference
          // coordinates.
          const double* xi = &ref[std::size_t(i) * (dim + 1) + 1];
          EXPECT_NEAR(EvalPolHorner(dim, k, map[c], xi), x[3 * std::size_t(i) + c], 1e-13) << dim << k << i;
          EXPECT_NEAR(EvalPolHorner(dim, k, direct[c], xi), x[3 * std::size_t(i) + c], 1e-13);
        }
      // The n node values fix a polynomial of degree k uniquely, so the two constructions must
      // agree coefficient by coefficient and not only at the nodes.
      if (dim == 3) {  // the same map through the Lagrange basis
        Polynomial basis[3] = {AllocPol(3, k), AllocPol(3, k), AllocPol(3, k)};
        ASSERT_EQ(MapTetRefTetPk(k, ref.data(), x.data(), basis), 1);
        for (int c = 0; c < 3; ++c) {
          const auto a = coefficients(3, k, basis[c]), b = coefficients(3, k, direct[c]);
          for (std::size_t m = 0; m < a.size(); ++m) EXPECT_NEAR(*a[m], *b[m], 1e-11) << k << " " << c << " " << m;
        }
        for (auto& m : basis) FreePol(3, k, m);
      }
      for (int c = 0; c < dim; ++c) FreePol(dim, k, map[c]), FreePol(dim, k, direct[c]);
    }

  // a straight P2 triangle: no second-degree term, twice its signed area as Jacobian
  {
    const std::vector<double> ref = node_set(2, 2);
    const std::vector<double> x = element_nodes(2, 2, ref, triv);
    Polynomial map[2] = {AllocPol(2, 2), AllocPol(2, 2)};
    ASSERT_EQ(qwk_MapRef2Pk(2, 2, ref.data(), x.data(), map), 1);
    // 0.5 * (1.08 - 0.02) = 0.53, so the Jacobian must be 1.06 at each probe; of a probe only the
    // first two coordinates matter in 2-D.
    const double area = 0.5 * (1.2 * 0.9 - 0.2 * 0.1);
    for (auto& m : map) {
      EXPECT_NEAR(m[0][2][0], 0, 1e-14);
      EXPECT_NEAR(m[0][1][1], 0, 1e-14);
      EXPECT_NEAR(m[0][0][2], 0, 1e-14);
    }
    for (const auto& p : probes) EXPECT_NEAR(JacPkEntPol(2, 2, map, p), 2 * area, 1e-14);
    const std::vector<int> ele = {1, 2, 3, 4, 5, 6};
    EXPECT_NEAR(VolPkEntMsh(2, 2, ref.data(), x.data(), ele.data()), area, 1e-14);
    for (auto& m : map) FreePol(2, 2, m);
  }

  // the reverse map of a straight tetrahedron is the inverse of its map
  for (int k = 1; k <= 3; ++k) {
    // The inverse of a straight element's map is affine, so a polynomial of degree k can hold it
    // exactly and the check applies away from the nodes too. On a curved element the inverse is in
    // general no polynomial.
    const std::vector<double> ref = node_set(3, k);
    const std::vector<double> x = element_nodes(3, k, ref, tv);
    Polynomial inv[3] = {AllocPol(3, k), AllocPol(3, k), AllocPol(3, k)};
    ASSERT_EQ(MapTetPkTetRef(k, ref.data(), x.data(), inv), 1);
    for (const auto& p : probes) {
      // Barycentric weights of the probe. They give its physical position X directly from the
      // vertices, independent of the library's maps, and the reverse map must lead from X back to
      // p.
      const double l[4] = {1 - p[0] - p[1] - p[2], p[0], p[1], p[2]};
      double X[3] = {0, 0, 0};
      for (int a = 0; a < 4; ++a)
        for (int c = 0; c < 3; ++c) X[c] += l[a] * tv[a][c];
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(EvalPolHorner(3, k, inv[c], X), p[c], 1e-11) << k;
    }
    for (auto& m : inv) FreePol(3, k, m);
  }
}

TEST(LatticeSubMeshes, WorkedExamplesOfTheCuts) {
  std::vector<double> crd(3 * 20);
  std::vector<int> tet(4 * 27), pri(6 * 6), hex(8);
  int nn = 0, nt = 0, np = 0, nh = 0;
  // Degree 2 cuts the element into 2^3 = 8 tetrahedra over 10 nodes. The lists are compared entry
  // by entry, so node numbering, order of the elements and order of their vertices are all fixed
  // by this test.
  ASSERT_EQ(qwk_RefTetMshTetras(2, nn, crd.data(), nt, tet.data()), 1);
  EXPECT_EQ(nn, 10);
  EXPECT_EQ(std::vector<int>(tet.begin(), tet.begin() + 4 * nt),
            (std::vector<int>{1, 2, 4, 7, 2, 4, 7, 8, 4, 7, 8, 9, 2, 3, 5, 8, 2, 5, 4, 8, 8, 5, 4, 9, 4, 5, 6, 9, 7, 8, 9, 10}));
  // The mixed cut at degree 3 has one hexahedron, six prisms and three tetrahedra. In lattice
  // units that is 1 + 6/2 + 3/6 = 4.5 = 27/6, the volume of the whole element.
  ASSERT_EQ(RefTetMsh(3, nn, crd.data(), nt, tet.data(), np, pri.data(), nh, hex.data()), 1);
  EXPECT_EQ(std::vector<int>(hex.begin(), hex.begin() + 8 * nh), (std::vector<int>{1, 2, 6, 5, 11, 12, 15, 14}));
  EXPECT_EQ(std::vector<int>(pri.begin(), pri.begin() + 6 * np),
            (std::vector<int>{2,  3,  6,  12, 13, 15, 3,  13, 4,  6,  15, 7,  5,  6,  8,  14, 15, 16,
                              6,  15, 7,  8,  16, 9,  11, 12, 14, 17, 18, 19, 12, 18, 13, 14, 19, 15}));
  EXPECT_EQ(std::vector<int>(tet.begin(), tet.begin() + 4 * nt), (std::vector<int>{8, 9, 10, 16, 14, 15, 16, 19, 17, 18, 19, 20}));
  // Exact equality with 1/3: the second node follows the first along x.
  EXPECT_EQ(crd[3], 1.0 / 3.0);
  std::vector<int> tri(3 * 4);
  ASSERT_EQ(qwk_RefTriMsh(2, nn, crd.data(), nt, tri.data()), 1);
  EXPECT_EQ(std::vector<int>(tri.begin(), tri.begin() + 3 * nt), (std::vector<int>{1, 2, 4, 2, 5, 4, 2, 3, 5, 4, 5, 6}));
  // Numbers start at 1. At degree 5 the last lattice point has number 6 * 7 * 8 / 6 = 56.
  EXPECT_EQ(IdxRefTetMsh(5, 0, 0, 0), 1);
  EXPECT_EQ(IdxRefTetMsh(5, 0, 0, 5), 56);
  // All three statistics calls run under one capture. The exact comparison below thus also states
  // that the two tetrahedron calls print nothing.
  const std::string out = capture::output_of([&] {
    qwk_StatsRefTriMsh(3, nn, nt);
    EXPECT_EQ(nn, 10);
    EXPECT_EQ(nt, 9);
    qwk_StatsRefTetMsh(4, nh, nt);
    EXPECT_EQ(nh, 4);
    EXPECT_EQ(nt, 64);
    qwk_StatsRefTetMsh(1, nh, nt);
    EXPECT_EQ(nh, 0);
    EXPECT_EQ(nt, 1);
  });
  EXPECT_EQ(out, "  nbrTri 9\n");
}

TEST(LatticeSubMeshes, EveryDegreeGivesAConformingUnitLatticeCut) {
  for (int k = 1; k <= 8; ++k) {
    const int nodes = qwk_NodeCount(3, k);
    std::vector<double> crd(3 * std::size_t(nodes));
    std::vector<int> tet(4 * std::size_t(k * k * k));
    int nn = 0, nt = 0;
    ASSERT_EQ(qwk_RefTetMshTetras(k, nn, crd.data(), nt, tet.data()), 1);
    ASSERT_EQ(nn, nodes);
    // Turns a 1-based node number into integer lattice coordinates; scaling by k and rounding
    // removes the error of fractions such as 1/3.
    auto lat = [&](int v, int c) { return static_cast<int>(std::lround(crd[3 * std::size_t(v - 1) + c] * k)); };
    std::map<std::array<int, 3>, int> faces;
    // Indexed by node number, so entry 0 stays unused.
    std::vector<int> used(std::size_t(nodes) + 1, 0);
    double vol = 0;
    for (int t = 0; t < nt; ++t) {
      const int* v = &tet[4 * std::size_t(t)];
      double p[4][3];
      for (int a = 0; a < 4; ++a) {
        // Fatal checks, because the numbers are used as indices right after them.
        ASSERT_GE(v[a], 1);
        ASSERT_LE(v[a], nodes);
        used[std::size_t(v[a])] = 1;
        for (int c = 0; c < 3; ++c) p[a][c] = lat(v[a], c);
      }
      // Whole-number coordinates make the determinant exact. The value 1 says both that the
      // element has positive orientation and that it is a smallest lattice tetrahedron.
      EXPECT_EQ(det3(p[0], p[1], p[2], p[3]), 1.0) << k << " " << t;
      const double* x[4] = {&crd[3 * std::size_t(v[0] - 1)], &crd[3 * std::size_t(v[1] - 1)], &crd[3 * std::size_t(v[2] - 1)],
                            &crd[3 * std::size_t(v[3] - 1)]};
      vol += det3(x[0], x[1], x[2], x[3]) / 6;
      for (int f = 0; f < 4; ++f) {
        // The face opposite vertex f. Sorting makes the key independent of orientation, so two
        // neighbours count the same face.
        std::array<int, 3> key{v[(f + 1) % 4], v[(f + 2) % 4], v[(f + 3) % 4]};
        std::sort(key.begin(), key.end());
        ++faces[key];
      }
    }
    EXPECT_NEAR(vol, 1.0 / 6, 1e-13) << k;
    int outer = 0;
    for (const auto& [key, count] : faces) {
      // In a conforming mesh an inner face belongs to two elements and an outer one to a single
      // element; three would mean an overlap.
      ASSERT_LE(count, 2) << k;
      // A gap, or neighbours cutting a shared square along different diagonals, would leave inner
      // faces with a count of 1, and these fail the plane test below.
      if (count == 1) {
        ++outer;
        // the face lies on one face of the reference tetrahedron
        bool on = false;
        for (int plane = 0; plane < 4; ++plane) {
          bool all = true;
          for (int v : key) {
            const int i = lat(v, 0), j = lat(v, 1), l = lat(v, 2);
            // Planes 0 to 2 are i = 0, j = 0 and l = 0, plane 3 is the slanted face i + j + l = k.
            // All three nodes must lie on the same plane, not each on some plane.
            all = all && (plane < 3 ? (plane == 0 ? i : plane == 1 ? j : l) == 0 : i + j + l == k);
          }
          on = on || all;
        }
        EXPECT_TRUE(on) << k;
      }
    }
    // Each of the four faces is cut into k^2 triangles. For k = 2 the 8 tetrahedra have 32 faces:
    // 16 outer ones and 8 inner ones counted twice.
    EXPECT_EQ(outer, 4 * k * k) << k;
    for (int v = 1; v <= nodes; ++v) EXPECT_EQ(used[std::size_t(v)], 1) << k << " " << v;
    // the mixed cut covers the same volume: hexahedra 1, prisms 1/2, tetrahedra 1/6 in lattice units
    std::vector<int> ct(4 * std::size_t(k)), pr(6 * std::size_t(k * k)), hx(8 * std::size_t(k * k * k));
    int np = 0, nh = 0;
    // Overwrites nn and nt, so nt now counts only the tetrahedra left over in the mixed cut.
    ASSERT_EQ(RefTetMsh(k, nn, crd.data(), nt, ct.data(), np, pr.data(), nh, hx.data()), 1);
    EXPECT_NEAR(nh + np / 2.0 + nt / 6.0, k * k * k / 6.0, 1e-12) << k;
    // the triangle: k^2 counter-clockwise unit triangles with z = 0 covering area 1/2
    std::vector<double> tc(3 * std::size_t(qwk_NodeCount(2, k)), 7.0);
    std::vector<int> tri(3 * std::size_t(k * k));
    ASSERT_EQ(qwk_RefTriMsh(k, nn, tc.data(), nt, tri.data()), 1);
    double area = 0;
    for (int t = 0; t < nt; ++t) {
      const double* a = &tc[3 * std::size_t(tri[3 * t] - 1)];
      const double* b = &tc[3 * std::size_t(tri[3 * t + 1] - 1)];
      const double* c = &tc[3 * std::size_t(tri[3 * t + 2] - 1)];
      const double d = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
      // Twice the area of each triangle is 1 / k^2, and the positive sign means counter-clockwise
      // order.
      EXPECT_NEAR(d * k * k, 1.0, 1e-12) << k;
      area += d / 2;
    }
    EXPECT_NEAR(area, 0.5, 1e-13);
    // The coordinates were preset to 7, so a z that is never written fails here.
    for (int v = 0; v < nn; ++v) EXPECT_EQ(tc[3 * std::size_t(v) + 2], 0.0);
  }
}

TEST(ElementDifferentials, LatticeSlotsOfSolutionNodes) {
  // degree 3: the node (1/3, 1/3) of the display set (its node 9) takes slot 5
  std::vector<double> ref = node_set(2, 3), val(10), ord(10);
  std::vector<int> idx(10, -1);
  for (int i = 0; i < 10; ++i) val[std::size_t(i)] = 10.0 + i;
  // Slots run along x first: at degree 3 the row j = 0 takes slots 0 to 3 and j = 1 starts at 4,
  // so the lattice point (1, 1) is slot 5. idx gives the node standing in a slot and ord its
  // value, 10 + 9 = 19.
  ASSERT_EQ(qwk_RefEntVertexOrder(2, 3, 10, ref.data(), val.data(), ord.data(), idx.data()), 1);
  EXPECT_EQ(idx[5], 9);
  EXPECT_EQ(ord[5], 19.0);
  // degree 2: a node at (0.25, 0) rounds up to the column 1, slot 1
  ref = node_set(2, 2);
  // Moves node 3 from the middle of its edge to x = 0.25. Scaled by the degree that is 0.5,
  // exactly between columns 0 and 1, which pins down the rounding of ties.
  ref[3 * 3] = 0.75, ref[3 * 3 + 1] = 0.25, ref[3 * 3 + 2] = 0;
  ASSERT_EQ(qwk_RefEntVertexOrder(2, 2, 6, ref.data(), val.data(), ord.data(), idx.data()), 1);
  EXPECT_EQ(idx[1], 3);
  // nodes already in lattice order stay where they are
  std::vector<double> crd(3 * 20), lat(4 * 20);
  std::vector<int> tet(4 * 27);
  int nn = 0, nt = 0;
  qwk_RefTetMshTetras(3, nn, crd.data(), nt, tet.data());
  for (int v = 0; v < nn; ++v)
    for (int c = 0; c < 3; ++c) lat[4 * std::size_t(v) + 1 + c] = crd[3 * std::size_t(v) + c];
  // Only the last three weights of each row of lat were filled and the first stays 0, so the slots
  // have to follow from those three.
  std::vector<double> v20(20), o20(20);
  std::vector<int> i20(20);
  for (int v = 0; v < 20; ++v) v20[std::size_t(v)] = v * v;
  ASSERT_EQ(qwk_RefEntVertexOrder(3, 3, 20, lat.data(), v20.data(), o20.data(), i20.data()), 1);
  for (int v = 0; v < 20; ++v) {
    EXPECT_EQ(i20[std::size_t(v)], v);
    EXPECT_EQ(o20[std::size_t(v)], v * v);
  }
}

TEST(ElementDifferentials, LinearSolutionsGiveTheirGradientEverywhere) {
  const double tv[4][3] = {{0.1, 0.2, -0.3}, {1.4, 0.1, 0.2}, {0.3, 1.2, 0.1}, {0.2, 0.4, 0.9}};
  const double triv[3][3] = {{0.1, 0.2, 0}, {1.3, 0.4, 0}, {0.2, 1.1, 0}};
  // The solution is u = 0.7 + 1.5 x - 2.25 y + 0.75 z, without the z term in 2-D. Its gradient is
  // constant and must appear at each node and in each sub-element.
  const double u0 = 0.7, g[3] = {1.5, -2.25, 0.75};
  struct Case {
    // geo is the degree of the element's geometry and sol that of the solution; the cases let them
    // differ.
    int dim, geo, sol;
  };
  for (const Case& c : {Case{2, 1, 2}, Case{2, 2, 3}, Case{3, 1, 2}, Case{3, 2, 3}}) {
    // The two arrays have different row counts, so both decay to a pointer to rows of three
    // doubles.
    const auto* v = c.dim == 2 ? triv : tv;
    const std::vector<double> gref = node_set(c.dim, c.geo), sref = node_set(c.dim, c.sol);
    const std::vector<double> x = element_nodes(c.dim, c.geo, gref, v);
    std::vector<int> ele(static_cast<std::size_t>(qwk_NodeCount(c.dim, c.geo)));
    for (std::size_t i = 0; i < ele.size(); ++i) ele[i] = int(i) + 1;
    // the solution at the physical positions of its nodes
    const std::vector<double> sx = element_nodes(c.dim, c.sol, sref, v);
    // The element is cut into sol^dim sub-elements: 4 or 9 for the triangles, 8 or 27 for the
    // tetrahedra.
    const int n = qwk_NodeCount(c.dim, c.sol), ns = c.dim == 2 ? c.sol * c.sol : c.sol * c.sol * c.sol;
    std::vector<double> val(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      val[std::size_t(i)] = u0;
      for (int d = 0; d < c.dim; ++d) val[std::size_t(i)] += g[d] * sx[3 * std::size_t(i) + d];
    }
    std::vector<double> nod(3 * std::size_t(n)), sub(3 * std::size_t(ns)), vol(static_cast<std::size_t>(ns));
    ASSERT_EQ(qwk_GradEntPk(c.dim, c.geo, 0, gref.data(), ele.data(), x.data(), c.sol, n, sref.data(), val.data(),
                            nod.data(), sub.data(), vol.data()),
              1);
    // Gradients have three components even in 2-D, where the third must be 0.
    for (int i = 0; i < n; ++i)
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(nod[3 * std::size_t(i) + d], d < c.dim ? g[d] : 0.0, 1e-11);
    double total = 0;
    for (int s = 0; s < ns; ++s) {
      total += vol[std::size_t(s)];
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(sub[3 * std::size_t(s) + d], d < c.dim ? g[d] : 0.0, 1e-11);
    }
    const double measure = c.dim == 2 ? ((v[1][0] - v[0][0]) * (v[2][1] - v[0][1]) - (v[1][1] - v[0][1]) * (v[2][0] - v[0][0])) / 2
                                      : det3(v[0], v[1], v[2], v[3]) / 6;
    // The sub-element measures must add up to the measure of the whole element, computed here from
    // the vertices alone.
    EXPECT_NEAR(total, measure, 1e-13);
    // the order-1 differential is the linear form of the gradient
    Polynomial dif = AllocPol(c.dim, 1);
    std::string out = capture::output_of([&] {
      EXPECT_EQ(qwk_ElementDifferential(c.dim, 1, c.geo, 0, gref.data(), ele.data(), x.data(), c.sol, n, sref.data(),
                                        val.data(), dif),
                1);
    });
    // In 2-D the call prints the number of sub-triangles, 4 or 9. The coefficients sit at
    // different indices in the two layouts: the x term is [0][1][0] in 2-D and [1][0][0] in 3-D.
    if (c.dim == 2) {
      EXPECT_EQ(out, "  nbrTri " + std::to_string(ns) + "\n");
      EXPECT_NEAR(dif[0][0][0], 0, 1e-15);
      EXPECT_NEAR(dif[0][1][0], g[0], 1e-11);
      EXPECT_NEAR(dif[0][0][1], g[1], 1e-11);
    } else {
      EXPECT_NEAR(dif[0][0][0], 0, 1e-15);
      EXPECT_NEAR(dif[1][0][0], g[0], 1e-11);
      EXPECT_NEAR(dif[0][1][0], g[1], 1e-11);
      EXPECT_NEAR(dif[0][0][1], g[2], 1e-11);
    }
    FreePol(c.dim, 1, dif);
  }
}

TEST(ElementDifferentials, LeastSquaresOfASampledLine) {
  const double x[5] = {-1.0, -0.2, 0.5, 0.6, 2.0};
  double y[5];
  const double q = 0.3, m = -1.7;
  // The samples lie exactly on a line, so a fit of higher degree must return the same line with
  // vanishing higher coefficients.
  for (int i = 0; i < 5; ++i) y[i] = q + m * x[i];
  for (int k : {1, 2, 3}) {
    double c[4] = {9, 9, 9, 9};
    const std::string out = capture::output_of([&] { EXPECT_EQ(InterpLsquare1D(k, 5, x, y, c), 1); });
    // One block is printed per interval between neighbouring samples, and five samples have four
    // intervals.
    EXPECT_EQ(capture::count_of(out, "Mat\n"), 4);
    EXPECT_NEAR(c[0], q, 1e-10);
    EXPECT_NEAR(c[1], m, 1e-10);
    for (int i = 2; i <= k; ++i) EXPECT_NEAR(c[i], 0, 1e-10);
  }
  // degree 0: the mean of the interpolant
  double c0 = 0;
  capture::output_of([&] { InterpLsquare1D(0, 5, x, y, &c0); });
  // The mean is taken over the interval [-1, 2], whose midpoint is 0.5: 0.3 - 0.85 = -0.55. The
  // plain average of the five samples would be about -0.346, so the test tells the two apart.
  EXPECT_NEAR(c0, q + m * 0.5, 1e-12);
}

TEST(PatchNewton, ClosestPointsOfPatchesAndStationaryPointsOnTheSphere) {
  // (u, v, u^2 + v^2) towards (0.5, 0.5, 2)
  Polynomial bowl[3] = {AllocPol(2, 2), AllocPol(2, 2), AllocPol(2, 2)};
  // The first index is the coordinate of the patch point; the rest is the 2-D layout, with
  // [0][i][j] for u^i v^j.
  bowl[0][0][1][0] = 1, bowl[1][0][0][1] = 1, bowl[2][0][2][0] = 1, bowl[2][0][0][2] = 1;
  const double target[3] = {0.5, 0.5, 2};
  struct Case {
    double from[2], to[2];
  };
  // With u = v = t the condition for a stationary distance is 8t^3 - 6t - 1 = 0, which has both
  // -0.17365 and 0.93969 among its roots. The start decides which one is reached, and the first is
  // not the closest point.
  for (const Case& c : {Case{{0.3, 0.2}, {-0.17365, -0.17365}}, Case{{0.9, 0.8}, {0.93969, 0.93969}}}) {
    double uv[2];
    EXPECT_EQ(qwk_CADNewton(2, 0, 0, 0, bowl, c.from, target, 0, uv), 1);
    EXPECT_NEAR(uv[0], c.to[0], 1e-5);
    EXPECT_NEAR(uv[1], c.to[1], 1e-5);
  }
  for (auto& p : bowl) FreePol(2, 2, p);
  // (u^6, v^6, 0) towards the origin converges linearly: 47 updates of the factor 10/11
  Polynomial flat6[3] = {AllocPol(2, 6), AllocPol(2, 6), AllocPol(2, 6)};
  // The squared distance is u^12 + v^12. One Newton step on u^12 subtracts u/11, which is where
  // the factor 10/11 comes from.
  flat6[0][0][6][0] = 1, flat6[1][0][0][6] = 1;
  const double origin[3] = {0, 0, 0}, start[2] = {100, 50};
  double uv[2];
  qwk_CADNewton(6, 0, 0, 0, flat6, start, origin, 0, uv);
  EXPECT_NEAR(uv[0], 1.13382, 1e-5);
  EXPECT_NEAR(uv[1], 0.56691, 1e-5);
  EXPECT_NEAR(uv[0], 100 * std::pow(10.0 / 11.0, 47), 1e-9);
  for (auto& p : flat6) FreePol(2, 6, p);
  // the plane (u, v, 0): one update lands on the target; a start at a stationary point stays
  Polynomial plane[3] = {AllocPol(2, 1), AllocPol(2, 1), AllocPol(2, 1)};
  // For a plane the squared distance is quadratic in u and v, so one Newton step is exact. The
  // height 3 of the target does not affect the result.
  plane[0][0][1][0] = 1, plane[1][0][0][1] = 1;
  const double over[3] = {0.25, -0.5, 3}, far[2] = {7, 9}, on[2] = {0.25, -0.5};
  qwk_CADNewton(1, 0, 0, 0, plane, far, over, 0, uv);
  EXPECT_NEAR(uv[0], 0.25, 1e-14);
  EXPECT_NEAR(uv[1], -0.5, 1e-14);
  qwk_CADNewton(1, 0, 0, 0, plane, on, over, 0, uv);
  EXPECT_EQ(uv[0], 0.25);
  EXPECT_EQ(uv[1], -0.5);
  // a patch that does not move with v: singular at the first update, the start kept
  plane[1][0][0][1] = 0;
  // Without any v in the patch, the second row and column of the Hessian are zero. The call must
  // report failure and return the start (7, 9) in uv.
  std::string out = capture::output_of([&] { EXPECT_EQ(qwk_CADNewton(1, 0, 0, 0, plane, far, over, 0, uv), 0); });
  EXPECT_EQ(out, "  ## ERROR: qwk_CADNewton: singular Hessian at the start\n");
  EXPECT_EQ(uv[0], 7.0);
  EXPECT_EQ(uv[1], 9.0);
  for (auto& p : plane) FreePol(2, 1, p);

  // x^2 + 2 y^2 + 3 z^2 on the sphere: from (0.3, 0.2) to the point (1, 0, 0)
  Polynomial P = AllocPol3D(2);
  P[2][0][0] = 1, P[0][2][0] = 2, P[0][0][2] = 3;
  const double a0[2] = {0.3, 0.2};
  double ang[2] = {5, 5};
  // On the unit sphere the form equals 1 + y^2 + 2z^2, so it is smallest, with value 1, at (1, 0,
  // 0), where both angles are 0.
  EXPECT_EQ(Newton2D(P, 2, a0, ang), 1);
  EXPECT_NEAR(ang[0], 0, 1e-3);
  EXPECT_NEAR(ang[1], 0, 1e-3);
  const double still[2] = {0, 0};  // already stationary: no step
  EXPECT_EQ(Newton2D(P, 2, still, ang), 1);
  EXPECT_EQ(ang[0], 0.0);
  FreePol3D(2, P);
  // z alone: its Hessian vanishes on the equator, the start comes back
  Polynomial Z = AllocPol3D(2);
  Z[0][0][1] = 1;
  // The second angle is 0 on the equator, where z is the sine of that angle: the second
  // derivatives vanish but the slope does not, so the start cannot pass for a stationary point.
  const double eq[2] = {0.3, 0};
  out = capture::output_of([&] { EXPECT_EQ(Newton2D(Z, 2, eq, ang), 0); });
  EXPECT_EQ(out, "  ## ERROR: Newton2D: singular Hessian at the start\n");
  EXPECT_EQ(ang[0], 0.3);
  EXPECT_EQ(ang[1], 0.0);
  FreePol3D(2, Z);

  // products and slices
  Polynomial a = AllocPol3D(1), b = AllocPol3D(1), prd = AllocPol3D(2);
  // a = 1 + x and b = 1 - x, so the product is 1 - x^2 with a cancelled x term.
  a[0][0][0] = 1, a[1][0][0] = 1, b[0][0][0] = 1, b[1][0][0] = -1;
  // The old content of prd must not survive: a product that only adds to it, or skips zero terms,
  // leaves a 4 behind.
  for (double* c : coefficients(3, 2, prd)) *c = 4.0;
  EXPECT_EQ(PolProduct3D(1, a, 1, b, prd), 1);
  for (int i = 0; i <= 2; ++i)
    for (int j = 0; j <= 2 - i; ++j)
      for (int l = 0; l <= 2 - i - j; ++l)
        EXPECT_EQ(prd[i][j][l], i == 0 && j == 0 && l == 0 ? 1.0 : i == 2 ? -1.0 : 0.0) << i << j << l;
  prd[0][1][1] = 3, prd[0][0][2] = 0.5;
  const double yz[2] = {2, -1};
  // prd[0] is the slice of terms without x, read as a polynomial in y and z. At (2, -1) it is 1 -
  // 6 + 0.5 = -4.5, where the 1 is left from the product.
  EXPECT_DOUBLE_EQ(EvalPol2DHorner(2, prd[0], yz), 1 + 3 * 2 * -1 + 0.5);
  FreePol3D(1, a);
  FreePol3D(1, b);
  FreePol3D(2, prd);
}

// Every refusal of the library: its line, the failure result, the outputs as they were and the
// process still running.
TEST(ElementGeometryBadInput, RefusalsPrintTheirLineAndLeaveTheOutputs) {
  // One refusal per row. line is the complete text expected on the output, and fails runs the call
  // and checks its result and its outputs.
  struct Row {
    const char* what;
    std::string line;
    std::function<bool()> fails;  // true when the call failed and left its outputs
  };
  const double tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0}, val3[3] = {1, 2, 3};
  const double twice[9] = {0, 0, 0, 1, 0, 0, 1, 0, 0};
  // The partner of fresh, which fills the polynomial with 5. dim and k must be those it was
  // allocated with, and whoever called fresh also frees it.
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
         // Four nodes are announced but tri and val3 hold three, so the dimension has to be
         // refused before the nodes are read. p has the 3-D layout and is checked as such.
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
         // Nodes 1 and 2 are both (1, 0), which gives two equal rows in the interpolation system.
         Polynomial p = fresh(2, 1);
         const bool r = qwk_makePoly(2, 1, 3, twice, val3, p) == 0 && untouched(2, 1, p);
         FreePol(2, 1, p);
         return r;
       }},
      {"DerivPol comp 2 in 2-D", "  ## ERROR: DerivPol: component exceeds dimension\n",
       [&] {
         // Components count from 0, so 2 means z, which a 2-D polynomial does not have.
         Polynomial p = fresh(2, 2), q = fresh(2, 1);
         const bool r = DerivPol(2, 2, 2, p, q) == 0 && untouched(2, 1, q);
         FreePol(2, 2, p);
         FreePol(2, 1, q);
         return r;
       }},
      {"ConvertPol exponent beyond the degree", "  ## ERROR: ConvertPol: exponents 2 0 0 exceed the degree 1\n",
       [&] {
         // The offending exponent is in the last term. The three valid terms before it must not
         // have reached p, so the list has to be checked before anything is stored.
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
         // The first column has a pivot, the second is all zero; the message counts columns from
         // 0.
         const double mat[4] = {1, 0, 2, 0}, rhs[2] = {1, 1};
         double sol[2] = {5, 5};
         return PivGaussSAVE(2, mat, rhs, sol) == 0 && sol[0] == 5 && sol[1] == 5;
       }},
      {"JacPkEntPol in dimension 1", "  ##ERROR : JacPkEntPol : invalid dimension\n",
       [&] {
         Polynomial p = fresh(1, 1);
         const double x = 0.5;
         // This routine reports failure by returning 0.0, unlike the measures further down, which
         // return NaN.
         const bool r = JacPkEntPol(1, 1, &p, &x) == 0.0;
         FreePol(1, 1, p);
         return r;
       }},
      {"legendre_set 21 31 33 63",
       "Illegal value of NORDER = 21 \nLegal values are 1 to 20, 32 or 64 \n"
       "Illegal value of NORDER = 31 \nLegal values are 1 to 20, 32 or 64 \n"
       "Illegal value of NORDER = 33 \nLegal values are 1 to 20, 32 or 64 \n"
       "Illegal value of NORDER = 63 \nLegal values are 1 to 20, 32 or 64 \n",
       [&] {
         std::vector<double> x(66, 5.0), w(66, 5.0);
         bool r = true;
         for (int n : {21, 31, 33, 63}) r = r && legendre_set(n, x.data(), w.data()) == 0;
         return r && std::count(x.begin(), x.end(), 5.0) == 66 && std::count(w.begin(), w.end(), 5.0) == 66;
       }},
      {"legendre_set_x1 10", "Illegal value of NORDER = 10 \nLegal values are 1 to 9 \n",
       [&] {
         std::vector<double> x(12, 5.0), w(12, 5.0);
         return legendre_set_x1(10, x.data(), w.data()) == 0 && std::count(x.begin(), x.end(), 5.0) == 12;
       }},
      {"triangle and tetrahedron rules of order 10",
       "  WRONG ORDER 10, MUST BE IN [1-9]\nWRONG ORDER 10, MUST BE IN [1-9]\n",
       [&] {
         // Large enough for 10^3 points with three coordinates, so a rule that was written after
         // all would stay inside the buffers and be found by the counts.
         std::vector<double> p(3000, 5.0), w(1000, 5.0);
         int n1 = -4, n2 = -4;
         const bool r = ini_tria_prod(10, n1, p.data(), w.data()) == 0 && ini_tetra_prod(10, n2, p.data(), w.data()) == 0;
         return r && n1 == -4 && n2 == -4 && std::count(p.begin(), p.end(), 5.0) == 3000 &&
                std::count(w.begin(), w.end(), 5.0) == 1000;
       }},
      {"IntegXk with a > b", "## ERROR : invalid integration interval", [&] { return std::isnan(IntegXk(2, 1.0, 0.0)); }},
      {"VolPkEntMsh of degree 18", "  ## ERROR: VolPkEntMsh: degree 18 outside 1 to 17\n",
       [&] {
         // The arrays hold a single node, so the degree must be refused before any of them is
         // read.
         const double crd[3] = {0, 0, 0};
         const int ele[1] = {1};
         return std::isnan(VolPkEntMsh(3, 18, crd, crd, ele));
       }},
      {"qwk_Aera3DPkTri of degree 0", "  ## ERROR: qwk_Aera3DPkTri: degree 0 outside 1 to 17\n",
       [&] {
         const double crd[3] = {0, 0, 0};
         return std::isnan(qwk_Aera3DPkTri(0, crd, crd));
       }},
      {"VolPkEntMsh of a degenerate element", "  ## ERROR: qwk_makePoly: singular interpolation system\n",
       [&] {
         const std::vector<double> ref = node_set(2, 2);
         std::vector<double> bad = ref;  // a node set with two equal nodes
         // Copies row 4 over row 5. The mesh nodes are all different; the fault lies in the
         // reference set, and the failed interpolation must come through as NaN.
         std::copy(&bad[3 * 4], &bad[3 * 4] + 3, &bad[3 * 5]);
         const double crd[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5, 0, 0, 0.5, 0.5, 0, 0, 0.5, 0};
         const int ele[6] = {1, 2, 3, 4, 5, 6};
         return std::isnan(VolPkEntMsh(2, 2, bad.data(), crd, ele));
       }},
      {"lattice routines at degree 0",
       "  ## ERROR: qwk_RefTetMshTetras: invalid degree 0\n  ## ERROR: RefTetMsh: invalid degree 0\n"
       "  ## ERROR: qwk_RefTriMsh: invalid degree 0\n",
       [&] {
         std::vector<double> crd(12, 5.0);
         std::vector<int> ele(8, 5);
         int nn = -2, nt = -2, np = -2, nh = -2;
         // ele stands in for all the element lists at once, which works because none may be
         // written. && evaluates from left to right, so the three messages appear in this order.
         const bool r = qwk_RefTetMshTetras(0, nn, crd.data(), nt, ele.data()) == 0 &&
                        RefTetMsh(0, nn, crd.data(), nt, ele.data(), np, ele.data(), nh, ele.data()) == 0 &&
                        qwk_RefTriMsh(0, nn, crd.data(), nt, ele.data()) == 0;
         return r && nn == -2 && nt == -2 && std::count(crd.begin(), crd.end(), 5.0) == 12 &&
                std::count(ele.begin(), ele.end(), 5) == 8;
       }},
      {"seven nodes at degree 2", "## ERROR : wrong number of nodes for a P2 solution\n",
       [&] {
         std::vector<double> ref = node_set(2, 2);
         // A seventh row that repeats the first vertex; a P2 triangle has six nodes.
         ref.insert(ref.end(), {1, 0, 0});
         const std::vector<double> g1 = node_set(2, 1), val(7, 1.0);
         const double crd[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
         const int ele[3] = {1, 2, 3};
         std::vector<double> nod(21, 5.0), sub(12, 5.0), vol(4, 5.0);
         return qwk_GradEntPk(2, 1, 0, g1.data(), ele, crd, 2, 7, ref.data(), val.data(), nod.data(), sub.data(),
                              vol.data()) == 0 &&
                std::count(nod.begin(), nod.end(), 5.0) == 21 && std::count(vol.begin(), vol.end(), 5.0) == 4;
       }},
      {"two solution nodes on one lattice point",
       "  ## ERROR: qwk_GradEntPk: solution node 5 is not a distinct lattice point of degree 2\n",
       [&] {
         std::vector<double> ref = node_set(2, 2);
         // Node 5 becomes a copy of node 4, and the message names the later of the two.
         std::copy(&ref[3 * 4], &ref[3 * 4] + 3, &ref[3 * 5]);
         const std::vector<double> g1 = node_set(2, 1), val(6, 1.0);
         const double crd[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
         const int ele[3] = {1, 2, 3};
         std::vector<double> nod(18, 5.0), sub(12, 5.0), vol(4, 5.0);
         return qwk_GradEntPk(2, 1, 0, g1.data(), ele, crd, 2, 6, ref.data(), val.data(), nod.data(), sub.data(),
                              vol.data()) == 0 &&
                std::count(nod.begin(), nod.end(), 5.0) == 18 && std::count(sub.begin(), sub.end(), 5.0) == 12;
       }},
      {"differential of order 0", "  ## ERROR: qwk_ElementDifferential: invalid order 0\n",
       [&] {
         Polynomial p = fresh(2, 1);
         // Null pointers are passed for the arrays, so the order has to be refused before any of
         // them is used.
         const bool r = qwk_ElementDifferential(2, 0, 1, 0, nullptr, nullptr, nullptr, 1, 3, nullptr, nullptr, p) == 0 &&
                        untouched(2, 1, p);
         FreePol(2, 1, p);
         return r;
       }},
      {"one sample", "  ## ERROR: InterpLsquare1D: 1 samples for degree 1\n",
       [&] {
         const double x[1] = {0}, y[1] = {1};
         double c[2] = {5, 5};
         return InterpLsquare1D(1, 1, x, y, c) == 0 && c[0] == 5 && c[1] == 5;
       }},
      {"equal abscissas", "  ## ERROR: InterpLsquare1D: equal abscissas 1 at samples 0 and 1\n",
       [&] {
         const double x[2] = {1, 1}, y[2] = {1, 2};
         double c[2] = {5, 5};
         return InterpLsquare1D(1, 2, x, y, c) == 0 && c[0] == 5 && c[1] == 5;
       }},
      {"reverse map of an element with two nodes at one place", "  ## ERROR: FuncFormPk: singular interpolation system\n",
       [&] {
         const std::vector<double> ref = node_set(3, 1);
         const double crd[12] = {0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
         Polynomial map[3] = {fresh(3, 1), fresh(3, 1), fresh(3, 1)};
         // Two mesh nodes share the position (1, 0, 0). The reverse map interpolates over the
         // physical positions, so its system is singular although the reference set is sound. All
         // three components must stay as they were.
         bool r = MapTetPkTetRef(1, ref.data(), crd, map) == 0;
         for (auto& p : map) r = r && untouched(3, 1, p), FreePol(3, 1, p);
         return r;
       }},
  };
  for (const Row& row : rows) {
    bool failed = false;
    // failed starts as false and is set only when the row's function returns, so a call that ends
    // early is reported as well.
    const auto [out, code] = capture::captured([&] { failed = row.fails(); });
    EXPECT_EQ(code, -1) << row.what;
    EXPECT_TRUE(failed) << row.what;
    // Compares the entire output, so an additional line is an error just like a missing one.
    EXPECT_EQ(out, row.line) << row.what;
  }
  // abscissas 0, 1, 0.5: refused at the second interval, after the dump of the first
  const double x[3] = {0, 1, 0.5}, y[3] = {1, 2, 3};
  double c[2] = {5, 5};
  // Preset to -1, a value different from the expected 0, so the check shows that the call did
  // return.
  int r = -1;
  const auto [out, code] = capture::captured([&] { r = InterpLsquare1D(1, 3, x, y, c); });
  EXPECT_EQ(code, -1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(capture::count_of(out, "Mat\n"), 1);
  // The message is 39 characters long and has no line break at its end. The size test comes first
  // because out.size() - 39 is unsigned and would wrap for shorter output; it also requires some
  // text before the message.
  EXPECT_TRUE(out.size() > 39 && out.substr(out.size() - 39) == "## ERROR : invalid integration interval") << out;
  EXPECT_EQ(c[0], 5.0);
}
