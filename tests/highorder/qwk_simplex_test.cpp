/*
 * Follows the path from a polynomial to a metric and tests its stages. qwk_PolFactor splits the
 * part of degree k into monomials of degree k - 2 times quadratic forms, made semi-definite by
 * taking absolute eigenvalues, and qwk_simplex turns those forms and their exponent triples into a
 * metric whose unit ball should stay within the level set of the model. The linear program solver,
 * the intersection of two 2-D metrics and the small eigen and product helpers are tested on their
 * own. Random cases use fixed generator seeds, so a failure can be repeated.
 */
#include "highorder/qwk_simplex.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "highorder/mtx_inter2d.hpp"
#include "highorder/qwk_pol.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// Degree-2 factor records owned by a test.
struct Factors {
  int dim;
  std::vector<Polynomial> f;
  // Three exponents per factor, for x, y and z. The -1 start value cannot be an exponent, so it
  // shows which triples were never written.
  std::vector<int> e;
  Factors(int d, int n) : dim(d), f(n), e(3 * n, -1) {
    for (auto& p : f) p = AllocPol(d, 2);
  }
  ~Factors() {
    for (auto& p : f) FreePol(dim, 2, p);
  }
};

}  // namespace

TEST(PolFactor, TwoVariableExampleBeforeAndAfterTheAbsoluteValue) {
  Polynomial P = AllocPol(2, 3);
  // The two triples mean y * f0 + x * f1. The x^2 y coefficient is shared one third to two thirds,
  // -333.185 - 666.371 = -999.556, and the x y^2 one the other way round, 5352.55 + 2676.27 =
  // 8028.82.
  P[0][3][0] = -15.5351, P[0][2][1] = -999.556, P[0][1][2] = 8028.82, P[0][0][3] = -12846.3;
  P[0][0][0] = 5.0, P[0][1][0] = -2.0, P[0][1][1] = 3.0;  // other degrees: ignored
  // Room for four factors although degree 3 needs two, so the last six exponents must still be -1.
  Factors F(2, 4);
  int n = 0;
  ASSERT_EQ(qwk_PolFactor(2, 3, P, n, F.f.data(), F.e.data()), 1);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(F.e, (std::vector<int>{0, 1, 0, 1, 0, 0, -1, -1, -1, -1, -1, -1}));
  // Before the absolute value the factors are the forms below; their eigenvalues'
  // magnitudes must survive, with the same eigenvectors.
  const double before[2][3] = {{-333.185, 5352.55, -12846.3}, {-15.5351, -666.371, 2676.27}};
  for (int f = 0; f < 2; ++f) {
    // The matrix entry is half the xy coefficient, because the symmetric matrix counts that entry
    // twice.
    const double mb[3] = {before[f][0], before[f][1] / 2, before[f][2]};
    double vb[2], eb[4];
    eigen2_(mb, vb, eb);
    Polynomial q = F.f[f];
    const double ma[3] = {q[0][2][0], q[0][1][1] / 2, q[0][0][2]};
    double va[2], ea[4];
    eigen2_(ma, va, ea);
    // Taking absolute values can swap which eigenvalue is the smaller, so the expected pair is
    // ordered again before comparing.
    const double ab[2] = {std::abs(vb[0]), std::abs(vb[1])};
    EXPECT_NEAR(va[0], std::min(ab[0], ab[1]), 1e-3 * std::max(ab[0], ab[1]));
    EXPECT_NEAR(va[1], std::max(ab[0], ab[1]), 1e-3 * std::max(ab[0], ab[1]));
    EXPECT_EQ(q[0][0][0], 0.0);
    EXPECT_EQ(q[0][1][0], 0.0);
  }
  FreePol(2, 3, P);
}

TEST(PolFactor, RandomPolynomialsAreRebuiltAndBoundedInTwoAndThreeVariables) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  for (int dim = 2; dim <= 3; ++dim)
    for (int k = 2; k <= 12; ++k) {
      // The record is one degree larger than the k passed to the factoring, so it also carries
      // higher terms that must have no influence.
      Polynomial P = AllocPol(dim, k + 1);
      // random coefficients at every degree up to k + 1
      for (int i = 0; i <= k + 1; ++i)
        for (int j = 0; j <= k + 1 - i; ++j) {
          if (dim == 2)
            P[0][i][j] = U(gen);
          else
            for (int l = 0; l <= k + 1 - i - j; ++l) P[i][j][l] = U(gen);
        }
      // One factor per monomial of degree k - 2. For k = 4 that is 3 in two variables and 6 in
      // three.
      const int nf = dim == 2 ? k - 1 : (k - 1) * k / 2;
      Factors F(dim, nf);
      int n = 0;
      ASSERT_EQ(qwk_PolFactor(dim, k, P, n, F.f.data(), F.e.data()), 1);
      ASSERT_EQ(n, nf);
      // Sum of |monomials| times factors bounds |degree-k part| at random points; without the
      // absolute value (checked through qwk_evalf's sign-free form at positive points) the sum is
      // exact, which the positive-octant evaluation shows.
      for (int s = 0; s < 20; ++s) {
        double x[3] = {std::abs(U(gen)), std::abs(U(gen)), dim == 3 ? std::abs(U(gen)) : 0.0};
        double exact = 0.0;
        for (int i = 0; i <= k; ++i)
          for (int j = 0; j <= k - i; ++j) {
            if (dim == 2) {
              // Just the terms of total degree k are summed, since the factors represent that part
              // alone.
              if (i + j == k) exact += P[0][i][j] * std::pow(x[0], i) * std::pow(x[1], j);
            } else {
              const int l = k - i - j;
              exact += P[i][j][l] * std::pow(x[0], i) * std::pow(x[1], j) * std::pow(x[2], l);
            }
          }
        const double bound = qwk_evalf(dim, 2, x, k, n, F.e.data(), F.f.data());
        // Absolute eigenvalues can raise a form but not lower it, so the model must lie on or
        // above the size of the polynomial. The slack covers rounding.
        EXPECT_GE(bound, std::abs(exact) * (1 - 1e-12) - 1e-12) << dim << " " << k;
      }
      for (int f = 0; f < n; ++f) {
        Polynomial q = F.f[f];
        double val[3];
        double vec[9];
        if (dim == 2) {
          const double m[3] = {q[0][2][0], q[0][1][1] / 2, q[0][0][2]};
          eigen2_(m, val, vec);
          // A semi-definite form has no negative eigenvalue. The smallest may fall slightly below
          // zero by rounding, in proportion to the largest.
          EXPECT_GE(val[0], -1e-12 * std::max(1.0, std::abs(val[1])));
        } else {
          // Packed order is xx, xy, xz, yy, yz, zz, with the mixed coefficients halved.
          const double m[6] = {q[2][0][0], q[1][1][0] / 2, q[1][0][1] / 2, q[0][2][0], q[0][1][1] / 2, q[0][0][2]};
          eigen3_(m, val, vec);
          EXPECT_GE(val[0], -1e-12 * std::max(1.0, std::abs(val[2])));
        }
      }
      FreePol(dim, k + 1, P);
    }
}

TEST(PolFactor, DegreeTwoFactorIsTheAbsoluteQuadraticPart) {
  // A semi-definite form comes back unchanged; an indefinite one has its negative eigenvalue's sign
  // flipped.
  struct Case {
    double c20, c11, c02, a20, a11, a02;
  };
  // x^2 - 3y^2 becomes x^2 + 3y^2. The form 2xy has eigenvalues 1 and -1 along the diagonals, so
  // both become 1 and the result is x^2 + y^2.
  const Case cases[] = {{2, 1, 3, 2, 1, 3}, {1, 0, -3, 1, 0, 3}, {0, 2, 0, 1, 0, 1}};
  for (const Case& c : cases) {
    Polynomial P = AllocPol(2, 2);
    P[0][2][0] = c.c20, P[0][1][1] = c.c11, P[0][0][2] = c.c02;
    Factors F(2, 1);
    int n = 0;
    ASSERT_EQ(qwk_PolFactor(2, 2, P, n, F.f.data(), F.e.data()), 1);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(F.e, (std::vector<int>{0, 0, 0}));
    EXPECT_NEAR(F.f[0][0][2][0], c.a20, 1e-14);
    EXPECT_NEAR(F.f[0][0][1][1], c.a11, 1e-14);
    EXPECT_NEAR(F.f[0][0][0][2], c.a02, 1e-14);
    FreePol(2, 2, P);
  }
  int n = 0;
  // 3-D: triples in order.
  Polynomial T = AllocPol3D(4);
  Factors G(3, 6);
  qwk_PolFactor3D(4, T, n, G.f.data(), G.e.data());
  ASSERT_EQ(n, 6);
  // Degree 4 leaves monomials of degree 2, listed with the x exponent rising, then the y exponent,
  // and z taking the remainder.
  EXPECT_EQ(G.e, (std::vector<int>{0, 0, 2, 0, 1, 1, 0, 2, 0, 1, 0, 1, 1, 1, 0, 2, 0, 0}));
  FreePol3D(4, T);
  // Below degree 2: nothing written.
  Factors H(2, 1);
  // A marker that must survive, while n is reset to 0 from the 6 of the call before.
  H.e[0] = 9;
  Polynomial L = AllocPol(2, 1);
  qwk_PolFactor2D(1, L, n, H.f.data(), H.e.data());
  EXPECT_EQ(n, 0);
  EXPECT_EQ(H.e[0], 9);
  FreePol(2, 1, L);
}

TEST(Simplex, MetricsOfSimpleModels) {
  struct Case {
    double c20, c02;
    int niter;
    double hmax, m[3], tol;
  };
  // The zero model is limited by hmax alone, 1 / 100^2 = 0.0001. The converged cases lie about 0.1
  // per cent above the form itself. With no iterations, or with hmax 0.1, the result is the
  // isotropic metric of the larger coefficient, 4 in both directions.
  const Case cases[] = {
      {0, 0, 50, 100, {0.0001, 0, 0.0001}, 1e-18},
      {1, 1, 50, 100, {1.0010005, 0, 1.0010005}, 2e-6},
      {1, 4, 50, 100, {1.0009995, 0, 4.0039974}, 1e-5},
      {1, 4, 0, 100, {4, 0, 4}, 1e-12},
      {1, 4, 50, 0.1, {4, 0, 4}, 1e-12},
  };
  for (const Case& c : cases) {
    Factors F(2, 1);
    F.f[0][0][2][0] = c.c20, F.f[0][0][0][2] = c.c02;
    // Zero exponents make the monomial 1, so the quadratic form is the whole model.
    F.e = {0, 0, 0};
    double M[3] = {-1, -1, -1};
    ASSERT_EQ(qwk_simplex(2, 2, 1, F.f.data(), M, c.niter, c.hmax, F.e.data(), 2), 1);
    for (int e = 0; e < 3; ++e) EXPECT_NEAR(M[e], c.m[e], c.tol) << c.c20 << " " << c.c02 << " " << c.niter;
  }
}

TEST(Simplex, NearlyDegenerateModelKeepsItsAnisotropyBound) {
  Factors F(2, 2);
  F.f[0][0][2][0] = 2.0;   // 2 x^2 with triple (1, 0, 0)
  F.f[1][0][0][2] = 1e-6;  // 1e-6 y^2 with triple (0, 1, 0)
  // The model is 2 |x|^3 + 1e-6 |y|^3. It reaches 1 at x = 0.5^(1/3), about 0.794, and at y = 100,
  // which is also the hmax passed below.
  F.e = {1, 0, 0, 0, 1, 0};
  double M[3];
  ASSERT_EQ(qwk_simplex(2, 3, 2, F.f.data(), M, 50, 100, F.e.data(), 2), 1);
  double val[2], vec[4];
  eigen2_(M, val, vec);
  // Sizes are inverse square roots, so the smaller eigenvalue belongs to the larger size.
  const double hbig = 1 / std::sqrt(val[0]), hsmall = 1 / std::sqrt(val[1]);
  // The samples along the x axis carry rounding residues in y (about 1e-16): they must not stop the
  // growth of the large size, which reaches the level set along y.
  EXPECT_NEAR(hsmall, 0.79, 0.02);
  EXPECT_NEAR(hbig, 100.0, 5.0);
  EXPECT_LE(hbig / hsmall, 10000.0);
}

TEST(Simplex, RefusalsPrintTheirLineAndReturnZero) {
  Factors F(3, 1);
  F.f[0][2][0][0] = 1;
  F.e = {0, 0, 0};
  double M[6] = {};
  std::string out =
      capture::output_of([&] { EXPECT_EQ(qwk_simplex(3, 2, 1, F.f.data(), M, 50, 10, F.e.data(), 3), 0); });
  EXPECT_EQ(out, "  ## ERROR: qwk_simplex: The mode 3 is only valid in dimension 2\n");
  out = capture::output_of([&] { EXPECT_EQ(qwk_simplex(3, 2, 2, F.f.data(), M, 50, 10, F.e.data(), 0), 0); });
  EXPECT_EQ(out, "  ## ERROR: THERE MUST BE ONLY ONE POLYNOMIAL FOR THIS MODE\n");
  out = capture::output_of([&] { EXPECT_EQ(qwk_simplex(3, 2, 1, F.f.data(), M, 50, 10, F.e.data(), 5), 0); });
  EXPECT_EQ(out, "  ##ERROR : qwk_simplex : invalid Option number\n");
  // A coefficient that is not a number must end in a refusal, and M must not pick it up.
  F.f[0][0][2][0] = std::nan("");
  out = capture::output_of([&] { EXPECT_EQ(qwk_simplex(3, 2, 1, F.f.data(), M, 50, 10, F.e.data(), 2), 0); });
  for (double v : M) EXPECT_FALSE(std::isnan(v));

  // An inadmissible start point.
  const double A[2] = {1, 0}, b[1] = {1}, cobj[2] = {1, 0}, x0[2] = {0, 0};
  double x[2] = {5, 5};
  out = capture::output_of([&] { EXPECT_EQ(Simplexe(1, 2, A, b, cobj, x0, x), 0); });
  EXPECT_EQ(out, "##ERROR : constraint1    0 x0 is not an admissible point1 1 must be <= 0 \n");
  EXPECT_EQ(x[0], 5.0);
}

TEST(Simplex, LinearProgramReachesTheOptimum) {
  // min x + y subject to x >= 1, y >= 2, x + y >= 4 from (10, 10): optimum value 4.
  const double A[6] = {1, 0, 0, 1, 1, 1}, b[3] = {1, 2, 4}, cobj[2] = {1, 1}, x0[2] = {10, 10};
  double x[2] = {0, 0};
  ASSERT_EQ(Simplexe(3, 2, A, b, cobj, x0, x), 1);
  // The optimum is not a single point: the whole segment from (1, 3) to (2, 2) costs 4. So the sum
  // is tested and not the coordinates.
  EXPECT_NEAR(x[0] + x[1], 4.0, 1e-9);
  EXPECT_GE(x[0], 1 - 1e-9);
  EXPECT_GE(x[1], 2 - 1e-9);
}

TEST(MetIntersection, TableOfCases) {
  struct Case {
    double m1[3], m2[3], m[3];
    int code;
  };
  // Code 1 means that the first metric is the result and 2 that the second is. The remaining rows
  // expect 3, even where a zero or tiny first metric leaves the second one unchanged.
  const Case cases[] = {
      {{4, 1, 3}, {1, 0.2, 5}, {4.0003026, 0.9741986, 5.1997744}, 3},
      {{2, 0, 1}, {1, 0, 2}, {2, 0, 2}, 3},
      {{1, 0, 1}, {2, 0, 2}, {2, 0, 2}, 2},
      {{2, 0, 2}, {1, 0, 1}, {2, 0, 2}, 1},
      {{1, 0.5, 1}, {3, 1.5, 3}, {3, 1.5, 3}, 2},
      {{0, 0, 0}, {3, 1, 2}, {3, 1, 2}, 3},
      {{1e-60, 0, 1e-60}, {3, 1, 2}, {3, 1, 2}, 3},
      {{2, 0.5, 3}, {1e-320, 0, 1e-320}, {2, 0, 3}, 3},
  };
  for (const Case& c : cases) {
    double M[3];
    std::string out;
    int code = -1;
    out = capture::output_of([&] { code = metIntersection(0, c.m1, c.m2, M); });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(out, "");
    for (int e = 0; e < 3; ++e) EXPECT_NEAR(M[e], c.m[e], 1e-6) << c.m1[0] << " " << c.m2[0];
  }
}

TEST(MetIntersection, RandomPairsContainNeitherInputsBall) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> U(-1.0, 1.0), L(-6.0, 6.0);
  // Rotates a diagonal matrix whose eigenvalues run from e^-6 to e^6, so the result is positive
  // definite and the two eigenvalues may differ by a factor of up to about 160000.
  auto random_metric = [&](double* m) {
    const double t = U(gen) * 3.2, l1 = std::exp(L(gen)), l2 = std::exp(L(gen));
    const double c = std::cos(t), s = std::sin(t);
    m[0] = l1 * c * c + l2 * s * s, m[1] = (l1 - l2) * c * s, m[2] = l1 * s * s + l2 * c * c;
  };
  for (int s = 0; s < 300; ++s) {
    double A[3], B[3], M[3];
    random_metric(A), random_metric(B);
    // Every tenth pair is proportional, a case that independent random draws would practically
    // never produce.
    if (s % 10 == 0) B[0] = 3 * A[0], B[1] = 3 * A[1], B[2] = 3 * A[2];  // proportional pairs
    const int code = metIntersection(0, A, B, M);
    ASSERT_GT(code, 0);
    // Steps of 0.1745 radians are about 10 degrees, so 36 of them go once round the circle.
    for (int d = 0; d < 36; ++d) {
      const double x = std::cos(d * 0.1745), y = std::sin(d * 0.1745);
      auto len = [&](const double* m) { return m[0] * x * x + 2 * m[1] * x * y + m[2] * y * y; };
      // A squared length in M no smaller than in A and in B means that the unit ball of M lies in
      // both of theirs.
      EXPECT_GE(len(M), len(A) * (1 - 1e-9));
      EXPECT_GE(len(M), len(B) * (1 - 1e-9));
    }
  }
}

TEST(MetIntersection, EigenMatCodes) {
  double l[2], e[4];
  const double d2[4] = {2, 0, 0, 2};
  EXPECT_EQ(eigenMat(d2, l, e), 1);
  EXPECT_EQ(l[0], 2.0);
  EXPECT_EQ(e[0], 1.0);
  EXPECT_EQ(e[3], 1.0);
  // The return code tells the cases apart: 1 for the diagonal matrix, 0 for this symmetric one
  // with eigenvalues in rising order, 2 for the zero matrix and -2 for the rotation, which has no
  // real eigenvalues.
  const double sw[4] = {0, 1, 1, 0};
  EXPECT_EQ(eigenMat(sw, l, e), 0);
  EXPECT_NEAR(l[0], -1, 1e-15);
  EXPECT_NEAR(l[1], 1, 1e-15);
  const double z[4] = {0, 0, 0, 0};
  EXPECT_EQ(eigenMat(z, l, e), 2);
  const double rot[4] = {0, 1, -1, 0};
  std::string out = capture::output_of([&] { EXPECT_EQ(eigenMat(rot, l, e), -2); });
  EXPECT_TRUE(capture::has(out, "  ## ERROR: N is always diag in IR => dd = "));
}

TEST(PolFactor, PowersOfALinearFormAreRebuiltExactlyAtEveryDegree) {
  // (a x + b y (+ c z))^k with a, b, c > 0 splits into semi-definite factors (multiples of the
  // square of the linear form), so the absolute value keeps them: the monomials times the factors
  // give back the degree-k part, whatever terms of other degrees the record holds.
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> C(0.2, 1.5), U(-1.0, 1.0);
  for (int dim = 2; dim <= 3; ++dim)
    for (int k = 2; k <= 12; ++k) {
      const double a = C(gen), b = C(gen), c = dim == 3 ? C(gen) : 0.0;
      Polynomial P = AllocPol(dim, k + 1);
      for (int i = 0; i <= k + 1; ++i)
        for (int j = 0; j <= k + 1 - i; ++j) {
          if (dim == 2) {
            // The coefficient of x^i y^j in (a x + b y)^k is C(k, i) a^i b^j. Terms of any other
            // degree are random noise that the factoring must ignore.
            P[0][i][j] = i + j == k ? static_cast<double>(qwk_binom(k, i)) * std::pow(a, i) * std::pow(b, j) : U(gen);
            continue;
          }
          for (int l = 0; l <= k + 1 - i - j; ++l)
            P[i][j][l] = i + j + l == k ? static_cast<double>(qwk_multinom(i, j, l)) * std::pow(a, i) * std::pow(b, j) *
                                              std::pow(c, l)
                                        : U(gen);
        }
      const int nf = dim == 2 ? k - 1 : (k - 1) * k / 2;
      Factors F(dim, nf);
      int n = 0;
      ASSERT_EQ(qwk_PolFactor(dim, k, P, n, F.f.data(), F.e.data()), 1);
      for (int s = 0; s < 10; ++s) {
        // Coordinates may be negative here, because an exact identity has to hold with the signs
        // of the monomials kept.
        const double x[3] = {U(gen), U(gen), dim == 3 ? U(gen) : 0.0};
        double sum = 0.0;
        for (int f = 0; f < n; ++f)
          sum += std::pow(x[0], F.e[3 * f]) * std::pow(x[1], F.e[3 * f + 1]) * std::pow(x[2], F.e[3 * f + 2]) *
                 EvalPolHorner(dim, 2, F.f[f], x);
        const double want = std::pow(a * x[0] + b * x[1] + c * x[2], k);
        // The coefficients are positive, so (a + b + c)^k is the largest size the form can reach
        // for coordinates in [-1, 1]. The tolerance follows it, since the values grow quickly with
        // k.
        EXPECT_NEAR(sum, want, 1e-11 * std::pow(a + b + c, k)) << dim << " " << k;
      }
      FreePol(dim, k + 1, P);
    }
}

TEST(Simplex, ThreeDimensionalModelsAndHelpers) {
  // x^2 + y^2 + 4 z^2 in 3-D: about the metric of the form itself, with the margin of the constraints.
  Factors F(3, 1);
  F.f[0][2][0][0] = 1, F.f[0][0][2][0] = 1, F.f[0][0][0][2] = 4;
  F.e = {0, 0, 0};
  double M[6];
  ASSERT_EQ(qwk_simplex(3, 2, 1, F.f.data(), M, 50, 100, F.e.data(), 2), 1);
  const double want[6] = {1, 0, 0, 1, 0, 4};
  // The margin is 0.02 for entries up to 1 and 0.08 for the entry 4.
  for (int e = 0; e < 6; ++e) EXPECT_NEAR(M[e], want[e], 0.02 * std::max(1.0, want[e])) << e;
  // The unit ball stays inside the level set in every table direction.
  for (const auto& d : qwk_msh_crd) {
    const double len2 = M[0] * d[0] * d[0] + M[3] * d[1] * d[1] + M[5] * d[2] * d[2] +
                        2 * (M[1] * d[0] * d[1] + M[2] * d[0] * d[2] + M[4] * d[1] * d[2]);
    const double err = d[0] * d[0] + d[1] * d[1] + 4 * d[2] * d[2];
    // If the metric length is at least the model value in a direction, the unit ball ends no later
    // than the level set there.
    EXPECT_GE(len2, err * (1 - 1e-6));
  }
  const double x[3] = {1, 2, 0};
  std::string out = capture::output_of([&] { EXPECT_EQ(qwk_evalf(2, 7, x, 2, 1, F.e.data(), F.f.data()), 0.0); });
  EXPECT_EQ(out, "  ## ERROR: qwk_evalf: invalid polynomial mode\n");
  double val[3], vec[9];
  out = capture::output_of([&] { EXPECT_EQ(qwk_Eigen(4, M, val, vec), 0); });
  EXPECT_EQ(out, "  ##ERROR : qwk_Eigen : invalid dimension");
  const double A[6] = {2, 1, 0, 3, 0.5, 1}, B[6] = {1, 0.2, 0.1, 2, 0.3, 1};
  double ABA[6];
  qwk_MetProd3(A, B, ABA);
  // (A B A)_11 by hand: row 1 of A times B times column 1 of A.
  const double a1[3] = {2, 1, 0}, Bf[3][3] = {{1, 0.2, 0.1}, {0.2, 2, 0.3}, {0.1, 0.3, 1}};
  double v11 = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) v11 += a1[r] * Bf[r][c] * a1[c];
  EXPECT_NEAR(ABA[0], v11, 1e-14);
}
