// The two-phase tableau simplex of small dense linear programs: maximise a(1,1) + sum a(1,k+1) x_k
// over x >= 0 under m1 constraints b_i + sum a(i+1,k+1) x_k >= 0, then m2 of the kind <= 0, then m3
// equalities, every b_i = a(i+1,1) non-negative (the coefficients carry the sign that moves them to
// the right of b_i).
//
// The tableau is a column view of leading dimension mp >= m + 2 and at least n + 1 columns, entries
// numbered from 1; row m + 2 is work space. Variables 1..n are the caller's, n + i the slack,
// surplus or artificial variable of constraint i. On return izrov (n) lists the non-basic variables
// (column k + 1 belongs to izrov(k)) and iposv (m) the basic ones (variable iposv(i) has the value
// a(i+1,1)).
#pragma once
#include "support/cols.hpp"

// Capacity of the two work lists (candidate columns, flags of the at-least constraints).
inline constexpr int kSimplexWork = 200;
// Pivot tolerance: 1e-12 in single precision, widened.
inline constexpr double kSimplexEps = double(1e-12f);

// Results in icase.
inline constexpr int kSimplexOptimum = 0;      // finite optimum, a(1,1)
inline constexpr int kSimplexUnbounded = 1;    // the objective is unbounded
inline constexpr int kSimplexInfeasible = -1;  // no feasible point
inline constexpr int kSimplexBadCounts = -2;   // m != m1 + m2 + m3 ("bad input constraint counts in simplex")
inline constexpr int kSimplexBadTableau = -3;  // a negative right-hand side ('bad input "tableau" in simplex')
inline constexpr int kSimplexTooLarge = -4;    // n or m2 above kSimplexWork (INCREASE line)

// Solves the program in place. The input errors print their line and return at once with their
// own icase; nothing else is set then.
void simplex_(Cols<double> a, int m, int n, int m1, int m2, int m3, int& icase, Vec1<int> izrov, Vec1<int> iposv);

// Pivot column: over the nll columns listed in ll, the entry of row mm + 1 of largest value
// (iabf = 0) or largest magnitude (iabf != 0); kp its column, bmax the signed entry. nll <= 0 gives
// bmax = 0 and leaves kp. Ties keep the first column listed.
void simp1_(Cols<const double> a, int mm, const int* ll, int nll, int iabf, int& kp, double& bmax);
// Pivot row of column kp + 1 by the ratio test over rows 2..m+1 with an entry below -EPS, equal
// ratios broken lexicographically over the n columns; ip = 0 when there is none.
void simp2_(Cols<const double> a, int m, int n, int& ip, int kp);
// Exchange on the pivot a(ip+1, kp+1) over rows 1..i1+1 and columns 1..k1+1.
void simp3_(Cols<double> a, int i1, int k1, int ip, int kp);
