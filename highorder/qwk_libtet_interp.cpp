// Interpolation of nodal values by polynomials of total degree k, the 3-D coefficient lists, the
// factorial and the plain Gaussian elimination of the element library.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_libtet_impl.hpp"
#include "highorder/qwk_nodes.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// Powers t^0..t^k by repeated multiplication from 1.
void powers(double t, int k, double* p) {
  // Starting from 1 makes 0^0 equal 1, which the constant monomial needs at nodes with a zero
  // coordinate.
  p[0] = 1.0;
  for (int e = 1; e <= k; ++e) p[e] = p[e - 1] * t;
}

}  // namespace

// Each node gives one row and each monomial one column of the system. The values are copied into b
// because the solver overwrites its right-hand sides with the coefficients.
int qwk_interpolate(int dim, int k, int n, const double* crdNod, int nrhs, const double* values, Polynomial* pol,
                    const char* name) {
  const std::size_t N = static_cast<std::size_t>(n);
  std::vector<double> a(N * N), b(values, values + N * std::size_t(nrhs)), px(std::size_t(k) + 1),
      py(std::size_t(k) + 1), pz(std::size_t(k) + 1);
  std::vector<int> ipiv(N);
  for (int r = 0; r < n; ++r) {
    // One-dimensional nodes are packed one double each. In two and three dimensions the stride is
    // 3, and the third double is ignored in 2-D.
    const double* x = dim == 1 ? crdNod + r : crdNod + 3 * std::size_t(r);
    powers(x[0], k, px.data());
    if (dim >= 2) powers(x[1], k, py.data());
    if (dim == 3) powers(x[2], k, pz.data());
    std::size_t c = 0;
    if (dim == 1) {
      for (int i = 0; i <= k; ++i) a[r + c++ * N] = px[i];
    } else if (dim == 2) {
      // The matrix is column-major, so c counts monomials in loop order: for k = 2 these are 1, y,
      // y^2, x, xy, x^2. The loops that unpack the solution must run in the same order, or
      // coefficients land on the wrong monomials.
      for (int i = 0; i <= k; ++i)
        for (int j = 0; j <= k - i; ++j) a[r + c++ * N] = px[i] * py[j];
    } else {
      for (int i = 0; i <= k; ++i)
        for (int j = 0; j <= k - i; ++j)
          for (int l = 0; l <= k - i - j; ++l) a[r + c++ * N] = px[i] * py[j] * pz[l];
    }
  }
  int info = 0;
  // One call factors the matrix and solves every column, leaving the coefficients in b. The matrix
  // is destroyed, which is why it is rebuilt on each call.
  dgesv_(&n, &nrhs, a.data(), &n, ipiv.data(), b.data(), &n, &info);
  // A singular system (info > 0) or coefficients beyond the double range are refused. The pivots
  // are not compared with one another: the monomials of degree k at lattice nodes of spacing 1/k
  // are scaled apart by about k^-k, so that a small pivot is no sign of a singular system.
  bool finite = info == 0;
  for (std::size_t m = 0; finite && m < b.size(); ++m) finite = std::isfinite(b[m]);
  if (!finite) {
    kprintf("  ## ERROR: %s: singular interpolation system\n", name);
    return 0;
  }
  // Nothing is written to pol before this point, so a refusal leaves earlier coefficients in
  // place. The unused leading indices stay 0: 1-D coefficients sit at [0][0][i] and 2-D ones at
  // [0][i][j].
  for (int q = 0; q < nrhs; ++q) {
    const double* v = b.data() + std::size_t(q) * N;
    Polynomial P = pol[q];
    std::size_t c = 0;
    if (dim == 1) {
      for (int i = 0; i <= k; ++i) P[0][0][i] = v[c++];
    } else if (dim == 2) {
      for (int i = 0; i <= k; ++i)
        for (int j = 0; j <= k - i; ++j) P[0][i][j] = v[c++];
    } else {
      for (int i = 0; i <= k; ++i)
        for (int j = 0; j <= k - i; ++j)
          for (int l = 0; l <= k - i - j; ++l) P[i][j][l] = v[c++];
    }
  }
  return 1;
}

namespace {

// The checks both interpolation entries share.
int checked_interpolation(int dim, int k, int nbrNod, const double* crdNod, const double* valNod, Polynomial pol,
                          const char* name) {
  if (dim < 1 || dim > 3) {
    kprintf("  ## ERROR: %s: invalid dimension\n", name);
    return 0;
  }
  // The system is square only when the node count equals the monomial count. The sign test comes
  // first, so a negative degree never reaches qwk_NodeCount.
  if (k < 0 || nbrNod != qwk_NodeCount(dim, k)) {
    kprintf("  ## ERROR: %s: wrong number of nodes\n", name);
    return 0;
  }
  // The address of the parameter serves as an array of one polynomial, matching the single value
  // column.
  return qwk_interpolate(dim, k, nbrNod, crdNod, 1, valNod, &pol, name);
}

}  // namespace

int qwk_makePoly(int dim, int deg, int nbrNod, const double* crdNod, const double* valNod, Polynomial pol) {
  return checked_interpolation(dim, deg, nbrNod, crdNod, valNod, pol, "qwk_makePoly");
}

int qwk_makePoly3D(int deg, int nbrNod, const double* crdNod, const double* valNod, Polynomial pol) {
  return checked_interpolation(3, deg, nbrNod, crdNod, valNod, pol, "qwk_makePoly3D");
}

// The lists hold as many terms as a full polynomial of this degree, 10 for degree 2. Every
// exponent triple is checked before the first write, so a refused list leaves pol unchanged.
int ConvertPol(int deg, const double* coef, const int* expo, Polynomial pol) {
  const int n = qwk_NodeCount(3, deg);
  for (int m = 0; m < n; ++m) {
    const int* e = expo + 3 * std::size_t(m);
    if (e[0] < 0 || e[1] < 0 || e[2] < 0 || e[0] + e[1] + e[2] > deg) {
      kprintf("  ## ERROR: ConvertPol: exponents %d %d %d exceed the degree %d\n", e[0], e[1], e[2], deg);
      return 0;
    }
  }
  // Clearing first gives monomials missing from the list a zero coefficient. A triple listed twice
  // keeps its last coefficient, since the later loop assigns and does not add.
  for (int i = 0; i <= deg; ++i)
    for (int j = 0; j <= deg - i; ++j)
      for (int l = 0; l <= deg - i - j; ++l) pol[i][j][l] = 0.0;
  for (int m = 0; m < n; ++m) {
    const int* e = expo + 3 * std::size_t(m);
    pol[e[0]][e[1]][e[2]] = coef[m];
  }
  return 1;
}

// Writes the lists that ConvertPol reads back, zero coefficients included. For degree 1 the
// exponents come out as 000, 001, 010, 100.
int ConvertCustom(int deg, const Polynomial pol, double* coef, int* expo) {
  std::size_t f = 0;
  for (int i = 0; i <= deg; ++i)
    for (int j = 0; j <= deg - i; ++j)
      for (int l = 0; l <= deg - i - j; ++l, ++f) {
        coef[f] = pol[i][j][l];
        expo[3 * f] = i, expo[3 * f + 1] = j, expo[3 * f + 2] = l;
      }
  return 1;
}

int factor(int n) {
  if (n <= 0) return 1;
  // 12! = 479001600 still fits a 32-bit int and 13! does not. No factorial is 0, so that return
  // value marks a refusal unambiguously.
  if (n > 12) {
    kprintf("  ## ERROR: factor: %d! exceeds the int range\n", n);
    return 0;
  }
  int f = 1;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

// Solves a row-major system by elimination on copies, so mat and rhs keep their values. sol is
// written only after a full solve, so it may even be the rhs array. For rows (0, 1) and (2, 0)
// with right side (3, 4), the rows are swapped and the solution is (2, 3).
int PivGaussSAVE(int n, const double* mat, const double* rhs, double* sol) {
  const std::size_t N = static_cast<std::size_t>(n);
  std::vector<double> a(mat, mat + N * N), r(rhs, rhs + n);
  for (std::size_t j = 0; j < N; ++j) {
    // Rows are exchanged only when the pivot is exactly zero, and then with the first lower row
    // that has a nonzero entry in this column.
    if (a[j * N + j] == 0.0) {
      std::size_t p = j + 1;
      while (p < N && a[p * N + j] == 0.0) ++p;
      if (p == N) {
        kprintf("  ## ERROR: PivGaussSAVE: no pivot in column %d\n", static_cast<int>(j));
        return 0;
      }
      for (std::size_t c = 0; c < N; ++c) std::swap(a[j * N + c], a[p * N + c]);
      std::swap(r[j], r[p]);
    }
    const double piv = a[j * N + j];
    for (std::size_t c = 0; c < N; ++c) a[j * N + c] /= piv;
    r[j] /= piv;
    for (std::size_t q = j + 1; q < N; ++q) {
      // The factor is saved first because the column loop below overwrites this entry with the
      // eliminated value.
      const double h = a[q * N + j];
      r[q] -= h * r[j];
      for (std::size_t c = 0; c < N; ++c) a[q * N + c] -= h * a[j * N + c];
    }
  }
  std::vector<double> s(N);
  // The test before the decrement visits N - 1 down to 0 without wrapping the unsigned index. No
  // division is needed, since each row was already scaled to a unit pivot.
  for (std::size_t i = N; i-- > 0;) {
    double v = r[i];
    for (std::size_t c = i + 1; c < N; ++c) v -= a[i * N + c] * s[c];
    s[i] = v;
  }
  for (std::size_t i = 0; i < N; ++i) sol[i] = s[i];
  return 1;
}
