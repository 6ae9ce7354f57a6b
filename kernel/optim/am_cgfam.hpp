// The nonlinear conjugate-gradient family of Gilbert and Nocedal by reverse communication: a new
// direction d = -g + beta d_old with beta of Fletcher-Reeves (method 1), Polak-Ribiere (2) or
// positive Polak-Ribiere (3), an optional restart along the steepest descent every n iterations,
// and the More-Thuente line search modified so that every new direction descends.
//
// Calling order: set X, evaluate F and G, iflag = 0, then loop: call cgfam_; on iflag 1 evaluate F
// and G at the new X and call again; on 2 an iteration is complete (X, F, G the new iterate, D the
// next direction): test convergence, set finish and call again; on 0 stop; on a negative value stop
// with a failure. The state lives in a caller-owned record, one per minimisation.
#pragma once
#include "kernel/optim/am_lbfgs.hpp"

struct CgState {
  int iter = 0, nfun = 0;  // iterations and function evaluations (the first is the caller's)
  double gnorm = 0, stp1 = 0, ftol = 0, gtol = 0, xtol = 0, stpmin = 0, stpmax = 0, stp = 0;
  double betafr = 0, betapr = 0, beta = 0, dg = 0, dgold = 0, dg0 = 0, dgout = 0, gg = 0;
  int nrst = 0, im = 0, ndes = 0, maxfev = 0, info = 0, nfev = 0, ides = 0;
  bool newstep = false;  // the next step length starts from 1
  LineSearchState ls;
};

// One step of the loop.
//   n          variables (< 1: iflag -3)
//   x, f, g    the point, its value and gradient
//   d, gold    out: the search direction, the gradient at the start of the iteration (n each)
//   prtctl     print controls as lbfgs_'s
//   eps        not read (the caller tests convergence)
//   wa         work (n), the line search's copy of X
//   iflag      1 resume after an evaluation, 2 resume after the convergence test, other start;
//              out 0 finished, 1 evaluate, 2 iteration complete, -1 line search failed,
//              -2 no descent after 5 continuations, -3 n not positive
//   irest      1: restart along -g when more than n iterations passed since the last restart
//   method     1, 2 or 3 (see above)
//   finish     set by the caller before a call with iflag 2: true ends the minimisation
void cgfam_(int n, double* x, double f, const double* g, double* d, double* gold, const int* prtctl, double eps,
            double* wa, int& iflag, int irest, int method, int finish, CgState& st);

// The modified line search along s from x: dginit is the slope at the start (not negative: info 0
// at once), dgout receives G.S at the last evaluated point at every end, the first trial is never
// accepted without a further step, and info 1 on entry resumes the search for a further step.
// info: -1 and 1 resume, any other value starts; out as mcsrch_'s.
void cvsmod_(int n, double* x, double f, const double* g, const double* s, double& stp, double ftol, double gtol,
             double xtol, double stpmin, double stpmax, int maxfev, int& info, int& nfev, double* wa, double dginit,
             double& dgout, LineSearchState& ls);

// The safeguarded step, as mcstep_.
void cstepm_(double& stx, double& fx, double& dx, double& sty, double& fy, double& dy, double& stp, double fp,
             double dp, bool& brackt, double stpmin, double stpmax, int& info);

// The iteration printout on standard output.
void cgbd_(const int* prtctl, int iter, int nfun, double gnorm, int n, const double* x, double f, const double* g,
           double stp, bool finish, int ndes, int im, double betafr, double betapr, double beta);

// Does nothing.
void cgcd_();
