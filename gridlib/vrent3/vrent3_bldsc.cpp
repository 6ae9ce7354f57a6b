// The sub-level a growth step reaches, and the spacing and step length of every active node.
#include <algorithm>

#include "gridlib/vrent3/vrent3_lines.hpp"

// Moves the sub-level forward, then evaluates the spacing law there for every node whose status
// equals level. With a positive *cbldsm and level 2 or more, the smallest sub-level found over the
// active nodes decides, so one column can hold back the rest. Inactive nodes keep their old dsbl,
// dsbl_prev and dstep.
void vrent3_bldsc(double cblmnr, double cblsmax, int level, int* sublevel, int iblri, int nbl, int nbldiff,
                  int nblmin, int nblnb, const int* iblstat, double* cbldsm, const double* delbl,
                  const double* dfcur, const double* dfbl, double* dsbl, double* dstep, const double* cdsbl,
                  double* dsbl_prev, const double* ds0bl, const double* dbl) {
  if (*cbldsm <= 0 || level < 2) {
    *sublevel += 1;
  } else {
    int nlow = 0;
    bool any = false;
    for (int i = 1; i <= nblnb; ++i) {
      if (iblstat[i] != level) continue;
      const double d1 = dfbl[i];
      const double dv = *sublevel <= iblri ? std::min(d1, dfcur[i]) : d1;
      const double target = dv * *cbldsm / cdsbl[i] + dbl[i];
      int n = 0;
      bl1_i_s(delbl[i], ds0bl[i], d1 * cblmnr, target, &n, nbl, 0, nullptr);
      nlow = any ? std::min(nlow, n) : n;
      any = true;
    }
    int big_n = std::min(any ? nlow : 0, nbl);
    // Stops a jump at nblmin: from sub-level 3 with big_n 9 and nblmin 6, the step ends at 6.
    if (nbldiff == 1 && nblmin != 0 && nblmin <= big_n) big_n = nblmin;
    *sublevel = std::min(std::max(*sublevel + 1, big_n), nbl);
  }
  // Zeroing the caller's factor makes later calls advance one sub-level at a time.
  if (nbldiff == 1 && nblmin <= *sublevel) *cbldsm = 0;
  for (int i = 1; i <= nblnb; ++i) {
    if (iblstat[i] != level) continue;
    double s = 0, d = 0;
    bl1_ds(*sublevel, 0, &s, &d, nullptr, delbl[i], ds0bl[i], dfbl[i] * cblmnr, cblsmax * delbl[i]);
    dsbl_prev[i] = dsbl[i];
    dsbl[i] = s;
    dstep[i] = d - dbl[i];
  }
}
