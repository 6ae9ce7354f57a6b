// Report files of a run's statistics: the one-row table of a volume optimisation, the anisotropy
// histograms of a metric field, and the check of the 3 x 3 eigen-solver against Jacobi rotations.
#pragma once
#include <cstdint>
#include <string_view>

struct msh;

// Writes "vardoa_optim_noreg.txt" (emptied first: each call leaves one row): one LaTeX table row
// with the name, the accumulated wall-clock time of the timer (" none " without one: a null
// handle or a handle holding 0), the first five entries of `quality` and the first four of
// `length`. Nothing for a null mesh record or one that is not initialised. Returns whether the
// file was written; a file that cannot be created is said so.
bool vardoa_voloptimnoreg_(const msh* mesh, std::string_view name, const int64_t* timer, const double* quality,
                           const double* length);

// The anisotropy of the metric of each of n tetrahedra (6 doubles each): the ratio
// sqrt(largest / smallest eigenvalue) and the quotient sqrt(largest^2 / (smallest * middle)), with
// their minimum, maximum, mean and (verbosity above 4) histograms; with `latex` at least 1 the same
// as tables in "ratio.tex". Returns 0; 1 (after its two error lines, nothing further printed or
// written) at the first metric that is not positive definite; 2 when "ratio.tex" cannot be created.
int vardoa_metricratio(int verbosity, int latex, int n, const double* met);

// Decomposes the symmetric matrix a (9 doubles by columns) with eigen3_ and with Jacobi rotations,
// prints both sets of eigenvalues and the rotation count, and returns d = diag(eigenvalues of
// eigen3_) and v = the transposed eigenvector matrix (one eigenvector per row). Returns the count.
int tst_Eig3DJacobi(const double* a, double* v, double* d);
