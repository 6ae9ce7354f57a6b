/*
 * Moves a chosen set of mesh vertices to lower the metric quality cost of the tetrahedra around
 * them. The drivers copy the points into local arrays, let am_optpoints_ turn them into targets
 * under frozen metrics, then let opt_linesearch_ back off from the targets until a trial is
 * located and costs no more than the start. Mesh positions, metrics and hosts change through
 * scatter alone, so a failed pass leaves the last accepted state. The stages reuse the same work
 * arrays, which must be gathered again before they hold mesh values. am_optball_ builds a
 * one-vertex set and runs the passes of am_movvolrk_.
 */
#include "kernel/optim/am_optpoints.hpp"

#include <cmath>
#include <vector>

#include "kernel/optim/am_cgfam.hpp"
#include "kernel/optim/am_optcost.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

constexpr double kDefaultTol = 0.01;
constexpr double kCgTol = 1e-8;              // gradient ratio of the one-pass driver
constexpr double kRkTol = 0.01;              // gradient ratio of the second-order driver
// A widened float literal, about 0.89999998 and not the double 0.9; writing 0.9 here would change
// every step after the first refusal.
constexpr double kCgShrink = double(0.9f);
constexpr double kRkShrink = 0.5;
constexpr double kStepMin = double(1e-20f);
constexpr double kCgDispMin = double(1e-15f);
constexpr double kRkDispMin = double(1e-12f);
constexpr double kRkMoveMin = 1e-12;         // accumulated squared displacement that keeps passes going
constexpr double kRkStepMin = 1e-20;

const char* const kDash72 = " ------------------------------------------------------------------------";
const char* const kDash79 = " -------------------------------------------------------------------------------";

double norm(int n, const double* v) { return std::sqrt(blas_dot(n, v, v)); }

// The background tetrahedron holding p, from `start`, with the metric interpolated there. False when
// the walk fails (or meets a flat background tetrahedron).
bool locate_metric(const VolBack& back, const double* p, int start, int& host, double* metric) {
  // The walk succeeds only when both ierr and iface come back 0; a point for which a face is
  // reported gets no metric.
  int ielem = 0, iface = 0, ierr = 0;
  double w[4];
  am_search2_(1, p, start, back.walk, back.tstamp, *back.counter, *back.rng, ielem, w, iface, ierr);
  if (ierr != 0 || iface != 0) return false;
  // Absolute values over their sum give weights that are not negative and add up to 1, also for a
  // point slightly outside: (0.5, 0.5, 0.1, -0.1) has s = 1.2 and becomes about (0.417, 0.417,
  // 0.083, 0.083). The negated test also refuses a sum that is not a number.
  const double s = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]);
  if (!(s > 0.0)) return false;
  for (double& x : w) x = std::fabs(x) / s;
  // Written on success only, and start came in by value, so a caller may pass the same entry as
  // start and host and still has its old seed after a failure.
  host = ielem;
  interpmetlog_(4, back.walk.intmat.col(ielem), back.logmet, w, metric);
  return true;
}

// Positions, metrics and hosts of the moved points from the mesh.
void gather(Cols<const double> coord, Cols<const double> met, Vec1<const int> bhost, int npopt, Vec1<const int> ipopt,
            Cols<double> x, Cols<double> m, Vec1<int> h) {
  for (int i = 1; i <= npopt; ++i) {
    const int v = ipopt[i];
    for (int q = 1; q <= 3; ++q) x(q, i) = coord(q, v);
    for (int q = 1; q <= 6; ++q) m(q, i) = met(q, v);
    h[i] = bhost[v];
  }
}

// Writes accepted positions, metrics and hosts into the mesh.
void scatter(Cols<double> coord, Cols<double> met, Vec1<int> bhost, int npopt, Vec1<const int> ipopt,
             Cols<const double> x, Cols<const double> m, Vec1<const int> h) {
  // The three go together because the next gather takes bhost as the walk's seed for the position
  // stored here.
  for (int i = 1; i <= npopt; ++i) {
    const int v = ipopt[i];
    for (int q = 1; q <= 3; ++q) coord(q, v) = x(q, i);
    for (int q = 1; q <= 6; ++q) met(q, v) = m(q, i);
    bhost[v] = h[i];
  }
}

// The end of both drivers: the first listed tetrahedron's metric volume at the final positions
// goes back into volel.
void store_first_volume(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, Vec1<double> volel,
                        const VolBack&, Vec1<const int> bhost, int neopt, Vec1<const int> lelopt, int npopt,
                        Vec1<const int> ipopt, Cols<const int> lvopt, Cols<double> xopt, Cols<double> metopt,
                        Vec1<double> volopt, Vec1<int> hwork, Cols<double> gopt, int& ierr) {
  // With no tetrahedra ierr stays as the caller set it, so the status of the line search can reach
  // the outside.
  if (neopt < 1) return;
  // The work arrays hold a target or a trial by now, so the final mesh state is read back before
  // the volume is computed.
  gather(coord, met, bhost, npopt, ipopt, xopt, metopt, hwork);
  double f = 0.0;
  int e = 0;
  avgquaopt_(coord, intmat, met, neopt, lelopt, npopt, lvopt, xopt, metopt, volopt, f, gopt, false, true, true, e);
  volel[lelopt[1]] = volopt[1];
  if (volopt[1] < 0.0) kline(" ############################################# err");
  // 1 is the drivers' normal end, not an error. An exit that has to report something else must set
  // its code after this call, as the one with 13 does.
  ierr = 1;
}

// The cost of the drivers' start: plain, inverted, volumes stored, no gradient, not strict.
double start_cost(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int neopt,
                  Vec1<const int> lelopt, int npopt, Cols<const int> lvopt, Cols<const double> xopt,
                  Cols<const double> metopt, Vec1<double> volopt, Cols<double> gopt) {
  double f = 0.0;
  int e = 0;
  avgquaopt_(coord, intmat, met, neopt, lelopt, npopt, lvopt, xopt, metopt, volopt, f, gopt, false, true, true, e);
  return f;
}

// Brings the volumes into list order: volopt[e] belongs to tetrahedron lelopt[e].
void copy_volumes(Vec1<const double> volel, int neopt, Vec1<const int> lelopt, Vec1<double> volopt) {
  for (int e = 1; e <= neopt; ++e) volopt[e] = volel[lelopt[e]];
}

// The passes of am_movvolrk_ (and am_optball_) after their set-up.
void movvolrk_passes(Cols<double> coord, Cols<const int> intmat, Cols<double> met, Vec1<double> volel,
                     const VolBack& back, Vec1<int> bhost, int neopt, Vec1<const int> lelopt, int npopt,
                     Vec1<const int> ipopt, Cols<const int> lvopt, Cols<double> xopt, Cols<double> metopt,
                     Vec1<double> volopt, Vec1<int> hwork, Cols<double> gopt, Cols<double> xls, Cols<double> xrk,
                     Cols<double> mls, Cols<double> mrk, Vec1<int> hls, Vec1<int> hrk, double ftol, int budget,
                     int& ierr) {
  // The minimiser and the evaluation of the candidate share this cost form with the start, so that
  // fopt0, fopt and foptrk2 can be compared.
  constexpr bool inv = true, dev = false;
  constexpr double a = 1.0, b = 0.0;
  ierr = 0;
  copy_volumes(volel, neopt, lelopt, volopt);
  gather(coord, met, bhost, npopt, ipopt, xopt, metopt, hwork);
  double fopt0 = start_cost(coord, intmat, met, neopt, lelopt, npopt, lvopt, xopt, metopt, volopt, gopt);
  double h = 1.0;
  kprint("fopt0, ftol neopt", fopt0, ftol, neopt);
  // With ftol = 1 a starting cost of 0.8 already ends here. The explicit test is needed because a
  // comparison with a cost that is not a number is false and would let it through.
  if (ftol > std::fabs(fopt0) || std::isnan(fopt0)) {
    kprint("No hope to optimize this ", fopt0, ftol);
    ierr = 10;
    return;
  }
  double fopt = fopt0;
  // Summed over all passes and not reset: once it has passed kRkMoveMin, only the evaluation count
  // and the step can end the loop.
  double moved2 = 0.0;
  int count = 0;
  do {
    kline(kDash79);
    kprint(fopt, count);
    kline(kDash79);
    // The minimiser of the previous pass moved xopt, and scatter may have changed the mesh, so
    // each pass starts from fresh copies.
    gather(coord, met, bhost, npopt, ipopt, xopt, metopt, hwork);
    // First minimisation and the guarded line search towards its result.
    double gratio = 0.0, tol = kRkTol, fcg = 0.0;
    int used = budget - count, cgerr = 0;
    am_optpoints_(coord, intmat, met, neopt, lelopt, npopt, lvopt, xopt, metopt, volopt, fcg, gopt, gratio, used, tol,
                  inv, dev, a, b, cgerr);
    if (cgerr > 0) kprint("optpoints err xlin dead");
    int status = 0;
    // The targets are in xopt, the hosts of the mesh positions in hwork. Trials go to xls, mls and
    // hls, which leaves hwork as it was gathered.
    opt_linesearch_(coord, intmat, met, back, neopt, lelopt, npopt, ipopt, lvopt, xopt, volopt, hwork, gopt, xls, mls,
                    hls, fopt0, fopt, h, 1.0, kStepMin, kRkShrink, kRkDispMin, status);
    ierr = status;
    kprint("LS out step, fopt", h, fopt);
    count += used;
    // A failed line search leaves positions that were never checked: they take no part in the choice.
    const bool ls_valid = status == -1;
    // Second minimisation from the line-search result, with the metrics found there.
    for (int i = 1; i <= npopt; ++i)
      for (int q = 1; q <= 3; ++q) xrk(q, i) = xls(q, i);
    used = budget - count;
    tol = kRkTol;
    // am_optpoints_ reads this as its print level on entry; a 1 or 2 left from the first
    // minimisation would switch its printing on.
    cgerr = 0;
    am_optpoints_(coord, intmat, met, neopt, lelopt, npopt, lvopt, xrk, mls, volopt, fcg, gopt, gratio, used, tol, inv,
                  dev, a, b, cgerr);
    double foptrk2 = 0.0;
    if (cgerr > 0) {
      kprint("optpoints error, using prev if possible");
      // One above the line-search cost, so an accepted line-search point is preferred in the
      // choice below.
      foptrk2 = fopt + 1.0;
      count += used;
    } else {
      for (int i = 1; i <= npopt; ++i) {
        const double* x0 = coord.col(ipopt[i]);
        double d2 = 0.0;
        for (int q = 1; q <= 3; ++q) {
          // The candidate covers (1 + h) / 2 of the way to the line-search point: three quarters
          // for h = 0.5, and the point itself for h = 1.
          xrk(q, i) = x0[q - 1] + (1.0 + h) * (xls(q, i) - x0[q - 1]) / 2.0;
          d2 += (xrk(q, i) - x0[q - 1]) * (xrk(q, i) - x0[q - 1]);
        }
        moved2 += d2;
        if (!locate_metric(back, xrk.col(i), hls[i], hrk[i], mrk.col(i))) {
          store_first_volume(coord, intmat, met, volel, back, bhost, neopt, lelopt, npopt, ipopt, lvopt, xopt, metopt,
                             volopt, hwork, gopt, ierr);
          // Replaces the 1 just set. It is -1 when this pass's line search was accepted, although
          // nothing of this pass has reached the mesh.
          ierr = status;
          return;
        }
      }
      // Going in, -1 asks for the strict evaluation. Any other value coming out refuses the
      // candidate, whose cost is then raised above fopt.
      int strict = -1;
      optimcostgrad_(coord, intmat, met, neopt, lelopt, npopt, lvopt, xrk, mrk, volopt, foptrk2, gopt, false, true,
                     inv, dev, a, b, strict);
      if (strict != -1) foptrk2 = fopt + 1.0;
      ierr = 0;
      // The extra one is the candidate's own evaluation. Trials made inside opt_linesearch_ are
      // not charged to the budget.
      count += used + 1;
    }
    kprint("foptrk2, fopt, fopt0", foptrk2, fopt, fopt0);
    if (foptrk2 > fopt0 && (fopt > fopt0 || !ls_valid)) {
      kprint("Neither showed progress fopt0 fopt1 foptrk2", fopt0, fopt, foptrk2);
      ierr = 13;
      store_first_volume(coord, intmat, met, volel, back, bhost, neopt, lelopt, npopt, ipopt, lvopt, xopt, metopt,
                         volopt, hwork, gopt, ierr);
      ierr = 13;
      return;
    }
    // With fopt0 = 10, fopt = 8 and foptrk2 = 7 the first test fails and the candidate is taken; a
    // tie between the two also goes to the candidate. After a failed line search the candidate can
    // still win, since its own positions were checked.
    if (ls_valid && fopt0 > fopt && foptrk2 > fopt) {
      scatter(coord, met, bhost, npopt, ipopt, xls, mls, hls);
      // The accepted cost becomes the reference of the next pass, so the cost of the mesh state
      // goes down from one accepted pass to the next.
      fopt0 = fopt;
    } else if (fopt0 > foptrk2) {
      scatter(coord, met, bhost, npopt, ipopt, xrk, mrk, hrk);
      kprint("rk2 chosen prog %:", (foptrk2 - fopt) / foptrk2 * 100.0);
      fopt0 = fopt = foptrk2;
    }
  } while (count < budget && moved2 > kRkMoveMin && h > kRkStepMin);
  store_first_volume(coord, intmat, met, volel, back, bhost, neopt, lelopt, npopt, ipopt, lvopt, xopt, metopt, volopt,
                     hwork, gopt, ierr);
}

}  // namespace

void am_optpoints_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int neopt,
                   Vec1<const int> lelopt, int npopt, Cols<const int> lvopt, Cols<double> xopt,
                   Cols<const double> metopt, Vec1<double> volopt, double& fopt, Cols<double> gopt, double& gratio,
                   int& budget, double& tol, bool inv, bool dev, double a, double b, int& ierr) {
  const int prt = ierr;
  ierr = 0;
  if (!(tol > 0.0)) tol = kDefaultTol;
  const int n = 3 * npopt;
  // Direction, old gradient and the line search's copy: on the stack for the usual small sets.
  constexpr int kStackVars = 96;
  // Three arrays of n values share this block. 96 variables are 32 points; a larger set takes its
  // block from the heap.
  double stack[3 * kStackVars];
  std::vector<double> heap;
  double* work = stack;
  if (n > kStackVars) {
    heap.assign(3 * std::size_t(n), 0.0);
    work = heap.data();
  }
  double *d = work, *gold = work + n, *wa = work + 2 * n;
  CgState st;
  const int prtctl[2] = {-1, 0};
  // iflag, st, d, gold and wa carry the minimiser's state from one cgfam_ call to the next and
  // must not be touched in between: the loop supplies cost and gradient, cgfam_ supplies the next
  // positions in xopt.
  int iflag = 0, count = 0;
  double g0 = 0.0, f0 = 0.0;
  for (;;) {
    int e = 0;
    optimcostgrad_(coord, intmat, met, neopt, lelopt, npopt, lvopt, xopt, metopt, volopt, fopt, gopt, true, false, inv,
                   dev, a, b, e);
    // The first gradient is the yardstick for all later ratios, so tol is relative to the starting
    // point and not an absolute size.
    if (count == 0) {
      g0 = norm(n, gopt.data());
      f0 = fopt;
    }
    if (prt >= 1) {
      kline(kDash72);
      kprint("Currently fopt, xopt, gopt", fopt);
      if (npopt < 3) {
        for (int i = 1; i <= npopt; ++i) kprint(xopt(1, i), xopt(2, i), xopt(3, i));
        for (int i = 1; i <= npopt; ++i) kprint(gopt(1, i), gopt(2, i), gopt(3, i));
        kprint("D:");
        for (int i = 0; i < n; i += 3) kprint(d[i], d[i + 1], d[i + 2]);
      }
    }
    cgfam_(n, xopt.data(), fopt, gopt.data(), d, gold, prtctl, 0.0, wa, iflag, 0, 1, 0, st);
    ++count;
    gratio = norm(n, gopt.data()) / g0;
    // Tested before the budget, so a run that converges on its last permitted evaluation still
    // reports success.
    if (gratio <= tol) {
      if (prt >= 1) kprint("GREAT SUCCESS ", fopt, f0, count);
      budget = count;
      return;
    }
    // The comparison is strict: with a budget of 5 the loop ends after the sixth evaluation and
    // hands back 6. At least one evaluation is made, even for a budget of 0 or less.
    if (count > budget) {
      kprint("maxit reached with norm, eps", gratio, tol, g0);
      budget = count;
      ierr = 1;
      return;
    }
    if (iflag == -1) {
      budget = count;
      ierr = 2;
      return;
    }
  }
}

void opt_linesearch_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, const VolBack& back,
                     int neopt, Vec1<const int> lelopt, int npopt, Vec1<const int> ipopt, Cols<const int> lvopt,
                     Cols<const double> target, Vec1<double> volopt, Vec1<const int> hosts_in, Cols<double> gopt,
                     Cols<double> xtrial, Cols<double> mtrial, Vec1<int> htrial, double fref, double& ftrial,
                     double& step, double step0, double stepmin, double shrink, double dispmin, int& status) {
  // Written as negated comparisons so that a value that is not a number is refused too. step and
  // ftrial are left as they came in.
  if (!(step0 > 0.0) || !(stepmin > 0.0) || !(shrink > 0.0)) {
    status = 1;
    return;
  }
  for (int i = 1; i <= npopt; ++i) {
    // Copied before any walk, which is what allows hosts_in and htrial to be the same array.
    htrial[i] = hosts_in[i];
    if (htrial[i] < 1) kprint("neg germ ipopt", i, htrial[i]);
  }
  double w = step0;
  step = w;
  // Starts above dispmin so that the first trial is made before any displacement is known.
  double prev2 = 2.0 * dispmin;
  for (;;) {
    if (w < stepmin) {
      status = 2;
      return;
    }
    // Looks at the trial before. With a full squared displacement of 1, shrink 0.5 and dispmin
    // 1e-12, the trial after 20 halvings moves by 9.1e-13; it is still evaluated, and the search
    // stops only if that trial is refused.
    if (dispmin > prev2) {
      status = 3;
      return;
    }
    // Every point from its mesh position towards its target.
    double disp2 = 0.0;
    for (int i = 1; i <= npopt; ++i) {
      const double* c = coord.col(ipopt[i]);
      for (int q = 1; q <= 3; ++q) {
        xtrial(q, i) = c[q - 1] + w * (target(q, i) - c[q - 1]);
        disp2 += (xtrial(q, i) - c[q - 1]) * (xtrial(q, i) - c[q - 1]);
      }
    }
    prev2 = disp2;
    bool located = true;
    // Each walk starts from the host of the point's last successful walk. The first failure ends
    // the loop and the whole trial, since the cost needs a metric for every point.
    for (int i = 1; i <= npopt && located; ++i) located = locate_metric(back, xtrial.col(i), htrial[i], htrial[i], mtrial.col(i));
    if (!located) {
      w *= 0.5;
      step = w;
      continue;
    }
    // -1 requests the strict evaluation and has to survive it; equal cost is accepted, a cost that
    // is not a number is not.
    status = -1;
    avgquaopt_(coord, intmat, met, neopt, lelopt, npopt, lvopt, xtrial, mtrial, volopt, ftrial, gopt, false, false,
               true, status);
    if (ftrial <= fref && status == -1) return;
    // Only a marker between trials: the search leaves with -1, 2 or 3 from here on.
    status = 0;
    w *= shrink;
    step = w;
  }
}

void am_movvolcg_(Cols<double> coord, Cols<const int> intmat, Cols<double> met, Vec1<double> volel,
                  const VolBack& back, Vec1<int> bhost, int neopt, Vec1<const int> lelopt, int npopt,
                  Vec1<const int> ipopt, Cols<const int> lvopt, Cols<double> xopt, Cols<double> metopt,
                  Vec1<double> volopt, Vec1<int> hwork, Cols<double> xtrial, Cols<double> gopt, double hope, int budget,
                  int& ierr) {
  ierr = 0;
  copy_volumes(volel, neopt, lelopt, volopt);
  gather(coord, met, bhost, npopt, ipopt, xopt, metopt, hwork);
  double fopt = start_cost(coord, intmat, met, neopt, lelopt, npopt, lvopt, xopt, metopt, volopt, gopt);
  if (hope > std::fabs(fopt) || std::isnan(fopt)) {
    kprint("No hope to optimize this ", fopt, hope);
    ierr = 10;
    return;
  }
  kline(kDash79);
  kprint(fopt, 0);
  kline(kDash79);
  gather(coord, met, bhost, npopt, ipopt, xopt, metopt, hwork);
  double gratio = 0.0, tol = kCgTol, ftrial = 0.0;
  int used = budget, cgerr = 0;
  am_optpoints_(coord, intmat, met, neopt, lelopt, npopt, lvopt, xopt, metopt, volopt, ftrial, gopt, gratio, used, tol,
                true, false, 1.0, 0.0, cgerr);
  double step = 0.0;
  int status = 0;
  // metopt receives the trial metrics and hwork serves as both seed and result, so afterwards they
  // belong to xtrial and no longer to the mesh positions.
  opt_linesearch_(coord, intmat, met, back, neopt, lelopt, npopt, ipopt, lvopt, xopt, volopt, hwork, gopt, xtrial,
                  metopt, hwork, fopt, ftrial, step, 1.0, kStepMin, kCgShrink, kCgDispMin, status);
  ierr = status;
  if (status != -1) return;  // nothing checked to move to
  if (ftrial > fopt) {
    kprint("Rejected");
    ierr = 12;
    return;
  }
  scatter(coord, met, bhost, npopt, ipopt, xtrial, metopt, hwork);
  store_first_volume(coord, intmat, met, volel, back, bhost, neopt, lelopt, npopt, ipopt, lvopt, xopt, metopt, volopt,
                     hwork, gopt, ierr);
}

void am_movvolrk_(Cols<double> coord, Cols<const int> intmat, Cols<double> met, Vec1<double> volel,
                  const VolBack& back, Vec1<int> bhost, int neopt, Vec1<const int> lelopt, int npopt,
                  Vec1<const int> ipopt, Cols<const int> lvopt, Cols<double> xopt, Cols<double> metopt,
                  Vec1<double> volopt, Vec1<int> hwork, Cols<double> gopt, MovRkWork& w, double ftol, int budget,
                  int& ierr) {
  // The vectors of w are only wrapped in views, without any size check: w must have been built for
  // at least npopt points.
  movvolrk_passes(coord, intmat, met, volel, back, bhost, neopt, lelopt, npopt, ipopt, lvopt, xopt, metopt, volopt,
                  hwork, gopt, Cols<double>(w.xls.data(), 3), Cols<double>(w.xrk.data(), 3),
                  Cols<double>(w.mls.data(), 6), Cols<double>(w.mrk.data(), 6), Vec1<int>(w.hls.data()),
                  Vec1<int>(w.hrk.data()), ftol, budget, ierr);
}

void am_optball_(Cols<double> coord, Cols<const int> intmat, Cols<const int> esuel, Vec1<int> tstamp,
                 StampCounter& counter, Cols<double> met, Vec1<double> volel, const VolBack& back, Vec1<int> bhost,
                 int ip, int germ, int mball, int& nball, Vec1<int> ball, double* xopt, double* metopt, double ftol,
                 int budget, OptBallWork& w, int& ierr) {
  ierr = 0;
  nball = 0;
  if (germ < 1) {
    kprint("  ## ERROR: OPTBALL: INVALID BASE FOR POINT ", ip);
    kprint("  BASE ", germ);
    ierr = 1;
    return;
  }
  // The ball fills both the caller's list and the lists of w, so the smaller capacity has to limit
  // it.
  const int cap = mball < w.mball ? mball : w.mball;
  int berr = 0;
  ball3_(intmat, esuel, tstamp, counter, ip, germ, cap, nball, ball, Vec1<int>(w.ipos.data()), berr);
  if (berr != 0) {
    kprint("  ## ERROR: OPTBALL: BALL3 FAILED FOR POINT ", ip);
    kprint("  BASE ", germ, " = ", intmat(1, germ), intmat(2, germ), intmat(3, germ), intmat(4, germ));
    ierr = berr;
    return;
  }
  const Cols<int> lv(w.lvopt.data(), 4);
  for (int e = 1; e <= nball; ++e) {
    const int pos = w.ipos[std::size_t(e - 1)];
    // The local position is checked against the mesh for the entire ball before any vertex moves.
    if (pos < 1 || pos > 4 || intmat(pos, ball[e]) != ip) {
      ierr = 2;
      return;
    }
    // The free corner refers to local point 1, the others are fixed: pos = 3 gives (-1, -1, 1,
    // -1).
    for (int k = 1; k <= 4; ++k) lv(k, e) = k == pos ? 1 : -1;
  }
  const int ipopt[1] = {ip};
  double gopt[3], xls[3], xrk[3], mls[6], mrk[6];
  int hwork[1], hls[1], hrk[1];
  movvolrk_passes(coord, intmat, met, volel, back, bhost, nball, Vec1<const int>(ball.data()), 1,
                  Vec1<const int>(ipopt), lv, Cols<double>(xopt, 3), Cols<double>(metopt, 6),
                  Vec1<double>(w.volopt.data()), Vec1<int>(hwork), Cols<double>(gopt, 3), Cols<double>(xls, 3),
                  Cols<double>(xrk, 3), Cols<double>(mls, 6), Cols<double>(mrk, 6), Vec1<int>(hls), Vec1<int>(hrk),
                  ftol, budget, ierr);
}
