/*
 * Solves a small dense system in three stages: scaling, elimination with row swaps, and back
 * substitution. Both failure exits come before the last stage, the only one that writes x.
 */
#include "kernel/quality/am_gauss.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

#include "support/kprint.hpp"

void gauss_(int n, double* a, double* b, double* x, int& ierr) {
  constexpr double kEps = 1e-40;
  ierr = 0;
  const std::size_t ld = std::size_t(n);
  auto A = [&](int i, int j) -> double& { return a[std::size_t(i) + ld * std::size_t(j)]; };
  double amax = 0.0;
  for (std::size_t i = 0; i < ld * ld; ++i) amax = std::fmax(amax, std::fabs(a[i]));
  if (amax > kEps) {
    // Scaling a and b alike leaves x unchanged and makes the pivot bound relative to the largest
    // entry: 2x = 4 becomes 1x = 2.
    const double s = 1.0 / amax;
    for (std::size_t i = 0; i < ld * ld; ++i) a[i] *= s;
    for (int i = 0; i < n; ++i) b[i] *= s;
  }
  for (int k = 0; k < n - 1; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(A(i, k)) > std::fabs(A(p, k))) p = i;
    if (p != k) {
      // Columns left of k are already zero in both rows, so the swap starts at k.
      for (int j = k; j < n; ++j) std::swap(A(k, j), A(p, j));
      std::swap(b[k], b[p]);
    }
    // A NaN pivot is no pivot either.
    if (!(std::fabs(A(k, k)) >= kEps)) {
      kprint("  ## ERROR: GAUSS: SINGULAR MATRIX ", A(k, k), " EPS ", kEps);
      ierr = 1;
      return;
    }
    const double piv = A(k, k);
    for (int i = k + 1; i < n; ++i) {
      const double w = A(i, k) / piv;
      for (int j = k + 1; j < n; ++j) A(i, j) -= w * A(k, j);
      b[i] -= w * b[k];
      A(i, k) = 0.0;
    }
  }
  // The loop above stops before the last pivot, so it is tested here; for n = 1 this is the only
  // test.
  if (!(std::fabs(A(n - 1, n - 1)) >= kEps)) {
    kprint("  ## ERROR: GAUSS: SINGULAR MATRIX ", A(n - 1, n - 1), " EPS  ", kEps);
    ierr = 1;
    return;
  }
  x[n - 1] = b[n - 1] / A(n - 1, n - 1);
  for (int i = n - 2; i >= 0; --i) {
    double s = b[i];
    for (int j = i + 1; j < n; ++j) s -= A(i, j) * x[j];
    x[i] = s / A(i, i);
  }
}
