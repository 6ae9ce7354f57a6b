// Implicit quadric fits of a cloud of surface points: F(x) = 0 with F a polynomial of degree two in
// the scaled coordinates X = (x - origin) / scale, its ten coefficients (of X^2, Y^2, Z^2, XY, XZ,
// YZ, X, Y, Z, 1) of unit norm making the sum of F^2 over the points least. A quadric holds
// ellipsoids, cylinders, cones, planes and pairs of planes exactly and, unlike a height function,
// also the tip of a surface sampled as coarsely as its curvature radius; a pair of planes (the two
// sides of a ridge) has no gradient on its line, and two smooth sheets folded at a ridge in general
// no quadric through them.
#pragma once

// One fit: origin (3), scale, the ten coefficients.
struct QuadFit {
  double c[14] = {};
};

// What a fit tells of its points: the largest first-order distance |F| / |grad F| of a point to it,
// in units of the scale (the largest distance of a point to the origin), and the gradient at the
// origin over the mean gradient at the points; and how far they spread in a second direction (the
// square root of the ratio of the second to the largest eigenvalue of their covariance).
struct QuadFitQuality {
  double residual = 1e30;
  double regular = 0.0;
  double spread = 0.0;  // the points' second extent over their first (a thin band of points: near 0)
};

// Fits the np points (3 each, np <= 64) about `origin`: false when there are fewer than 12 points,
// they all lie at the origin or in a plane (no single quadric through them), or the solver fails.
bool am_quadfit_(int np, const double* pts, const double* origin, QuadFit& fit, QuadFitQuality& q);

// F and its gradient (unscaled coordinates) at x.
void am_quadeval_(const QuadFit& f, const double* x, double& F, double* grad);

// The foot of x on the quadric by Newton steps along the gradient: false when they do not converge
// or the foot lies farther than `reach` times the scale from x.
bool am_quadfoot_(const QuadFit& f, const double* x, double reach, double* foot);

// Whether the quadric is tangent, within 30 degrees, to the facet of unit normal `nor` and vertices
// a, b, c at its centroid: a flat triangle whose corners lie on a smooth surface is nearly tangent to
// it there, however coarse; a pair of planes through the two sides of a ridge is not, across it.
bool am_quadtangent_(const QuadFit& f, const double* a, const double* b, const double* c, const double* nor);

// A fit that follows a smooth surface at its origin: its points within 2e-3 of its scale of it, a
// gradient at the origin of at least a fifth of the mean, and points that spread over a patch (a
// second extent of at least a fifth of the first) rather than a band, across which the quadric is
// not held.
inline bool quadfit_smooth(const QuadFitQuality& q) {
  return q.residual <= 2e-3 && q.regular >= 0.2 && q.spread >= 0.2;
}
