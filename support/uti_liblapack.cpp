#include "support/uti_liblapack.hpp"

#include <cmath>
#include <limits>

#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

bool finite6(const double* m) {
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(m[i])) return false;
  return true;
}

// Upper triangle of the 3x3 column-major work matrix from the 6-value form; dsyev reads only it.
int dsyev3(const double* m, double* w, double* a, double* work, int lwork) {
  a[0] = m[0];
  a[3] = m[1];
  a[6] = m[2];
  a[4] = m[3];
  a[7] = m[4];
  a[8] = m[5];
  a[1] = a[2] = a[5] = 0.0;
  const int n = 3, lda = 3;
  int info = 0;
  dsyev_("V", "U", &n, a, &lda, w, work, &lwork, &info, 1, 1);
  return info;
}

}  // namespace

void eigen3_(const double* met, double* eigval, double* eigvec) {
  double work[102];
  const int info = finite6(met) ? dsyev3(met, eigval, eigvec, work, 102) : -100;
  if (info == 0) return;
  kline("  ## ERROR: EIGEN3: CANNOT COMPUTE EIGENVALUES ");
  kprint("     HESSIAN/METRIC  ", met[0], met[1], met[2], met[3], met[4], met[5]);
  vardoa_invalidusage_();
}

void eigen3e_(const double* met, double* eigval, double* eigvec, int& ierr) {
  ierr = 0;
  double work[300];
  const int info = finite6(met) ? dsyev3(met, eigval, eigvec, work, 300) : -100;
  if (info == 0) return;
  kprint("  ## ERROR: EIGEN3E: CANNOT COMPUTE EIGENVALUES ", info, " METRIC ", met[0], met[1], met[2],
         met[3], met[4], met[5]);
  ierr = 1;
}

int eigen2_(const double* met, double* eigval, double* eigvec) {
  if (!std::isfinite(met[0]) || !std::isfinite(met[1]) || !std::isfinite(met[2])) {
    eigval[0] = eigval[1] = std::numeric_limits<double>::quiet_NaN();
    eigvec[0] = eigvec[3] = 1.0;
    eigvec[1] = eigvec[2] = 0.0;
    return -100;
  }
  eigvec[0] = met[0];
  eigvec[2] = met[1];
  eigvec[3] = met[2];
  eigvec[1] = 0.0;
  const int n = 2, lda = 2, lwork = 102;
  double work[102];
  int info = 0;
  dsyev_("V", "U", &n, eigvec, &lda, eigval, work, &lwork, &info, 1, 1);
  return info;
}
