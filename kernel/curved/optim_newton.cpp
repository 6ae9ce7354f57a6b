// Newton minimisers with Hessian correction and line search, by reverse communication.
#include "kernel/curved/optim_newton.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/aux_matexp.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {


// Factor applied to the step after a rejected trial: a search from step 1 tries 1, 0.6, 0.36,
// 0.216 and so on until the step falls below stpmin.
constexpr double kShrink = 0.6;
// Lies between 1 and 0.6, so a rejected step of 1 counts as big and a rejected 0.6 does not: a
// search started at 1 switches the Hessian off at its first rejection only.
constexpr double kBigStepLimit = 0.7745966692414834;  // sqrt(0.6)

// The gtol tests measure a step by this largest component, not by its Euclidean length.
inline double maxabs(int n, const double* v) {
  double m = 0.0;
  for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(v[i]));
  return m;
}

inline double dotn(int n, const double* a, const double* b) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

void startup_warnings(int iverb) {
  if (iverb < 1) return;
  kprint(" ## Warning : optim_newton_drivertype called with corrhess = 1");
  kprint(" ## Will attempt to cancel displacements along hess eigenvectors with < 0 eigvals");
  kprint("             -> does not work in 1D");
}

// The point x of value f replaces the best one (xopt, fopt) when it is lower.
void keep_best(int n, const double* x, double f, double* xopt, double& fopt) {
  // On equal values the earlier point stays, and a NaN value never replaces the best one. The
  // drivers set fopt to 1e30 at the start, so the first value below that fills xopt.
  if (f < fopt) {
    std::copy(x, x + n, xopt);
    fopt = f;
  }
}

// H^-1 g for a packed symmetric H of 2 or 3 variables; false (flag set) when singular.
bool solve_packed(int n, const double* h, const double* g, double* out, int& flag) {
  // Any n other than 2 takes the 3-variable path and reads six entries of h, so callers must treat
  // n = 1 themselves. When the inversion raises flag, out is left unwritten.
  if (n == 2) {
    double inv[3];
    aux_invmat2dsym_(h, inv, flag);
    if (flag > 0) return false;
    out[0] = inv[0] * g[0] + inv[1] * g[1];
    out[1] = inv[1] * g[0] + inv[2] * g[1];
    return true;
  }
  double inv[6];
  aux_invmat3dsym_(h, inv, flag);
  if (flag > 0) return false;
  out[0] = inv[0] * g[0] + inv[1] * g[1] + inv[2] * g[2];
  out[1] = inv[1] * g[0] + inv[3] * g[1] + inv[4] * g[2];
  out[2] = inv[2] * g[0] + inv[4] * g[1] + inv[5] * g[2];
  return true;
}

// The averaging proper: newest and oldest are 0-based slots.
bool average_descents(int n, int newest, int oldest, const double* xring, const double* dring, double* xnew,
                      double* dnew) {
  // The arrays here hold three values, which limits n to 3. Nothing is written to xnew or dnew
  // until the tests have passed, so a false return leaves both as they were.
  double dmin = 1e300;
  double sum[3] = {0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const double* dk = dring + n * k;
    const double l2 = dotn(n, dk, dk);
    // Each direction is divided by its length below, so one shorter than 1e-10 makes the whole
    // average unusable.
    if (l2 < 1e-20) return false;
    const double l = std::sqrt(l2);
    dmin = std::min(dmin, l);
    for (int i = 0; i < n; ++i) sum[i] += dk[i] / l;
  }
  double dn[3];
  // The mean of the four unit directions, scaled by the shortest length. Components that alternate
  // in sign cancel: (1,1), (1,-1), (1,1), (1,-1) have unit sum (2.83, 0) and shortest length 1.41,
  // which gives (1, 0).
  for (int i = 0; i < n; ++i) dn[i] = dmin / 4.0 * sum[i];
  const double ldn = std::sqrt(dotn(n, dn, dn));
  double c[3] = {0, 0, 0};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < n; ++i) c[i] += 0.25 * xring[n * k + i];
  // The push length is the distance between the newest and the oldest point. In one variable,
  // points 0, 1, 2, 3 with positive directions have centroid 1.5 and length 3, so the new point is
  // 4.5.
  double len = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = xring[n * newest + i] - xring[n * oldest + i];
    len += d * d;
  }
  len = std::sqrt(len);
  if (n <= 2) {
    // directions that cancel leave no direction to push along
    if (!(ldn > 0.0)) return false;
    for (int i = 0; i < n; ++i) xnew[i] = c[i] + len * dn[i] / ldn;
  } else {
    // With three variables the centroid itself is the new point, and the length of the average is
    // not tested.
    for (int i = 0; i < n; ++i) xnew[i] = c[i];
  }
  std::copy(dn, dn + n, dnew);
  return true;
}

}  // namespace

void optim_newton_drivertype_searchdir_(int nvar, double* x, double f, const double* grad, double* hess,
                                        double gtol, double stpmin, int iavgdesc, double c1, double c2,
                                        double theta, int& iter, int itermax, int iverb, int& iflag,
                                        int& ihess, int nrwrk, double* rwrk, int /*niwrk*/, int* iwrk,
                                        double* xopt, double& fopt, int& ierro) {
  const int n = nvar;
  // The work array keeps the state between calls: three scalars, then x0, g0 and dir of n values
  // each, then two rings of 4n values, 11n + 3 in all. For n = 2 the offsets are 3, 5, 7, 9 and
  // 17, and the last entry used is 24.
  double& f0 = rwrk[0];
  double& step = rwrk[1];
  double& gd0 = rwrk[2];
  double* x0 = rwrk + 3;
  double* g0 = rwrk + 3 + n;
  double* dir = rwrk + 3 + 2 * n;
  double* dring = rwrk + 3 + 3 * n;
  double* xring = rwrk + 3 + 7 * n;
  const int iter_in = iter;

  if (iflag == 0) {
    // Checked before any state is written. On this error iflag stays 0, so a caller looping on
    // iflag > 0 stops as well.
    if (nrwrk < 11 * n + 3) {
      if (iverb >= 1) kprint(" ## Error nrwrk < ", 11 * n + 3);
      ierro = 3;
      return;
    }
    startup_warnings(iverb);
    ierro = 0;
    // iwrk[0] gives the ring slot to write next (modulo 4), iwrk[1] counts the stored directions,
    // and iwrk[2] counts the directions since the last averaging. The last one starts at 1 because
    // 0 marks a search along an averaged direction.
    iwrk[0] = 0;
    iwrk[1] = 0;
    iwrk[2] = 1;
    // This call computes nothing: it asks for f, grad and hess at the unmoved start point.
    ihess = 1;
    iflag = 1;
    fopt = 1e30;
    step = 1.0;
    iter = 1;
    return;
  }
  // Must come before any branch below, because f belongs to x as it was on entry and the branches
  // move x.
  keep_best(n, x, f, xopt, fopt);

  // The line search along dir from the values at x.
  auto start_search = [&]() {
    if (iverb >= 1) kprint(" --> start line search along direction ");
    iflag = 2;
    f0 = f;
    std::copy(x, x + n, x0);
    std::copy(grad, grad + n, g0);
    // iwrk[2] is 0 only between an averaging and the next computed direction. The averaged
    // direction is short, so its search starts from step 8 and shrinks through 4.8, 2.88, 1.728
    // and 1.0368 before going under 1.
    if (iavgdesc > 0 && iwrk[2] == 0) {
      if (iverb >= 1) kprint(" CHANGING INITIAL STEP");
      step = 8.0;
    } else {
      step = 1.0;
    }
    // The slope along dir at the start of the search, kept for the curvature condition that each
    // trial is tested against.
    gd0 = dotn(n, g0, dir);
    for (int i = 0; i < n; ++i) x[i] = x0[i] + step * dir[i];
  };

  // A new direction at x from f, grad, hess; then the convergence test and the line search.
  auto direction = [&]() {
    if (n == 1) {
      const double h = hess[0];
      // Without usable positive curvature the step is a thousandth of the gradient. This path goes
      // straight to the line search and does not pass the gtol test.
      if (h < kCurvedEps) {
        if (iverb >= 1) {
          kprint(" Newton hess correction not done (1D)");
          kprint(" Instead, -G is used as a descent direction with a small step");
        }
        dir[0] = -0.001 * grad[0];
        start_search();
        return;
      }
      // After the branch above, this can hold only for h exactly equal to kCurvedEps.
      if (std::fabs(h) <= kCurvedEps) {
        ierro = 1;
        return;
      }
      dir[0] = -grad[0] / h;
    } else if (n == 2) {
      double ev[2], vec[4];
      eigen2_(hess, ev, vec);
      // Eigenvalues that are too small or negative are replaced so that the Newton step points
      // downhill. The pair (-3, 5) becomes (0.5, 5), and (-4, -1) becomes (0.4, 0.4).
      if (ev[0] < kCurvedEps || ev[1] < kCurvedEps) {
        if (iverb >= 1) kprint(" Hess correction eigval = ", ev[0], ev[1]);
        if (ev[0] < kCurvedEps && ev[1] < kCurvedEps) {
          ev[0] = ev[1] = std::max(std::fabs(ev[0]), std::fabs(ev[1])) / 10.0;
        } else if (ev[0] < kCurvedEps) {
          ev[0] = ev[1] / 10.0;
        } else {
          ev[1] = ev[0] / 10.0;
        }
        if (iverb >= 1) kprint(" correction hess eigvals post ", ev[0], ev[1]);
        // Writes the corrected matrix over the caller's hess, which the solve below then uses.
        getmet2_(ev, vec, hess);
      }
      int flag = 0;
      double hg[2];
      if (!solve_packed(2, hess, grad, hg, flag)) {
        ierro = flag;
        kprint(" newton invmat ierro ", ierro);
        kprint(" input -> hess ", hess[0], hess[1], hess[2]);
        return;
      }
      // Decomposed again because hess may have been rebuilt. Dividing the gradient by the largest
      // eigenvalue gives the descent step a length comparable to the Newton step.
      eigen2_(hess, ev, vec);
      const double lmax = std::max(std::fabs(ev[0]), std::fabs(ev[1]));
      const double t = std::clamp(theta, 0.0, 1.0);
      // The divisor is 1, so this is a plain blend. For hess diag(1, 4), grad (2, 4) and theta
      // 0.5, the Newton step (-2, -1) and the scaled descent (-0.5, -1) give (-1.25, -1).
      for (int i = 0; i < 2; ++i) dir[i] = (t * -hg[i] - (1.0 - t) * grad[i] / lmax) / ((1.0 - t) + t);
      if (iavgdesc > 0) {
        iwrk[2] += 1;
        // Slot s receives the current pair, so (s + 1) % 4 is the oldest slot once the ring is
        // full.
        const int s = iwrk[0] % 4;
        std::copy(dir, dir + 2, dring + 2 * s);
        std::copy(x, x + 2, xring + 2 * s);
        iwrk[0] = s + 1;
        iwrk[1] += 1;
        // The counter in iwrk[2] reaches 6 with the fifth direction after the start, or the sixth
        // after an averaging, so all four slots have been filled by then.
        if (iter_in > 10 && iwrk[1] >= 3 && iwrk[2] >= 6) {
          ierro = 0;
          double xn[2], dn[2];
          if (average_descents(2, s, (s + 1) % 4, xring, dring, xn, dn)) {
            std::copy(xn, xn + 2, x);
            std::copy(dn, dn + 2, dir);
            if (iverb >= 1) kprint(" correction done at iteration ", iter);
            iwrk[2] = 0;
            // State 4 asks for f and grad at the averaged point, and the next call decides whether
            // to search from there. If the averaging fails instead, the blended direction computed
            // above is used.
            iflag = 4;
            return;
          }
          if (iverb >= 1) kprint(" avg_oscillating_descents ERROR !!!");
          ierro = 0;
        }
      }
    } else {
      int flag = 0;
      double hg[3];
      if (!solve_packed(3, hess, grad, hg, flag)) {
        ierro = flag;
        kprint(" newton invmat ierro ", ierro);
        kprint(" input -> hess ", hess[0], hess[1], hess[2], hess[3], hess[4], hess[5]);
        return;
      }
      // The 3-variable direction is the pure Newton step: neither the eigenvalue correction nor
      // theta applies.
      for (int i = 0; i < 3; ++i) dir[i] = -hg[i];
    }
    // x is still the point just evaluated and has already been offered to keep_best, so ending
    // here loses nothing.
    if (maxabs(n, dir) < gtol) {
      if (iverb >= 1) kprint(" debug gnorm termination");
      iflag = 0;
      return;
    }
    start_search();
  };

  if (iflag == 1) {
    direction();
  } else if (iflag == 2) {
    // The slope at the trial point along the same dir, where gd0 is the slope at the start.
    const double s = dotn(n, grad, dir);
    // Values of c1 or c2 below kCurvedEps select the defaults. The loop then brings c1e down to
    // c2e at most: 0.8 against 0.3 goes to 0.4 and then to just under 0.3.
    double c1e = c1 < kCurvedEps ? 1e-4 : c1;
    const double c2e = c2 < kCurvedEps ? 0.9 : c2;
    while (c1e > c2e) c1e = std::max(0.5 * c1e, c2e - 1e-12);
    if (iverb >= 2) {
      kprint(" (Newton) first  condition terms", f, f0 + step * c1e * s);
      kprint(" (Newton) second condition terms", std::fabs(s), c2e * std::fabs(gd0));
      kprint(" (Newton) third  condition ", f0 != 0.0 ? (f0 - f) / f0 : 0.0);
    }
    // the relative decrease rule reads a positive start value (lengths and distances)
    const bool big_decrease = f0 > 0.0 && (f0 - f) > 0.1 * f0;
    // A drop of more than a tenth of a positive f0 is enough by itself: from 10, a value of 8.9 is
    // accepted whatever the slopes are.
    const bool accepted = (f <= f0 + step * c1e * s && std::fabs(s) <= c2e * std::fabs(gd0)) || big_decrease;
    if (accepted) {
      if (iverb >= 1) kprint(" ++ found step satisfying conditions du Leu Fort");
      // Set before direction() runs, since that may replace it with a positive error code.
      ierro = -1;
      // No Hessian was requested for this trial, so the same x is handed back to be evaluated
      // again with one.
      if (ihess == 0) {
        iflag = 1;
        ihess = 1;
      } else {
        if (iverb >= 1) {
          kprint(" ++ since user set ihess to 1, it is assumed hessian is computed");
          kprint("  -> thus going back to 1");
        }
        iflag = 1;
        direction();
      }
    } else {
      // Further trials need only f and grad, so the Hessian is not requested again until a step is
      // accepted.
      if (step > kBigStepLimit) ihess = 0;
      step *= kShrink;
      if (step < stpmin) {
        iflag = 0;
        if (iverb >= 1) kprint(" debug step termination");
      } else {
        // Trials are measured from the saved start x0, not from the rejected point.
        for (int i = 0; i < n; ++i) x[i] = x0[i] + step * dir[i];
        iflag = 2;
      }
    }
  } else if (iflag == 4) {
    // keep_best has already seen f, so a new best value gives f equal to fopt and goes on to the
    // line search.
    if (f > fopt) {
      // The averaged point is worse than the best point met (geometric convergence makes the
      // extrapolation overshoot): the search goes on from the best point with a Newton step
      // rather than along the averaged direction, which would end the minimisation there.
      if (iverb >= 1) kprint(" averaged point rejected, back to the best point");
      std::copy(xopt, xopt + n, x);
      ihess = 1;
      iflag = 1;
    } else {
      start_search();
    }
  }
  // A return inside direction leaves only the lambda, so this count also runs after an error or a
  // convergence. iter starts at 1, so itermax = 10 allows ten evaluated calls, line-search trials
  // included.
  iter += 1;
  if (iter > itermax) iflag = 0;
}

void optim_newton_drivertype_(int nvar, double* x, double f, const double* grad, const double* hess, double gtol,
                              int& iter, int itermax, int& iflag, int iverb, double* xopt, double& fopt,
                              int& ierro) {
  const int n = nvar;
  ierro = 0;
  if (iflag == 0) {
    startup_warnings(iverb);
    // Counting starts at 0 here, against 1 in the line-search driver, so iflag drops to 0 after
    // itermax + 1 completed steps.
    iter = 0;
    iflag = 1;
    fopt = 1e30;
    return;
  }
  keep_best(n, x, f, xopt, fopt);
  double d[3] = {0, 0, 0};
  if (n == 1) {
    const double h = hess[0];
    if (h < kCurvedEps) {
      if (iverb >= 1) {
        kprint(" Newton hess correction not done (1D)");
        kprint(" Instead, -G is used as a descent direction with a small step");
      }
      d[0] = -0.001 * grad[0];
    } else if (std::fabs(h) <= kCurvedEps) {
      ierro = 1;
      return;
    } else {
      d[0] = -grad[0] / h;
    }
  } else {
    double ev[3], vec[9];
    if (n == 2) {
      eigen2_(hess, ev, vec);
    } else {
      eigen3_(hess, ev, vec);
    }
    int flag = 0;
    double hg[3];
    // The error returns leave x, iter and iflag unchanged, so the caller has to test ierro to
    // leave its loop.
    if (!solve_packed(n, hess, grad, hg, flag)) {
      ierro = flag;
      if (iverb >= 1) {
        kprint(" ## aux_invmat2dsym error ", ierro);
        if (n == 2) {
          kprint(" matrix ", hess[0], hess[1], hess[2]);
        } else {
          kprint(" matrix ", hess[0], hess[1], hess[2], hess[3], hess[4], hess[5]);
        }
      }
      return;
    }
    for (int i = 0; i < n; ++i) d[i] = -hg[i];
    int nneg = 0;
    // The eigenvalues are those of the uncorrected Hessian, which this driver does not modify.
    for (int k = 0; k < n; ++k) nneg += ev[k] < kCurvedEps ? 1 : 0;
    if (nneg > 0) {
      if (iverb >= 1) kprint(" ~~ Neg eigval -> correction");
      if (iverb >= 2) kprint(" got eivals ", ev[0], ev[1], n == 3 ? ev[2] : 0.0);
      if (nneg == n) {
        if (iverb >= 1) kprint(" ## ALL EIGENVALUES < 0 !", ev[0], ev[1], n == 3 ? ev[2] : 0.0);
        ierro = n == 2 ? 4 : 5;
        return;
      }
      // Rebuilds the step from its components along the eigenvectors that are kept. For hess
      // diag(-2, 4) and grad (2, 4) the full step is (1, -1), and dropping the first axis leaves
      // (0, -1).
      double dk[3] = {0, 0, 0};
      const int ld = n;  // eigen2_ gives 2x2 columns, eigen3_ 3x3 columns
      for (int k = 0; k < n; ++k) {
        if (ev[k] < kCurvedEps) continue;
        const double* v = vec + ld * k;
        const double a = dotn(n, v, d);
        for (int i = 0; i < n; ++i) dk[i] += a * v[i];
      }
      std::copy(dk, dk + n, d);
    }
  }
  if (iverb >= 1) kprint("newton_drivertype iter,grad,gnorm", iter, grad[0], n > 1 ? grad[1] : 0.0, maxabs(n, d));
  for (int i = 0; i < n; ++i) x[i] += d[i];
  if (maxabs(n, d) <= gtol) iflag = 1;
  iter += 1;
  if (iter > itermax) iflag = 0;
}

namespace {
// Evaluates, solves and takes the full step, up to itermax times. On return f is the value before
// the last step, since x moves after the evaluation. Running out of iterations leaves iconv and
// ierro at 0.
void newton_callback(int nvar, double* x, double gtol, int itermax, NewtonCost fcn, void* data, double& f,
                     int& iconv, int& ierro) {
  iconv = 0;
  ierro = 0;
  for (int k = 1; k <= itermax; ++k) {
    double g[3] = {0, 0, 0}, h[6] = {0, 0, 0, 0, 0, 0};
    fcn(nvar, x, f, g, h, data, ierro);
    kprint(" iter ", k, f);
    if (ierro > 0) return;
    double d[3] = {0, 0, 0};
    if (nvar == 1) {
      // Only a vanishing second derivative is refused. A negative one gives a step towards a
      // maximum, because this form corrects no curvature.
      if (std::fabs(h[0]) <= kCurvedEps) {
        ierro = 1;
        return;
      }
      d[0] = -g[0] / h[0];
    } else {
      double hg[3];
      if (!solve_packed(nvar, h, g, hg, ierro)) return;
      for (int i = 0; i < nvar; ++i) d[i] = -hg[i];
    }
    for (int i = 0; i < nvar; ++i) x[i] += d[i];
    if (maxabs(nvar, d) <= gtol) {
      iconv = 1;
      return;
    }
  }
}
}  // namespace

void optim_newton_(int nvar, double* x, double gtol, int itermax, NewtonCost fcn, void* data, double& f,
                   int& iconv, int& ierro) {
  // On refusal f, iconv and ierro keep the values the caller gave them, so they need to be set
  // beforehand for the refusal to be noticed.
  if (nvar < 1 || nvar > 3) {
    kprint(" optim_newton called with nvar > 0, not implemented (replace manual inversion with lapack call)");
    return;
  }
  newton_callback(nvar, x, gtol, itermax, fcn, data, f, iconv, ierro);
}

void optim_newton_maninv_(int nvar, double* x, double gtol, int itermax, NewtonCost fcn, void* data, double& f,
                          int& iconv, int& ierro) {
  // the inversions are those of 1 to 3 variables: a larger count is refused rather than read past
  if (nvar < 1 || nvar > 3) {
    // Unlike optim_newton_, the refusal is reported through ierro; f and iconv stay untouched.
    ierro = 1;
    return;
  }
  newton_callback(nvar, x, gtol, itermax, fcn, data, f, iconv, ierro);
}

void avg_oscillating_descents_(int nvar, int islot, const double* xring, double* xnew, const double* dring,
                               double* dnew, int& ierro) {
  ierro = 0;
  // Converts the 1-based slot to 0-based; the newest slot is the one before it in the ring. islot
  // = 1 gives oldest 0 and newest 3.
  const int oldest = (islot - 1) & 3;
  const int newest = (oldest + 3) % 4;
  if (nvar < 1 || nvar > 3 || !average_descents(nvar, newest, oldest, xring, dring, xnew, dnew)) ierro = 1;
}

void guess_next_(int nvar, int npts, int i1, const double* xring, double* xnext) {
  if (npts != 3 || i1 < 1 || i1 > 3) return;
  // The slots follow one another cyclically: i1 = 3 continues with 1 and 2.
  const int i2 = i1 % 3 + 1, i3 = i2 % 3 + 1;
  kprint(" dbg i1,i2,i3", i1, i2, i3);
  for (int c = 0; c < nvar; ++c) {
    const double p1 = xring[nvar * (i1 - 1) + c], p2 = xring[nvar * (i2 - 1) + c], p3 = xring[nvar * (i3 - 1) + c];
    // Fits p1 + b t + a t^2 for each component. The values 1, 4, 9 give a = 1 and b = 2, hence 1 +
    // 6 + 9 = 16 at t = 3.
    const double a = (p3 - 2.0 * p2 + p1) / 2.0, b = (p2 - p1) - a;
    xnext[c] = p1 + 3.0 * b + 9.0 * a;
  }
}
