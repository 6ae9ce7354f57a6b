// The polynomial record of the high-order routines: the dense table of the coefficients of a
// polynomial in one, two or three variables up to a total degree k, reached through one handle.
//
//   d = 1: P[0][0][i] is the coefficient of x^i, 0 <= i <= k;
//   d = 2: P[0][i][j] that of x^i y^j, i + j <= k (row i holds k - i + 1 doubles);
//   d = 3: P[i][j][l] that of x^i y^j z^l, i + j + l <= k.
//
// The record carries neither its dimension nor its degree: every operation is told both, and a
// record is released with the values it was created with. A record told a lower degree than its own
// reads and writes only the coefficients of that degree, so a larger record serves a smaller one.
// Records are owned by their creator and never shared between threads; no routine keeps state.
#pragma once

#include <cstdint>
#include <cstdio>

using Polynomial = double***;

// A new record with every coefficient 0; null for a dimension other than 1, 2 or 3 or a negative k.
Polynomial AllocPol(int dim, int k);
// Releases a record (null accepted; another dimension releases nothing); returns 1.
int FreePol(int dim, int k, Polynomial P);
// The three-variable record, directly (the same table AllocPol(3, k) gives).
Polynomial AllocPol3D(int k);
int FreePol3D(int k, Polynomial P);

// The value at the point x (dim doubles) by nested Horner schemes, x outermost; 0 for another
// dimension.
double EvalPolHorner(int dim, int k, const Polynomial P, const double* x);

// One line of the terms in lexicographic order of the exponents (x outermost), each " +%lg" or
// " %lg" followed by its monomial, terms at or below 1e-5 (d 1), 1e-9 (d 2), 1e-7 (d 3) in absolute
// value left out, then a line feed; nothing for another dimension. Returns 1.
int PrintPol(int dim, int k, const Polynomial P);
// The same line written to `file`: d 1 as above; d 2 every coefficient with " +%lf" / " %lf"; d 3
// with " +%lf" / " %lf" above 1e-5. Returns 1.
int fPrintPol(std::FILE* file, int dim, int k, const Polynomial P);

// Q = dP/d(variable comp) (0 x, 1 y, 2 z) for dim 2 or 3, Q of degree at least k - 1; entries of
// Q outside degree k - 1 are left as they are; dim 1 computes nothing. A comp beyond the last
// variable prints "  ## ERROR: DerivPol: component exceeds dimension" and returns 0 with Q
// untouched (k >= 1; a degree below 1 writes and reports nothing). Returns 1 otherwise.
int DerivPol(int dim, int comp, int k, const Polynomial P, Polynomial Q);

// Exact binomial coefficient n! / (p! (n - p)!) (0 when p is outside 0..n), and the multinomial
// n! / (p! q! r!) with n = p + q + r, at every degree the 64-bit range holds (n <= 60).
std::int64_t qwk_binom(int n, int p);
std::int64_t qwk_multinom(int p, int q, int r);
