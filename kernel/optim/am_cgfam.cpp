/*
 * Minimises a function by nonlinear conjugate gradients in reverse communication: the routine
 * never evaluates the function but returns to its caller for values. cgfam_ starts on an iflag
 * other than 1 or 2. It returns 1 when f and g are needed at the new x, and 2 when an iteration is
 * complete and the caller may set finish; negative values are failures. Progress between calls
 * lives in CgState, d, gold and wa, so the caller must leave these untouched until the run ends.
 */
#include "kernel/optim/am_cgfam.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kernel/optim/am_mtsearch.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

constexpr double kFtol = 1e-4;
constexpr double kGtol = 0.1;
constexpr double kXtol = 1e-17;
constexpr double kStpmin = 1e-15;
constexpr double kStpmax = 1e20;
constexpr int kMaxfev = 400;
constexpr int kMaxDescentTries = 5;

void print_vector(const double* v, int n) {
  char b[24];
  for (int i = 0; i < n; ++i) kprintf("  %s\n", fmt_d(v[i], b));
}

}  // namespace

void cstepm_(double& stx, double& fx, double& dx, double& sty, double& fy, double& dy, double& stp, double fp,
             double dp, bool& brackt, double stpmin, double stpmax, int& info) {
  mcstep_(stx, fx, dx, sty, fy, dy, stp, fp, dp, brackt, stpmin, stpmax, info);
}

// The slope along s at the start comes in as dginit, and the slope at the trial point goes out
// through dgout. The mode is rebuilt on every call, so what a suspended search must remember is in
// ls, not here.
void cvsmod_(int n, double* x, double f, const double* g, const double* s, double& stp, double ftol, double gtol,
             double xtol, double stpmin, double stpmax, int maxfev, int& info, int& nfev, double* wa, double dginit,
             double& dgout, LineSearchState& ls) {
  MtSearchMode mode;
  mode.cg = true;
  mode.dginit = dginit;
  mode.dgout = &dgout;
  mt_search(n, x, f, g, s, stp, ftol, gtol, xtol, stpmin, stpmax, maxfev, info, nfev, wa, ls, mode);
}

void cgcd_() {}

void cgbd_(const int* prtctl, int iter, int nfun, double gnorm, int n, const double* x, double f, const double* g,
           double stp, bool finish, int, int, double, double, double beta) {
  char b1[24], b2[24], b3[24], b4[24];
  const char* header = "   I  NFN    FUNC       GNORM      STEPLEN    BETA";
  const char* dashes = " ----------------------------------------------------";
  if (iter == 0) {
    kline("*************************************************");
    kprintf(" N=%5d\n", n);
    kline("");
    kline("INITIAL VALUES:");
    kprintf(" F= %s   GNORM= %s\n", fmt_d(f, b1), fmt_d(gnorm, b2));
    if (prtctl[1] >= 1) {
      kline(" VECTOR X= ");
      print_vector(x, n);
      kline(" GRADIENT VECTOR G= ");
      print_vector(g, n);
    }
    kline("*************************************************");
    kline("");
    kline(header);
    kline(dashes);
    return;
  }
  // With prtctl[0] = 0 only iteration 1 and the final one get a row; with 5, iterations 1, 6, 11
  // and so on, plus the final one.
  if (prtctl[0] == 0 && iter != 1 && !finish) return;
  if (prtctl[0] != 0 && (iter - 1) % prtctl[0] != 0 && !finish) return;
  // Printed vectors break up the table, so its header is repeated before the next row.
  if (prtctl[1] > 1 && (prtctl[0] > 0 ? iter > 1 : finish)) {
    kline("");
    kline(header);
    kline(dashes);
  }
  kprintf("%4d %3d  %s  %s  %s  %s\n", iter, nfun, fmt_d(f, b1), fmt_d(gnorm, b2), fmt_d(stp, b3, 8, 1),
          fmt_d(beta, b4, 8, 1));
  if (prtctl[1] == 2 || prtctl[1] == 3) {
    kline(" VECTOR X= ");
    print_vector(x, n);
    if (prtctl[1] == 3) {
      kline(" GRADIENT VECTOR G= ");
      print_vector(g, n);
    }
  }
  if (finish) {
    kline(" SUCCESSFUL CONVERGENCE (NO ERRORS).");
    kline(" IFLAG = 0");
  }
}

void cgfam_(int n, double* x, double f, const double* g, double* d, double* gold, const int* prtctl, double,
            double* wa, int& iflag, int irest, int method, int finish, CgState& st) {
  enum class Entry { start, line_search, iteration_done } at = Entry::start;
  if (iflag == 1) at = Entry::line_search;
  else if (iflag == 2) at = Entry::iteration_done;

  if (at == Entry::start) {
    st.iter = 0;
    if (n < 1) {
      iflag = -3;
      return;
    }
    st.nrst = st.im = st.ndes = 0;
    // Starts at 1 because the caller evaluated f and g before the first call.
    st.nfun = 1;
    st.newstep = true;
    for (int i = 0; i < n; ++i) d[i] = -g[i];
    st.gnorm = std::sqrt(blas_dot(n, g, g));
    // Scales the first trial step so that the first move along -g has length 1, whatever the size
    // of the gradient.
    st.stp1 = 1.0 / st.gnorm;
    st.ftol = kFtol, st.gtol = kGtol, st.xtol = kXtol;
    st.stpmin = kStpmin, st.stpmax = kStpmax, st.maxfev = kMaxfev;
    if (prtctl[0] >= 0)
      cgbd_(prtctl, st.iter, st.nfun, st.gnorm, n, x, f, g, st.stp, false, st.ndes, st.im, st.betafr, st.betapr,
            st.beta);
  } else if (at == Entry::iteration_done) {
    const bool done = (finish & 1) != 0;
    if (prtctl[0] >= 0)
      cgbd_(prtctl, st.iter, st.nfun, st.gnorm, n, x, f, g, st.stp, done, st.ndes, st.im, st.betafr, st.betapr,
            st.beta);
    if (done) {
      iflag = 0;
      return;
    }
  }

  // A resumed line search must skip this block: it would overwrite gold and the starting slope
  // while x is already at a trial point.
  if (at != Entry::line_search) {
    // A new iteration.
    ++st.iter;
    ++st.nrst;
    st.info = 0;
    st.nfev = 0;
    std::copy(g, g + n, gold);
    st.dg = st.dgold = blas_dot(n, d, g);
    // Assumes the same first-order change as in the last step: slope -4 with step 0.5 gives dg0 =
    // -2, so a new slope of -1 tries step 2. After a restart the trial step is 1.
    st.stp = st.newstep ? 1.0 : st.dg0 / st.dg;
    if (st.iter == 1) st.stp = st.stp1;
    st.ides = 0;
    st.newstep = false;
  }

  for (;;) {
    cvsmod_(n, x, f, g, d, st.stp, st.ftol, st.gtol, st.xtol, st.stpmin, st.stpmax, st.maxfev, st.info, st.nfev, wa,
            st.dg, st.dgout, st.ls);
    if (st.info == -1) {
      iflag = 1;
      return;
    }
    if (st.info != 1) {
      iflag = -1;
      return;
    }
    st.gg = blas_dot(n, g, g);
    // gnorm still belongs to the previous iterate here. With gold = (2,0) and g = (1,1), betapr is
    // (2 - 2) / 4 = 0 while betafr is 2 / 4 = 0.5.
    st.betapr = (st.gg - blas_dot(n, g, gold)) / (st.gnorm * st.gnorm);
    // A restart leaves nrst at 0, which forces beta to 0 below and so a steepest descent
    // direction.
    if (irest == 1 && st.nrst > n) {
      st.nrst = 0;
      st.newstep = true;
      break;
    }
    // The left side is the slope of the next direction -g + betapr d, so a negative value means
    // descent.
    if (method == 1 || st.dgout * st.betapr - st.gg < 0.0) break;
    // The next direction would not descend: continue the same line search for a further step.
    if (prtctl[0] >= 0) kprint("no descent");
    if (++st.ides > kMaxDescentTries) {
      iflag = -2;
      return;
    }
  }

  st.nfun += st.nfev;
  st.ndes += st.ides;
  st.betafr = st.gg / (st.gnorm * st.gnorm);
  if (st.nrst == 0) {
    st.beta = 0.0;
  } else if (method == 1) {
    st.beta = st.betafr;
  } else if (method == 2) {
    st.beta = st.betapr;
    if (st.betapr < 0.0) ++st.im;
  } else if (method == 3) {
    if (st.betapr < 0.0) ++st.im;
    st.beta = std::max(0.0, st.betapr);
  }
  // Overwrites d, so dg0 below relies on the slope saved in dgold.
  for (int i = 0; i < n; ++i) d[i] = -g[i] + st.beta * d[i];
  st.dg0 = st.dgold * st.stp;
  st.gnorm = std::sqrt(blas_dot(n, g, g));
  iflag = 2;
}
