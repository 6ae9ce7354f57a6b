// Small dense Newton minimisers of one to three variables for the curved code, driven by reverse
// communication: the caller owns the loop, evaluates the cost, its gradient and (when asked) its
// Hessian at `x`, and calls again until `iflag` is 0 or below. All state lives in the caller's
// arguments and work arrays, so any number of minimisations may run side by side.
//
// Hessians are packed symmetric: (h11, h12, h22) in 2-D, (h11, h12, h13, h22, h23, h33) in 3-D.
#pragma once

// Newton direction with Hessian correction (2-D), blending with the scaled steepest descent by
// `theta` (2-D), optional averaging of oscillating descents (iavgdesc > 0, 2-D) and a backtracking
// line search. Calling order: iflag = 0 and call; then while ierro <= 0 and iflag > 0: evaluate f,
// grad (and hess when ihess is 1) at x and call again. The result is xopt / fopt (the best point
// evaluated), not x. rwrk needs at least 11 nvar + 3 reals (" ## Error nrwrk < " and ierro 3 below);
// iwrk 3 integers. ierro: 0, -1 after an accepted line-search step (information), 1 for a 1-D
// second derivative of 2^-52, 2 for a singular Hessian. iflag 0 once iter passes itermax. An
// averaged point that evaluates worse than the best point met is dropped: x returns to the best
// point (iflag 1) for a Newton step from there.
void optim_newton_drivertype_searchdir_(int nvar, double* x, double f, const double* grad, double* hess,
                                        double gtol, double stpmin, int iavgdesc, double c1, double c2,
                                        double theta, int& iter, int itermax, int iverb, int& iflag,
                                        int& ihess, int nrwrk, double* rwrk, int niwrk, int* iwrk,
                                        double* xopt, double& fopt, int& ierro);

// Full Newton steps without line search; steps along Hessian eigenvectors of eigenvalue below 2^-52
// are cancelled (ierro 4 in 2-D, 5 in 3-D when every eigenvalue is). iflag stays 1 while iterating
// and becomes 0 once iter passes itermax: the caller sees convergence through the step length.
void optim_newton_drivertype_(int nvar, double* x, double f, const double* grad, const double* hess, double gtol,
                              int& iter, int itermax, int& iflag, int iverb, double* xopt, double& fopt,
                              int& ierro);

// The cost of the callback form: value, gradient and packed Hessian at x; ierro > 0 stops.
using NewtonCost = void (*)(int nvar, const double* x, double& f, double* grad, double* hess, void* data,
                            int& ierro);
// Callback-driven full-step Newton; iconv 1 when the step fell to gtol. optim_newton_ refuses a
// count outside 1..3 (its line, nothing done); optim_newton_maninv_ does not check it.
void optim_newton_(int nvar, double* x, double gtol, int itermax, NewtonCost fcn, void* data, double& f,
                   int& iconv, int& ierro);
void optim_newton_maninv_(int nvar, double* x, double gtol, int itermax, NewtonCost fcn, void* data, double& f,
                          int& iconv, int& ierro);

// The averaging of oscillating descents: from four stored points and directions (nvar values a
// slot, slots 1..4, islot the oldest), the averaged direction dnew and the point xnew pushed along
// it (the push only for nvar <= 2). ierro 1 when a stored direction (or the average) is too short.
void avg_oscillating_descents_(int nvar, int islot, const double* xring, double* xnew, const double* dring,
                               double* dnew, int& ierro);

// The value at t = 3 of the parabola through the points of slots i1, i2, i3 at t = 0, 1, 2
// (npts = 3, 1 <= i1 <= 3); otherwise xnext is left unchanged.
void guess_next_(int nvar, int npts, int i1, const double* xring, double* xnext);
