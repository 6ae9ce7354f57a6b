// Implicit quadric fits of a cloud of surface points: F(x) = 0 with F a polynomial of degree two in
// the scaled coordinates X = (x - origin) / scale, its ten coefficients (of X^2, Y^2, Z^2, XY, XZ,
// YZ, X, Y, Z, 1) of unit norm making the sum of F^2 over the points least. A quadric holds
// ellipsoids, cylinders, cones, planes and pairs of planes exactly and, unlike a height function,
// also the tip of a surface sampled as coarsely as its curvature radius; a pair of planes (the two
// sides of a ridge) has no gradient on its line, and two smooth sheets folded at a ridge in general
// no quadric through them.
#pragma once

#include "support/cols.hpp"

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
  double centre = 1e30;  // the first-order distance of the origin to the fit, in units of the scale
};

// Fits the np points (3 each, np <= 64) about `origin`: false when there are fewer than 12 points,
// they all lie at the origin or in a plane (no single quadric through them), or the solver fails.
bool am_quadfit_(int np, const double* pts, const double* origin, QuadFit& fit, QuadFitQuality& q);

// F and its gradient (unscaled coordinates) at x.
void am_quadeval_(const QuadFit& f, const double* x, double& F, double* grad);

// The normal curvature of the quadric at x along t (its part in the tangent plane, normalised),
// signed positive where the surface bends towards its gradient: -(t' H t) / |grad F|, H the
// Hessian; 0 when the gradient or that part vanishes.
double am_quadcurv_(const QuadFit& f, const double* x, const double* t);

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

// A fit of a smooth surface whose curvature changes across its points (the inner, saddle-shaped
// half of a torus faceted at a dozen facets round its tube, where the tube's curvature and the
// ring's turn against each other), which no quadric holds to quadfit_smooth's bound: its far
// points within a tenth of its scale, its origin within kQuadCentre. The misfit of a smooth
// surface grows away from the origin (2e-3 to 1.5e-2 of the scale there on that torus, 4e-2 to
// 9e-2 at the far points); a quadric that rounds a crease off (two smooth sheets meeting at a
// ridge through the origin, whose facets fold by 25 degrees or more) misses the origin itself by
// about a sixteenth of the crease's own fold in radians, 2e-2 and more. The two overlap where the
// facets turn by 30 degrees or more: between the top and the saddle of that torus (1.8e-2 to
// 3.3e-2 on a regular lattice) and at a crease of 20 degrees between two sheets that bend the same
// way along and across it (5e-3). Regular and spread as in quadfit_smooth.
inline constexpr double kQuadCentre = 1.6e-2;
inline bool quadfit_smooth_about(const QuadFitQuality& q) {
  return quadfit_smooth(q) || (q.residual <= 0.1 && q.centre <= kQuadCentre && q.regular >= 0.2 && q.spread >= 0.2);
}

// Capacity of the fan of triangles around one vertex in am_quadfitring_.
inline constexpr int kQuadFanCap = 256;

// The quadric of the surface around vertex v of triangle k (bface columns of at least 3 vertices,
// fsufa the neighbour links): fitted about v to the vertices of its two rings of triangles. `fan`
// (capacity kQuadFanCap) gets the triangles around v, nfan their count. False when the walk meets a
// non-manifold edge or more than kQuadFanCap triangles, or the fit fails (am_quadfit_).
bool am_quadfitring_(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, int k, int v, int* fan,
                     int& nfan, QuadFit& fit, QuadFitQuality& q);
