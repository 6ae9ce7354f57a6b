// Intersection of two 2-D metrics (m11, m12, m22) by simultaneous reduction: the metric whose unit
// ball is the largest one inside both unit balls. No state; safe on several threads at once.
#pragma once

// Eigen-decomposition of a general 2x2 matrix by rows (a11, a12, a21, a22): eigenvalues ordered by
// magnitude (equal magnitudes kept in order), unit eigenvectors at 0-1 and 2-3. Returns 0; 1 for a
// double eigenvalue (vectors the identity); 2 for a null matrix; -1 when an eigenvector cannot be
// formed; -2 for complex eigenvalues (a negative discriminant beyond rounding), after its message.
int eigenMat(const double* A, double* eigenvalues, double* eigenvectors);

// M = the intersection of M1 and M2. Returns 3 when computed by reduction (or M1 degenerate: M =
// M2), 1 when M1 lies inside M2's constraint in every direction (M = M1), 2 when M2 does (M = M2); 0
// when M1 is not positive definite (M = M1). Where the eigenvectors of M1^-1 M2 cannot be formed
// reliably the reduction is made in the frame of M1's square root. verbosity >= 7 reports a
// degenerate M1 on standard error.
int metIntersection(int verbosity, const double* M1, const double* M2, double* M);
