// Curvature metrics of CAD faces and edges: the metric that keeps the chord error of a straight edge
// or flat triangle within eps times the radius of curvature. A chord of length h on a circle of
// radius R stays within eps R of the arc when h^2 = 4 eps (2 - eps) R^2. Metrics are 6 doubles
// (m11, m12, m13, m22, m23, m33); derivative records hold the point, then the derivatives (surface:
// S_u, S_v, S_uu, S_uv, S_vv; curve: X', X''); curvature records (k1, d1, k2, d2) for a surface and
// (k, unit tangent) for a curve. Nothing is kept or allocated.
#pragma once
#include <cstdint>

// The metric of a surface point from its principal curvatures: sizes from the chord rule along d1
// and d2 (the more curved direction the plain chord size), law 1 anisotropic (a flat direction
// gets hmax), any other law isotropic (hmax when one direction is flat), bounded by hmax and, when
// hmin > 0, by hmin, the anisotropy limited to ratio (when ratio >= 1), the normal eigenvalue the
// larger in-plane one. nor: the unit normal. ierr 1, with a warning and the metric 1/hmax^2, when
// S_u or S_v vanishes or they are parallel.
void am_surfmetcurv_(const int32_t& ip, const double& eps, const double& hmin, const double& hmax, const int32_t& law,
                     const double& ratio, const double* deriv, const double* curv, double* met, double* nor,
                     int32_t& ierr);
// The metric of a curve point: the chord size along the tangent, 1/hmax^2 across. ierr 1 when
// X' x X'' or the tangent vanishes with a non-zero curvature.
void am_linmetcurv_(const int32_t& ip, const double& eps, const double& hmin, const double& hmax, const double* deriv,
                    const double* curv, double* met, int32_t& ierr);
// Older forms with an absolute tolerance s and an angle tolerance (degrees): the surface metric is
// isotropic in the tangent plane; the curve form gives one value, 1/h^2 along the curve.
void am_surfmetcurvold_(const int32_t& ip, const double& s, const double& angle, const double& hmin, const double& hmax,
                        const double* deriv, const double* curv, double* met, double* nor, int32_t& ierr);
void am_linmetcurvold_(const int32_t& ip, const double& s, const double& angle, const double& hmin, const double& hmax,
                       const double* deriv, const double* curv, double& met, int32_t& ierr);
