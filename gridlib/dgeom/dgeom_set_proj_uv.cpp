// The projection of a face grid onto its mean plane: the plane's frame and the projected uv of
// every node, refused when it would give low-quality or negative-area faces.
#include <cmath>

#include "gridlib/dgeom/dgeom_lines.hpp"
#include "gridlib/ug2/ug2.hpp"
#include "gridlib/ug3/ug3.hpp"

namespace {

// Scales in place to length 1; a zero vector stays zero instead of being divided by zero.
void unit(double* a) {
  const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  if (l > 0)
    for (int c = 0; c < 3; ++c) a[c] /= l;
}

void cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// The frame is written before the projected uv are checked, so a refusal there leaves both frame
// and uv filled, while a refusal by the first check leaves them untouched. With uv null only the
// frame is delivered.
int dgeom_set_proj_uv(int nbface, int nnode, const int* inibf, int* ierribf, double* nx, double* ny, double* nz,
                      double max_angle, double area_tol, double* ux, double* uy, double* uz, double* vx, double* vy,
                      double* vz, double* ox, double* oy, double* oz, double* uv, const double* xyz) {
  const int marked = ierribf ? 1 : 0;
  // A quality check that fails without marks answers -1: any non-zero answer refuses.
  if (max_angle != 0 && ug3_chkbq(marked, 0, nbface, inibf, ierribf, xyz, max_angle, 0.0) != 0)
    return marked ? dgeoml::fail(201801, "unable to project surface to a plane without producing low-quality faces")
                  : dgeoml::fail(1826, "unable to project surface to a plane without producing low-quality faces");
  double o[3] = {0, 0, 0};
  for (int i = 1; i <= nnode; ++i)
    for (int c = 0; c < 3; ++c) o[c] += xyz[3 * i + c];
  if (nnode > 0)
    for (double& c : o) c /= nnode;
  double n[3] = {0, 0, 0};
  // The sum is not divided by nbface, since only its direction survives unit().
  for (int f = 1; f <= nbface; ++f) {
    double a, b, c;
    ug3_bfv_i(f, inibf, &a, &b, &c, xyz);
    n[0] += a;
    n[1] += b;
    n[2] += c;
  }
  unit(n);
  const double mx = std::fabs(n[0]), my = std::fabs(n[1]), mz = std::fabs(n[2]);
  double axis[3] = {0, 0, 0};
  // The coordinate axis least aligned with n is chosen, ties going to the earlier one, so the
  // cross product below cannot vanish for a non-zero n. For n = (0, 0, 1) this is x, giving v =
  // (0, 1, 0) and u = (1, 0, 0).
  axis[(mx <= my && mx <= mz) ? 0 : (my <= mz ? 1 : 2)] = 1;
  double v[3], u[3];
  cross(n, axis, v);
  unit(v);
  // v and n are perpendicular unit vectors, so u needs no scaling. The order of the factors makes
  // u x v = n, so a face turned along n keeps a positive area in uv.
  cross(v, n, u);
  *nx = n[0], *ny = n[1], *nz = n[2];
  *ux = u[0], *uy = u[1], *uz = u[2];
  *vx = v[0], *vy = v[1], *vz = v[2];
  *ox = o[0], *oy = o[1], *oz = o[2];
  if (!uv) return 0;
  for (int i = 1; i <= nnode; ++i) {
    const double d[3] = {xyz[3 * i] - o[0], xyz[3 * i + 1] - o[1], xyz[3 * i + 2] - o[2]};
    uv[2 * i] = u[0] * d[0] + u[1] * d[1] + u[2] * d[2];
    uv[2 * i + 1] = v[0] * d[0] + v[1] * d[1] + v[2] * d[2];
  }
  if (area_tol != 0 && ug2_chkarea(0, nbface, inibf, ierribf, uv, area_tol) != 0)
    return marked ? dgeoml::fail(201802,
                                 "unable to project surface to a plane without producing negative area face(s)")
                  : dgeoml::fail(1818, "unable to project surface to a plane without producing negative area face(s)");
  if (max_angle != 0 && ug2_chkq(0, nbface, inibf, ierribf, uv, max_angle) != 0)
    return marked ? dgeoml::fail(201803, "unable to project surface to a plane without producing low-quality faces")
                  : dgeoml::fail(1827, "unable to project surface to a plane without producing low-quality faces");
  return 0;
}
