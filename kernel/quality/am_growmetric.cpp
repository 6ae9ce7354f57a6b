#include "kernel/quality/am_growmetric.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "support/uti_liblapack.hpp"

void am_growmetric_(int law, double lnbeta, double /*distance*/, double r, const double* u, const double* met,
                    double* eigval, double* eigvec, double* grown, double* grownval, int& ierr) {
  eigen3e_(met, eigval, eigvec, ierr);
  if (ierr != 0) {
    ierr = 1;
    return;
  }
  const double a = 1.0 + lnbeta * std::sqrt(std::fmax(0.0, tumu3_(u, met)));
  for (int i = 0; i < 3; ++i) {
    const double l = eigval[i];
    const double iso = 1.0 + r * std::sqrt(std::fabs(l));
    switch (law) {
      case kGrowAnisotropic:
        grownval[i] = l / (a * a);
        break;
      case kGrowMixed:
        grownval[i] = l / (std::pow(a, 1.75) * std::pow(iso, 0.25));
        break;
      default:
        grownval[i] = l / (iso * iso);
        break;
    }
  }
  getmet3_(grownval, eigvec, grown);
}
