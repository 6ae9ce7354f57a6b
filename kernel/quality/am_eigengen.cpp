/*
 * Unpacks two packed symmetric tensors into full matrices, hands them to LAPACK and divides the
 * returned alpha by beta to get each eigenvalue. The 2-D and 3-D entry points share this one path,
 * and a failure ends the run instead of returning a code.
 */
#include "kernel/quality/am_eigengen.hpp"

#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// The full symmetric n x n matrix of a packed metric (2-D: m11, m12, m22; 3-D: the 6 values).
void expand(int n, const double* m, double* f) {
  if (n == 2) {
    f[0] = m[0];
    f[1] = f[2] = m[1];
    f[3] = m[2];
    return;
  }
  // Place of each full entry in the packed tensor; the matrix is symmetric, so row or column order
  // gives the same result.
  static constexpr int kAt[9] = {0, 1, 2, 1, 3, 4, 2, 4, 5};
  for (int i = 0; i < 9; ++i) f[i] = m[kAt[i]];
}

[[noreturn]] void fail(int n, const double* m1, const double* m2) {
  const int len = n == 2 ? 3 : 6;
  kprint(n == 2 ? "  ## ERROR: EIGEN2GEN: CANNOT COMPUTE GENERALIZED EIGENVALUES "
                : "  ## ERROR: EIGEN3GEN: CANNOT COMPUTE GENERALIZED EIGENVALUES ");
  if (len == 3) {
    kprint("     HESSIAN/METRIC 1 ", m1[0], m1[1], m1[2]);
    kprint("     HESSIAN/METRIC 2 ", m2[0], m2[1], m2[2]);
  } else {
    kprint("     HESSIAN/METRIC 1 ", m1[0], m1[1], m1[2], m1[3], m1[4], m1[5]);
    kprint("     HESSIAN/METRIC 2 ", m2[0], m2[1], m2[2], m2[3], m2[4], m2[5]);
  }
  vardoa_internalexit_();
}

void eigengen(int n, const double* m1, const double* m2, double* eigval, double* eigvec) {
  // dggev overwrites its matrices, so it works on copies; its workspace must hold at least 8n
  // values, 24 for n = 3.
  double a[9], b[9], ar[3], ai[3], be[3], vl[1], work[64];
  expand(n, m1, a);
  expand(n, m2, b);
  const int one = 1, lwork = 64;
  int info = 0;
  dggev_("N", "V", &n, a, &n, b, &n, ar, ai, be, vl, &one, eigvec, &n, work, &lwork, &info, 1, 1);
  if (info != 0) fail(n, m1, m2);
  // All betas are checked before any division, so eigval is written only when every quotient is
  // finite in its denominator.
  for (int k = 0; k < n; ++k)
    if (be[k] == 0.0) fail(n, m1, m2);
  for (int k = 0; k < n; ++k) eigval[k] = ar[k] / be[k];
}

}  // namespace

void eigen2gen_(const double* m1, const double* m2, double* eigval, double* eigvec) {
  eigengen(2, m1, m2, eigval, eigvec);
}

void eigen3gen_(const double* m1, const double* m2, double* eigval, double* eigvec) {
  eigengen(3, m1, m2, eigval, eigvec);
}
