#include "kernel/quality/am_tetgeom.hpp"

#include <cmath>

namespace {

void unit_cross(const double* a, const double* b, double* w) {
  w[0] = a[1] * b[2] - a[2] * b[1];
  w[1] = a[2] * b[0] - a[0] * b[2];
  w[2] = a[0] * b[1] - a[1] * b[0];
  const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  if (len > 0.0) {
    w[0] /= len;
    w[1] /= len;
    w[2] /= len;
  }
}

}  // namespace

void gettetnrmunit_(double* nrm, const double* edg) {
  const double* e1 = edg;
  const double* e2 = edg + 3;
  const double* e3 = edg + 6;
  const double* e4 = edg + 9;
  const double* e5 = edg + 12;
  unit_cross(e5, e4, nrm);
  unit_cross(e2, e3, nrm + 3);
  unit_cross(e3, e1, nrm + 6);
  unit_cross(e1, e2, nrm + 9);
}
