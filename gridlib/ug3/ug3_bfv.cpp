// Face unit normals, averaged node normals, the area vector and the corner-angle measure of a
// boundary triangle.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

// Turns corner coordinates into unit face normals, and sums those over the faces at a node to get
// unit node normals. The two node routines share one template and differ only in whether face
// normals are read from an array or computed on the spot. The last two routines stand apart and
// measure one triangle given by its node numbers.
void ug3_bfv_i(int f, const int* inibf, double* nx, double* ny, double* nz, const double* x) {
  ug3::V3 n = ug3::face_normal(inibf, x, f);
  double s = 1.0 / std::sqrt(ug3::norm2(n));
  *nx = n.x * s;
  *ny = n.y * s;
  *nz = n.z * s;
}

void ug3_bfv(int nbface, const int* inibf, const double* x, double* bfv) {
  for (int f = 1; f <= nbface; ++f) ug3_bfv_i(f, inibf, &bfv[3 * f], &bfv[3 * f + 1], &bfv[3 * f + 2], x);
}

namespace {

template <class Normal>
void node_normals(int nbface, int nnode, const int* inibf, double* bv, Normal normal) {
  // Starts at index 3, the record of node 1. The sums must begin at zero because each face adds
  // its unit normal, with equal weight whatever its area.
  std::fill(bv + 3, bv + 3 * (nnode + 1), 0.0);
  for (int f = 1; f <= nbface; ++f) {
    double n[3];
    normal(f, n);
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) bv[3 * inibf[3 * f + k] + c] += n[c];
  }
  for (int i = 1; i <= nnode; ++i) {
    double s = 1.0 / std::sqrt(bv[3 * i] * bv[3 * i] + bv[3 * i + 1] * bv[3 * i + 1] + bv[3 * i + 2] * bv[3 * i + 2]);
    for (int c = 0; c < 3; ++c) bv[3 * i + c] *= s;
  }
}

}  // namespace

void ug3_bv(int nbface, int nnode, const int* inibf, const double* bfv, double* bv) {
  node_normals(nbface, nnode, inibf, bv, [&](int f, double* n) {
    for (int c = 0; c < 3; ++c) n[c] = bfv[3 * f + c];
  });
}

void ug3_bv2(int nbface, int nnode, const int* inibf, double* bv, const double* x) {
  node_normals(nbface, nnode, inibf, bv, [&](int f, double* n) { ug3_bfv_i(f, inibf, &n[0], &n[1], &n[2], x); });
}

// The cross product is as long as twice the triangle's area, so a2 is four times the squared area:
// legs 3 and 4 give 144 for an area of 6.
void ug3_face_area(int n1, int n2, int n3, double* ax, double* ay, double* az, double* a2, const double* x) {
  ug3::V3 p1 = ug3::node(x, n1);
  ug3::V3 a = ug3::cross(ug3::node(x, n2) - p1, ug3::node(x, n3) - p1);
  *ax = a.x;
  *ay = a.y;
  *az = a.z;
  *a2 = ug3::norm2(a);
}

// Each w is a corner's cosine squared with its sign kept, so it falls as the angle grows: 60
// degrees gives 0.25, 90 gives 0, 120 gives -0.25. wmin therefore belongs to the widest corner,
// and a zero-length edge yields -1, the value of 180 degrees.
void ug3_face_ang_w(int n1, int n2, int n3, double* w1, double* w2, double* w3, double* wmin, const double* x) {
  ug3::V3 p1 = ug3::node(x, n1), p2 = ug3::node(x, n2), p3 = ug3::node(x, n3);
  double l12 = ug3::norm2(p2 - p1), l13 = ug3::norm2(p3 - p1), l23 = ug3::norm2(p3 - p2);
  if (l12 > 0 && l13 > 0 && l23 > 0) {
    double c1 = ug3::dot(p2 - p1, p3 - p1), c2 = ug3::dot(p1 - p2, p3 - p2), c3 = ug3::dot(p1 - p3, p2 - p3);
    *w1 = c1 * std::fabs(c1) / (l12 * l13);
    *w2 = c2 * std::fabs(c2) / (l12 * l23);
    *w3 = c3 * std::fabs(c3) / (l13 * l23);
  } else {
    *w1 = *w2 = *w3 = -1.0;
  }
  *wmin = std::min(std::min(*w1, *w2), *w3);
}
