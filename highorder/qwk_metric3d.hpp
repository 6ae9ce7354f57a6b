// Routines that examine the simplex metric optimisation and its 3-D variants: the log-metric
// constraint at sample points, the mean of a polynomial over the unit ball of a metric, a distance
// between metrics, the earlier form of the tableau simplex, a self-test; the 3-D intersection of
// several metrics and the push of a metric's largest size to an error level set; the random-direction
// and degree-1 simplex drivers. Metrics are packed (m11, m12, m13, m22, m23, m33); 3x3 matrices are 9
// doubles by rows. No state is kept and nothing ends the process: failures return 0 after their line.
#pragma once

#include <cstdint>

#include "highorder/qwk_pol.hpp"

// values[i] = p_i^T X p_i + |p_i|^2 ln |p_i|^2 for n points (3 doubles each), X all nine entries.
int EvalConstraintLog(const double* X, const double* points, int n, double* values);
// The mean of |P| (three variables, degree k) over the surface of the unit ball of M (64 x 64 Gauss
// points in longitude and latitude); 0 when M cannot be decomposed.
double qwk_EvalMetric(int k, const Polynomial P, const double* M);
// The mean over the pairs i < j of || (H_i M_j H_i^-1 + H_j M_i H_j^-1)/2 - I || (Frobenius, H the
// square root of a metric) for n consecutive metrics; 0 with fewer than two.
double qwk_compareMetric(int n, const double* metrics);
// Comparison of a sort in decreasing order of doubles: -1 when *a > *b, 1 when *a < *b, else 0.
int comp_cont(const void* a, const void* b);
// The earlier tableau simplex (the same problem as Simplexe: min c.x subject to A x >= b from the
// admissible x0): entering column the smallest reduced cost below 0, the point read once after the
// last of at most 200 pivots. Returns 1, or 0 for an inadmissible start; a zero pivot ends the pivots.
int SimplexeSAVE(int m, int u, const double* A, const double* b, const double* c, const double* x0, double* x);
// Factorises -15.5351 x^3 - 999.556 x^2 y + 8028.82 x y^2 - 12846.3 y^3, runs the simplex (50
// iterations, hmax 10000), prints "  Met 50: %lg %lg %lg" and "  Eig %lg %lg" and writes
// "IsoSurf.meshb". Returns 0.
int qwk_simplex_test();

// The largest ellipsoid inside the sampled boundary of the intersection of the unit balls of n
// metrics, by an iterated linear program on its logarithm (at most 50 passes). Returns 1; 0 after
// "  ## ERROR: cannot intersect metrics if one of them is not positive" and the metric's lines (out
// untouched).
int qwk_MetricIntersect(int n, const double* metrics, double* out);
// Mout = Min with its largest size moved until its unit ball meets the level set |P| = 1 of the
// homogeneous polynomial P (three variables, degree n), sampled on a 200 x 200 sphere grid and cut
// at 2 hmax; the push stops when the size no longer changes (at most 1000 passes) or reaches hmax.
// Returns 1; 0 when Min cannot be decomposed (Mout = Min).
int qwk_MetricPush(int n, const Polynomial P, const double* Min, double* Mout, double hmax);

// ntrials metrics of the homogeneous polynomial Q (three variables, degree m), each from K random
// sample directions, intersected into out (trials: the caller's ntrials x 6 work array). The
// directions come from the caller's generator state `seed` (the same seed repeats the sequence).
// A zero Q gives the null metric 1/hmax^2. Returns 1; 0 when a metric cannot be formed.
int qwk_RandomSimplex(int m, const Polynomial Q, double* out, int niter, int ntrials, double* trials, double hmax,
                      int K, std::uint32_t& seed);
// The metric of the quadratic form x^T |H| x of the Hessian record H (three variables, degree 2),
// over the table directions of the upper half sphere. Without a pass the start metric is written; a
// zero H gives the null metric. Returns 1; 0 when a metric cannot be formed.
int qwk_simplexP1(int m, const Polynomial H, double* out, int niter, double hmax);
