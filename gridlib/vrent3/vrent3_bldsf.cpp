// The spacing factor of every BL node: a longer step where the growth direction leans away from
// the adjacent face normals, blended by a weight that is 1 at concave discontinuities.
#include <algorithm>
#include <cmath>

#include "gridlib/vrent3/vrent3_lines.hpp"
#include "gridlib/vrent3/vrent3_walk.hpp"

// Turns the mean cosine between each node's growth direction and its active faces' normals into a
// factor, then fades that factor towards 1 by a smoothed weight. The caller supplies count, weight
// and acc as work arrays with slots 1 to nblnb.
void vrent3_bldsf(double dsblfmax, int level, int mdsblf, int nblf, int nblnb, int nslbl, const int* iblfiblf,
                  const int* iblfiblnb, const int* iblstat, const int* iniblf, const int* isliblnb, const int* iblsd,
                  int* count, const double* bvbl, double* weight, const double* xbl, double* cdsbl, double* acc) {
  if (mdsblf == 0 || nslbl == 0 || dsblfmax <= 1) {
    for (int i = 1; i <= nblnb; ++i) cdsbl[i] = 1;
    return;
  }
  for (int i = 1; i <= nblnb; ++i) {
    count[i] = 0;
    acc[i] = 0;
  }
  for (int f = 1; f <= nblf; ++f) {
    const int* n = iniblf + 3 * f;
    if (iblstat[n[0]] != level || iblstat[n[1]] != level || iblstat[n[2]] != level) continue;
    const double *x1 = xbl + 3 * n[0], *x2 = xbl + 3 * n[1], *x3 = xbl + 3 * n[2];
    const double a[3] = {x2[0] - x1[0], x2[1] - x1[1], x2[2] - x1[2]};
    const double b[3] = {x3[0] - x1[0], x3[1] - x1[1], x3[2] - x1[2]};
    double m[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    if (len <= 0) continue;
    for (double& c : m) c /= len;
    for (int k = 0; k < 3; ++k) {
      const double* v = bvbl + 3 * n[k];
      ++count[n[k]];
      // The floor keeps the factor within dsblfmax: with a limit of 1.5 and two cosines of 0.5,
      // acc becomes 2/3 + 2/3 and the factor 2 / 1.333 = 1.5.
      acc[n[k]] += std::max(v[0] * m[0] + v[1] * m[1] + v[2] * m[2], 1 / dsblfmax);
    }
  }
  // The factor is kept in cdsbl until the blend.
  for (int i = 1; i <= nblnb; ++i) {
    cdsbl[i] = iblsd[i] < 1 && count[i] != 0 && iblstat[i] == level ? count[i] / acc[i] : 1;
    weight[i] = iblsd[i] < 0 ? 1 : 0;
  }
  // Weights are updated in place, so later nodes of a sweep already see new values; nodes outside
  // groups 2 to nslbl keep their 0 or 1 and act as fixed ends.
  for (int it = 0; it < 4 * nslbl; ++it)
    for (int s = 2; s <= nslbl; ++s)
      for (int l = 1; l <= nblnb; ++l) {
        if (isliblnb[l] != s) continue;
        double sum = 0;
        const int m = vrent3l::walk_around(l, iblfiblnb[l], nblf, iblfiblf, iniblf,
                                           [&](int, int p, int q) { sum += weight[p] + weight[q]; });
        // Each visited face adds two weights, hence 2 * m. With four faces, a sum of 2 and an own
        // weight of 0, the result is (2 / 8 + 0) / 2 = 0.125.
        if (m > 0) weight[l] = (sum / (2 * m) + weight[l]) / 2;
      }
  for (int i = 1; i <= nblnb; ++i) cdsbl[i] = cdsbl[i] * weight[i] + 1 - weight[i];
}
