// Local frames and small linear algebra: the orthonormal frame of a direction with its inverse, the
// inverse of a 3x3 matrix, the change of frame of a metric and of a vector, the length of a 2-D
// vector in a 2-D metric, the Hessian of a radial test function and the printer of four integers.
// (The printer of a labelled point, printcoord_, is in am_metric.hpp.)
//
// A 3x3 matrix is nine doubles in column-major order. A frame F has the rows n, t1, t2 (the unit
// direction and two unit tangents, right-handed): F x gives the components of x along (n, t1, t2).
// A metric is six doubles (m11, m12, m13, m22, m23, m33); a 2-D metric three (m11, m12, m22).
#pragma once
#include <string_view>

// F of the direction d ((1, 0, 0) when |d|^2 <= 1e-19) and its inverse; ierr 0, or 1 with
// "  ## ERROR: INVMAT33: CANNOT INVERSE MATRIX " when the inversion fails (finv is then unusable).
void am_pointframe_(const double* d, double* f, double* finv, int& ierr);
// The inverse of a (LU with partial pivoting); ierr as am_pointframe_.
void invmat33_(const double* a, double* inv, int& ierr);
// The identity.
void am_unitframe_(double* p);
// P^T M P: the metric in the frame of the columns of P.
void am_mapmetric_(const double* met, const double* p, double* out);
// P x.
void am_mapvec_(const double* x, const double* p, double* out);
// m11 u1^2 + 2 m12 u1 u2 + m22 u2^2.
double tumu2_(const double* u, const double* met2);
// Minus the Hessian (h11, h12, h22) of exp(-a (r - 1)), r = sqrt(x^2 + y^2) (not at the origin);
// entries of magnitude at most 1e-30 are 0.
void ana_hessian_(double a, double x, double y, double* h);
// One log line: "  ", the label, " = [", the four integers, "]".
void printtet_(std::string_view name, const int* v);
