// Growth of one metric along one step: the metric that a point imposes at a distance when sizes may
// grow by a factor beta per unit length (the law of the size gradation), without intersecting it
// with anything.
#pragma once

// Growth laws.
inline constexpr int kGrowIsotropic = 1;    // every size h grows to h + |u| ln(beta)
inline constexpr int kGrowAnisotropic = 2;  // the whole metric scaled by one factor
inline constexpr int kGrowMixed = 3;        // 7/8 of the anisotropic divisor, 1/8 of the isotropic one

// Grows the metric `met` (6 doubles) along the vector u: lnbeta = ln(beta); r = ln(beta) |u|, the
// caller's Euclidean step (the distance argument is not used). With a = 1 + ln(beta) sqrt(u^T M u)
// and lambda the eigenvalues of M:
//   law 2: lambda / a^2;  law 3: lambda / (a^1.75 (1 + r sqrt|lambda|)^0.25);
//   any other law (1 in particular): lambda / (1 + r sqrt|lambda|)^2.
// Outputs: the eigenvalues (3, ascending) and eigenvectors (3x3, one per column) of M, the grown
// eigenvalues and the grown metric R diag(grown) R^T. ierr 1 when M cannot be decomposed (after the
// decomposition's own line): the grown eigenvalues and metric are then not written.
void am_growmetric_(int law, double lnbeta, double distance, double r, const double* u, const double* met,
                    double* eigval, double* eigvec, double* grown, double* grownval, int& ierr);

// The same growth from a decomposition of M already made (eigenvalues and eigenvectors as eigen3e_
// gives them): writes the grown eigenvalues and the grown metric. For callers that grow one metric
// along many steps.
void am_growmetricdec_(int law, double lnbeta, double r, const double* u, const double* met, const double* eigval,
                       const double* eigvec, double* grown, double* grownval);
