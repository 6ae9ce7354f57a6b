// Small kernels on symmetric 3x3 tensors stored as 6 doubles m11, m12, m13, m22, m23, m33: the
// intersection of two metrics by simultaneous reduction, and a closed-form eigen-solver (Newton on
// the characteristic cubic, eigenvectors from cross products of the rows).
//
// None of them keeps state between calls: they may run on several threads at once (only their
// diagnostic lines may interleave).
#pragma once

// The intersection of A and B: along every direction its size is the smaller of the two sizes.
// Writes the 6 components into `res` (which may be A or B) and 0 into ierr. On a failure (A or the
// mapped B cannot be decomposed, or A is not invertible) ierr is non-zero, a diagnostic is printed
// and `res` is left untouched.
void vardoa_intermet_(const double* a, const double* b, double* res, int& ierr);

// Closed-form eigen-decomposition of M: eigenvalues in `eigval` (not sorted), unit eigenvectors one
// after the other in `eigvec` (eigenvector k in entries 3k-3..3k-1). Returns 1 on success, 0 when
// the roots of the characteristic polynomial could not be found (warnings on standard error and
// the tensor on standard output). A tensor whose components are all below 1e-100 has eigenvalues 0
// and the identity as eigenvectors.
int vardoa_eigen3_(const double* met, double* eigval, double* eigvec);

// The roots of the characteristic polynomial of M (best scaled to components of order 1). Returns
// 1 for three distinct roots, 2 for a double root (the simple root is the third), 3 for a triple
// root and 0 on failure (warnings on standard error).
int getEigVal(const double* met, double* roots);

// The unit eigenvectors of M for the roots and the kind returned by getEigVal (kind 3: the
// identity). An impossible kind is an internal error that ends the run (code 13).
void getEigVec(int kind, const double* met, const double* roots, double* eigvec);
