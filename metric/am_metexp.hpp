// Logarithm and exponential of arrays of metric tensors, in place, the isotropic metric of one
// value, and the writer of a metric held as logarithms. A metric is 6 doubles m11, m12, m13, m22, m23, m33; its logarithm (the `logmet` layout)
// is R diag(log l1, log l2, log l3) R^T with l the eigenvalues and R the eigenvectors. Arrays are
// column views (one tensor per column, leading dimension at least 6), entries numbered from 1.
// A count of 0 or less changes nothing. A failed eigen-decomposition ends the run (code 15).
#pragma once
#include <string_view>

#include "support/cols.hpp"

// Logarithm of entries 1..n. A non-positive eigenvalue is reported (two lines per eigenvalue) and
// replaced by max(1e-12, |l|) before its logarithm.
void getlogmet_(int n, Cols<double> met);
// Exponential of entries 1..n.
void getexpmet_(int n, Cols<double> met);
// Logarithm of the positive eigenvalues only, the others kept as they are; silent.
void getlogmet2_(int n, Cols<double> met);
// met = (value, 0, 0, value, 0, value); pass 1/h^2 for a size h.
void sethmax3_(double* met, double value);

// Writes a metric held as logarithms (6 per vertex): the exponential of each tensor, written as
// gmfwrtmet_ writes a metric.
bool gmfwrtmetlog_(std::string_view name, int ndim, int npoin, Cols<const double> logmet);
