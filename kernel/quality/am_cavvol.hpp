// The cavity volume test of one tetrahedron, inline for the cavity walks that run it on every face
// they cross, with the small vector helpers the tetrahedron measures of am_qual share.
#pragma once
#include <cmath>

namespace cavvol {

struct V3 {
  double x, y, z;
};
inline V3 sub(const double* a, const double* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The squared smallest height of the tetrahedron with edges a, b, c from its first vertex and six
// times its volume v6: v6^2 over the largest squared doubled face area (at least 1e-30).
inline double h2_of(const V3& a, const V3& b, const V3& c, double v6) {
  const V3 n1 = cross(a, b), n2 = cross(b, c), n3 = cross(c, a), n4 = cross(sub(c, a), sub(b, a));
  double m = 1e-30;
  const double d1 = dot(n1, n1), d2 = dot(n2, n2), d3 = dot(n3, n3), d4 = dot(n4, n4);
  m = m > d1 ? m : d1;
  m = m > d2 ? m : d2;
  m = m > d3 ? m : d3;
  m = m > d4 ? m : d4;
  return v6 * v6 / m;
}

// The cavity test's measures of (x1, x2, x3, x4): 6V in v; 1 for a non-positive volume, 2 for one
// within round-off of flat, else 0 with the squared height in h2 when it is asked for.
inline int measure(const double* x1, const double* x2, const double* x3, const double* x4, bool height, double& v,
                   double& h2) {
  const V3 a = sub(x2, x1), b = sub(x3, x1), c = sub(x4, x1);
  v = dot(cross(a, b), c);
  if (!(v > 0.0)) return 1;
  const double t = (std::fabs(a.z * b.y) + std::fabs(a.y * b.z)) * std::fabs(c.x) +
                   (std::fabs(a.z * b.x) + std::fabs(a.x * b.z)) * std::fabs(c.y) +
                   (std::fabs(a.y * b.x) + std::fabs(a.x * b.y)) * std::fabs(c.z);
  if (v < 1.4000000000224e-11 * t) return 2;
  if (height) h2 = h2_of(a, b, c, v);
  return 0;
}

}  // namespace cavvol

// The flag of voltetloc3_ for the one tetrahedron (x1, x2, x3, x4), with 6V in v6; its squared
// height is measured only when htar2 > 0, the one case where the flag reads it (a squared height is
// never negative).
inline int voltetflag_(const double* x1, const double* x2, const double* x3, const double* x4, double htar2,
                       double& v6) {
  double h2 = -1.0;
  const bool height = htar2 > 0.0;
  if (cavvol::measure(x1, x2, x3, x4, height, v6, h2) != 0) return 1;
  return height && h2 < htar2 ? 2 : 0;
}
