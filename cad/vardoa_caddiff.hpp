// Derivatives of every order of CAD curves, pcurves and surfaces, beyond the first two orders the
// CAD layer's evaluation gives, from the layer's description of the geometry: closed forms for
// lines, conics, planes, spheres, cylinders, cones, tori and surfaces of revolution, B-spline
// evaluators of our own for spline and Bezier geometry, rational or not.
//
// Derivative array `deriv`: a pcurve's order d at 2d (2 reals), a curve's at 3d (3 reals), a
// surface's order d at 3d(d+1)/2 as d + 1 vectors, entry j derived d - j times in u and j times in
// v. Orders 0..2 always fill (callers size for at least order 2).
#pragma once

#include "cad/vardoa_occ.hpp"
#include "highorder/qwk_pol.hpp"

// All derivatives of orders 0..n of `geom` (a curve, pcurve or surface of the layer) at `param`
// (t, or (u,v)). n <= 2: the layer's evaluation and its status. Else 0, GEOMERR (-23) for a
// geometry this routine does not describe (after " EG_evaluatePk : not implemented with type %d of
// class %d"), or the status of a spline evaluator or of the description.
int EG_evaluatePk(int n, const ego geom, const double* param, double* deriv);

// Spline evaluators on a description (header, data) as EG_getGeometry gives it: 0, FLAGERR (-21)
// for a flag other than 0 or 2, GEOMERR (-23) for a degree or control-point count out of range,
// each refusal after its message.
int EG_spline1dDeriv(int n, const int* header, const double* data, double t, double* deriv);
int EG_splinePCDeriv(int n, const int* header, const double* data, double t, double* deriv);
int EG_bezier1dDeriv(int n, const int* header, const double* data, double t, double* deriv);
int EG_bezierPCDeriv(int n, const int* header, const double* data, double t, double* deriv);
int EG_spline2dDeriv(int n, const int* header, const double* data, const double* uv, double* deriv);
int EG_bezier2dDeriv(int n, const int* header, const double* data, const double* uv, double* deriv);

// ders[k][j], k = 0..nd, j = 0..p: the k-th derivative of basis function N(span - p + j, p) at u.
// Requires nd <= p <= 25.
void DersBasisFuns(int span, int p, double u, const double* knots, int nd, double** ders);
// In place on n + 1 tuples of stride reals (numerator derivative of dim reals, then the weight's):
// the first dim reals become the rational curve's (or surface's, over (n+1)(n+2)/2 tuples in the
// triangular order) derivatives.
void EG_rational1dDeriv(int dim, int n, int stride, double* tuples);
void EG_rational2dDeriv(int dim, int n, int stride, double* tuples);
// (a + b)! / (a! b!); 0 for a negative argument.
double BinomialCoefficient(int a, int b);
// Frame maps of local derivatives of orders 0..n: pcurve conics (centre, X, Y in data), space
// conics (centre, X, Y), analytic surfaces (frame = centre, X, Y, Z).
void EG_rotatePC(int n, const double* data, const double* local, double* deriv);
void EG_rotate2D(int n, const double* data, const double* local, double* deriv);
void EG_rotate3D(int n, const double* frame, const double* local, double* deriv);
// k-th derivatives of sin and cos at x.
double dsin(int k, double x);
double dcos(int k, double x);
// The two parts of entry (i, j) of a surface of revolution's derivative: dcos(i, u) r_j and
// (a x r_j) dsin(i, u) + a (a . r_j) g, where data holds the axis point and direction and profile
// the profile's derivatives (r_0 measured from the axis point).
void daxescos(int i, int j, const double* uv, const double* profile, const double* data, double* out);
void dnorm(int i, int j, const double* uv, const double* profile, const double* data, double* out);

// ---- Local expansions and curvature metrics -----------------------------------------------------

// The local expansions of a surface fill a two-variable polynomial record of the high-order routines
// (highorder/qwk_pol.hpp): pol[0][i][j] is the coefficient of x^i y^j.

// The curvature metric of degree k of an edge or face at `param`. k < 2: EG_curvature's result and
// status. k = 2..4, edges: result[0] the metric value along the tangent (twice the leading error
// coefficient of the local expansion raised to 2/(k+1), or 2/(k+2) for the second term on 3-D
// curves), then the unit tangent. k = 2..4, faces: the metric of the surface's local error
// polynomial (its terms of orders k + 1 and k + 2 factorised, each turned into a metric of the
// tangent plane by the log-metric simplex, the two intersected): result[0] and result[4] twice its
// eigenvalues, result[1..3] and result[5..7] their directions in space (for an isotropic metric the
// unit u-derivative and its cross product with the normal). k > 4: "EG_curvaturePk : degree %d is not supported\n Please increase MAXDER = %d\n" with
// k + 2 and 7, RANGERR, result untouched. DEGEN (-24) at a degenerate point, or where the metric
// cannot be formed.
int EG_curvaturePk(int k, const ego topo, const double* param, double* result);
// Normal deviation of a pcurve (q[0..m]) or 3-D curve (q[0..m] along N, q[8..8+m] along B) as a
// series in the tangential coordinate, from the derivative array of order m; DEGEN when the
// tangential series cannot be inverted (m > 6 or a vanishing first coefficient). t is not used.
int vardoa_ComputeFrenetExpansion2D(int m, const double* T, const double* N, const double* deriv, double* q, double t);
int vardoa_ComputeFrenetExpansion3D(int m, const double* T, const double* N, const double* B, const double* deriv,
                                    double* q, double t);
// Adds to pol (a two-variable record of degree at least m) the normal deviation z(x, y) of a surface
// in the coordinates along the unit tangent vectors d1 and d2 (n the unit normal), from the surface
// derivative array of order m; DEGEN when the tangential map cannot be inverted. uv is not used.
int vardoa_ComputeDarbouxExpansion(int m, const double* uv, const double* d1, const double* d2, const double* n,
                                   const double* deriv, Polynomial pol);
// out[0..m] = sum of outer[i] inner(x)^i truncated at degree m (rows of 8, m <= 7).
void vardoa_TaylorComp1D(int m, const double* inner, const double* outer, double* out);
// Adds to pol the sum of outer(i, j) s^(i-j) t^j truncated at degree m; inner holds the triangular
// tables of s and t, 36 reals apart (m <= 7).
void vardoa_TaylorComp2D(int m, const double* inner, const double* outer, Polynomial pol);
