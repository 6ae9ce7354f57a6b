// The four corners of a rectangular uv mapping: the boundary nodes of the loop through boundary
// edge 1 where the boundary turns by at least the corner angle, the sharpest four, in loop order.
#include <cmath>

#include "gridlib/dgeom/dgeom_lines.hpp"
#include "gridlib/ug3/ug3.hpp"

int dgeom_find_uv_corners(int nbedge, int nnode, int* c1, int* c2, int* c3, int* c4, double corner_angle,
                          const int* ibfibe, const int* inibe, const int* inibf, const double* xyz) {
  if (nbedge < 1) return -1;
  dgeoml::EdgeLinks links;
  if (!links.build(nbedge, nnode, inibe)) return dgeoml::no_memory(101811);
  const double c = std::cos(corner_angle * M_PI / 180.0), t = -c * std::fabs(c);
  auto vec = [&](int e, double* v) {
    for (int k = 0; k < 3; ++k) v[k] = xyz[3 * inibe[2 * e + 1] + k] - xyz[3 * inibe[2 * e] + k];
  };
  // The score of the node between edge a and its successor b, or below t when it does not qualify.
  auto score = [&](int a, int b) {
    double va[3], vb[3], na[3], nb[3];
    vec(a, va);
    vec(b, vb);
    ug3_bfv_i(ibfibe[a], inibf, &na[0], &na[1], &na[2], xyz);
    ug3_bfv_i(ibfibe[b], inibf, &nb[0], &nb[1], &nb[2], xyz);
    const double w[3] = {va[1] * vb[2] - va[2] * vb[1], va[2] * vb[0] - va[0] * vb[2], va[0] * vb[1] - va[1] * vb[0]};
    const double convex = w[0] * (na[0] + nb[0]) + w[1] * (na[1] + nb[1]) + w[2] * (na[2] + nb[2]);
    const double aa = va[0] * va[0] + va[1] * va[1] + va[2] * va[2], bb = vb[0] * vb[0] + vb[1] * vb[1] + vb[2] * vb[2];
    const double x = -(va[0] * vb[0] + va[1] * vb[1] + va[2] * vb[2]);
    if (!(convex > 0) || aa == 0 || bb == 0) return -2.0;
    const double s = x * std::fabs(x) / (aa * bb);
    return s >= t ? s : -2.0;
  };
  int corner[4] = {0, 0, 0, 0}, step_of[4] = {0, 0, 0, 0};
  for (int pass = 0; pass < 4; ++pass) {
    double best = -2.0;
    int e = 1;
    for (int step = 0; step < nbedge; ++step) {
      const int b = links.next[e];
      if (b == 0) break;
      const int node = inibe[2 * e + 1];
      bool taken = false;
      for (int q = 0; q < pass; ++q) taken = taken || corner[q] == node;
      const double s = taken ? -2.0 : score(e, b);
      if (s > best) {
        best = s;
        corner[pass] = node;
        step_of[pass] = step;
      }
      e = b;
      if (e == 1) break;
    }
    if (best < t) return -1;
  }
  // loop order: by step, equal steps in pass order
  int order[4] = {0, 1, 2, 3};
  for (int i = 1; i < 4; ++i)
    for (int j = i; j > 0 && step_of[order[j]] < step_of[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
  *c1 = corner[order[0]];
  *c2 = corner[order[1]];
  *c3 = corner[order[2]];
  *c4 = corner[order[3]];
  return 0;
}
