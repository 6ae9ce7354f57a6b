/*
 * Decides whether a new point conflicts with a boundary triangle by comparing its distance to the
 * triangle's metric circumcentre with the circumradius. dslmeas_ solves a 3 by 3 linear system for
 * the centre, normalised_distance turns the result into a ratio, and both criteria add up to four
 * such ratios. A failed solve travels up as r2 = 0, then false, then iflag 0, so a degenerate
 * triangle ends as "no conflict".
 */
#include "kernel/surface/am_srfcrit.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_rotmet.hpp"
#include "support/uti_vec3.hpp"

namespace {


// M u for a metric of 6 values.
void metvec(const double* m, const double* u, double* out) {
  out[0] = m[0] * u[0] + m[1] * u[1] + m[2] * u[2];
  out[1] = m[1] * u[0] + m[3] * u[1] + m[4] * u[2];
  out[2] = m[2] * u[0] + m[4] * u[1] + m[5] * u[2];
}

double det3(const double* a, const double* b, const double* c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// Normalised distance of x to the metric circumcircle of the triangle; false when there is none.
bool normalised_distance(Cols<const double> coord, const double* m, const double* n, const int* tri, const double* x,
                         double& r) {
  double q[3], r2 = 0.0;
  dslmeas_(coord, m, n, tri, q, r2);
  // Written as a negated comparison so that a NaN radius is refused along with the 0 that marks a
  // missing centre.
  if (!(r2 > 0.0) || !std::isfinite(r2)) return false;
  const double d[3] = {x[0] - q[0], x[1] - q[1], x[2] - q[2]};
  const double d2 = tumu3_(d, m);
  r = std::sqrt((d2 > 0.0 ? d2 : 0.0) / r2);
  return std::isfinite(r);
}

}  // namespace

void dslmeas_(Cols<const double> coord, const double* m, const double* n, const int* tri, double* q, double& r2) {
  const double* p1 = coord.col(tri[0]);
  const double* p2 = coord.col(tri[1]);
  const double* p3 = coord.col(tri[2]);
  // The equations for d = Q - p1: 2 (pi - p1)^T M d = (pi - p1)^T M (pi - p1), n.d = 0.
  const double e2[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  const double e3[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
  double a1[3], a2[3];
  metvec(m, e2, a1);
  metvec(m, e3, a2);
  // The right-hand sides must be taken before a1 and a2 are doubled below; taken afterwards they
  // would double d as well.
  const double b1 = dot3(a1, e2), b2 = dot3(a2, e3);
  for (int i = 0; i < 3; ++i) {
    a1[i] *= 2.0;
    a2[i] *= 2.0;
  }
  const double det = det3(a1, a2, n);
  // Product of the three row lengths, which bounds |det|, so the threshold below is relative and
  // does not depend on the size of the triangle or of n.
  const double scale = std::sqrt(dot3(a1, a1) * dot3(a2, a2) * dot3(n, n));
  q[0] = p1[0];
  q[1] = p1[1];
  q[2] = p1[2];
  r2 = 0.0;
  if (!(std::fabs(det) > 1e-13 * scale) || !std::isfinite(det)) return;
  const double rhs[3] = {b1, b2, 0.0};
  // With the identity metric, p1 = (0,0,0), p2 = (2,0,0), p3 = (0,2,0) and n = (0,0,1), the rows
  // are (4,0,0), (0,4,0), n and rhs is (4,4,0): det = 16, d = (1,1,0), r2 = 2.
  const double c1[3] = {a1[0], a2[0], n[0]}, c2[3] = {a1[1], a2[1], n[1]}, c3[3] = {a1[2], a2[2], n[2]};
  // Cramer's rule on the columns.
  const double d[3] = {det3(rhs, c2, c3) / det, det3(c1, rhs, c3) / det, det3(c1, c2, rhs) / det};
  const double rr = tumu3_(d, m);
  if (!std::isfinite(rr)) return;
  q[0] = p1[0] + d[0];
  q[1] = p1[1] + d[1];
  q[2] = p1[2] + d[2];
  r2 = rr;
}

void dslcrit_(Cols<const double> coord, Cols<const double> met, const double* x, const double* metx, const double* n,
              const int* tri, int& iflag) {
  iflag = 0;
  double s = 0.0;
  if (!normalised_distance(coord, metx, n, tri, x, s)) return;
  for (int i = 0; i < 3; ++i) {
    double r = 0.0;
    if (!normalised_distance(coord, met.col(tri[i]), n, tri, x, r)) return;
    s += r;
    // The terms are never negative, so once the sum reaches 4 the remaining vertices cannot bring
    // it back.
    if (s >= 4.0) return;
  }
  iflag = -1;
}

void dslcritsrf_(Cols<const double> coord, Vec1<const int> lpoib, Cols<const double> bconr, Cols<const double> met,
                 const double* x, const double* metx, const double* dirx, const double* norx, const int* tri,
                 int& iflag) {
  iflag = 0;
  double m[6];
  int ierr = 0;
  am_alignsurfmet2_(dirx, norx, metx, m, ierr);
  double s = 0.0;
  // This early exit is stricter than dslcrit_: ratios of 1.5 at X and 0.8 at each vertex sum to
  // 3.9, a conflict there but not here.
  if (!normalised_distance(coord, m, norx, tri, x, s) || s >= 1.0) return;
  for (int i = 0; i < 3; ++i) {
    const int v = tri[i];
    const int ib = lpoib[v];
    if (ib > 0) {
      am_alignsurfmet2_(&bconr(3, ib), norx, met.col(v), m, ierr);
    } else {
      for (int j = 0; j < 6; ++j) m[j] = met.col(v)[j];
    }
    double r = 0.0;
    if (!normalised_distance(coord, m, norx, tri, x, r)) return;
    s += r;
    if (s >= 4.0) return;
  }
  iflag = -1;
}
