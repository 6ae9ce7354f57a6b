#include "kernel/quality/am_rotmet.hpp"

#include <cmath>

#include "support/kprint.hpp"

namespace {

constexpr double kParallel = 1e-6;  // below this |a x b| the directions count as parallel
constexpr double kUnitTol = 1e-6;   // tolerance on the squared length of a unit direction

// The rotation carrying a onto b as a column-major 3x3 matrix; false (r untouched) when a and b
// are parallel or opposite.
bool rotation_of(const double* a, const double* b, double* r) {
  double k[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double s = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
  if (!(s > kParallel)) return false;
  for (double& v : k) v /= s;
  const double c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const double t = 1.0 - c;
  // R = c I + s [k]x + (1 - c) k k^T, entry (i, j) at i + 3 j.
  r[0] = c + t * k[0] * k[0];
  r[1] = s * k[2] + t * k[1] * k[0];
  r[2] = -s * k[1] + t * k[2] * k[0];
  r[3] = -s * k[2] + t * k[0] * k[1];
  r[4] = c + t * k[1] * k[1];
  r[5] = s * k[0] + t * k[2] * k[1];
  r[6] = s * k[1] + t * k[0] * k[2];
  r[7] = -s * k[0] + t * k[1] * k[2];
  r[8] = c + t * k[2] * k[2];
  return true;
}

void apply(const double* r, const double* x, double* out) {
  const double x0 = x[0], x1 = x[1], x2 = x[2];
  out[0] = r[0] * x0 + r[3] * x1 + r[6] * x2;
  out[1] = r[1] * x0 + r[4] * x1 + r[7] * x2;
  out[2] = r[2] * x0 + r[5] * x1 + r[8] * x2;
}

void copy(const double* in, double* out, int n) {
  if (in != out)
    for (int i = 0; i < n; ++i) out[i] = in[i];
}

// R M R^T in the 6-value form.
void turn_metric(const double* r, const double* met, double* out) {
  const double m[9] = {met[0], met[1], met[2], met[1], met[3], met[4], met[2], met[4], met[5]};
  double rm[9];  // R M, column-major
  for (int j = 0; j < 3; ++j) apply(r, m + 3 * j, rm + 3 * j);
  // (R M R^T)(i, j) = sum_l (R M)(i, l) R(j, l)
  auto entry = [&](int i, int j) { return rm[i] * r[j] + rm[i + 3] * r[j + 3] + rm[i + 6] * r[j + 6]; };
  const double e00 = entry(0, 0), e01 = entry(0, 1), e02 = entry(0, 2);
  const double e11 = entry(1, 1), e12 = entry(1, 2), e22 = entry(2, 2);
  out[0] = e00;
  out[1] = e01;
  out[2] = e02;
  out[3] = e11;
  out[4] = e12;
  out[5] = e22;
}

void transport(const double* a, const double* b, const double* met, double* out) {
  double r[9];
  if (rotation_of(a, b, r))
    turn_metric(r, met, out);
  else
    copy(met, out, 6);
}

}  // namespace

void am_rotvec_(double c, double s, const double* k, const double* x, double* out) {
  const double x0 = x[0], x1 = x[1], x2 = x[2];
  const double kx = k[0] * x0 + k[1] * x1 + k[2] * x2;
  const double t = (1.0 - c) * kx;
  out[0] = s * (k[1] * x2 - k[2] * x1) + c * x0 + t * k[0];
  out[1] = s * (k[2] * x0 - k[0] * x2) + c * x1 + t * k[1];
  out[2] = s * (k[0] * x1 - k[1] * x0) + c * x2 + t * k[2];
}

void am_rotmetvec_(const double* b, const double* a, const double* x, double* out) {
  double r[9];
  if (rotation_of(a, b, r))
    apply(r, x, out);
  else
    copy(x, out, 3);
}

void am_rotmet_(const double* b, const double* a, const double* frame, double* out) {
  double r[9];
  if (!rotation_of(a, b, r)) {
    copy(frame, out, 9);
    return;
  }
  for (int j = 0; j < 3; ++j) apply(r, frame + 3 * j, out + 3 * j);
}

void am_alignsurfmet2_(const double* a, const double* b, const double* met, double* out, int& ierr) {
  ierr = 0;
  const double a2 = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
  const double b2 = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
  if (std::fabs(1.0 - a2) > kUnitTol || std::fabs(1.0 - b2) > kUnitTol) {
    copy(met, out, 6);
    if (a2 > 0.0 || b2 > 0.0) {
      kprint("  ** internal: alignsurfmet2: invalid direction ", a2, b2);
      ierr = 1;
    }
    return;
  }
  transport(a, b, met, out);
}

void am_alignsurfmet_(const double* n, const double* met, double* out) {
  static constexpr double ez[3] = {0.0, 0.0, 1.0};
  transport(ez, n, met, out);
}
