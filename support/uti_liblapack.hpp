// Eigen-decomposition of the small symmetric tensors of the kernel (3-D metrics and Hessians stored
// as m11, m12, m13, m22, m23, m33; 2-D metrics as m11, m12, m22) through LAPACK's dsyev.
//
// Decomposed form: eigenvalues in ascending order, unit eigenvectors as the columns of a column-major
// array (column k, entries 3(k-1)..3(k-1)+2, belongs to eigenvalue k; 2(k-1)..2(k-1)+1 in 2-D). The
// forms give dsyev's result to the last bit but run, for a finite tensor dsyev would not scale, the
// routines dsyev runs for order 3 (or 2) without its set-up on every call. Also the BLAS level-1
// calls (dot product, vector update) of the optimisers.
#pragma once
#include <cstddef>

// LAPACK, called through its Fortran symbols (hidden character lengths last).
extern "C" {
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info, std::size_t ljobz, std::size_t luplo);
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr,
            double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr, double* work,
            const int* lwork, int* info, std::size_t ljobvl, std::size_t ljobvr);
void dggev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* b,
            const int* ldb, double* alphar, double* alphai, double* beta, double* vl, const int* ldvl,
            double* vr, const int* ldvr, double* work, const int* lwork, int* info, std::size_t ljobvl,
            std::size_t ljobvr);
// Least squares min |A x - b| by QR (trans 'N'): info > 0 when A is rank-deficient.
void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a, const int* lda, double* b,
            const int* ldb, double* work, const int* lwork, int* info, std::size_t ltrans);
// LU factorisation of a general matrix and the inverse from it.
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork, int* info);
// BLAS level 1: x.y and y = y + a x over n entries with strides incx, incy.
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
            int* info);
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y, const int* incy);
}

// The BLAS calls of the optimisers on contiguous vectors of n entries.
inline double blas_dot(int n, const double* x, const double* y) {
  const int one = 1;
  return ddot_(&n, x, &one, y, &one);
}
inline void blas_axpy(int n, double a, const double* x, double* y) {
  const int one = 1;
  daxpy_(&n, &a, x, &one, y, &one);
}

// Fatal form: a failed decomposition (or a tensor with a NaN or infinite entry) prints
// "  ## ERROR: EIGEN3: CANNOT COMPUTE EIGENVALUES " with the tensor and ends the run with code 15.
void eigen3_(const double* met, double* eigval, double* eigvec);

// Non-fatal form: ierr = 0 on success; 1 after printing the failure line (the outputs then hold
// whatever the solver left). A tensor with a NaN or infinite entry fails the same way.
void eigen3e_(const double* met, double* eigval, double* eigvec, int& ierr);

// 2-D form: returns 0 on success, the LAPACK code on a solver failure, -100 for a tensor with a NaN
// or infinite entry (eigenvalues then NaN, eigenvectors the identity). Prints nothing.
int eigen2_(const double* met, double* eigval, double* eigvec);
