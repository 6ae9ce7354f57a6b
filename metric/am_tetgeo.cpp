#include "metric/am_tetgeo.hpp"

#include <cmath>

namespace {

// r = a x b, normalised (the zero vector when a x b vanishes).
void unit_cross(const double* a, const double* b, double* r) {
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  const double n = std::sqrt(x * x + y * y + z * z);
  if (n > 0.0) {
    r[0] = x / n, r[1] = y / n, r[2] = z / n;
  } else {
    r[0] = r[1] = r[2] = 0.0;
  }
}

}  // namespace

void gettetnrmunit_(double* nrm, const double* edg) {
  const double* e12 = edg;
  const double* e13 = edg + 3;
  const double* e14 = edg + 6;
  const double* e23 = edg + 9;
  const double* e24 = edg + 12;
  const double* e34 = edg + 15;
  // Face k of the local face table, (3,2,4), (1,3,4), (2,1,4), (1,2,3), sees vertex k on the side
  // of (f2 - f1) x (f3 - f1); the outward normal is the reverse product.
  unit_cross(e23, e34, nrm);      // face 1: (p2 - p3) x (p4 - p3) = -(e23 x e34)
  unit_cross(e14, e13, nrm + 3);  // face 2: e13 x e14 reversed
  unit_cross(e12, e24, nrm + 6);  // face 3: (p1 - p2) x (p4 - p2) = -(e12 x e24)
  unit_cross(e13, e12, nrm + 9);  // face 4: e12 x e13 reversed
}
