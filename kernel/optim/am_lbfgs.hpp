// The limited-memory BFGS minimiser (Liu and Nocedal) with the line search of More and Thuente, by
// reverse communication: the minimiser never evaluates the function; it returns to its caller with
// a request code whenever it needs the value and the gradient at a new point (or the diagonal of
// the initial inverse Hessian), and the caller calls it again with the same arguments.
//
// Calling order: set X, evaluate F and G, set iflag = 0, then loop: call lbfgs_; on iflag 1
// evaluate F and G at the new X and call again; on 2 fill hdiag and call again; on 0 stop with the
// solution; on a negative value stop with a failure (X, F and G stay at the last point evaluated).
// The caller bounds the number of iterations; the minimiser has none.
//
// The iteration state lives in a record that the caller owns and leaves untouched between calls, so
// that any number of minimisations can run side by side (one record each). Logical flags are ints
// of which the lowest bit is read. Output units: every positive unit is standard output.
#pragma once

// State of one More-Thuente line search between its evaluations.
struct LineSearchState {
  double stx = 0, fx = 0, dgx = 0;  // best step so far, its value and derivative
  double sty = 0, fy = 0, dgy = 0;  // other end of the interval
  double stmin = 0, stmax = 0;
  double dginit = 0, dgtest = 0, finit = 0, width = 0, width1 = 0;
  double dg = 0, ftest1 = 0;  // of the last evaluation (a resumed search of the CG family reads them)
  bool brackt = false, stage1 = false;
  int infoc = 0;
};

// State of one L-BFGS minimisation.
struct LbfgsState {
  int iter = 0, nfun = 0, point = 0, ispt = 0, iypt = 0, npt = 0, bound = 0, cp = 0;
  int maxfev = 0, info = 0, nfev = 0;
  bool finish = false;
  double ys = 0, yy = 0, stp = 0, stp1 = 0, gnorm = 0, ftol = 0;
  LineSearchState ls;
};

// Work entries that lbfgs_ needs for n variables and m pairs: n (2m + 1) + 2m.
inline long long lbfgs_work_size(int n, int m) { return (long long)n * (2LL * m + 1) + 2LL * m; }

// One step of the reverse-communication loop.
//   n, m       variables and stored correction pairs, both positive (else iflag = -3, X untouched)
//   x, f, g    the point, its value and gradient (supplied by the caller at each request 1)
//   diagin     true: the caller supplies the diagonal at each iteration (request 2)
//   hdiag      the diagonal (n); also the line search's copy of X, overwritten between requests
//   prtctl     print controls: [0] < 0 nothing, 0 first and last iteration, k > 0 every k-th;
//              [1] detail (0 lines, 1 also initial X and G, 2 also X, 3 also G)
//   eps        success when |G| <= eps max(1, |X|)
//   xtol       relative width of the line search's interval of uncertainty (>= 0)
//   work       n (2m + 1) + 2m doubles, untouched by the caller between calls
//   iflag      request code: 1 resume after an evaluation, 2 resume after the diagonal, any other
//              value starts; out 0 converged, 1 evaluate, 2 diagonal, -1 line search failed,
//              -2 diagonal entry not positive, -3 n or m not positive
//   gtol       curvature tolerance; a value <= 1e-4 is reset to 0.9 in the caller's variable
//   stpmin, stpmax  step bounds of the line search
void lbfgs_(int n, int m, double* x, double f, const double* g, int diagin, double* hdiag, const int* prtctl,
            double eps, double xtol, double* work, int& iflag, int prtunit, int errunit, double& gtol, double stpmin,
            double stpmax, LbfgsState& st);

// The line search along s from x with trial step stp (in/out), work copy wa (n) of the start point.
// info: -1 on re-entry after an evaluation, anything else starts; out -1 evaluate at x, 0 bad input
// or not a descent direction (with its message on errunit), 1 both conditions met, 2 interval
// below xtol, 3 maxfev evaluations, 4 at stpmin, 5 at stpmax, 6 rounding prevents progress.
void mcsrch_(int n, double* x, double f, const double* g, const double* s, double& stp, double ftol, double xtol,
             int maxfev, int& info, int& nfev, double* wa, int prtunit, int errunit, double gtol, double stpmin,
             double stpmax, LineSearchState& ls);

// One safeguarded step: (stx, fx, dx) the best step, (sty, fy, dy) the other end, (stp, fp, dp) the
// trial; updates the interval and brackt and returns the next trial in stp, the case (1 to 4) in
// info, 0 when the input is inconsistent and nothing changed.
void mcstep_(double& stx, double& fx, double& dx, double& sty, double& fy, double& dy, double& stp, double fp,
             double dp, bool& brackt, double stpmin, double stpmax, int& info);

// The iteration printout on unit prtunit.
void lb1_(const int* prtctl, int iter, int nfun, double gnorm, int n, int m, const double* x, double f,
          const double* g, double stp, bool finish, int prtunit);
