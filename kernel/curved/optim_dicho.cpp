// Cyclic coordinate dichotomy over a box, and the test functions of the small optimisers.
#include "kernel/curved/optim_dicho.hpp"

#include <cmath>
#include <vector>

namespace {

// The best value before any evaluation: 1e30 as a single-precision constant.
constexpr double kNoValue = double(1e30f);

inline double clamp_to(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The interval [a, b] with the values fa, fb after the midpoint m of value fm. Returns false when
// the coordinate search ends there (a middle worse than both ends).
bool halve(double& a, double& fa, double& b, double& fb, double m, double fm) {
  if (fm > fa && fm > fb) return false;
  if (fm < fa && fm < fb) {
    if (fb > fa) {
      b = m, fb = fm;
    } else {
      a = m, fa = fm;
    }
  } else if (fm > fa) {
    b = m, fb = fm;
  } else {
    a = m, fa = fm;
  }
  return true;
}

// The interval needs no further halving: no longer than tol, or no double strictly inside it.
inline bool interval_done(double a, double b, double tol) {
  const double m = 0.5 * (a + b);
  return !(std::fabs(b - a) > tol) || m <= std::fmin(a, b) || m >= std::fmax(a, b);
}

}  // namespace

void optim_dichondseq_(int nvar, double* x, const double* xbnd, double tol, int maxcyc, DichoCost fcn, void* data,
                       double& fopt, int& iflag, int& ierro) {
  ierro = 0;
  fopt = kNoValue;
  if (nvar < 1) {
    iflag = 0;
    return;
  }
  // the work point: the small counts of this minimiser live on the stack
  constexpr int kMaxStack = 64;
  double wstack[kMaxStack];
  std::vector<double> wheap;
  double* w = wstack;
  if (nvar > kMaxStack) {
    wheap.resize(std::size_t(nvar));
    w = wheap.data();
  }
  for (int i = 0; i < nvar; ++i) w[i] = clamp_to(x[i], xbnd[2 * i], xbnd[2 * i + 1]);
  auto record = [&](double v) {
    if (v < fopt) {
      for (int i = 0; i < nvar; ++i) x[i] = w[i];
      fopt = v;
    }
  };
  double cycle_start = fopt;
  for (int k = 1;; ++k) {
    if (maxcyc > 0 && k > maxcyc) {
      iflag = 0;
      return;
    }
    const int i = (k - 1) % nvar;
    if (maxcyc <= 0 && i == 0) {
      // uncapped: a whole cycle that lowered nothing ends the search
      if (k > 1 && !(fopt < cycle_start)) {
        iflag = 0;
        return;
      }
      cycle_start = fopt;
    }
    double a = xbnd[2 * i], b = xbnd[2 * i + 1];
    w[i] = a;
    double fa = fcn(nvar, w, data, ierro);
    if (ierro > 0) return;
    record(fa);
    w[i] = b;
    double fb = fcn(nvar, w, data, ierro);
    if (ierro > 0) return;
    record(fb);
    do {
      const double m = 0.5 * (a + b);
      w[i] = m;
      const double fm = fcn(nvar, w, data, ierro);
      record(fm);
      if (!halve(a, fa, b, fb, m, fm)) break;
    } while (!interval_done(a, b, tol));
  }
}

void optim_dichondseq_drivertype_(int nvar, const double* xbnd, double tol, int& icyc, int maxcyc, int& icoord,
                                  double& xm, double& xa, double& xb, double& fa, double& fb, double* x, double f,
                                  double* xopt, double& fopt, int& iflag, int& ierro) {
  auto record = [&](double v) {
    if (v < fopt) {
      for (int i = 0; i < nvar; ++i) xopt[i] = x[i];
      fopt = v;
    }
  };
  // the start of the next coordinate search (iflag 2), or the end (iflag 0)
  auto next_coordinate = [&]() {
    ++icyc;
    if (maxcyc > 0 && icyc > maxcyc) {
      iflag = 0;
      return;
    }
    icoord = icoord % nvar + 1;
    xa = xbnd[2 * (icoord - 1)];
    xb = xbnd[2 * (icoord - 1) + 1];
    x[icoord - 1] = xa;
    iflag = 2;
  };
  auto midpoint = [&]() {
    xm = 0.5 * (xa + xb);
    x[icoord - 1] = xm;
    iflag = 5;
  };
  switch (iflag) {
    case 0:
      fopt = kNoValue;
      ierro = 0;
      if (nvar < 1) return;
      for (int i = 0; i < nvar; ++i) x[i] = clamp_to(xopt[i], xbnd[2 * i], xbnd[2 * i + 1]);
      icyc = 0;
      icoord = 0;
      next_coordinate();
      return;
    case 1:
      next_coordinate();
      return;
    case 2:
      fa = f;
      record(f);
      x[icoord - 1] = xb;
      iflag = 3;
      return;
    case 3:
      fb = f;
      record(f);
      midpoint();
      return;
    case 4:
      midpoint();
      return;
    case 5: {
      record(f);
      if (!halve(xa, fa, xb, fb, xm, f) || interval_done(xa, xb, tol))
        next_coordinate();
      else
        midpoint();
      return;
    }
    default:
      return;
  }
}

double fopt_testdicho_(int nvar, const double* w, void*, int& ierro) {
  double s = 0.0;
  for (int i = 0; i < nvar; ++i) s += w[i] * w[i];
  ierro = 0;
  return s;
}

void fopt_testnewton_(int, const double* x, double& f, double* grad, double* hess, void*, int& ierro) {
  const double r = x[1] - x[0] * x[0];
  f = (1.0 - x[0]) * (1.0 - x[0]) + 100.0 * r * r;
  grad[0] = 2.0 * (x[0] - 1.0) - 400.0 * x[0] * r;
  grad[1] = 200.0 * r;
  hess[0] = 2.0 - 400.0 * (x[1] - 3.0 * x[0] * x[0]);
  hess[1] = -400.0 * x[0];
  hess[2] = 200.0;
  ierro = 0;
}
