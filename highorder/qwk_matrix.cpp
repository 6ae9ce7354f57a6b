/*
 * Provides the small dense algebra used by the metric code. General matrices come as arrays of row
 * pointers and are handled by plain loops, while the 3x3 routines take nine doubles by rows and
 * hand symmetric eigenproblems to eigen3e_. No state is kept between calls, and the caller owns
 * the storage. A result of 0 marks a numerical failure, whereas the product and print routines
 * report a missing matrix on the console and still return 1.
 */
#include "highorder/qwk_matrix.hpp"

#include <cmath>
#include <cstdio>

#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

int MatProd(int m, int, int k, int n, double* const* A, double* const* B, double** Y) {
  // Y is cleared before the checks so that a refused product leaves zeros. Y must not share
  // storage with A or B.
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) Y[i][j] = 0.0;
  if (k == 0) {
    kprintf("##ERROR : the matrix product is incompatible");
    return 1;
  }
  if (!A || !B) {
    kprintf("##ERROR : one of the matrices is not assignated");
    return 1;
  }
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int l = 0; l < k; ++l) s += A[i][l] * B[l][j];
      Y[i][j] = s;
    }
  return 1;
}

int MatVecProd(int m, int n, double* const* A, const double* x, double* y) {
  for (int i = 0; i < m; ++i) {
    double s = 0.0;
    for (int j = 0; j < n; ++j) s += A[i][j] * x[j];
    y[i] = s;
  }
  return 1;
}

int InvMat(double* const* A, double** B) {
  const double det = A[0][0] * A[1][1] - A[0][1] * A[1][0];
  if (det == 0.0 || !std::isfinite(det)) return 0;
  // The entries are copied first, so B may be the same matrix as A.
  const double a11 = A[0][0], a12 = A[0][1], a21 = A[1][0], a22 = A[1][1];
  B[0][0] = a22 / det, B[0][1] = -a12 / det;
  B[1][0] = -a21 / det, B[1][1] = a11 / det;
  return 1;
}

int InvMat3D(const double* a, double* b) {
  const double det =
      a[0] * (a[4] * a[8] - a[7] * a[5]) + a[1] * (a[5] * a[6] - a[8] * a[3]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
  // The negated test also refuses a NaN determinant. The threshold is absolute, so scale counts:
  // 1e-6 times the identity has determinant 1e-18 and is refused.
  if (!(std::abs(det) >= 1e-15)) {
    kprintf("  ## WARNING: InvMat3D: almost singular matrix. Determinant %lg\n", det);
    return 0;
  }
  const double id = 1.0 / det;
  // Results go through r, which lets the caller invert a matrix in place.
  double r[9];
  r[0] = (a[4] * a[8] - a[5] * a[7]) * id;
  r[1] = (a[2] * a[7] - a[1] * a[8]) * id;
  r[2] = (a[1] * a[5] - a[2] * a[4]) * id;
  r[3] = (a[5] * a[6] - a[3] * a[8]) * id;
  r[4] = (a[0] * a[8] - a[2] * a[6]) * id;
  r[5] = (a[2] * a[3] - a[0] * a[5]) * id;
  r[6] = (a[3] * a[7] - a[4] * a[6]) * id;
  r[7] = (a[1] * a[6] - a[0] * a[7]) * id;
  r[8] = (a[0] * a[4] - a[1] * a[3]) * id;
  for (int i = 0; i < 9; ++i) b[i] = r[i];
  return 1;
}

int TransMat(int m, int n, double* const* A, double** B) {
  // B must be separate storage: in place, entries would be overwritten before they are read.
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) B[i][j] = A[j][i];
  return 1;
}

int Eig(double* const* A, double** D, double** V) {
  const double a11 = A[0][0], a12 = A[0][1], a21 = A[1][0], a22 = A[1][1];
  // Roots of the characteristic polynomial from trace and determinant. For [[2,1],[1,2]] t is 4
  // and disc is 16 - 12 = 4, giving 1 and 3.
  const double t = a11 + a22, disc = t * t - 4.0 * (a11 * a22 - a21 * a12);
  if (disc < 0.0) {
    kline("##ERROR : the matrix has complex eigenvalues ");
    return 0;
  }
  const double l1 = (t - std::sqrt(disc)) / 2.0, l2 = (t + std::sqrt(disc)) / 2.0;
  if (l1 == l2) {
    if (a12 != 0.0) {
      kline("##ERROR : the matrix is not diagonalisable ");
      return 0;
    }
    D[0][0] = D[1][1] = t / 2.0;
    D[0][1] = D[1][0] = 0.0;
    V[0][0] = V[1][1] = 1.0;
    V[0][1] = V[1][0] = 0.0;
    return 1;
  }
  D[0][0] = l1, D[1][1] = l2;
  D[0][1] = D[1][0] = 0.0;
  const double lam[2] = {l1, l2};
  for (int c = 0; c < 2; ++c) {
    const double l = lam[c];
    double x = 1.0, y = 0.0;
    // The first row of (A - l I) gives the direction when a11 differs from l. If it is all zero
    // the second row is used, where a22 - l is nonzero because the eigenvalues are distinct.
    // Otherwise (1, 0) already solves the system.
    if (a11 != l) {
      x = -a12 / (a11 - l), y = 1.0;
    } else if (a12 == 0.0) {
      x = 1.0, y = -a21 / (a22 - l);
    }
    const double n = std::sqrt(x * x + y * y);
    V[0][c] = x / n, V[1][c] = y / n;
  }
  return 1;
}

int Min(int n, const double* v, double& value, int& index) {
  // The first value is read without a check, so n must be at least 1.
  value = v[0], index = 0;
  for (int i = 1; i < n; ++i)
    if (v[i] < value) value = v[i], index = i;
  return 1;
}

int Max(int n, const double* v, double& value, int& index) {
  value = v[0], index = 0;
  for (int i = 1; i < n; ++i)
    if (v[i] > value) value = v[i], index = i;
  return 1;
}

namespace {
template <class T>
int mat_print(int m, int n, T* const* A, const char* fmt) {
  // fmt has to match the element type T; the wrappers below pair them.
  if (!A) {
    kline("##ERROR : the matrix is not assignated ");
    return 1;
  }
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) kprintf(fmt, A[i][j]);
    kprintf("\n");
  }
  kprintf("\n");
  return 1;
}
template <class T>
int vec_print(int n, const T* v, const char* fmt) {
  if (!v) {
    kline("##ERROR : the vector is not assignated ");
    return 1;
  }
  for (int i = 0; i < n; ++i) kprintf(fmt, v[i]);
  kprintf("\n");
  return 1;
}
}  // namespace

int MatPrint(int m, int n, double* const* A) { return mat_print(m, n, A, "%lf "); }
int MatPrintint(int m, int n, int* const* A) { return mat_print(m, n, A, "%d "); }
int VecPrint(int n, const double* v) { return vec_print(n, v, "%lf \n"); }
int VecPrintint(int n, const int* v) { return vec_print(n, v, "%d \n"); }

void bystep() {
  kline("  Press enter to continue ");
  char c = 0;
  if (std::scanf("%c", &c) != 1) c = 0;
}

int MatProd3D(const double* A, const double* B, double* R) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
  return 1;
}

int Eig3DJacobi(const double* M, double* V, double* D) {
  // Only the upper triangle of M is read, in packed order xx, xy, xz, yy, yz, zz; the lower one is
  // assumed equal.
  const double met[6] = {M[0], M[1], M[2], M[4], M[5], M[8]};
  double val[3], vec[9];
  int ierr = 0;
  eigen3e_(met, val, vec, ierr);
  if (ierr != 0) return 0;
  for (int i = 0; i < 9; ++i) D[i] = 0.0;
  for (int q = 0; q < 3; ++q) {
    D[4 * q] = val[q];
    // The solver stores each eigenvector as three consecutive values; they become the columns of
    // V.
    for (int r = 0; r < 3; ++r) V[3 * r + q] = vec[3 * q + r];
  }
  return 1;
}

int EvalError(const double* M, int n, const double* p, double* out) {
  for (int i = 0; i < n; ++i) {
    const double x = p[3 * i], y = p[3 * i + 1], z = p[3 * i + 2];
    // Off-diagonal terms are stored once but occur twice in the quadratic form. The metric
    // (4,0,0,1,0,1) measures (1,0,0) as 2.
    const double s = M[0] * x * x + M[3] * y * y + M[5] * z * z + 2.0 * (M[1] * x * y + M[2] * x * z + M[4] * y * z);
    out[i] = std::sqrt(s);
  }
  return 1;
}
