// Small dense matrix routines of the high-order metric kit: products, transpose and inverses of
// small matrices, a 2x2 eigen-decomposition, minimum and maximum searches, printers, the 3x3 helpers
// of the 3-D metric routines and a pause for step-by-step runs.
//
// A general matrix is an array of row references (m rows, n columns passed beside it); 3x3 matrices
// of the 3-D routines are 9 doubles by rows. Indices returned by Min and Max count from 0.
#pragma once

// Y = A B summed over k terms (Y of m rows and n columns is cleared first; q is not consulted).
// k = 0 prints "##ERROR : the matrix product is incompatible"; a missing matrix "##ERROR : one of
// the matrices is not assignated" (no line ends), Y then 0. Returns 1.
int MatProd(int m, int q, int k, int n, double* const* A, double* const* B, double** Y);
// y = A x for A of m rows and n columns. Returns 1.
int MatVecProd(int m, int n, double* const* A, const double* x, double* y);
// B = A^-1 for 2x2 matrices. A singular A leaves B untouched and returns 0; else 1.
int InvMat(double* const* A, double** B);
// B = A^-1 by the adjugate for a 3x3 matrix by rows. |det| < 1e-15 prints "  ## WARNING: InvMat3D:
// almost singular matrix. Determinant %lg" and returns 0 with B untouched; else 1.
int InvMat3D(const double* A, double* B);
// B[i][j] = A[j][i], A of n rows and m columns. Returns 1.
int TransMat(int m, int n, double* const* A, double** B);
// Eigenvalues of a general 2x2 A on the diagonal of D, unit eigenvectors in the columns of V;
// returns 1, or 0 with "##ERROR : the matrix has complex eigenvalues " or "##ERROR : the matrix is
// not diagonalisable " and D, V untouched.
int Eig(double* const* A, double** D, double** V);
// Smallest (largest) of n values and its index, the first on ties. Returns 1.
int Min(int n, const double* v, double& value, int& index);
int Max(int n, const double* v, double& value, int& index);
// Printers: entries with "%lf " ("%d "), a line feed after each row and one more at the end;
// vectors one value a line ("%lf \n", "%d \n") then a line feed. Return 1.
int MatPrint(int m, int n, double* const* A);
int MatPrintint(int m, int n, int* const* A);
int VecPrint(int n, const double* v);
int VecPrintint(int n, const int* v);
// Pause: "  Press enter to continue " and one character read from standard input.
void bystep();

// R = A B for 3x3 matrices by rows (R may not be A or B). Returns 1.
int MatProd3D(const double* A, const double* B, double* R);
// Eigen-decomposition of the symmetric 3x3 M by rows: M = V D V^T, D = diag of the eigenvalues
// (ascending), the columns of V unit eigenvectors. Returns 1, or 0 after the solver's message when
// the decomposition fails (a NaN entry among them).
int Eig3DJacobi(const double* M, double* V, double* D);
// out[i] = sqrt(p_i^T M p_i) for n vectors of 3 doubles and a packed 3-D metric. Returns 1.
int EvalError(const double* M, int n, const double* p, double* out);
