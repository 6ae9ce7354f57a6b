// Derivative-free minimisation over a box by cyclic coordinate dichotomy, in a callback form and in
// a reverse-communication form (all state in the caller's arguments), and the two test functions
// of the small curved optimisers: the sphere and the 2-D Rosenbrock function.
//
// A coordinate search on variable i brackets [lower(i), upper(i)], evaluates both ends, then halves
// the interval: a midpoint worse than both ends ends the search on that coordinate; one better than
// both replaces the worse end (the lower end on equal values); otherwise it replaces the end it is
// worse than (the upper end when it is worse than the lower one, else the lower end). The search
// ends when the interval is no longer than `tol` (or can no longer be halved in floating point).
// Searches run over the coordinates 1, 2, ..., nvar, 1, ... from the start point clamped into the
// box; the best point and value seen are kept.
//
// xbnd holds (lower, upper) per variable: xbnd[2(i-1)], xbnd[2(i-1)+1] for variable i.
#pragma once

// The cost of the callback form at the point w; setting ierro > 0 stops the search after an
// interval end.
using DichoCost = double (*)(int nvar, const double* w, void* data, int& ierro);

// Callback form. x: the start point on entry, the best point seen on return; fopt the best value
// (1e30 in single precision before any evaluation). maxcyc coordinate searches, then iflag = 0;
// with maxcyc <= 0 the search ends (iflag = 0) after a whole cycle over the nvar coordinates that
// lowered no value. Returns at once when fcn sets ierro > 0 at an interval end (iflag untouched).
// nvar < 1: nothing evaluated, iflag = 0.
void optim_dichondseq_(int nvar, double* x, const double* xbnd, double tol, int maxcyc, DichoCost fcn, void* data,
                       double& fopt, int& iflag, int& ierro);

// Reverse-communication form: call with iflag = 0 and xopt the start point, then while iflag > 0
// evaluate f at x and call again. icyc, icoord, xm, xa, xb, fa, fb are the state between calls;
// xopt / fopt the best point and value seen. iflag 0 once icyc passes maxcyc > 0 (with maxcyc <= 0
// the caller ends the loop itself); any value outside 0..5 is left alone. ierro is cleared by the
// first call and not looked at afterwards.
void optim_dichondseq_drivertype_(int nvar, const double* xbnd, double tol, int& icyc, int maxcyc, int& icoord,
                                  double& xm, double& xa, double& xb, double& fa, double& fb, double* x, double f,
                                  double* xopt, double& fopt, int& iflag, int& ierro);

// The sphere function sum w_i^2 (ierro = 0): the cost of the dichotomy's callback form.
double fopt_testdicho_(int nvar, const double* w, void* data, int& ierro);

// The Rosenbrock function of two variables with r = x2 - x1^2: f = (1 - x1)^2 + 100 r^2, its
// gradient and its packed Hessian (h11, h12, h22) (ierro = 0): the cost of the callback Newton
// minimisers (NewtonCost).
void fopt_testnewton_(int nvar, const double* x, double& f, double* grad, double* hess, void* data, int& ierro);
