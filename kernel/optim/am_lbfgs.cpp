/*
 * Drives a minimisation as a resumable loop: lbfgs_ turns the gradient and the stored pairs into a
 * direction, mcsrch_ searches along it, and the accepted step becomes the newest pair. mcsrch_
 * forwards to mt_search, which also has a conjugate-gradient mode; mt_search keeps the interval in
 * LineSearchState and takes its next trial from mcstep_. Control goes back to the caller at an
 * evaluation or diagonal request and re-enters at the stage told by iflag and info. What must
 * outlive a return sits in the caller's records, work and hdiag, so these stay untouched while an
 * evaluation is pending.
 */
#include "kernel/optim/am_lbfgs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/optim/am_mtsearch.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

constexpr double kXtrapf = 4.0;           // extrapolation factor before a minimiser is bracketed
constexpr double kP5 = 0.5;               // bisection factor
constexpr double kP66 = 0.66;             // bracket shrink that avoids a bisection
// The float literal widened to double is not equal to kP66, so exchanging the two constants can
// change the iterates.
constexpr double kStepBound = double(0.66f);  // safeguard of mcstep_ from the best step
// Equal to kFtol: theory guarantees a step meeting both line search tests when ftol is below gtol,
// so lbfgs_ replaces a gtol at or under this floor by kGtolReset.
constexpr double kGtolFloor = 1e-4;
constexpr double kGtolReset = 0.9;
constexpr double kFtol = 1e-4;
constexpr int kMaxfev = 200;

// Six values to a line, the last line shorter; n <= 0 prints nothing.
void print_vector(const double* v, int n) {
  char line[6 * 12 + 2];
  int k = 0;
  while (k < n) {
    int len = 0;
    for (int j = 0; j < 6 && k < n; ++j, ++k) {
      char b[32];
      len += std::snprintf(line + len, sizeof line - std::size_t(len), "  %s", fmt_d(v[k], b));
    }
    kline(std::string_view(line, std::size_t(len)));
  }
}

}  // namespace

// Formats v in Fortran style: with 3 digits, 1.5e-5 gives 1.500D-05 and 1.5e-120 gives 1.500-120.
// buf needs room for 24 characters, since text and padding stop at 23 plus the terminator. A text
// longer than w is not cut to w.
const char* fmt_d(double v, char* buf, int w, int digits) {
  char t[40];
  if (!std::isfinite(v)) {
    std::snprintf(t, sizeof t, "%s", std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity"));
  } else {
    std::snprintf(t, sizeof t, "%.*E", digits, v);
    char* e = std::strchr(t, 'E');
    if (e) {
      // A three-digit exponent takes the place of the letter, as the formatted writes do.
      if (std::strlen(e + 2) > 2) std::memmove(e, e + 1, std::strlen(e));
      else *e = 'D';
    }
  }
  // Right-aligned in w columns (at most 23 characters in all).
  const int len = int(std::strlen(t)) < 23 ? int(std::strlen(t)) : 23;
  const int pad = w > len ? (w < 23 ? w : 23) - len : 0;
  std::memset(buf, ' ', std::size_t(pad));
  std::memcpy(buf + pad, t, std::size_t(len));
  buf[pad + len] = '\0';
  return buf;
}

// Fits a cubic and a quadratic or secant model to values and slopes at stx and stp, picks a step
// by case, then updates the interval. stx stays the end with the lowest value, which the case
// tests on fp and fx rely on.
void mcstep_(double& stx, double& fx, double& dx, double& sty, double& fy, double& dy, double& stp, double fp,
             double dp, bool& brackt, double stpmin, double stpmax, int& info) {
  info = 0;
  // The trial must lie strictly inside a bracket, and the slope at stx must fall towards stp. A
  // zero dx is turned away here too, which keeps dx / |dx| below defined.
  if ((brackt && (stp <= std::min(stx, sty) || stp >= std::max(stx, sty))) || dx * (stp - stx) >= 0.0 ||
      stpmax < stpmin)
    return;
  const double sgnd = dp * (dx / std::fabs(dx));
  bool bound = false;
  double stpf = 0.0;
  if (fp > fx) {
    // Case 1: a higher value; the minimum is bracketed. Cubic step or half-way to the quadratic one.
    info = 1;
    bound = true;
    // With stx 0, fx 0, dx -1, stp 1, fp 1, dp 4: theta is 0, gamma 2, the cubic step 3/9 = 0.333
    // and the quadratic one 0.25. The cubic is not the closer to stx, so stpf is their midpoint,
    // 0.292. Dividing by s before squaring keeps large slopes from overflowing.
    const double theta = 3.0 * (fx - fp) / (stp - stx) + dx + dp;
    const double s = std::max({std::fabs(theta), std::fabs(dx), std::fabs(dp)});
    double gamma = s * std::sqrt((theta / s) * (theta / s) - (dx / s) * (dp / s));
    if (stp < stx) gamma = -gamma;
    const double p = (gamma - dx) + theta;
    const double q = ((gamma - dx) + gamma) + dp;
    const double stpc = stx + (p / q) * (stp - stx);
    const double stpq = stx + ((dx / ((fx - fp) / (stp - stx) + dx)) / 2.0) * (stp - stx);
    stpf = std::fabs(stpc - stx) < std::fabs(stpq - stx) ? stpc : stpc + (stpq - stpc) / 2.0;
    brackt = true;
  } else if (sgnd < 0.0) {
    // Case 2: derivatives of opposite sign; bracketed. The farther of the cubic and secant steps.
    info = 2;
    const double theta = 3.0 * (fx - fp) / (stp - stx) + dx + dp;
    const double s = std::max({std::fabs(theta), std::fabs(dx), std::fabs(dp)});
    double gamma = s * std::sqrt((theta / s) * (theta / s) - (dx / s) * (dp / s));
    if (stp > stx) gamma = -gamma;
    const double p = (gamma - dp) + theta;
    const double q = ((gamma - dp) + gamma) + dx;
    const double stpc = stp + (p / q) * (stx - stp);
    const double stpq = stp + (dp / (dp - dx)) * (stx - stp);
    stpf = std::fabs(stpc - stp) > std::fabs(stpq - stp) ? stpc : stpq;
    brackt = true;
  } else if (std::fabs(dp) < std::fabs(dx)) {
    // Case 3: same sign, the derivative decreases in magnitude.
    info = 3;
    bound = true;
    const double theta = 3.0 * (fx - fp) / (stp - stx) + dx + dp;
    const double s = std::max({std::fabs(theta), std::fabs(dx), std::fabs(dp)});
    // The cubic may have no minimiser here, which makes the radicand negative; the clamp turns
    // that into gamma 0, and the next test then sends the cubic step to a bound.
    double gamma = s * std::sqrt(std::max(0.0, (theta / s) * (theta / s) - (dx / s) * (dp / s)));
    if (stp > stx) gamma = -gamma;
    const double p = (gamma - dp) + theta;
    const double q = (gamma + (dx - dp)) + gamma;
    const double r = p / q;
    double stpc;
    if (r < 0.0 && gamma != 0.0) stpc = stp + r * (stx - stp);
    else if (stp > stx) stpc = stpmax;
    else stpc = stpmin;
    const double stpq = stp + (dp / (dp - dx)) * (stx - stp);
    // Inside a bracket the step closer to the trial is the cautious choice; without one the
    // farther step is taken, to reach a bracket sooner.
    if (brackt) stpf = std::fabs(stp - stpc) < std::fabs(stp - stpq) ? stpc : stpq;
    else stpf = std::fabs(stp - stpc) > std::fabs(stp - stpq) ? stpc : stpq;
  } else {
    // Case 4: same sign, the derivative does not decrease in magnitude.
    info = 4;
    if (brackt) {
      const double theta = 3.0 * (fp - fy) / (sty - stp) + dy + dp;
      const double s = std::max({std::fabs(theta), std::fabs(dy), std::fabs(dp)});
      double gamma = s * std::sqrt((theta / s) * (theta / s) - (dy / s) * (dp / s));
      if (stp > sty) gamma = -gamma;
      const double p = (gamma - dp) + theta;
      const double q = ((gamma - dp) + gamma) + dy;
      stpf = stp + (p / q) * (sty - stp);
    } else {
      stpf = stp > stx ? stpmax : stpmin;
    }
  }
  // The new interval.
  if (fp > fx) {
    sty = stp, fy = fp, dy = dp;
  } else {
    // On a sign change the old best point becomes the other end, so it must be saved before the
    // next line overwrites it.
    if (sgnd < 0.0) sty = stx, fy = fx, dy = dx;
    stx = stp, fx = fp, dx = dp;
  }
  stpf = std::max(stpmin, std::min(stpmax, stpf));
  stp = stpf;
  if (brackt && bound) {
    // Keeps the next trial within about 0.66 of the way from stx to sty: with stx 0 and sty 1 a
    // proposed 0.9 becomes 0.66. Only cases 1 and 3 set bound.
    const double lim = stx + kStepBound * (sty - stx);
    stp = sty > stx ? std::min(lim, stp) : std::max(lim, stp);
  }
}

// Runs up to the next evaluation request or a final info. The first call stores the start point
// and slope, then places x at the trial; a resumed call tests the new f and g, refines the
// interval through mcstep_ and places x again. s, wa and ls must be unchanged between these calls.
void mt_search(int n, double* x, double f, const double* g, const double* s, double& stp, double ftol, double gtol,
               double xtol, double stpmin, double stpmax, int maxfev, int& info, int& nfev, double* wa,
               LineSearchState& ls, const MtSearchMode& mode) {
  const bool resume_eval = info == -1;
  const bool resume_step = mode.cg && info == 1;
  if (!resume_eval && !resume_step) {
    // Nonzero because mcstep_ has not run yet: a 0 here would make the trial below fall back to
    // stx.
    ls.infoc = 1;
    if (n <= 0 || stp <= 0.0 || ftol < 0.0 || gtol < 0.0 || xtol < 0.0 || stpmin < 0.0 || stpmax < stpmin ||
        maxfev <= 0) {
      info = 0;
      return;
    }
    // The slope must be strictly negative; zero and NaN both end the search with info 0 before x
    // is moved.
    ls.dginit = mode.cg ? mode.dginit : blas_dot(n, g, s);
    if (ls.dginit >= 0.0 || std::isnan(ls.dginit)) {
      if (!mode.cg) {
        kline("");
        kline("  THE SEARCH DIRECTION IS NOT A DESCENT DIRECTION");
      }
      info = 0;
      return;
    }
    ls.brackt = false;
    ls.stage1 = true;
    nfev = 0;
    ls.finit = f;
    // Slope of the sufficient-decrease line: ftol 1e-4 and dginit -2 give -2e-4, so a step of 1
    // must bring f to finit - 0.0002 or lower.
    ls.dgtest = ftol * ls.dginit;
    ls.width = stpmax - stpmin;
    ls.width1 = ls.width / kP5;
    std::copy(x, x + n, wa);
    ls.stx = ls.sty = 0.0;
    ls.fx = ls.fy = ls.finit;
    ls.dgx = ls.dgy = ls.dginit;
  } else {
    // A conjugate-gradient search resumed with info 1 has no new evaluation, so it continues from
    // these saved values; after an evaluation both are recomputed.
    double dg = ls.dg, ftest1 = ls.ftest1;
    if (resume_eval) {
      info = 0;
      ++nfev;
      dg = blas_dot(n, g, s);
      ftest1 = ls.finit + stp * ls.dgtest;
      ls.dg = dg, ls.ftest1 = ftest1;
      // The convergence tests, a later one overriding an earlier one.
      if ((ls.brackt && (stp <= ls.stmin || stp >= ls.stmax)) || ls.infoc == 0) info = 6;
      // Exact equality works because the clamp further down assigns the bound itself to stp.
      if (stp == stpmax && f <= ftest1 && dg <= ls.dgtest) info = 5;
      if (stp == stpmin && (f > ftest1 || dg >= ls.dgtest)) info = 4;
      if (nfev >= maxfev) info = 3;
      if (ls.brackt && ls.stmax - ls.stmin <= xtol * ls.stmax) info = 2;
      // Tested last so that success wins: a step that meets both conditions on evaluation number
      // maxfev still reports 1, not 3.
      if (f <= ftest1 && std::fabs(dg) <= gtol * (-ls.dginit) && (!mode.cg || nfev >= 2)) info = 1;
      if (info != 0) {
        if (mode.dgout) *mode.dgout = dg;
        return;
      }
    } else {
      info = 0;
    }
    // Stage one ends once the step gives sufficient decrease and a curvature of the right sign;
    // until then the step works on the function shifted by its sufficient-decrease line.
    if (ls.stage1 && f <= ftest1 && dg >= std::min(ftol, gtol) * ls.dginit) ls.stage1 = false;
    // Applies when the trial is no worse than the best step yet still lacks sufficient decrease.
    // Subtracting the line's slope t from values and derivatives makes mcstep_ look for a step
    // that satisfies the decrease test.
    if (ls.stage1 && f <= ls.fx && f > ftest1) {
      const double t = ls.dgtest;
      double fm = f - stp * t, fxm = ls.fx - ls.stx * t, fym = ls.fy - ls.sty * t;
      double dgm = dg - t, dgxm = ls.dgx - t, dgym = ls.dgy - t;
      mcstep_(ls.stx, fxm, dgxm, ls.sty, fym, dgym, stp, fm, dgm, ls.brackt, ls.stmin, ls.stmax, ls.infoc);
      // mcstep_ may have moved stx and sty, so the shift is undone at their new positions, not at
      // those used to apply it.
      ls.fx = fxm + ls.stx * t;
      ls.fy = fym + ls.sty * t;
      ls.dgx = dgxm + t;
      ls.dgy = dgym + t;
    } else {
      mcstep_(ls.stx, ls.fx, ls.dgx, ls.sty, ls.fy, ls.dgy, stp, f, dg, ls.brackt, ls.stmin, ls.stmax, ls.infoc);
    }
    if (ls.brackt) {
      // width1 is the bracket width from two updates ago. With widths 1.0, 0.8 and now 0.7, 0.7 >=
      // 0.66 * 1.0 holds and the next trial is the midpoint, which forces the bracket to shrink.
      if (std::fabs(ls.sty - ls.stx) >= kP66 * ls.width1) stp = ls.stx + kP5 * (ls.sty - ls.stx);
      ls.width1 = ls.width;
      ls.width = std::fabs(ls.sty - ls.stx);
    }
  }
  // The interval of uncertainty and the next trial.
  if (ls.brackt) {
    ls.stmin = std::min(ls.stx, ls.sty);
    ls.stmax = std::max(ls.stx, ls.sty);
  } else {
    // These limits bound the next mcstep_ call. Without a bracket they leave room to extrapolate:
    // stx 0 and stp 1 give the range 0 to 5.
    ls.stmin = ls.stx;
    ls.stmax = stp + kXtrapf * (stp - ls.stx);
  }
  stp = std::min(std::max(stp, stpmin), stpmax);
  // When the search can go no further, or one evaluation is left, that evaluation is spent at stx,
  // so the caller ends with x, f and g of the best step.
  if ((ls.brackt && (stp <= ls.stmin || stp >= ls.stmax)) || nfev >= maxfev - 1 || ls.infoc == 0 ||
      (ls.brackt && ls.stmax - ls.stmin <= xtol * ls.stmax))
    stp = ls.stx;  // the last trial is the best step so far
  // Rebuilt from the saved start point at each trial, so rounding errors do not add up.
  for (int j = 0; j < n; ++j) x[j] = wa[j] + stp * s[j];
  info = -1;
}

void mcsrch_(int n, double* x, double f, const double* g, const double* s, double& stp, double ftol, double xtol,
             int maxfev, int& info, int& nfev, double* wa, int /*prtunit*/, int errunit, double gtol, double stpmin,
             double stpmax, LineSearchState& ls) {
  MtSearchMode mode;
  mode.errunit = errunit;
  // The tolerances are ordered differently in the two signatures; they are all doubles, so a swap
  // would compile unnoticed.
  mt_search(n, x, f, g, s, stp, ftol, gtol, xtol, stpmin, stpmax, maxfev, info, nfev, wa, ls, mode);
}

void lb1_(const int* prtctl, int iter, int nfun, double gnorm, int n, int m, const double* x, double f,
          const double* g, double stp, bool finish, int /*prtunit*/) {
  // One buffer per number: fmt_d returns a pointer into its buffer, and all three must still hold
  // their text when the line is printed.
  char b1[24], b2[24], b3[24];
  const char* header = "   I   NFN    FUNC        GNORM       STEPLENGTH";
  if (iter == 0) {
    kline("*************************************************");
    kprintf("  N=%5d   NUMBER OF CORRECTIONS=%2d\n", n, m);
    kline("       INITIAL VALUES");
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
    kline("");
    return;
  }
  if (prtctl[0] == 0 && iter != 1 && !finish) return;
  if (prtctl[0] != 0) {
    // Counts from iteration 1: a control of 5 prints iterations 1, 6, 11 and the last.
    if ((iter - 1) % prtctl[0] != 0 && !finish) return;
    // Vectors printed after an earlier line break up the table, so the column header is repeated.
    if (prtctl[1] > 1 && iter > 1) {
      kline("");
      kline(header);
      kline("");
    }
  } else if (prtctl[1] > 1 && finish) {
    kline("");
    kline(header);
    kline("");
  }
  kprintf("%4d %4d    %s  %s  %s  \n", iter, nfun, fmt_d(f, b1), fmt_d(gnorm, b2), fmt_d(stp, b3));
  if (prtctl[1] == 2 || prtctl[1] == 3) {
    kline(finish ? " FINAL POINT X= " : " VECTOR X= ");
    print_vector(x, n);
    if (prtctl[1] == 3) {
      kline(" GRADIENT VECTOR G= ");
      print_vector(g, n);
    }
  }
  if (finish) {
    kline("");
    kline(" THE MINIMIZATION TERMINATED WITHOUT DETECTING ERRORS.");
    kline(" IFLAG = 0");
  }
}

// One pass of the loop is one iteration: scale, two-loop recursion, line search, pair update,
// convergence test. The eps test comes only after a finished search, not at the start point.
void lbfgs_(int n, int m, double* x, double f, const double* g, int diagin, double* hdiag, const int* prtctl,
            double eps, double xtol, double* work, int& iflag, int prtunit, int errunit, double& gtol, double stpmin,
            double stpmax, LbfgsState& st) {
  const bool with_diag = (diagin & 1) != 0;
  const bool report = errunit > 0 && prtctl[0] >= 0;
  double* w = work;  // 1-based offsets below are written as w[k - 1]
  auto bad_diagonal = [&]() -> bool {
    // The negated comparison also catches NaN. The reported index counts from 1.
    for (int i = 0; i < n; ++i)
      if (!(hdiag[i] > 0.0)) {
        iflag = -2;
        if (report) {
          kline("");
          kline(" IFLAG= -2");
          kprintf(" THE%5d-TH DIAGONAL ELEMENT OF THE\n", i + 1);
          kline(" INVERSE HESSIAN APPROXIMATION IS NOT POSITIVE");
        }
        return true;
      }
    return false;
  };

  // Resuming at line_search skips the set-up, which would otherwise reset the step and evaluation
  // count and overwrite the saved start gradient.
  enum class Resume { start, line_search, diagonal } at = Resume::start;
  if (iflag == 1) at = Resume::line_search;
  else if (iflag == 2) at = Resume::diagonal;

  bool new_iteration = false;  // true: begin with the iteration count step
  if (at == Resume::start) {
    st.iter = 0;
    if (n <= 0 || m <= 0) {
      iflag = -3;
      if (report) {
        kline("");
        kline(" IFLAG= -3");
        kline(" IMPROPER INPUT PARAMETERS (N OR M ARE NOT POSITIVE)");
      }
      return;
    }
    if (gtol <= kGtolFloor) {
      if (errunit > 0) {
        kline("");
        kline("  GTOL IS LESS THAN OR EQUAL TO 1.D-04");
        kline(" IT HAS BEEN RESET TO 9.D-01");
      }
      gtol = kGtolReset;
    }
    st.nfun = 1;
    st.point = 0;
    st.finish = false;
    if (with_diag) {
      if (bad_diagonal()) return;
    } else {
      std::fill(hdiag, hdiag + n, 1.0);
    }
    // Layout of work: n entries for the start gradient or the recursion vector, m for 1 / ys, m
    // for alpha, then m steps and m gradient changes of n each. For n 3 and m 2, ispt is 7, iypt
    // is 13 and the total 19.
    st.ispt = n + 2 * m;
    st.iypt = st.ispt + n * m;
    // The search reads its direction from the step slot at point, so the first direction goes into
    // slot 0.
    for (int i = 0; i < n; ++i) w[st.ispt + i] = -g[i] * hdiag[i];
    st.gnorm = std::sqrt(blas_dot(n, g, g));
    // With a unit diagonal the first trial moves x by length 1: g = (3, 4) gives gnorm 5 and a
    // step of 0.2.
    st.stp1 = 1.0 / st.gnorm;
    st.ftol = kFtol;
    st.maxfev = kMaxfev;
    if (prtctl[0] >= 0) lb1_(prtctl, st.iter, st.nfun, st.gnorm, n, m, x, f, g, st.stp, st.finish, prtunit);
    new_iteration = true;
  }

  for (;;) {
    if (new_iteration) {
      ++st.iter;
      // Makes the next mcsrch_ call start a search rather than resume one.
      st.info = 0;
      st.bound = st.iter - 1;
      if (st.iter != 1) {
        if (st.iter > m) st.bound = m;
        // npt still points at the newest pair. With gtol below 1, the slope test of the accepted
        // step makes ys positive.
        st.ys = blas_dot(n, w + st.iypt + st.npt, w + st.ispt + st.npt);
        if (!with_diag) {
          st.yy = blas_dot(n, w + st.iypt + st.npt, w + st.iypt + st.npt);
          // Must be refilled at each iteration, since the line search used hdiag for its copy of
          // x.
          std::fill(hdiag, hdiag + n, st.ys / st.yy);
        } else {
          iflag = 2;
          return;
        }
        at = Resume::diagonal;
      }
      new_iteration = false;
      if (st.iter == 1) at = Resume::start;  // straight to the line search set-up
    }
    if (at == Resume::diagonal) {
      if (with_diag && bad_diagonal()) return;
      // Two-loop recursion over the bound newest pairs: q = -H G.
      st.cp = st.point == 0 ? m : st.point;
      // point has already moved on, so the newest pair is the slot before it, cyclically: m 3 and
      // point 0 give cp 3 and store 1 / ys for slot 2.
      w[n + st.cp - 1] = 1.0 / st.ys;
      for (int i = 0; i < n; ++i) w[i] = -g[i];
      st.cp = st.point;
      // Walks from the newest pair to the oldest; the second loop starts where this one stops and
      // goes back. With m 3, point 1 and three pairs the slots are 0, 2, 1 and then 1, 2, 0.
      for (int k = 0; k < st.bound; ++k) {
        if (--st.cp == -1) st.cp = m - 1;
        const double sq = blas_dot(n, w + st.ispt + st.cp * n, w);
        double& alpha = w[n + m + st.cp];
        alpha = w[n + st.cp] * sq;
        blas_axpy(n, -alpha, w + st.iypt + st.cp * n, w);
      }
      for (int i = 0; i < n; ++i) w[i] *= hdiag[i];
      for (int k = 0; k < st.bound; ++k) {
        const double yr = blas_dot(n, w + st.iypt + st.cp * n, w);
        const double beta = w[n + m + st.cp] - w[n + st.cp] * yr;
        blas_axpy(n, beta, w + st.ispt + st.cp * n, w);
        if (++st.cp == m) st.cp = 0;
      }
      // Once memory is full this overwrites the oldest step, so it has to follow both loops, which
      // still read it.
      std::copy(w, w + n, w + st.ispt + st.point * n);
      at = Resume::start;
    }
    if (at == Resume::start) {
      // Line search set-up: the gradient at its start is kept in entries 1..n.
      st.nfev = 0;
      st.stp = st.iter == 1 ? st.stp1 : 1.0;
      // The caller overwrites g at each evaluation; this copy is what the gradient change is
      // measured from.
      std::copy(g, g + n, w);
    }
    at = Resume::start;
    // hdiag serves as the search's copy of x, so its diagonal is lost here and the caller must not
    // touch it while iflag is 1.
    mcsrch_(n, x, f, g, w + st.ispt + st.point * n, st.stp, st.ftol, xtol, st.maxfev, st.info, st.nfev, hdiag,
            prtunit, errunit, gtol, stpmin, stpmax, st.ls);
    if (st.info == -1) {
      iflag = 1;
      return;
    }
    if (st.info != 1) {
      iflag = -1;
      if (report) {
        kline("");
        kline(" IFLAG= -1 ");
        kline(" LINE SEARCH FAILED. SEE DOCUMENTATION OF ROUTINE MCSRCH");
        kprintf(" ERROR RETURN OF LINE SEARCH: INFO= %2d\n", st.info);
        kline(" POSSIBLE CAUSES: FUNCTION OR GRADIENT ARE INCORRECT");
        kline(" OR INCORRECT TOLERANCES");
      }
      return;
    }
    // The new pair: s = stp d, y = G - G(start).
    st.nfun += st.nfev;
    st.npt = st.point * n;
    for (int i = 0; i < n; ++i) {
      // The slot holds the direction until now; scaling it in place turns it into the stored step.
      w[st.ispt + st.npt + i] *= st.stp;
      w[st.iypt + st.npt + i] = g[i] - w[i];
    }
    if (++st.point == m) st.point = 0;
    st.gnorm = std::sqrt(blas_dot(n, g, g));
    const double xnorm = std::max(1.0, std::sqrt(blas_dot(n, x, x)));
    if (st.gnorm / xnorm <= eps) st.finish = true;
    if (prtctl[0] >= 0) lb1_(prtctl, st.iter, st.nfun, st.gnorm, n, m, x, f, g, st.stp, st.finish, prtunit);
    if (st.finish) {
      iflag = 0;
      return;
    }
    new_iteration = true;
  }
}
