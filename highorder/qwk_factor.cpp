/*
 * Writes a homogeneous polynomial of degree k as a sum of monomials of degree k - 2, each times a
 * quadratic factor, then replaces the eigenvalues of each quadratic by their absolute values.
 * qwk_PolFactor picks the routine for the dimension. The caller provides factors and exponents
 * with room for all terms, and P is only read. A return of 1 means success, 0 an unsupported
 * dimension, too high a degree or a failed eigenvalue solve.
 */
#include <cmath>

#include "highorder/qwk_simplex.hpp"
#include "support/uti_liblapack.hpp"

namespace {

void clear_quadratic(int dim, Polynomial Q) {
  if (dim == 2) {
    double* const* r = Q[0];
    r[0][0] = r[0][1] = r[0][2] = r[1][0] = r[1][1] = r[2][0] = 0.0;
  } else {
    for (int i = 0; i <= 2; ++i)
      for (int j = 0; j <= 2 - i; ++j)
        for (int l = 0; l <= 2 - i - j; ++l) Q[i][j][l] = 0.0;
  }
}

}  // namespace

// The exact 64-bit binomials hold up to this degree.
constexpr int kMaxFactorDegree = 60;

int qwk_PolFactor2D(int k, const Polynomial P, int& count, Polynomial* factors, int* exponents) {
  if (k > kMaxFactorDegree) {
    count = 0;
    return 0;
  }
  // One factor per monomial of degree k - 2: k = 5 gives 4. Below degree 2 there is nothing to
  // split, which counts as success.
  count = k - 1;
  if (count <= 0) {
    count = 0;
    return 1;
  }
  for (int f = 0; f < count; ++f) clear_quadratic(2, factors[f]);
  double* const* c = P[0];
  for (int i = 0; i <= k - 2; ++i) {
    exponents[3 * i] = i, exponents[3 * i + 1] = k - 2 - i, exponents[3 * i + 2] = 0;
    double* const* q = factors[i][0];
    const double bi = static_cast<double>(qwk_binom(k - 2, i));
    // The weights that reach one coefficient of P add up to 1, so the terms rebuild P at this
    // stage. For k = 3, x^2 y gets 1/3 from i = 0 and 2/3 from i = 1.
    for (int j = 0; j <= 2; ++j) {
      // coefficient of x^j y^(2-j)
      const double w = static_cast<double>(qwk_binom(2, j)) * bi / static_cast<double>(qwk_binom(k, i + j));
      q[j][2 - j] = w * c[i + j][k - i - j];
    }
  }
  int ok = 1;
  for (int f = 0; f < count; ++f) {
    double* const* q = factors[f][0];
    // The matrix holds half the cross coefficient, hence the factor 2 when it is written back.
    const double met[3] = {q[2][0], 0.5 * q[1][1], q[0][2]};
    double val[2], vec[4];
    // A failed factor keeps its signed quadratic and the rest are still processed, so count stays
    // valid although the result is 0.
    if (eigen2_(met, val, vec) != 0) {
      ok = 0;
      continue;
    }
    // Taking absolute values turns x^2 - y^2 into x^2 + y^2, after which the terms need not add up
    // to P.
    const double l1 = std::abs(val[0]), l2 = std::abs(val[1]);
    const double a1 = vec[0], b1 = vec[1], a2 = vec[2], b2 = vec[3];
    q[2][0] = l1 * a1 * a1 + l2 * a2 * a2;
    q[1][1] = 2.0 * (l1 * a1 * b1 + l2 * a2 * b2);
    q[0][2] = l1 * b1 * b1 + l2 * b2 * b2;
  }
  return ok;
}

int qwk_PolFactor3D(int k, const Polynomial P, int& count, Polynomial* factors, int* exponents) {
  if (k > kMaxFactorDegree) {
    count = 0;
    return 0;
  }
  count = k < 2 ? 0 : (k - 1) * k / 2;
  if (count == 0) return 1;
  for (int f = 0; f < count; ++f) clear_quadratic(3, factors[f]);
  int m = 0;
  for (int i = 0; i <= k - 2; ++i)
    for (int j = 0; j <= k - 2 - i; ++j, ++m) {
      const int l = k - 2 - i - j;
      exponents[3 * m] = i, exponents[3 * m + 1] = j, exponents[3 * m + 2] = l;
      const double base = static_cast<double>(qwk_multinom(i, j, l));
      Polynomial q = factors[m];
      for (int a = 0; a <= 2; ++a)
        for (int b = 0; b <= 2 - a; ++b) {
          const int cc = 2 - a - b;
          // The number of orderings of the quadratic monomial: 1 for a square, 2 for a mixed
          // product.
          const double lead = (a == 2 || b == 2 || cc == 2) ? 1.0 : 2.0;
          const double w = lead * base / static_cast<double>(qwk_multinom(i + a, j + b, l + cc));
          q[a][b][cc] = w * P[i + a][j + b][l + cc];
        }
    }
  int ok = 1;
  for (int f = 0; f < count; ++f) {
    Polynomial q = factors[f];
    const double met[6] = {q[2][0][0], 0.5 * q[1][1][0], 0.5 * q[1][0][1], q[0][2][0], 0.5 * q[0][1][1], q[0][0][2]};
    double val[3], vec[9];
    int ierr = 0;
    eigen3e_(met, val, vec, ierr);
    if (ierr != 0) {
      ok = 0;
      continue;
    }
    // R diag(|lambda|) R^T, R orthonormal (eigenvector q in column q of vec).
    double r[6] = {};
    // The index pairs follow the order of met, so r[1], r[2] and r[4] are the off-diagonal entries
    // doubled below.
    constexpr int pr[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int e = 0; e < 6; ++e)
      for (int t = 0; t < 3; ++t) r[e] += std::abs(val[t]) * vec[3 * t + pr[e][0]] * vec[3 * t + pr[e][1]];
    q[2][0][0] = r[0], q[0][2][0] = r[3], q[0][0][2] = r[5];
    q[1][1][0] = 2.0 * r[1], q[1][0][1] = 2.0 * r[2], q[0][1][1] = 2.0 * r[4];
  }
  return ok;
}

// For any other dimension count is left as it was.
int qwk_PolFactor(int dim, int k, const Polynomial P, int& count, Polynomial* factors, int* exponents) {
  if (dim == 2) return qwk_PolFactor2D(k, P, count, factors, exponents);
  if (dim == 3) return qwk_PolFactor3D(k, P, count, factors, exponents);
  return 0;
}
