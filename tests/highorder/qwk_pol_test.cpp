/*
 * Checks the polynomial records and the small matrix routines they are used with, mostly against
 * values worked out by hand. A 2-D record keeps the coefficient of x^i y^j at [0][i][j], and a 3-D
 * one keeps x^i y^j z^l at [i][j][l]. The tests allocate a record, set a few coefficients, call
 * the routine and free it with the same dimension and degree. Many expected results rely on
 * AllocPol returning zeroed coefficients, since the rest are never assigned.
 */
#include "highorder/qwk_pol.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "fixtures/capture.hpp"
#include "highorder/qwk_matrix.hpp"

namespace {

// fPrintPol writes to a FILE, so the text goes through a temporary one. The rewind between writing
// and reading is required by the C library, and at most 511 bytes come back.
std::string file_line(int dim, int k, Polynomial P) {
  std::FILE* f = std::tmpfile();
  fPrintPol(f, dim, k, P);
  std::rewind(f);
  char buf[512] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  return std::string(buf, n);
}

}  // namespace

TEST(PolynomialRecord, CreationEvaluationAndPrinting) {
  Polynomial c = AllocPol(2, 0);
  c[0][0][0] = 2.5;
  const double pts[3][2] = {{0, 0}, {1, -3}, {1e6, 7}};
  // A degree 0 record must give its constant exactly, whatever the point.
  for (const auto& p : pts) EXPECT_EQ(EvalPolHorner(2, 0, c, p), 2.5);
  FreePol(2, 0, c);
  EXPECT_EQ(AllocPol(4, 2), nullptr);
  EXPECT_EQ(FreePol(2, 3, nullptr), 1);

  Polynomial q = AllocPol(2, 2);
  q[0][2][0] = 1, q[0][1][1] = 2, q[0][0][2] = 3;
  const double x[2] = {0.7, -1.3};
  EXPECT_NEAR(EvalPolHorner(2, 2, q, x), 0.49 + 2 * 0.7 * -1.3 + 3 * 1.69, 1e-14);
  FreePol(2, 2, q);

  // x^i y^j z^l over a 3-D record of degree 4 against direct powers.
  Polynomial t = AllocPol3D(4);
  double ref = 0.0;
  const double p3[3] = {0.3, -1.1, 2.0};
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4 - i; ++j)
      for (int l = 0; l <= 4 - i - j; ++l) {
        // The coefficient depends differently on i, j and l, so swapped indices in the evaluation
        // would change the sum.
        t[i][j][l] = 1.0 + i - 2 * j + 0.5 * l;
        ref += t[i][j][l] * std::pow(p3[0], i) * std::pow(p3[1], j) * std::pow(p3[2], l);
      }
  EXPECT_NEAR(EvalPolHorner(3, 4, t, p3), ref, 1e-12);
  EXPECT_EQ(EvalPolHorner(4, 4, t, p3), 0.0);
  FreePol3D(4, t);

  Polynomial e = AllocPol(2, 3);
  e[0][0][0] = 0.5, e[0][0][1] = -1, e[0][1][0] = -5.5, e[0][3][0] = -15.5;
  // Terms come out by rising degree with y before x, and zero coefficients are left out.
  EXPECT_EQ(capture::output_of([&] { PrintPol(2, 3, e); }), " +0.5 -1y -5.5x -15.5x^3\n");
  for (int i = 0; i <= 3; ++i)
    for (int j = 0; j <= 3 - i; ++j) e[0][i][j] = 1e-10;
  // Coefficients as small as 1e-10 count as zero for printing, so just the newline remains.
  EXPECT_EQ(capture::output_of([&] { PrintPol(2, 3, e); }), "\n");
  EXPECT_EQ(capture::output_of([&] { PrintPol(5, 3, e); }), "");
  FreePol(2, 3, e);

  Polynomial z = AllocPol(2, 1);
  // In the 2-D file form zero terms are written, without a plus sign, whereas the 3-D record below
  // shows just its two non-zero terms.
  EXPECT_EQ(file_line(2, 1, z), " 0.000000 0.000000y 0.000000x\n");
  FreePol(2, 1, z);
  Polynomial z3 = AllocPol(3, 2);
  z3[0][0][2] = 2.0, z3[1][1][0] = -0.25;
  EXPECT_EQ(file_line(3, 2, z3), " +2.000000z^2 -0.250000xy\n");
  FreePol(3, 2, z3);
}

TEST(PolynomialRecord, Derivatives) {
  Polynomial P = AllocPol(2, 3), Q = AllocPol(2, 2);
  Polynomial P4 = AllocPol(2, 4);
  P4[0][1][3] = 1.0;  // x y^3
  Polynomial Q3 = AllocPol(2, 3);
  // The second argument picks the variable, 0 for x and 1 for y, and the result record is one
  // degree lower. The derivative of x y^3 by y is 3 x y^2, stored at [0][1][2].
  ASSERT_EQ(DerivPol(2, 1, 4, P4, Q3), 1);
  for (int i = 0; i <= 3; ++i)
    for (int j = 0; j <= 3 - i; ++j) EXPECT_EQ(Q3[0][i][j], (i == 1 && j == 2) ? 3.0 : 0.0) << i << j;
  P[0][3][0] = 1.0;  // x^3: no y
  // A leftover value that the zero derivative has to overwrite.
  Q[0][1][1] = 9.0;
  DerivPol(2, 1, 3, P, Q);
  for (int i = 0; i <= 2; ++i)
    for (int j = 0; j <= 2 - i; ++j) EXPECT_EQ(Q[0][i][j], 0.0);
  // A variable beyond the dimension is refused with Q untouched; degree 0 reports nothing.
  Q[0][0][0] = 4.0;
  std::string out = capture::output_of([&] { EXPECT_EQ(DerivPol(2, 2, 3, P, Q), 0); });
  EXPECT_EQ(out, "  ## ERROR: DerivPol: component exceeds dimension\n");
  EXPECT_EQ(Q[0][0][0], 4.0);
  out = capture::output_of([&] { EXPECT_EQ(DerivPol(2, 2, 0, P, Q), 1); });
  EXPECT_EQ(out, "");
  // 3-D: d/dz of x y z^2 is 2 x y z.
  Polynomial R = AllocPol3D(4), S = AllocPol3D(3);
  R[1][1][2] = 1.0;
  DerivPol(3, 2, 4, R, S);
  EXPECT_EQ(S[1][1][1], 2.0);
  EXPECT_EQ(S[1][1][0], 0.0);
  FreePol3D(4, R), FreePol3D(3, S);
  FreePol(2, 3, P), FreePol(2, 2, Q), FreePol(2, 4, P4), FreePol(2, 3, Q3);
}

// 12! is the last factorial that fits in 32 bits, so the larger cases would go wrong if factorials
// were formed in that width. Choosing more than there are gives 0.
TEST(PolynomialRecord, ExactBinomialsBeyondThirtyTwoBitFactorials) {
  EXPECT_EQ(qwk_binom(12, 6), 924);
  EXPECT_EQ(qwk_binom(20, 10), 184756);
  EXPECT_EQ(qwk_binom(30, 15), 155117520);
  EXPECT_EQ(qwk_binom(5, 7), 0);
  EXPECT_EQ(qwk_multinom(4, 5, 6), 630630);  // 15! / (4! 5! 6!)
}

TEST(MatrixKit, InversesEigenAndSearches) {
  const double A[9] = {2, 1, 0, 1, 3, 1, 0, 1, 4};
  double B[9] = {};
  ASSERT_EQ(InvMat3D(A, B), 1);
  // The determinant is 2 * 11 - 1 * 4 = 18, and the first row of cofactors is 11, -4, 1.
  EXPECT_NEAR(B[0], 11.0 / 18, 1e-15);
  EXPECT_NEAR(B[1], -4.0 / 18, 1e-15);
  EXPECT_NEAR(B[2], 1.0 / 18, 1e-15);
  double C[9];
  MatProd3D(A, B, C);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(C[i], i % 4 == 0 ? 1.0 : 0.0, 1e-14);
  // The determinant is 1e-16, small enough to be refused although it is not zero; the output must
  // stay untouched.
  const double S[9] = {1e-16, 0, 0, 0, 1, 0, 0, 0, 1};
  double keep[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  const std::string out = capture::output_of([&] { EXPECT_EQ(InvMat3D(S, keep), 0); });
  EXPECT_EQ(out, "  ## WARNING: InvMat3D: almost singular matrix. Determinant 1e-16\n");
  EXPECT_EQ(keep[0], 7.0);

  struct Case {
    double a[4];
    int ok;
    const char* msg;
  };
  // In order: two distinct eigenvalues, a triangular matrix, a multiple of the identity, a
  // repeated eigenvalue with a single eigenvector, and a rotation whose eigenvalues are i and -i.
  const Case cases[] = {{{2, 1, 0.5, 3}, 1, ""},
                        {{2, 1, 0, 3}, 1, ""},
                        {{2, 0, 0, 2}, 1, ""},
                        {{2, 1, 0, 2}, 0, "##ERROR : the matrix is not diagonalisable \n"},
                        {{0, 1, -1, 0}, 0, "##ERROR : the matrix has complex eigenvalues \n"}};
  for (const Case& c : cases) {
    double r0[2] = {c.a[0], c.a[1]}, r1[2] = {c.a[2], c.a[3]}, d0[2], d1[2], v0[2], v1[2];
    double* Am[2] = {r0, r1};
    double* D[2] = {d0, d1};
    double* V[2] = {v0, v1};
    int ok = -1;
    const std::string o = capture::output_of([&] { ok = Eig(Am, D, V); });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(o, c.msg);
    // After a refusal D and V may never have been written, so they must not be read.
    if (!ok) continue;
    for (int q = 0; q < 2; ++q) {
      // Eigenvector q is column q of V and pairs with D[q][q]; both rows of (A - l) v must vanish.
      const double l = D[q][q], x = V[0][q], y = V[1][q];
      EXPECT_NEAR((c.a[0] - l) * x + c.a[1] * y, 0.0, 1e-12);
      EXPECT_NEAR(c.a[2] * x + (c.a[3] - l) * y, 0.0, 1e-12);
      EXPECT_NEAR(x * x + y * y, 1.0, 1e-14);
    }
  }
  const double v[4] = {3, 1, 1, 2};
  double val = 0;
  int idx = -1;
  Min(4, v, val, idx);
  EXPECT_EQ(val, 1.0);
  // The value 1 occurs at indices 1 and 2, and the first one is reported.
  EXPECT_EQ(idx, 1);
  Max(4, v, val, idx);
  EXPECT_EQ(idx, 0);
}

TEST(MatrixKit, ProductsTransposeAndPrinters) {
  double a0[2] = {1, 2}, a1[2] = {3, 4}, b0[3] = {1, 0, 2}, b1[3] = {0, 1, 1}, y0[3], y1[3];
  double* A[2] = {a0, a1};
  double* B[2] = {b0, b1};
  double* Y[2] = {y0, y1};
  MatProd(2, 2, 2, 3, A, B, Y);
  EXPECT_EQ(std::vector<double>(y0, y0 + 3), (std::vector<double>{1, 2, 4}));
  EXPECT_EQ(std::vector<double>(y1, y1 + 3), (std::vector<double>{3, 4, 10}));
  // Two columns against zero rows do not match. Besides the message, the result is cleared: y1[2]
  // was 10 and must now be 0.
  std::string out = capture::output_of([&] { MatProd(2, 2, 0, 3, A, B, Y); });
  EXPECT_EQ(out, "##ERROR : the matrix product is incompatible");
  EXPECT_EQ(y1[2], 0.0);
  const double x[2] = {1, -1};
  double v[2];
  MatVecProd(2, 2, A, x, v);
  EXPECT_EQ(v[0], -1.0);
  EXPECT_EQ(v[1], -1.0);
  double t0[2], t1[2], t2[2];
  double* Tt[3] = {t0, t1, t2};
  // The sizes given are those of the result, 3 by 2, while B is 2 by 3.
  TransMat(3, 2, B, Tt);
  EXPECT_EQ(t2[0], 2.0);
  EXPECT_EQ(t2[1], 1.0);
  double i0[2], i1[2];
  double* Ai[2] = {i0, i1};
  ASSERT_EQ(InvMat(A, Ai), 1);
  // The determinant is -2, so the inverse is {-2, 1; 1.5, -0.5}.
  EXPECT_NEAR(i0[0], -2.0, 1e-15);
  EXPECT_NEAR(i1[0], 1.5, 1e-15);
  double s0[2] = {1, 2}, s1[2] = {2, 4};
  double* S[2] = {s0, s1};
  i0[0] = 9.0;
  EXPECT_EQ(InvMat(S, Ai), 0);  // singular: left as it is
  EXPECT_EQ(i0[0], 9.0);
  out = capture::output_of([&] { MatPrint(2, 2, A); });
  EXPECT_EQ(out, "1.000000 2.000000 \n3.000000 4.000000 \n\n");
  int r0[2] = {1, 2};
  int* I[1] = {r0};
  EXPECT_EQ(capture::output_of([&] { MatPrintint(1, 2, I); }), "1 2 \n\n");
  EXPECT_EQ(capture::output_of([&] { VecPrint(2, x); }), "1.000000 \n-1.000000 \n\n");
  EXPECT_EQ(capture::output_of([&] { VecPrintint(2, r0); }), "1 \n2 \n\n");
  EXPECT_EQ(capture::output_of([&] { MatPrint(2, 2, nullptr); }), "##ERROR : the matrix is not assignated \n");
}
