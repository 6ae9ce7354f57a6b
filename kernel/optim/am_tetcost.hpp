// The measures of one tetrahedron that the quality costs of the point optimisers are built from,
// with their derivatives with respect to one vertex (private to kernel/optim).
//
// For vertex positions P1..P4 and vertex metrics M1..M4: the mean metric M = (M1+..+M4)/4 (plain
// average), D = det(P2-P1, P3-P1, P4-P1), s = sqrt|det M| (the metric volume is D s / 6) and L, the
// sum over the six edges of e^T M e. The metric is held fixed in the derivatives.
#pragma once
#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_lnum.hpp"

struct TetCostMeasure {
  double m[6];  // mean metric
  double det = 0.0;   // D
  double sdet = 0.0;  // sqrt |det M|
  double len2 = 0.0;  // L
};

inline void tet_cost_measure(const double* const p[4], const double* const mets[4], TetCostMeasure& t) {
  for (int i = 0; i < 6; ++i) t.m[i] = 0.25 * (mets[0][i] + mets[1][i] + mets[2][i] + mets[3][i]);
  double e[3][3];
  for (int k = 0; k < 3; ++k)
    for (int q = 0; q < 3; ++q) e[k][q] = p[k + 1][q] - p[0][q];
  t.det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
          e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
  t.sdet = std::sqrt(std::fabs(getdet3_(t.m)));
  double l = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      const double v[3] = {p[j][0] - p[i][0], p[j][1] - p[i][1], p[j][2] - p[i][2]};
      l += tumu3_(v, t.m);
    }
  t.len2 = l;
}

// dL/dPk = 2 M sum_j (Pk - Pj) and dD/dPk, the cross product of the face opposite vertex k (k 0..3).
inline void tet_cost_grad(const double* const p[4], const TetCostMeasure& t, int k, double* dl, double* dd) {
  double s[3] = {0.0, 0.0, 0.0};
  for (int j = 0; j < 4; ++j)
    if (j != k)
      for (int q = 0; q < 3; ++q) s[q] += p[k][q] - p[j][q];
  const double* m = t.m;
  dl[0] = 2.0 * (m[0] * s[0] + m[1] * s[1] + m[2] * s[2]);
  dl[1] = 2.0 * (m[1] * s[0] + m[3] * s[1] + m[4] * s[2]);
  dl[2] = 2.0 * (m[2] * s[0] + m[4] * s[1] + m[5] * s[2]);
  const double* a = p[kTetFace[k][0] - 1];
  const double* b = p[kTetFace[k][1] - 1];
  const double* c = p[kTetFace[k][2] - 1];
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  dd[0] = u[1] * v[2] - u[2] * v[1];
  dd[1] = u[2] * v[0] - u[0] * v[2];
  dd[2] = u[0] * v[1] - u[1] * v[0];
}

// The quality Q = L^(3/2) / (vscale D sqrt|det M|) of a measured tetrahedron (vscale 1/6 gives the
// metric volume, 1 six times it) and its derivative dQ/dPk = Q (1.5 dL/dPk / L - dD/dPk / D) with
// the metric held fixed (k 0..3).
inline double tet_cost_quality(const TetCostMeasure& t, double vscale) {
  return t.len2 * std::sqrt(t.len2) / (vscale * t.det * t.sdet);
}
inline void tet_cost_qgrad(const double* const p[4], const TetCostMeasure& t, int k, double q, double* dq) {
  double dl[3], dd[3];
  tet_cost_grad(p, t, k, dl, dd);
  for (int i = 0; i < 3; ++i) dq[i] = q * (1.5 * dl[i] / t.len2 - dd[i] / t.det);
}
