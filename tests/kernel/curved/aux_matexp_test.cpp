/*
 * Checks the matrix exponential, its first and second derivatives, the metric logarithm, changes
 * of coordinates, products and inverses of small matrices, mostly by comparing independent routes
 * to one result. Symmetric matrices are packed by rows of the upper triangle: (11, 12, 22) in 2-D
 * and (11, 12, 13, 22, 23, 33) in 3-D. Derivative arrays hold one such triple per direction. The
 * eigen-decomposition exponential is the reference for values and first derivatives; those first
 * derivatives then serve as the reference for the second ones.
 */
#include "kernel/curved/aux_matexp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fixtures/capture.hpp"

namespace {

// The bound is tol * (1 + |b|): nearly absolute for small entries and relative for large ones, so
// a zero in b needs no special case. With tol 0 the entries must be equal.
void expect_near_rel(const double* a, const double* b, int n, double tol) {
  for (int k = 0; k < n; ++k) EXPECT_NEAR(a[k], b[k], tol * (1.0 + std::fabs(b[k]))) << "entry " << k;
}

// Full 2x2 product of symmetric-layout matrices (row r, column c).
double full2(const double* s, int r, int c) { return r == c ? s[r == 0 ? 0 : 2] : s[1]; }

}  // namespace

TEST(MatExp, ZeroGivesIdentityAndZeroDerivatives) {
  const double X[3] = {0, 0, 0}, D[6] = {1, 2, 3, -1, 0.5, 2};
  double E[3], G[6], H[9];
  am_matexp_2d_(X, E);
  EXPECT_EQ(E[0], 1.0);
  EXPECT_EQ(E[1], 0.0);
  EXPECT_EQ(E[2], 1.0);
  const double X3[6] = {0, 0, 0, 0, 0, 0};
  double E3[6];
  am_matexp_3d_(X3, E3);
  const double I3[6] = {1, 0, 0, 1, 0, 1};
  expect_near_rel(E3, I3, 6, 0.0);
  // the derivatives along D of exp at 0 are D itself; along zero directions they vanish
  const double Z[6] = {0, 0, 0, 0, 0, 0};
  aux_matexp_diff2d_(X, Z, E, G);
  for (double g : G) EXPECT_EQ(g, 0.0);
  aux_matexp_deriv2d1_(X, Z, E, G);
  for (double g : G) EXPECT_EQ(g, 0.0);
  aux_matexp_diffhess2d_(X, Z, E, G, H);
  for (double g : G) EXPECT_EQ(g, 0.0);
  for (double h : H) EXPECT_EQ(h, 0.0);
  aux_matexp_diff2d_(X, D, E, G);
  expect_near_rel(G, D, 6, 1e-15);
}

TEST(MatExp, ScalingAndDiagonalMatrices) {
  // The limit of 0.5 is inclusive: a norm of 0.5 needs no halving, while 0.6 is halved once to
  // 0.3.
  const double a[3] = {0.5, 0, 0}, b[3] = {0.6, 0, 0};
  EXPECT_EQ(matexp_halvings2d(a), 0);
  EXPECT_EQ(matexp_halvings2d(b), 1);
  // off-diagonal entries count once in the 3-D measure: not scaled although |X|_F > 0.5
  const double c[6] = {0, 0.4, 0, 0, 0, 0};
  // The full matrix holds 0.4 twice, so its Frobenius norm is sqrt(0.32), about 0.566; counted
  // once the entry gives 0.4, below the limit.
  EXPECT_EQ(matexp_halvings3d(c), 0);
  double E[3];
  const double d[3] = {1.5, 0, -2.0};
  am_matexp_2d_(d, E);
  EXPECT_NEAR(E[0], std::exp(1.5), 1e-14 * std::exp(1.5));
  EXPECT_EQ(E[1], 0.0);
  EXPECT_NEAR(E[2], std::exp(-2.0), 1e-15);
  double E3[6];
  am_matexp_3d_(c, E3);
  // The leading block [[0, 0.4], [0.4, 0]] has an exponential made of cosh and sinh, and the zero
  // third diagonal entry gives exp(0) = 1.
  const double ref[6] = {std::cosh(0.4), std::sinh(0.4), 0, std::cosh(0.4), 0, 1};
  expect_near_rel(E3, ref, 6, 1e-15);
  // a full 3-D matrix against the product of exponentials of commuting blocks: diag(X2, x33)
  const double X3[6] = {2, 2.5, 0, -0.5, 0, 0.7};
  // X2 is the leading block of X3, entries 0, 1 and 3 of the packed 3-D layout. Entries 13 and 23
  // of X3 are zero, so the block and x33 can be exponentiated separately.
  const double X2[3] = {2, 2.5, -0.5};
  double E2[3];
  am_matexp_3d_(X3, E3);
  matexp2d_eigen(X2, E2);
  const double ref3[6] = {E2[0], E2[1], 0, E2[2], 0, std::exp(0.7)};
  expect_near_rel(E3, ref3, 6, 1e-12);
}

TEST(MatExp, DerivativeRoutinesAgreeWithEachOtherAndWithDifferenceQuotients) {
  double X[3], D[6];
  // D receives two directions, the derivatives of X along p in D[0..2] and along q in D[3..5].
  test_fillmatdmat_(1.0, 0.5, X, D);
  ASSERT_DOUBLE_EQ(X[1], 2.5);
  double E1[3], G1[6], E2[3], G2[6], E3[3], G3[6], H[9], R[3];
  aux_matexp_diff2d_(X, D, E1, G1);
  aux_matexp_deriv2d1_(X, D, E2, G2);
  aux_matexp_diffhess2d_(X, D, E3, G3, H);
  matexp2d_eigen(X, R);
  double E[3];
  am_matexp_2d_(X, E);
  expect_near_rel(E1, R, 3, 1e-12);
  expect_near_rel(E, R, 3, 1e-12);
  expect_near_rel(E2, E1, 3, 1e-12);
  expect_near_rel(E3, E1, 3, 1e-12);
  expect_near_rel(G2, G1, 6, 1e-12);
  expect_near_rel(G3, G1, 6, 1e-12);
  // central differences of the eigen-decomposition exponential along p and q
  const double h = 1e-6;
  // dir 0 moves p and dir 1 moves q, matching the triple G1[3 * dir ...]. With h = 1e-6 the
  // truncation error is of order 1e-12 and the rounding error of order 1e-10, both well under the
  // tolerance.
  for (int dir = 0; dir < 2; ++dir) {
    double Xp[3], Xm[3], Dd[6], Ep[3], Em[3];
    test_fillmatdmat_(1.0 + (dir == 0 ? h : 0), 0.5 + (dir == 1 ? h : 0), Xp, Dd);
    test_fillmatdmat_(1.0 - (dir == 0 ? h : 0), 0.5 - (dir == 1 ? h : 0), Xm, Dd);
    matexp2d_eigen(Xp, Ep);
    matexp2d_eigen(Xm, Em);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(G1[3 * dir + k], (Ep[k] - Em[k]) / (2 * h), 1e-6 * (1 + std::fabs(G1[3 * dir + k])));
  }
  // second derivatives against central differences of the validated first derivatives
  const int gj[3] = {0, 1, 1};
  // H holds the triples pp, pq, qq. gj picks the first derivative that is differenced and inp
  // tells whether p or q is stepped: c = 1 steps p and differences the q triple G[3..5], giving
  // pq.
  const bool inp[3] = {true, true, false};
  for (int c = 0; c < 3; ++c) {
    double Xp[3], Xm[3], Dd[6], Ep[3], Em[3], Gp[6], Gm[6];
    test_fillmatdmat_(1.0 + (inp[c] ? h : 0), 0.5 + (inp[c] ? 0 : h), Xp, Dd);
    test_fillmatdmat_(1.0 - (inp[c] ? h : 0), 0.5 - (inp[c] ? 0 : h), Xm, Dd);
    // Both calls take the directions left in Dd by the second fill, so the quotient varies X alone
    // and holds the directions fixed.
    aux_matexp_diff2d_(Xp, Dd, Ep, Gp);
    aux_matexp_diff2d_(Xm, Dd, Em, Gm);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(H[3 * c + k], (Gp[3 * gj[c] + k] - Gm[3 * gj[c] + k]) / (2 * h), 1e-5 * (1 + std::fabs(H[3 * c + k])));
  }
}

TEST(MatExp, LogarithmAndChangeOfCoordinates) {
  const double M[3] = {4.0, 1.5, 2.0};
  double L[3], back[3];
  logmet2d_(M, L);
  am_matexp_2d_(L, back);
  expect_near_rel(back, M, 3, 1e-14);
  // Input and output may be the same array; the zero tolerance demands the very result of the
  // separate call.
  double inplace[3] = {M[0], M[1], M[2]};
  logmet2d_(inplace, inplace);
  expect_near_rel(inplace, L, 3, 0.0);
  const double I[4] = {1, 0, 0, 1};
  double R[3];
  aux_compmet2d_(M, I, 0, R);
  expect_near_rel(R, M, 3, 0.0);
  // With the third argument 1 both the input and the result are logarithms of metrics; with 0 they
  // are the metrics themselves.
  aux_compmet2d_(L, I, 1, R);
  expect_near_rel(R, L, 3, 1e-13);
  // P^T M P for a general P, and the same change carried on the log-metric
  const double P[4] = {0.3, -1.2, 2.0, 0.7};  // by columns
  aux_compmet2d_(M, P, 0, R);
  double Q[3];
  aux_atba2d_bsymanot_(P, M, Q);
  expect_near_rel(R, Q, 3, 1e-15);
  for (int r = 0; r < 2; ++r)
    for (int c = r; c < 2; ++c) {
      // P is stored by columns, so P[r * 2 + i] is entry (i, r) and the double sum is entry (r, c)
      // of P^T M P, written out independently of the routines.
      double v = 0.0;
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) v += P[r * 2 + i] * full2(M, i, j) * P[c * 2 + j];
      EXPECT_NEAR(full2(R, r, c), v, 1e-13);
    }
  double RL[3], RE[3];
  aux_compmet2d_(L, P, 1, RL);
  am_matexp_2d_(RL, RE);
  expect_near_rel(RE, R, 3, 1e-12);
  const double x[2] = {1.0, -2.0};
  double y[2];
  // This is P x, not P^T x: the first component is 0.3 * 1 + 2.0 * (-2) = -3.7, where the
  // transpose would give 2.7.
  aux_scalpoint_(P, x, y);
  EXPECT_DOUBLE_EQ(y[0], 0.3 - 4.0);
  EXPECT_DOUBLE_EQ(y[1], -1.2 - 1.4);
}

TEST(MatExp, ProductsInTheSymmetricLayout) {
  const double A[3] = {1.0, 2.0, -0.5}, B[3] = {0.3, -1.0, 4.0};
  double Q[3], S[3] = {1, 1, 1};
  // Q is uninitialised here, so the _sub_ form has to assign its result; the _add_ forms below
  // accumulate onto arrays that start at 1. A product of symmetric matrices need not be symmetric,
  // and the layout keeps only its (1,2) entry: here 7, while (2,1) is 1.1.
  aux_matprod2dsym_sub_(A, B, Q);
  EXPECT_DOUBLE_EQ(Q[0], full2(A, 0, 0) * full2(B, 0, 0) + full2(A, 0, 1) * full2(B, 1, 0));
  EXPECT_DOUBLE_EQ(Q[1], full2(A, 0, 0) * full2(B, 0, 1) + full2(A, 0, 1) * full2(B, 1, 1));
  EXPECT_DOUBLE_EQ(Q[2], full2(A, 1, 0) * full2(B, 0, 1) + full2(A, 1, 1) * full2(B, 1, 1));
  double T[3] = {1, 1, 1};
  aux_matprod2dsym_add_(A, B, T);
  aux_matprodscal2dsym_add_(A, B, 2.0, S);
  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(T[k], 1.0 + Q[k]);
    EXPECT_DOUBLE_EQ(S[k], 1.0 + 2.0 * Q[k]);
  }
  // AB + BA is symmetric: its (1,2) entry is the sum of both off-diagonal products
  double P[3], Ps[3];
  aux_abpba2dsym_sub_(A, B, P);
  aux_abpbascal2dsym_sub_(A, B, 3.0, Ps);
  double BA[3];
  aux_matprod2dsym_sub_(B, A, BA);
  // The (1,2) entry of BA equals the (2,1) entry of AB, so P[1] is 7 + 1.1 = 8.1.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(P[k], Q[k] + BA[k], 1e-15) << k;
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(Ps[k], 3.0 * P[k]);
}

TEST(MatExp, InversesAndTheirSingularCases) {
  struct Case {
    const char* what;
    int kind;  // 0 general 2x2, 1 sym 2x2, 2 general 3x3, 3 sym 3x3
    double a[9];
    // Passed on only for kind 0; the other routines take no tolerance.
    double tol;
    bool singular;
  };
  const Case cases[] = {
      {"sym 2x2 (1,1,1)", 1, {1, 1, 1}, 0, true},
      {"sym 2x2 regular", 1, {2, 0.5, 1}, 0, false},
      {"general 2x2 ones, tol 1", 0, {1, 1, 1, 1}, 1.0, true},
      {"general 2x2 with a zero entry and det 0", 0, {0, 0, 1, 0}, 1.0, true},
      {"general 2x2 with a zero entry, regular", 0, {0, 2, 1, 0}, 1.0, false},
      {"general 2x2 regular", 0, {1, 2, 3, 4}, 1e-3, false},
      {"general 3x3 regular", 2, {2, 0, 1, 1, 3, 0, 0, 1, 4}, 0, false},
      {"general 3x3 singular", 2, {1, 2, 3, 2, 4, 6, 0, 1, 1}, 0, true},
      {"sym 3x3 regular", 3, {4, 1, 0.5, 3, 0.2, 2}, 0, false},
      {"sym 3x3 singular", 3, {1, 1, 1, 1, 1, 1}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double B[9];
    // The value 7 marks entries not written: a singular matrix must set flag to 2 and leave all of
    // B as it was.
    for (double& b : B) b = 7.0;
    int flag = 0;
    std::string out = capture::output_of([&] {
      if (c.kind == 0) aux_invmat2d_(c.a, c.tol, B, flag);
      if (c.kind == 1) aux_invmat2dsym_(c.a, B, flag);
      if (c.kind == 2) aux_invmat3d_(c.a, B, flag);
      if (c.kind == 3) aux_invmat3dsym_(c.a, B, flag);
    });
    if (c.singular) {
      EXPECT_EQ(flag, 2);
      for (double b : B) EXPECT_EQ(b, 7.0);
      EXPECT_TRUE(out.empty());
      continue;
    }
    EXPECT_EQ(flag, 0);
    const int n = c.kind < 2 ? 2 : 3;
    // Reads entry (r, col) from either storage: by columns for a general matrix, through the index
    // tables for a packed one, where for instance both (2,3) and (3,2) map to entry 4 in 3-D.
    auto at = [&](const double* m, int r, int col, bool sym) {
      if (!sym) return m[r + n * col];
      static const int i2[2][2] = {{0, 1}, {1, 2}}, i3[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
      return n == 2 ? m[i2[r][col]] : m[i3[r][col]];
    };
    const bool sym = c.kind == 1 || c.kind == 3;
    for (int r = 0; r < n; ++r)
      for (int col = 0; col < n; ++col) {
        double v = 0.0;
        for (int k = 0; k < n; ++k) v += at(c.a, r, k, sym) * at(B, k, col, sym);
        EXPECT_NEAR(v, r == col ? 1.0 : 0.0, 1e-14);
      }
    // Only the regular symmetric 3x3 inverse prints all three labels; for the other regular cases
    // finding all of them is a failure.
    EXPECT_EQ(c.kind == 3, capture::has(out, " dbg inv ") && capture::has(out, " det ") && capture::has(out, " matrix "));
  }
}

TEST(MatExp, LogarithmRefusesMetricsThatAreNotPositiveDefinite) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // In turn: a negative eigenvalue, the zero matrix, an off-diagonal too large (eigenvalues 3 and
  // -1, although the diagonal is positive), and entries that are not finite.
  const double bad[][3] = {{1, 0, -1}, {0, 0, 0}, {1, 2, 1}, {nan, 0, 1}, {inf, 0, 1}};
  for (const auto& m : bad) {
    double L[3] = {5, 5, 5};
    // The refusal ends in a fatal exit with code 11, caught by the capture helper, and must come
    // before L[0] is written.
    const auto [out, code] = capture::captured([&] { logmet2d_(m, L); });
    EXPECT_EQ(code, 11);
    EXPECT_TRUE(capture::has(out, " ## ERROR: LOGMET2D: INVALID METRIC:")) << out;
    EXPECT_EQ(L[0], 5.0);
  }
}

TEST(MatExp, SelfTestPrintsItsComparisons) {
  const std::string out = capture::output_of([] { test_matexp_diffhess2d_(); });
  for (const char* t : {" eigval expo ", " aux_matexp expo ", " start finidiff x", " start finidiff y",
                        " start finidiff x,y using validated dexp", " reference deriv ", "get deriv "})
    EXPECT_TRUE(capture::has(out, t)) << t;
  // The count fixes the length of the printout at 45 such entries, so a change in the number of
  // rows fails here even if every label is still present.
  EXPECT_EQ(capture::count_of(out, "get deriv "), 2 * 15 + 3 * 5);
}
