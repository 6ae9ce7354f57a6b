// The error model of a degree-k approximation turned into an anisotropic metric.
//
// Factorisation: the homogeneous degree-k part of a polynomial in two or three variables is written
// as a sum of monomials of degree k - 2 times quadratic forms, each form then replaced by its
// absolute value (same eigenvectors, absolute eigenvalues), a bound of the error that holds in every
// direction. Factors are numbered from 0 in the order of their exponent triples (i, j, l): i (power
// of x) ascending outermost, then j; l = k - 2 - i - j (0 in two variables).
//
// Simplex optimisation: among the metrics whose unit ball stays inside the set where the error model
// is at most 1, the one of smallest determinant, found on the logarithm of the metric by a sequence
// of linear programs over fixed sample directions.
//
// Metrics are packed (m11, m12, m22) in 2-D and (m11, m12, m13, m22, m23, m33) in 3-D. No routine
// keeps state: the CAD face tasks call them from several threads at once. None ends the process:
// refusals print their line and return 0.
#pragma once

#include <vector>

#include "highorder/qwk_pol.hpp"

// Sample directions: 21 of the upper half circle (0 to 180 degrees by 9, 7 significant digits) and 60
// points of the unit sphere.
extern const double qwk_msh_crd2[21][2];
extern const double qwk_msh_crd[60][3];

// Writes the factor count (k - 1 in 2-D, (k - 1) k / 2 in 3-D, 0 below degree 2), the factors (records
// of degree 2 in the dimension, only their quadratic coefficients non-zero) and the exponent triples
// (3 ints each). Only the coefficients of P of total degree k are read. Binomial and multinomial
// coefficients are exact. Returns 1; 0 when a factor cannot be decomposed (a coefficient that is not
// a number), for a degree above 60 (count 0) or for a dimension other than 2 or 3 (count not written).
int qwk_PolFactor(int dim, int k, const Polynomial P, int& count, Polynomial* factors, int* exponents);
int qwk_PolFactor2D(int k, const Polynomial P, int& count, Polynomial* factors, int* exponents);
int qwk_PolFactor3D(int k, const Polynomial P, int& count, Polynomial* factors, int* exponents);

// The metric of the error model: mode 0 one homogeneous polynomial of degree k (n = 1), mode 2 the n
// factors of qwk_PolFactor with their triples, mode 3 (2-D only) as mode 2 with the largest
// coefficient taken over 3n records. At most niter outer iterations; hmax the largest size. A null
// model (largest coefficient at most 1e-12) gives the null metric 1/hmax^2 on the diagonal. Returns 1;
// 0 after its message for an invalid mode, a mode-0 call with n != 1, a 3-D mode 3, a model that is
// not a number, or a result that is not positive definite (the dump of the model is printed; the
// metric then holds the last iterate).
int qwk_simplex(int dim, int k, int n, const Polynomial* polys, double* metric, int niter, double hmax,
                const int* exponents, int mode);

// Mode 0: |polys[0](x)|; modes 2 and 3: the sum over the n factors of |x1^i| |x2^j| |x3^l| times the
// factor's value at x (x of three doubles, the third 0 in 2-D). Another mode prints "  ## ERROR:
// qwk_evalf: invalid polynomial mode" and gives 0.
double qwk_evalf(int dim, int mode, const double* x, int k, int n, const int* exponents, const Polynomial* polys);
// Eigen-decomposition of a packed metric (eigenvector q at dim q .. dim q + dim - 1). Returns 1; 0
// for a failed decomposition or another dimension ("  ##ERROR : qwk_Eigen : invalid dimension").
int qwk_Eigen(int dim, const double* metric, double* eigenvalues, double* eigenvectors);
// metric = sum of lambda_q e_q e_q^T (nothing for another dimension).
void qwk_GetMetric(int dim, const double* eigenvalues, const double* eigenvectors, double* metric);
// out = A B A for packed symmetric matrices.
void qwk_MetProd2(const double* A, const double* B, double* out);
void qwk_MetProd3(const double* A, const double* B, double* out);

// The tableau of min c.x subject to A x >= b (A m x u by rows) from the admissible x0: m + 1 rows of
// 2u + m + 1 entries, (A | -A | -I | b - A x0) and the reduced costs (c | -c | 0 | 0) last, the m
// slack variables basic. 0 after the line naming the first constraint x0 violates.
int qwk_simplextableau(int m, int u, const double* A, const double* b, const double* c, const double* x0,
                       std::vector<double>& t, std::vector<int>& basic);

// Minimises c.x subject to A x >= b (m rows of u doubles, x free) from the admissible start x0 by a
// tableau simplex of at most 200 pivots; x receives the last admissible point reached (left as it is
// when no pivot is accepted). Returns 1, or 0 after "##ERROR : constraint1 ..." when x0 violates a
// constraint (x untouched).
int Simplexe(int m, int u, const double* A, const double* b, const double* c, const double* x0, double* x);
