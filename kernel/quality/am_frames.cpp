/*
 * Builds orthonormal frames and carries metrics and vectors between them. am_pointframe_
 * transposes the columns of frenet3_ into rows and has invmat33_ invert the result. am_mapmetric_
 * and am_mapvec_ accept either matrix as P; with finv as P, the metric comes out in the (n, t1,
 * t2) components.
 */
#include "kernel/quality/am_frames.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

void invmat33_(const double* a, double* inv, int& ierr) {
  // dgetrf_ factors its matrix in place, so a copy is handed over. dgetri_ needs those factors and
  // ipiv, hence the order and the skip when the factorization fails.
  for (int i = 0; i < 9; ++i) inv[i] = a[i];
  const int three = 3, lwork = 102;
  int ipiv[3] = {0, 0, 0}, info = 0;
  double work[102];
  dgetrf_(&three, &three, inv, &three, ipiv, &info);
  if (info == 0) dgetri_(&three, inv, &three, ipiv, work, &lwork, &info);
  ierr = 0;
  if (info != 0) {
    kprint("  ## ERROR: INVMAT33: CANNOT INVERSE MATRIX ");
    ierr = 1;
  }
}

void am_pointframe_(const double* d, double* f, double* finv, int& ierr) {
  const double x[3] = {1.0, 0.0, 0.0};
  const double* n = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= 1e-19 ? x : d;
  double c[9];  // columns n, t1, t2
  frenet3_(n, c);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) f[i + 3 * j] = c[j + 3 * i];  // row i of F is column i of c
  invmat33_(f, finv, ierr);
}

void am_unitframe_(double* p) {
  for (int i = 0; i < 9; ++i) p[i] = i % 4 == 0 ? 1.0 : 0.0;
}

void am_mapmetric_(const double* met, const double* p, double* out) {
  const double* c[3] = {p, p + 3, p + 6};
  auto form = [met](const double* u, const double* v) {
    return met[0] * u[0] * v[0] + met[3] * u[1] * v[1] + met[5] * u[2] * v[2] + met[1] * (u[0] * v[1] + u[1] * v[0]) +
           met[2] * (u[0] * v[2] + u[2] * v[0]) + met[4] * (u[1] * v[2] + u[2] * v[1]);
  };
  // `form` reads met after out[0] is written, so out must not overlap met.
  out[0] = form(c[0], c[0]);
  out[1] = form(c[1], c[0]);
  out[2] = form(c[2], c[0]);
  out[3] = form(c[1], c[1]);
  out[4] = form(c[2], c[1]);
  out[5] = form(c[2], c[2]);
}

void am_mapvec_(const double* x, const double* p, double* out) {
  // The local r lets out be the same array as x.
  double r[3];
  for (int i = 0; i < 3; ++i) r[i] = p[i] * x[0] + p[i + 3] * x[1] + p[i + 6] * x[2];
  for (int i = 0; i < 3; ++i) out[i] = r[i];
}

double tumu2_(const double* u, const double* met2) {
  return met2[0] * u[0] * u[0] + 2.0 * met2[1] * u[0] * u[1] + met2[2] * u[1] * u[1];
}

void ana_hessian_(double a, double x, double y, double* h) {
  const double r = std::sqrt(x * x + y * y), r2 = r * r, r3 = r2 * r;
  const double f = std::exp(-a * (r - 1.0));
  // At (1, 0) with a = 2, r and f are 1, so fxx = 4, fxy = 0 and fyy = -2, and h becomes (-4, 0,
  // 2).
  const double fxx = a * f * (a * x * x / r2 - y * y / r3);
  const double fxy = a * f * x * y * (1.0 / r3 + a / r2);
  const double fyy = a * f * (a * y * y / r2 - x * x / r3);
  const double v[3] = {-fxx, -fxy, -fyy};
  for (int k = 0; k < 3; ++k) h[k] = std::fabs(v[k]) <= 1e-30 ? 0.0 : v[k];
}

void printtet_(std::string_view name, const int* v) { kprint("  ", name, " = [", v[0], v[1], v[2], v[3], "]"); }
