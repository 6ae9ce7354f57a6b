/*
 * Evaluates the cost of a set of tetrahedra while some of their vertices move, with its gradient
 * with respect to those vertices. Each element takes its corners from the trial points or from the
 * mesh, is measured in the metric, and adds its quality term to a sum and its derivatives to the
 * moved points. One family of costs uses the sum of qualities or a mix of mean and spread, with
 * optimcostgrad_ choosing between them; the other sums weighted powers of the quality. The mesh
 * itself is only read, so a trial can be dropped without undoing anything.
 */
#include "kernel/optim/am_optcost.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/optim/am_tetcost.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// The corners of element e (tetrahedron t): a vertex with a local number (lv(k, e) >= 1) takes
// its moving copy and metric, the others their mesh position and metric.
inline void element_corners(Cols<const int> lv, int e, Cols<const int> intmat, int t, Cols<const double> coord,
                            Cols<const double> met, Cols<const double> xloc, Cols<const double> mloc,
                            const double* p[4], const double* m[4], int loc[4]) {
  // The corners are pointers into the callers' arrays, not copies. A fixed corner keeps a local
  // number below 1 in loc, which is how the gradient loops skip it.
  for (int k = 1; k <= 4; ++k) {
    loc[k - 1] = lv(k, e);
    if (loc[k - 1] >= 1) {
      p[k - 1] = xloc.col(loc[k - 1]);
      m[k - 1] = mloc.col(loc[k - 1]);
    } else {
      const int v = intmat(k, t);
      p[k - 1] = coord.col(v);
      m[k - 1] = met.col(v);
    }
  }
}

// Walks the listed elements: for each one its quality Q_e (with the weight of an inverted element)
// and, when `grad` is set, dQ_e/dP for each of its moved points, handed to visit(e, Q, point, dQ)
// (point 0 once per element with dQ null). Returns false when a strict evaluation met an element
// with V_e <= 0 (ierr set to 1 then); sum receives the sum of Q_e over the elements passed.
template <class Visit>
bool walk_elements(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int neopt,
                   Vec1<const int> lelopt, Cols<const int> lvopt, Cols<const double> xopt, Cols<const double> metopt,
                   Vec1<double> volopt, bool vols, double inverted_weight, bool grad, int& ierr, double& sum,
                   Visit&& visit) {
  sum = 0.0;
  for (int e = 1; e <= neopt; ++e) {
    const int t = lelopt[e];
    const double* p[4];
    const double* m[4];
    int loc[4];
    element_corners(lvopt, e, intmat, t, coord, met, xopt, metopt, p, m, loc);
    TetCostMeasure tm;
    tet_cost_measure(p, m, tm);
    const double vol = tm.det * tm.sdet / 6.0;
    if (vols) volopt[e] = vol;
    // On entry ierr = -1 asks for the strict evaluation; with another value the walk goes on past
    // inverted elements. The negated test also catches a volume that is not a number. The
    // element's volume is already stored at this point, but its quality is not in the sum.
    if (!(vol > 0.0) && ierr == -1) {
      ierr = 1;
      return false;
    }
    const double w = vol > 0.0 ? 1.0 : inverted_weight;
    const double rl = std::sqrt(tm.len2);
    const double q = w * tm.len2 * rl / vol;
    sum += q;
    visit(e, q, 0, nullptr);
    if (!grad) continue;
    // Derivative of w L^(3/2) / V with L = len2 and dV = sdet dd / 6, sdet being held constant: c
    // is the factor of dL, and c cv that of dd. For w = 1, L = 4, V = 0.5, c is 6 and the factor
    // of dV is 6 * 8 / 1.5 = 32, which is L^(3/2) / V^2.
    const double c = w * 3.0 * rl / (2.0 * vol);
    const double cv = 2.0 * tm.len2 / (3.0 * vol) * tm.sdet / 6.0;
    for (int k = 0; k < 4; ++k) {
      if (loc[k] < 1) continue;
      double dl[3], dd[3];
      tet_cost_grad(p, tm, k, dl, dd);
      const double dq[3] = {c * (dl[0] - cv * dd[0]), c * (dl[1] - cv * dd[1]), c * (dl[2] - cv * dd[2])};
      visit(e, q, loc[k], dq);
    }
  }
  return true;
}

void clear_points(Cols<double> v, int npopt) {
  for (int i = 1; i <= npopt; ++i) v(1, i) = v(2, i) = v(3, i) = 0.0;
}

}  // namespace

void avgquaopt_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int neopt,
                Vec1<const int> lelopt, int npopt, Cols<const int> lvopt, Cols<const double> xopt,
                Cols<const double> metopt, Vec1<double> volopt, double& fopt, Cols<double> gopt, bool grad, bool vols,
                bool inv, int& ierr) {
  // Cleared even for a value-only call, so gopt needs npopt columns whatever grad is.
  clear_points(gopt, npopt);
  double s = 0.0;
  const bool whole =
      walk_elements(coord, intmat, met, neopt, lelopt, lvopt, xopt, metopt, volopt, vols, 100000.0 * npopt, grad,
                    ierr, s, [&](int, double, int p, const double* dq) {
                      if (p < 1) return;
                      for (int q = 1; q <= 3; ++q) gopt(q, p) += dq[q - 1];
                    });
  fopt = s;
  // After a strict stop fopt and gopt hold partial sums, not inverted even with inv set, so the
  // caller must look at ierr before using them.
  if (!whole || !inv) return;
  // For a positive s, -1/s grows with s, so both have the same minimiser. The chain rule
  // multiplies the gradient by 1/s^2: s = 4 gives a cost of -0.25 and a factor of 1/16.
  fopt = -1.0 / s;
  if (!grad) return;
  const double f = 1.0 / (s * s);
  for (int i = 1; i <= npopt; ++i)
    for (int q = 1; q <= 3; ++q) gopt(q, i) *= f;
}

void avgsdqopt_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int neopt,
                Vec1<const int> lelopt, int npopt, Cols<const int> lvopt, Cols<const double> xopt,
                Cols<const double> metopt, Vec1<double> volopt, double& fopt, Cols<double> gopt, bool grad, double a,
                double b, bool inv, int& ierr) {
  clear_points(gopt, npopt);
  // The formulas below divide by the element count. ierr is left as it came.
  if (neopt <= 0) {
    // Nothing to improve: a zero cost and a zero gradient stop a minimisation at once.
    fopt = 0.0;
    kprint("fopt avgsd", fopt);
    return;
  }
  // dS (3 per moved point): on the stack for the usual small sets.
  constexpr int kStackPoints = 32;
  double ds_stack[3 * kStackPoints];
  std::vector<double> ds_heap;
  double* ds_data = ds_stack;
  // Without grad the walk hands over no moved point, so ds is never touched and needs no storage.
  if (grad && npopt > kStackPoints) {
    ds_heap.assign(3 * std::size_t(npopt), 0.0);
    ds_data = ds_heap.data();
  }
  const Cols<double> ds(ds_data, 3);
  if (grad) clear_points(ds, npopt);
  // gopt gathers sum_e Q_e dQ_e; the spread is sum Q_e^2 + (n - 2) S^2.
  double sumq2 = 0.0, s = 0.0;
  // Volumes are stored in each evaluation here, so volopt must have room for neopt entries.
  const bool whole =
      walk_elements(coord, intmat, met, neopt, lelopt, lvopt, xopt, metopt, volopt, true, 100.0 * npopt, grad, ierr,
                    s, [&](int, double q, int p, const double* dq) {
                      if (p < 1) {
                        sumq2 += q * q;
                        return;
                      }
                      for (int k = 1; k <= 3; ++k) {
                        gopt(k, p) += q * dq[k - 1];
                        ds(k, p) += dq[k - 1];
                      }
                    });
  if (!whole) {
    fopt = s;
    kprint("fopt avgsd", fopt);
    return;
  }
  const double n = neopt;
  // The bracket is the expanded sum of (Q_e - S)^2. For qualities 1 and 3 with a = b = 1: S = 4,
  // sumq2 = 10, and k = 4/2 + 10/8 = 3.25.
  const double k = a * s / n + b * (sumq2 + (n - 2.0) * s * s) / (2.0 * n * n);
  fopt = k;
  if (grad) {
    // On the right gopt still holds the sum of Q_e dQ_e, so each entry must be converted exactly
    // once, and before the inversion below scales it.
    for (int i = 1; i <= npopt; ++i)
      for (int q = 1; q <= 3; ++q)
        gopt(q, i) = a / n * ds(q, i) + b / (n * n) * (gopt(q, i) + (n - 2.0) * s * ds(q, i));
  }
  if (inv) {
    fopt = -1.0 / k;
    if (grad) {
      const double f = 1.0 / (k * k);
      for (int i = 1; i <= npopt; ++i)
        for (int q = 1; q <= 3; ++q) gopt(q, i) *= f;
    }
  }
  kprint("fopt avgsd", fopt);
}

void optimcostgrad_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int neopt,
                    Vec1<const int> lelopt, int npopt, Cols<const int> lvopt, Cols<const double> xopt,
                    Cols<const double> metopt, Vec1<double> volopt, double& fopt, Cols<double> gopt, bool grad,
                    bool vols, bool inv, bool dev, double a, double b, int& ierr) {
  // This branch ignores vols and writes volopt in any case; the other one ignores a and b.
  if (dev) {
    kprint("Computing cost func with std div a,b", a, b);
    avgsdqopt_(coord, intmat, met, neopt, lelopt, npopt, lvopt, xopt, metopt, volopt, fopt, gopt, grad, a, b, inv,
               ierr);
  } else {
    avgquaopt_(coord, intmat, met, neopt, lelopt, npopt, lvopt, xopt, metopt, volopt, fopt, gopt, grad, vols, inv,
               ierr);
  }
}

namespace {

// The first constant replaces the quality of an element of zero volume, which would need a
// division by zero. The second caps a term, so that an overflowing power does not make the whole
// sum infinite.
constexpr double kFlatQuality = 1e30;
constexpr double kLargestTerm = 1e300;

// Both power costs: gradient into gcost when `grad`.
void quael_cost(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int nelt,
                Vec1<const int> lelt, int nfree, Cols<const int> lnod, Vec1<const double> wgt,
                Cols<const double> xfree, Cols<const double> mfree, Vec1<double> vol6, Vec1<double> qual,
                double& cost, Cols<double> gcost, bool grad, int ipow, int* iinv) {
  // A zero power would make the terms independent of the point positions.
  if (ipow == 0) {
    kline("POWER = 0 IN opt_quaelfdif");
    vardoa_internalexit_();
  }
  if (grad) clear_points(gcost, nfree);
  double sum = 0.0;
  for (int e = 1; e <= nelt; ++e) {
    const int t = lelt[e];
    const double* p[4];
    const double* m[4];
    int loc[4];
    element_corners(lnod, e, intmat, t, coord, met, xfree, mfree, p, m, loc);
    TetCostMeasure tm;
    tet_cost_measure(p, m, tm);
    const double ev = tm.det * tm.sdet;
    // Kept undivided, as six times the volume, unlike volopt above; its sign tells an inverted
    // element.
    vol6[e] = ev;
    const bool flat = !(ev != 0.0);
    const double q = flat ? kFlatQuality : tet_cost_quality(tm, 1.0);
    qual[e] = q;
    const double w = wgt[e];
    double term;
    // With a negative power the minus sign keeps the cost falling as the quality value falls. For
    // w = 1, nfree = 2, ipow = 2 and a quality of size 20, a valid element costs 400 and an
    // inverted one 1000 * 2 * 400 = 800000.
    if (ev > 0.0) {
      term = ipow > 0 ? w * std::pow(q, ipow) : -w * std::pow(q, ipow);
    } else {
      term = 1000.0 * nfree * w * std::pow(std::fabs(q), ipow);
      // Set but never reset here, so the caller must clear it before the call to detect an
      // inversion.
      if (iinv) *iinv = 17;
    }
    if (term > kLargestTerm) term = kLargestTerm;
    sum += term;
    // A flat element counts in the cost, but its quality is a constant with no derivative.
    if (!grad || flat) continue;
    // d(c Q^a)/dP = a c Q^a (dQ/dP) / Q.
    for (int k = 0; k < 4; ++k) {
      if (loc[k] < 1) continue;
      double dq[3];
      tet_cost_qgrad(p, tm, k, q, dq);
      // The sign and weight are already in term, so one formula serves both signs of the power and
      // inverted elements. For w = 1, ipow = 2, q = 20: 2 * 400 / 20 = 40, which is 2q.
      const double f = ipow * term / q;
      for (int i = 1; i <= 3; ++i) gcost(i, loc[k]) += f * dq[i - 1];
    }
  }
  cost = sum;
}

}  // namespace

void opt_quaelfunc_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int nelt,
                    Vec1<const int> lelt, int nfree, Cols<const int> lnod, Vec1<const double> wgt,
                    Cols<const double> xfree, Cols<const double> mfree, Vec1<double> vol6, Vec1<double> qual,
                    double& cost, int ipow) {
  // The gradient view is empty and must stay unused, which grad = false ensures. Inversions are
  // not reported through a flag; the sign of vol6 shows them.
  quael_cost(coord, intmat, met, nelt, lelt, nfree, lnod, wgt, xfree, mfree, vol6, qual, cost, Cols<double>(), false,
             ipow, nullptr);
}

void opt_quaelfdif_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int nelt,
                    Vec1<const int> lelt, int nfree, Cols<const int> lnod, Vec1<const double> wgt,
                    Cols<const double> xfree, Cols<const double> mfree, Vec1<double> vol6, Vec1<double> qual,
                    double& cost, Cols<double> gcost, int ipow, int& iinv) {
  quael_cost(coord, intmat, met, nelt, lelt, nfree, lnod, wgt, xfree, mfree, vol6, qual, cost, gcost, true, ipow,
             &iinv);
}
