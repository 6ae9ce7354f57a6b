// The uv modification of a CAD surface, decided from the lengths of its parameter lines: a
// degenerate pair of sides, a strongly tapered side, and a v scale for very different lengths in
// u and in v.
#include <algorithm>
#include <cmath>

#include "gridlib/dgeom/dgeom_lines.hpp"

namespace {

// The chord length of n points of the line from (u0, v0) in steps (du, dv).
int line_length(int idef, int n, double u0, double v0, double du, double dv, double* length) {
  double sum = 0, prev[3] = {0, 0, 0};
  for (int k = 0; k < n; ++k) {
    double p[3];
    const int err = dgeom_cad_eval_xyz_at_uv(idef, &p[0], &p[1], &p[2], u0 + k * du, v0 + k * dv);
    if (err > 0) return err;
    if (k > 0) sum += std::sqrt((p[0] - prev[0]) * (p[0] - prev[0]) + (p[1] - prev[1]) * (p[1] - prev[1]) +
                                (p[2] - prev[2]) * (p[2] - prev[2]));
    std::copy(p, p + 3, prev);
  }
  *length = sum;
  return 0;
}

}  // namespace

int dgeom_cad_setup_uvmod(int idef, int nu, int nv, double frel, double tol, double rmin, double ftol, double amax) {
  int itype = 0, type = 0, flag = 0;
  double umax, umin, vmax, vmin, r, s;
  int err = dgeom_def_get_uvmod(idef, &itype, &type, &flag, &umax, &umin, &vmax, &vmin, &r, &s);
  if (err > 0) return err;
  if (itype != 1) return 0;
  const double du = (umax - umin) / (nu - 1), dv = (vmax - vmin) / (nv - 1);
  double lu[3], lv[3];
  const double vs[3] = {vmin, 0.5 * (vmin + vmax), vmax}, us[3] = {umin, 0.5 * (umin + umax), umax};
  for (int k = 0; k < 3; ++k)
    if ((err = line_length(idef, nu, umin, vs[k], du, 0.0, &lu[k])) > 0) return err;
  for (int k = 0; k < 3; ++k)
    if ((err = line_length(idef, nv, us[k], vmin, 0.0, dv, &lv[k])) > 0) return err;
  const double d = std::max({0.0, lu[0], lu[2]}), e = std::max({0.0, lv[0], lv[2]});
  if (frel > 0) tol = frel * std::max(d, e);
  flag = 0;
  if (d <= tol) {
    type = 3, r = 0, s = 1;
  } else if (e <= tol) {
    type = 4, r = 0, s = 1;
  } else {
    const double h = std::min(lu[0], lu[2]) / d, i = std::min(lv[0], lv[2]) / e;
    r = std::min(h, i);
    s = 1;
    if (d * (1 - ftol) <= d && e * (1 - ftol) <= e) {
      s = e / d;
      if (1 / amax < s && s < amax) s = 1;
    }
    if (r >= 1 / amax) {
      type = 0, r = 0;
    } else if (i <= h) {
      if (std::min(lv[0], lv[2]) > tol && (e <= 0.5 * (lv[0] + lv[2]) || i >= rmin)) {
        type = 0, r = 0;
      } else {
        type = lv[2] <= lv[0] ? 2 : -2;
        flag = type == 2 ? lv[0] < lv[1] : lv[2] < lv[1];
        s = 1;
      }
    } else {
      if (std::min(lu[0], lu[2]) > tol && (d <= 0.5 * (lu[0] + lu[2]) || h >= rmin)) {
        type = 0, r = 0;
      } else {
        type = lu[2] <= lu[0] ? 1 : -1;
        flag = type == 1 ? lu[0] < lu[1] : lu[2] < lu[1];
        s = 1;
      }
    }
  }
  err = dgeom_def_set_uvmod(idef, type, flag, r, s);
  return err > 0 ? err : 0;
}
