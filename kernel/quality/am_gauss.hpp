// Dense linear solve of a small system by Gauss elimination.
#pragma once

// Solves a x = b for the n x n matrix a (column-major, leading dimension n; n >= 1). a and b are
// first divided by the largest magnitude among a's entries (when it exceeds 1e-40), then reduced with
// row pivoting (the largest magnitude in the column, the upper row on a tie); both are overwritten.
// A pivot below 1e-40 prints "  ## ERROR: GAUSS: SINGULAR MATRIX " with the pivot and the bound, sets
// ierr to 1 and leaves x unwritten; ierr is 0 on success.
void gauss_(int n, double* a, double* b, double* x, int& ierr);
