// The More-Thuente line search shared by the two minimisers (private to kernel/optim).
#pragma once
#include "kernel/optim/am_lbfgs.hpp"

// The search of mcsrch_ (cg false) or of the conjugate-gradient family (cg true: the initial slope
// dginit is given and a non-descent direction is reported silently, the first trial is never
// accepted without a further step, dgout receives G.S at every end after an evaluation, and info 1
// on entry resumes the search as after an evaluation that met no test).
struct MtSearchMode {
  bool cg = false;
  double dginit = 0.0;
  double* dgout = nullptr;
  int errunit = 0;
};

void mt_search(int n, double* x, double f, const double* g, const double* s, double& stp, double ftol, double gtol,
               double xtol, double stpmin, double stpmax, int maxfev, int& info, int& nfev, double* wa,
               LineSearchState& ls, const MtSearchMode& mode);

// A real as the printouts write it: scientific with one digit before the point, 3 after, exponent
// letter D, right-aligned in w columns (w >= 10), in buf (at least 24 bytes).
const char* fmt_d(double v, char* buf, int w = 10, int digits = 3);
