// The map of modified uv pairs back to the CAD parameters; where the modification narrowed a line
// to a point, the restored coordinate is the middle of its range.
#include <algorithm>
#include <cmath>

#include "gridlib/dgeom/dgeom_lines.hpp"

// Undoes dgeom_cad_uv_to_uvm in place on pairs 1 to n, from the same stored type, flag, ratio and
// scale. The factor can be computed again because the coordinate it depends on was at most scaled,
// so dividing by it and adding the middle restores the other coordinate.
int dgeom_cad_uvm_to_uv(int idef, int n, double* uv) {
  int itype = 0, type = 0, flag = 0;
  double umax, umin, vmax, vmin, r, s;
  int err = dgeom_def_get_uvmod(idef, &itype, &type, &flag, &umax, &umin, &vmax, &vmin, &r, &s);
  if (err > 0) return err;
  if (itype != 1) return 0;
  double eps = 0;
  ug_round_off_error(&eps);
  const double uc = 0.5 * (umax + umin), vc = 0.5 * (vmax + vmin);
  for (int i = 1; i <= n; ++i) {
    double& u = uv[2 * i];
    double& v = uv[2 * i + 1];
    // The scale was applied last on the way in, so it comes off first; types 1, -1 and 3 need the
    // true v for their factor.
    if (s != 1) v /= s;
    if (type == 1 || type == -1 || type == 3) {
      double f = 0;
      if (type == 3) {
        f = 1 - std::fabs(v - vc) / (vmax - vc);
      } else {
        double w = v;
        if (flag) w = type == 1 ? std::max(w, vc) : std::min(w, vc);
        const double t = (w - vmin) / (vmax - vmin);
        f = type == 1 ? 1 + (r - 1) * t : r + (1 - r) * t;
      }
      // A factor near zero cannot be divided by.
      u = f > 10 * eps * std::fabs(umax - umin) ? u / f + uc : uc;
    } else if (type == 2 || type == -2 || type == 4) {
      double f = 0;
      if (type == 4) {
        f = 1 - std::fabs(u - uc) / (umax - uc);
      } else {
        double w = u;
        if (flag) w = type == 2 ? std::max(w, uc) : std::min(w, uc);
        const double t = (w - umin) / (umax - umin);
        f = type == 2 ? 1 + (r - 1) * t : r + (1 - r) * t;
      }
      v = f > 10 * eps * std::fabs(vmax - vmin) ? v / f + vc : vc;
    }
  }
  return 0;
}
