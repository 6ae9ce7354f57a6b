// Lp normalisation of Hessians: turns a field of Hessians (6 doubles per vertex, order m11, m12,
// m13, m22, m23, m33) into the metric that minimises the interpolation error in the Lp norm for a
// target complexity, or that reaches a target error, with every size at most hmax and every
// anisotropy ratio within 1/sqrt(S).
//
// Parameters shared by the entries: p the norm (p < 1: the L-infinity norm); ct the target
// complexity, used when positive; err the target error, used when ct is not positive; s the
// anisotropy floor (an eigenvalue is raised to at least s times the largest of its tensor; 1 gives
// isotropic metrics); hmax the largest size. The exponent of the optimal metric is
// q = -1/(2p + 3) in 3-D and -1/(2p + 2) on a surface (0 for p < 1).
//
// Both entries print their parameters and the progress of the size-bounded passes (at most 20) on
// standard output. Targets that are both not positive: a line on standard error, status 1 and the
// metric untouched. A ratio of Hessian to metric eigenvalue that is not finite (a Hessian out of
// range) prints " det " with the metric determinant and ends the run (code 13).
#pragma once

#include "support/cols.hpp"

// Volume entry: the weights are the dual volumes of the np vertices; metric i from Hessian i.
void am_setlpmet_(int np, Vec1<const double> w, Cols<const double> hes, Cols<double> met, double p, double ct,
                  double err, double s, double hmax, int& status);
// The same; returns the status.
int vardoa_LpMetricNew3(int np, const double* w, const double* hes, double* met, double p, double ct, double err,
                        double s, double hmax);

// Surface entry over the nface boundary triangles (areas, unit normals, the triangles; `lfasu` is
// not read): the optimal metric of each face in its plane, with the normal curvature of its face
// Hessian, averaged at the vertices in the log-Euclidean sense with area weights.
void am_setlpmetsrf_(int np, int nface, Vec1<const double> area, Cols<const double> nor, Cols<const int> bface,
                     Vec1<const int> lfasu, Cols<const double> hes, Cols<double> met, double p, double ct,
                     double err, double s, double hmax, int& status);
int vardoa_LpMetricNewSurf(int np, int nface, Vec1<const double> area, Cols<const double> nor,
                           Cols<const int> bface, double p, double ct, double err, double s, double hmax,
                           Cols<const double> hes, Cols<double> met);

// Per-vertex steps. NormHes3 / NormHes (3 and 2 eigenvalues): raises each absolute eigenvalue lam
// to s times their largest (s times gmax when that largest is at most 1e-30), then writes the
// unscaled metric eigenvalues lam_i (lam_1 lam_2 lam_3)^q into `out`; returns their product.
double NormHes3(double* out, const double* lam, double gmax, double s, double q);
double NormHes(double* out, const double* lam, double gmax, double s, double q);
// CorMetSize / CorMetSize2: the size correction of the unscaled eigenvalues d under the global
// factor g: a direction with a >= g d (a = 1/hmax^2) is held at the largest size and the free
// directions are renormalised; lam are the absolute Hessian eigenvalues. Returns 1.
int CorMetSize(const double* lam, double* d, double g, double a, double q);
int CorMetSize2(const double* lam, double* d, double g, double a, double q);
