// Discontinuity markers of the BL nodes: negative concave, positive convex, 0 smooth.
#include <algorithm>
#include <cmath>

#include "gridlib/vrent3/vrent3_lines.hpp"
#include "gridlib/vrent3/vrent3_walk.hpp"

// Marks each active BL node by comparing its normal with the surrounding faces. Each face is
// called concave or convex from the side of the tangent plane its two edges lie on, and is graded
// by the angle between its normal and the node's. The more frequent sort decides the sign, a tie
// going to convex, and the largest grade of that sort gives the size.
void vrent3_blsd(int nbldd, int nblf, int nblnb, const int* iblfiblf, const int* iblfiblnb, const int* iblstat,
                 double angbldd, double angbldd2, double tol, const int* iniblf, int* iblsd, const double* bvbl,
                 const double* xbl) {
  constexpr double deg = 3.14159265358979323846 / 180.0;
  const double c1 = std::cos(angbldd * deg), c2 = std::cos(angbldd2 * deg);
  // Signed squares of cosines keep their order, so angles are compared without a root. With 60 and
  // 120 degrees and nbldd 5, c1s is 0.25, width is -0.125, and a face at 90 degrees gets level 3.
  const double c1s = c1 * std::fabs(c1), c2s = c2 * std::fabs(c2);
  const double width = (c2s - c1s) / std::max(nbldd - 1, 1);
  for (int b = 1; b <= nblnb; ++b) {
    iblsd[b] = 0;
    if (iblstat[b] == 0) continue;
    const double* n = bvbl + 3 * b;
    const double* xb = xbl + 3 * b;
    int count_cc = 0, count_cv = 0;
    double max_cc = 0, max_cv = 0;
    vrent3l::walk_around(b, iblfiblnb[b], nblf, iblfiblf, iniblf, [&](int, int p, int q) {
      double e1[3], e2[3];
      for (int k = 0; k < 3; ++k) {
        e1[k] = xbl[3 * q + k] - xb[k];
        e2[k] = xbl[3 * p + k] - xb[k];
      }
      const double a1 = n[0] * e1[0] + n[1] * e1[1] + n[2] * e1[2];
      const double a2 = n[0] * e2[0] + n[1] * e2[1] + n[2] * e2[2];
      const double l1 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
      const double l2 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
      // t is above 0 only if both edges are clearly off the tangent plane. Otherwise their sum
      // decides the sign. Two clear edges on opposite sides give no sign and the face is skipped.
      const double t = std::min(a2 * a2 - l2 * tol * tol, a1 * a1 - l1 * tol * tol);
      int sign = 0;
      if (t <= 0) sign = a1 + a2 > 0 ? 1 : a1 + a2 < 0 ? -1 : 0;
      else if ((a1 > 0) == (a2 > 0)) sign = a1 > 0 ? 1 : -1;
      if (sign == 0) return;
      const double m[3] = {e2[1] * e1[2] - e2[2] * e1[1], e2[2] * e1[0] - e2[0] * e1[2],
                           e2[0] * e1[1] - e2[1] * e1[0]};
      const double mm = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
      if (mm <= 0) return;
      const double qn = n[0] * m[0] + n[1] * m[1] + n[2] * m[2];
      const double level = width != 0 ? std::min((qn * std::fabs(qn) / mm - c1s) / width + 1, double(nbldd)) : 1;
      if (sign > 0) {
        ++count_cc;
        max_cc = std::max(max_cc, level);
      } else {
        ++count_cv;
        max_cv = std::max(max_cv, level);
      }
    });
    // Levels below 1 truncate to 0, so a slight bend leaves the node smooth.
    if (count_cv == 0 || count_cv < count_cc) iblsd[b] = count_cc ? -int(std::trunc(max_cc)) : 0;
    else iblsd[b] = int(std::trunc(max_cv));
  }
}
