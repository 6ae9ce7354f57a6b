// Small symmetric matrix algebra of the curved code: the exponential of symmetric 2x2 and 3x3
// matrices (scaling, Taylor series, squaring), the 2x2 exponential with its first and second
// derivatives along two directions, the logarithm of a 2-D metric, the change of coordinates of a
// 2-D metric or log-metric, inverses of 2x2 and 3x3 matrices, and the products the series form.
//
// Layouts: a symmetric 2x2 matrix is (s11, s12, s22), a symmetric 3x3 matrix (s11, s12, s13, s22,
// s23, s33), a general matrix is stored by columns (a11, a21, a12, a22 in 2-D). Two derivative
// directions are 6 doubles (D1 then D2), three second derivatives 9 doubles ((1,1), (1,2), (2,2)).
// A symmetric-layout product Q = AB stores the entries (1,1), (1,2), (2,2) of AB: the series only
// form products whose exact value is symmetric. Every routine is a leaf on the stack; nothing keeps
// state. The inverses set `flag` to 2 on a singular matrix (the output is then not written) and leave
// it untouched otherwise.
#pragma once

// Squared Frobenius norm s11^2 + 2 s12^2 + s22^2.
inline double f2sym(const double* s) { return s[0] * s[0] + 2.0 * s[1] * s[1] + s[2] * s[2]; }

// The number of halvings of the scaling step (f2, or the plain sum of squares in 3-D, brought to at
// most 0.25).
int matexp_halvings2d(const double* X);
int matexp_halvings3d(const double* X);

void am_matexp_2d_(const double* X, double* E);
void am_matexp_3d_(const double* X, double* E);
// E = exp(X), G_j the derivative of exp at X along D_j (scaling and squaring).
void aux_matexp_diff2d_(const double* X, const double* D, double* E, double* G);
// The same numbers, the products written out in place.
void aux_matexp_deriv2d1_(const double* X, const double* D, double* E, double* G);
// E, G and the second derivatives H of exp(X(p1, p2)) for X linear in (p1, p2) (series on X itself).
void aux_matexp_diffhess2d_(const double* X, const double* D, double* E, double* G, double* H);

// L = log(M) by eigen-decomposition; L may be M. A metric with an eigenvalue that is not positive or
// not finite prints " ## ERROR: LOGMET2D: INVALID METRIC: NULL OR NEGATIVE EIGEN-VAL" with the metric
// and its eigenvalues and ends the run with code 11.
void logmet2d_(const double* M, double* L);
// mode < 1: R = P^T M P; mode >= 1: M is a log-metric and R = log(P^T exp(M) P).
void aux_compmet2d_(const double* M, const double* P, int mode, double* R);

// General 2x2: singular when min|a_ij| tol > |det A| or when det A vanishes.
void aux_invmat2d_(const double* A, double tol, double* B, int& flag);
// Singular when |det| < 2^-52.
void aux_invmat2dsym_(const double* S, double* B, int& flag);
void aux_invmat3d_(const double* A, double* B, int& flag);
// Also prints " det " with the determinant, " matrix " and " dbg inv " with the inverse on success.
void aux_invmat3dsym_(const double* S, double* B, int& flag);

// Products of symmetric 2x2 matrices (symmetric layout): _sub_ stores into Q, _add_ adds to Q.
void aux_matprod2dsym_sub_(const double* A, const double* B, double* Q);
void aux_matprod2dsym_add_(const double* A, const double* B, double* Q);
void aux_matprodscal2dsym_sub_(const double* A, const double* B, double s, double* Q);
void aux_matprodscal2dsym_add_(const double* A, const double* B, double s, double* Q);
// AB + BA and s (AB + BA).
void aux_abpba2dsym_sub_(const double* A, const double* B, double* Q);
void aux_abpba2dsym_add_(const double* A, const double* B, double* Q);
void aux_abpbascal2dsym_sub_(const double* A, const double* B, double s, double* Q);
void aux_abpbascal2dsym_add_(const double* A, const double* B, double s, double* Q);
// Q = A^T B A (A general 2x2, B symmetric); y = A x.
void aux_atba2d_bsymanot_(const double* A, const double* B, double* Q);
void aux_scalpoint_(const double* A, const double* x, double* y);

// The self-test of the derivatives: X(p, q) = (2p, 3q + p, q - p), D1 = (2, 1, -1), D2 = (0, 3, 1).
void test_fillmatdmat_(double p, double q, double* X, double* D);
// Prints the series against the eigen-decomposition exponential and difference quotients at
// (p, q) = (1, 0.5).
void test_matexp_diffhess2d_();
// exp(X) of a symmetric 2x2 matrix through its eigen-decomposition (the self-test's reference).
void matexp2d_eigen(const double* X, double* E);
