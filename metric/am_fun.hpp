// Analytic test functions of the Hessian recovery ("-fun" 10 and above), their exact derivatives,
// and the error statistics of recovered Hessians against the exact ones.
//
// With r = sqrt(y^2 + z^2), the distance to the x axis:
//   10 to 13  1 - exp(-lambda |r - 1|), lambda = 10, 100, 1000, 10000 (the derivatives are those of
//             1 - exp(-lambda (r - 1)), and are not finite on the x axis)
//   14        x^2 - y^2 + 2 z^2 (Hessian diag(2, -2, 4))
//   15        1 where x <= 0, else 0 (zero derivatives)
//   others    0
// Hessians are 6 doubles in the order h11, h12, h13, h22, h23, h33.
#pragma once

#include "support/cols.hpp"

// Prints the formula of function n, then a line of four blanks.
void am_printfun_(int n);
// The value, gradient (3) and Hessian (6) of function n at the point p.
void am_evalfun_(int n, const double* p, double& value);
void am_evalgra_(int n, const double* p, double* grad);
void am_evalhes_(int n, const double* p, double* hes);
// The derivatives of 1 - exp(-lambda (r - 1)) for any rate lambda.
void gradfun1013_(double lambda, double y, double z, double& dfdy, double& dfdz);
void hessfun1013_(double lambda, double y, double z, double& h22, double& h23, double& h33);

// The size ratios along m directions (3 doubles each) of the metrics of H2 and H1, each built with
// the eigenvalues max(|lambda|, 1/hmax^2): sqrt(d^T M2 d / d^T M1 d), 1 where d^T M1 d is 0.
void am_errorhesdir_(int m, const double* h1, const double* h2, double hmax, const double* dirs, double* ratios);

// Error statistics of the recovered Hessians `hes` of the np vertices against the exact ones of
// function n (nothing when n < 1): along the three eigen-directions of the exact Hessian (largest,
// middle, smallest magnitude) the size ratio of the recovered to the exact metric, as extremes and
// as a histogram of the interior vertices (`lpoib` 0; the extremes of the boundary vertices are
// reported apart), and the weighted norms of the exact Hessian and of the error. The sums are
// appended as one record to the file "hessian_error.dat" of the working directory. A vertex whose
// exact Hessian is not finite (functions 10 to 13 on the x axis) is left out.
void am_staterr_(int n, int np, Cols<const double> coord, Vec1<const int> lpoib, Vec1<const double> w,
                 Cols<const double> hes);
