// Closed-form functions of 3x3 symmetric tensors (6 values m11, m12, m13, m22, m23, m33), for the
// inner loops of the element measures: no decomposition by rotations, no library call but the
// elementary functions, the same result for the same input.
//
// The eigenvalues come from the characteristic cubic (its outer root by a few Newton steps that
// converge from the first one, the two others from a quadratic). A function f of the tensor is its Newton interpolation polynomial on the eigenvalues (by Cayley-Hamilton),
//   f(A) = f[l1] I + f[l1, l2] (A - l1 I) + f[l1, l2, l3] (A - l1 I)(A - l2 I),
// with divided differences taken so that they stay accurate for equal or nearly equal eigenvalues
// (series there, no division by a small gap) and the eigenvalues in the order where the three terms
// do not cancel (ascending for the exponential, descending for the logarithm). Eigenvectors are
// never formed, so a repeated eigenvalue needs no special frame.
#pragma once

// Eigenvalues of a symmetric tensor, ascending.
void symeig3_(const double* m, double* ev);
// log M of a positive definite tensor; false (lg unwritten) when M is not positive definite or not
// finite.
bool symlog3_(const double* m, double* lg);
// trace(exp(L) S) for symmetric L and S: the sum of e^T exp(L) e when S is the sum of e e^T.
double symexptrace3_(const double* l, const double* s);
