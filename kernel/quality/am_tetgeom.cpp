#include "kernel/quality/am_tetgeom.hpp"

#include <cmath>

namespace {

void cross(const double* a, const double* b, double* w) {
  w[0] = a[1] * b[2] - a[2] * b[1];
  w[1] = a[2] * b[0] - a[0] * b[2];
  w[2] = a[0] * b[1] - a[1] * b[0];
}

// Scales the vector to unit length; a zero vector stays zero.
void normalize(double* w) {
  const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  if (len > 0.0) {
    w[0] /= len;
    w[1] /= len;
    w[2] /= len;
  }
}

}  // namespace

void gettetnrmunit_(double* nrm, const double* edg) {
  gettetnrm_(nrm, edg);
  for (int k = 0; k < 4; ++k) normalize(nrm + 3 * k);
}

void gettetnrm_(double* nrm, const double* edg) {
  const double* e1 = edg;
  const double* e2 = edg + 3;
  const double* e3 = edg + 6;
  const double* e4 = edg + 9;
  const double* e5 = edg + 12;
  cross(e5, e4, nrm);
  cross(e2, e3, nrm + 3);
  cross(e3, e1, nrm + 6);
  cross(e1, e2, nrm + 9);
}

void getelmgra_(double* g, const double* u, const double* nrm) {
  for (int a = 0; a < 3; ++a) g[a] = u[0] * nrm[a] + u[1] * nrm[3 + a] + u[2] * nrm[6 + a] + u[3] * nrm[9 + a];
}

void getelmhes_(double* h, const double* grad, const double* nrm) {
  double A[3][3] = {};
  for (int k = 0; k < 4; ++k)
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) A[a][b] += grad[3 * k + a] * nrm[3 * k + b];
  h[0] = A[0][0];
  h[1] = 0.5 * (A[0][1] + A[1][0]);
  h[2] = 0.5 * (A[0][2] + A[2][0]);
  h[3] = A[1][1];
  h[4] = 0.5 * (A[1][2] + A[2][1]);
  h[5] = A[2][2];
}
