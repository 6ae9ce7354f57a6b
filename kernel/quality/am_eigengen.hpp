// Generalised eigenpairs of two metrics: the vectors v and numbers lambda with M1 v = lambda M2 v,
// which diagonalise both metrics at once (LAPACK dggev).
//
// Eigenvalues come in the order of the QZ algorithm (not sorted); eigenvector k is column k of a
// column-major n x n array, scaled so that its largest component has magnitude 1. A failure of the
// solver, or an infinite eigenvalue (a zero beta: M2 singular along the vector), prints
// "  ## ERROR: EIGEN<n>GEN: CANNOT COMPUTE GENERALIZED EIGENVALUES " and both tensors, and ends the
// run (code 13).
#pragma once

// Two 2-D metrics (m11, m12, m22); eigval 2, eigvec 2x2.
void eigen2gen_(const double* m1, const double* m2, double* eigval, double* eigvec);
// Two 3-D metrics (m11, m12, m13, m22, m23, m33); eigval 3, eigvec 3x3.
void eigen3gen_(const double* m1, const double* m2, double* eigval, double* eigvec);
