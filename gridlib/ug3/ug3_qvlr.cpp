// The volume-length-qvlr_ratio quality of the four element kinds: volume^(2/3) over the sum of squared
// edge lengths, 1 for the element of equal edges (the cube), with an optional weighting that counts
// the shortest edge of a tetrahedron, or the lateral edges of a prism or hexahedron, at the mean
// squared length of the others.
#include <cmath>

#include "gridlib/ug3/ug3_elem.hpp"
#include "gridlib/ug3/ug3_quality.hpp"

using ug3::V3;

namespace {

constexpr double qvlr_third = 0.3333333333333333;

double qvlr_edge2(const V3* p, int a, int b) { return ug3::norm2(p[b] - p[a]); }

// (c * g * W^2)^(1/3) / den, 0 when the weight or the denominator vanishes (a degenerate element).
double qvlr_ratio(double c, double g, double w, double den) {
  if (!(g > 0) || !(den > 0)) return 0.0;
  return std::pow(c * g * w * w, qvlr_third) / den;
}

double qvlr_tet(const V3* p, int weight) {
  double l2[6], a = HUGE_VAL, sum = 0;
  for (int k = 0; k < 6; ++k) {
    l2[k] = qvlr_edge2(p, ug3e::edges[ug3e::tet][k][0], ug3e::edges[ug3e::tet][k][1]);
    a = std::min(a, l2[k]);
    sum += l2[k];
  }
  const double s = sum - a, b = weight ? (a > 0 ? 0.2 * s / a : 0.0) : 1.0;
  return qvlr_ratio(432.0, b, ug3e::volume(ug3e::tet, p), s + b * a);
}

// Prisms and hexahedra: T over the edges of the two end faces, L over the lateral edges.
double qvlr_layered(int kind, const V3* p, int weight, double c) {
  const int n = ug3e::nodes_of[kind] / 2;
  double t = 0, l = 0;
  for (int k = 0; k < n; ++k) {
    const int k1 = (k + 1) % n;
    t += qvlr_edge2(p, k, k1) + qvlr_edge2(p, n + k, n + k1);
    l += qvlr_edge2(p, k, n + k);
  }
  const double g = weight ? (l > 0 ? 0.5 * t / l : 0.0) : 1.0;
  return qvlr_ratio(c, g, ug3e::volume(kind, p), t + g * l);
}

}  // namespace

double ug3_qvlr(int weight, double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                double z3, double x4, double y4, double z4) {
  const V3 p[4] = {{x1, y1, z1}, {x2, y2, z2}, {x3, y3, z3}, {x4, y4, z4}};
  return qvlr_tet(p, weight);
}

double ug3_tet_qvlr(int n1, int n2, int n3, int n4, int weight, const double* x) {
  V3 p[4];
  ug3e::points({n1, n2, n3, n4}, x, p);
  return qvlr_tet(p, weight);
}

double ug3_pyramid_qvlr(int n1, int n2, int n3, int n4, int n5, const double* x) {
  V3 p[5];
  ug3e::points({n1, n2, n3, n4, n5}, x, p);
  double sum = 0;
  for (int k = 0; k < 8; ++k) sum += qvlr_edge2(p, ug3e::edges[ug3e::pyramid][k][0], ug3e::edges[ug3e::pyramid][k][1]);
  return qvlr_ratio(256.0, 1.0, ug3e::volume(ug3e::pyramid, p), sum);
}

double ug3_prism_qvlr(int n1, int n2, int n3, int n4, int n5, int n6, int weight, const double* x) {
  V3 p[6];
  ug3e::points({n1, n2, n3, n4, n5, n6}, x, p);
  return qvlr_layered(ug3e::prism, p, weight, 108.0);
}

double ug3_hex_qvlr(int n1, int n2, int n3, int n4, int n5, int n6, int n7, int n8, int weight, const double* x) {
  V3 p[8];
  ug3e::points({n1, n2, n3, n4, n5, n6, n7, n8}, x, p);
  return qvlr_layered(ug3e::hex, p, weight, 48.0);
}
