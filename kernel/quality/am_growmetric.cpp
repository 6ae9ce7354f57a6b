/*
 * Grows a metric by dividing its eigenvalues and rebuilding it on the same eigenvectors, so its
 * directions are kept. am_growmetric_ decomposes, then hands over to am_growmetricdec_.
 */
#include "kernel/quality/am_growmetric.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "support/uti_liblapack.hpp"

void am_growmetricdec_(int law, double lnbeta, double r, const double* u, const double* met, const double* eigval,
                       const double* eigvec, double* grown, double* grownval) {
  // The clamp keeps a slightly negative u^T M u from giving a NaN.
  const double a = 1.0 + lnbeta * std::sqrt(std::fmax(0.0, tumu3_(u, met)));
  for (int i = 0; i < 3; ++i) {
    const double l = eigval[i];
    // Dividing l by iso^2 adds r to the size 1/sqrt(l): with l = 4 and r = 0.5, iso = 2, l becomes
    // 1 and the size goes from 0.5 to 1.
    const double iso = 1.0 + r * std::sqrt(std::fabs(l));
    switch (law) {
      case kGrowAnisotropic:
        grownval[i] = l / (a * a);
        break;
      case kGrowMixed:
        // a^1.75 iso^0.25 = a^2 (iso / a)^(1/4)
        grownval[i] = l / (a * a * std::sqrt(std::sqrt(iso / a)));
        break;
      default:
        grownval[i] = l / (iso * iso);
        break;
    }
  }
  getmet3_(grownval, eigvec, grown);
}

void am_growmetric_(int law, double lnbeta, double /*distance*/, double r, const double* u, const double* met,
                    double* eigval, double* eigvec, double* grown, double* grownval, int& ierr) {
  eigen3e_(met, eigval, eigvec, ierr);
  if (ierr != 0) {
    ierr = 1;
    return;
  }
  am_growmetricdec_(law, lnbeta, r, u, met, eigval, eigvec, grown, grownval);
}
