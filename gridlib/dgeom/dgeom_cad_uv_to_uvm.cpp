// The map of CAD parameter pairs into the modified uv space.
#include <algorithm>
#include <cmath>

#include "gridlib/dgeom/dgeom_lines.hpp"

// Rewrites pairs 1 to n in place, starting at uv[2], and leaves them alone unless itype is 1. One
// coordinate is centred on zero and multiplied by a factor that depends on the other, which keeps
// its value until the v scale comes last.
int dgeom_cad_uv_to_uvm(int idef, int n, double* uv) {
  int itype = 0, type = 0, flag = 0;
  double umax, umin, vmax, vmin, r, s;
  int err = dgeom_def_get_uvmod(idef, &itype, &type, &flag, &umax, &umin, &vmax, &vmin, &r, &s);
  if (err > 0) return err;
  if (itype != 1) return 0;
  const double uc = 0.5 * (umax + umin), vc = 0.5 * (vmax + vmin);
  for (int i = 1; i <= n; ++i) {
    double& u = uv[2 * i];
    double& v = uv[2 * i + 1];
    if (type == 1 || type == -1) {
      double w = v;
      // The flag holds the factor constant over half the range: for type 1 with r 0.2, a v below
      // vc gives t 0.5 and f 0.6.
      if (flag) w = type == 1 ? std::max(w, vc) : std::min(w, vc);
      const double t = (w - vmin) / (vmax - vmin);  // 0 at the smallest v
      const double f = type == 1 ? 1 + (r - 1) * t : r + (1 - r) * t;
      u = (u - uc) * f;
    } else if (type == 2 || type == -2) {
      double w = u;
      if (flag) w = type == 2 ? std::max(w, uc) : std::min(w, uc);
      const double t = (w - umin) / (umax - umin);
      const double f = type == 2 ? 1 + (r - 1) * t : r + (1 - r) * t;
      v = (v - vc) * f;
    } else if (type == 3) {
      u = (1 - std::fabs(v - vc) / (vmax - vc)) * (u - uc);
    } else if (type == 4) {
      v = (1 - std::fabs(u - uc) / (umax - uc)) * (v - vc);
    }
    if (s != 1) v *= s;
  }
  return 0;
}
