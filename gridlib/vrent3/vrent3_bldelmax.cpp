// The largest BL thickness the spacing law needs to reach its largest spacing on a generating face.
#include <algorithm>
#include <cmath>

#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::generating;

void vrent3_bldelmax(double cblmnr, double cblsmax, double deldef, double dsdef, int nbface, int nbl,
                     const int* ibcibf, const int* inibf, double* delmax, const double* dfb) {
  *delmax = deldef;
  const double thick = cblsmax * deldef;
  for (int f = 1; f <= nbface; ++f) {
    if (!generating(ibcibf[f])) continue;
    const int* n = inibf + 3 * f;
    const double dsmax = cblmnr * std::max({dfb[n[0]], dfb[n[1]], dfb[n[2]]});
    double s = 0, d = 0;
    // The law's spacing never falls: the first node at the cap by bisection.
    const int k = vrent3l::first_failing(1, nbl, [&](int m) {
      bl1_ds(m, 0, &s, &d, nullptr, deldef, dsdef, dsmax, thick);
      return s < dsmax;
    });
    if (k <= nbl) {
      bl1_ds(k, 0, &s, &d, nullptr, deldef, dsdef, dsmax, thick);
      *delmax = std::max(*delmax, d);
    }
  }
}
