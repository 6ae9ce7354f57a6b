// Taylor coefficients of inverse functions, order by order from the Faa di Bruno identities of the
// composition of the inverse with the forward map (orders 2..m, m <= 6).
#pragma once
#include <cstdint>

#include "xov/xov_types.hpp"

// One variable: a[0..m] the forward coefficients (a[i] = f^(i)(0)/i!), r[0] = 0 and r[1] = 1/a[1]
// set by the caller; fills r[2..m]. 1, or 0 when m > 6 (after "faa di Bruno formula not
// implemented for deg %d") or when a[1]^n vanishes (|.| < 1e-12); m <= 1 returns 1 at once.
int vardoa_ComputeInverseFunctionHighOrderDerivatives1D(int m, const double* a, double* r);
// Two variables: forward and inverse are two triangular tables of 36 reals each (the coefficient
// of x^(i-j) y^j at i(i+1)/2 + j), the inverse filled to order 1 by the caller; fills orders 2..m
// of both inverse components. 1, or 0 when m > 6 (the same message) or a system is singular.
int vardoa_ComputeInverseFunctionHighOrderDerivatives2D(int m, const double* forward, double* inverse);
// n! comes from the display interface (factorial, xov/xov_types.hpp).
// x^n for an integer n (powers of 1/x for a negative n).
double powint(int n, double x);
