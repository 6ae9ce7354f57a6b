#include "kernel/quality/am_symfun.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// Relative gaps below which a divided difference is taken from its series rather than from the
// difference of lower ones (the cancellation there would cost more digits than the series drops).
constexpr double kGapLog1 = 1e-2;
constexpr double kGapDd2 = 1e-4;
// The smallest ratio of the extreme eigenvalues of a metric whose logarithm is taken in closed form:
// below it the small eigenvalues, found from the largest, lose more than 1e-6 of their value.
constexpr double kWideSpectrum = 1e-6;

// X^2 of a symmetric X, as 6 values.
inline void sym_square(const double* x, double* p) {
  p[0] = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
  p[1] = x[0] * x[1] + x[1] * x[3] + x[2] * x[4];
  p[2] = x[0] * x[2] + x[1] * x[4] + x[2] * x[5];
  p[3] = x[1] * x[1] + x[3] * x[3] + x[4] * x[4];
  p[4] = x[1] * x[2] + x[3] * x[4] + x[4] * x[5];
  p[5] = x[2] * x[2] + x[4] * x[4] + x[5] * x[5];
}

// trace(X S) of two symmetric tensors.
inline double sym_inner(const double* x, const double* s) {
  return x[0] * s[0] + x[3] * s[3] + x[5] * s[5] + 2.0 * (x[1] * s[1] + x[2] * s[2] + x[4] * s[4]);
}

// log[x, y] for x >= y > 0 (lx, ly their logarithms).
inline double log_dd(double x, double y, double lx, double ly) {
  const double h = y - x;
  if (-h > kGapLog1 * x) return (ly - lx) / h;
  if (h == 0.0) return 1.0 / x;
  return std::log1p(h / x) / h;
}

// (e^h - 1) / h for h >= 0.
inline double phi1(double h) { return h > 0.0 ? std::expm1(h) / h : 1.0; }

// The eigenvalues without the spectrum's refinement (ascending): each within about 1e-8 of the
// spread of the spectrum. With D = A - qI (q the mean eigenvalue, p^2 the mean of their squares
// over 2), the eigenvalues of D are the roots of f(x) = x^3 - 3 p^2 x - det D, all in [-2p, 2p].
// The root of the sign of det D lies farthest from the two others (at least sqrt 3 p from 0, at
// least 3 sqrt 3 p / 2 from them): Newton's method from 2p (or -2p) on that side, where f is
// convex (concave), comes down on it without overshooting, quadratically from the first step.
// The two others solve x^2 + x1 x + det D / x1 = 0.
void cubic_roots(const double* m, double* ev) {
  if (m[1] == 0.0 && m[2] == 0.0 && m[4] == 0.0) {
    double a = m[0], b = m[3], c = m[5], t;
    if (a > b) t = a, a = b, b = t;
    if (b > c) t = b, b = c, c = t;
    if (a > b) t = a, a = b, b = t;
    ev[0] = a;
    ev[1] = b;
    ev[2] = c;
    return;
  }
  const double q = (m[0] + m[3] + m[5]) / 3.0;
  const double d0 = m[0] - q, d3 = m[3] - q, d5 = m[5] - q;
  const double p2 = (d0 * d0 + d3 * d3 + d5 * d5 + 2.0 * (m[1] * m[1] + m[2] * m[2] + m[4] * m[4])) / 6.0;
  if (!(p2 > 0.0) || !(p2 < HUGE_VAL)) {
    ev[0] = ev[1] = ev[2] = q;
    return;
  }
  const double p = std::sqrt(p2);
  const double det = d0 * (d3 * d5 - m[4] * m[4]) - m[1] * (m[1] * d5 - m[4] * m[2]) + m[2] * (m[1] * m[4] - d3 * m[2]);
  // y^3 - 3 p^2 y - |det D| on y = |x|, from its upper bound 2p down to its root in [sqrt 3 p, 2p]
  const double dd = std::fmin(std::fabs(det), 2.0 * p2 * p);
  double y = 2.0 * p;
  for (int it = 0; it < 8; ++it) {
    const double y2 = y * y;
    const double dy = (y * (y2 - 3.0 * p2) - dd) / (3.0 * (y2 - p2));
    if (!(dy > 1e-16 * y)) break;
    y -= dy;
  }
  // the two others: sum -x1, product det / x1
  const double disc = std::fmax(y * y - 4.0 * dd / y, 0.0);
  const double r = 0.5 * std::sqrt(disc);
  if (det >= 0.0) {
    ev[2] = q + y;
    ev[1] = q - 0.5 * y + r;
    ev[0] = q - 0.5 * y - r;
  } else {
    ev[0] = q - y;
    ev[1] = q + 0.5 * y - r;
    ev[2] = q + 0.5 * y + r;
  }
  ev[1] = ev[1] < ev[0] ? ev[0] : (ev[1] > ev[2] ? ev[2] : ev[1]);
}

}  // namespace

void symeig3_(const double* m, double* ev) {
  cubic_roots(m, ev);
  if (m[1] == 0.0 && m[2] == 0.0 && m[4] == 0.0) return;
  const double hi = ev[2], q = (m[0] + m[3] + m[5]) / 3.0;
  if (!(hi > 0.0)) return;
  // For a positive definite tensor (positive invariants), the two smaller roots again from the
  // invariants: their product I3 / l3 and sum (I2 - I3 / l3) / l3, with l3 (accurate to its last
  // digits in every case). The cubic leaves them only as accurate as the spread of the spectrum
  // where they lie close together compared with it (a stiff direction over two soft ones), the
  // invariants to the last digits of the entries.
  const double i2 = m[0] * m[3] - m[1] * m[1] + m[0] * m[5] - m[2] * m[2] + m[3] * m[5] - m[4] * m[4];
  const double i3 = m[0] * (m[3] * m[5] - m[4] * m[4]) + m[1] * (m[4] * m[2] - m[5] * m[1]) +
                    m[2] * (m[4] * m[1] - m[3] * m[2]);
  const double prod = i3 / hi, sum = (i2 - prod) / hi;
  if (!(i3 > 0.0 && i2 > 0.0 && q > 0.0 && sum > 0.0)) return;
  const double disc = sum * sum - 4.0 * prod;
  double b = 0.5 * (sum + (disc > 0.0 ? std::sqrt(disc) : 0.0));
  b = b > hi ? hi : b;
  // (a pair equal but for rounding may come out a hair above b)
  const double a = std::fmin(prod / b, b);
  if (!(a > 0.0)) return;
  ev[0] = a;
  ev[1] = b;
}

bool symlog3_(const double* m, double* lg) {
  double ev[3];
  symeig3_(m, ev);
  if (!(ev[0] > kWideSpectrum * ev[2]) || !(ev[2] < HUGE_VAL)) {
    // A spectrum wider than the closed form resolves (or not positive): the full decomposition.
    int ierr = 0;
    double r[9];
    eigen3e_(m, ev, r, ierr);
    if (ierr != 0 || !(ev[0] > 0.0) || !(ev[2] < HUGE_VAL)) return false;
    const double l[3] = {std::log(ev[0]), std::log(ev[1]), std::log(ev[2])};
    getmet3_(l, r, lg);
    return true;
  }
  const double a = ev[2], b = ev[1], c = ev[0];  // descending: the terms do not cancel
  const double la = std::log(a), lb = std::log(b), lc = std::log(c);
  const double g1 = log_dd(a, b, la, lb), g2 = log_dd(b, c, lb, lc);
  double g12;
  if (a - c > kGapDd2 * a) {
    g12 = (g2 - g1) / (c - a);
  } else {
    const double mm = (a + b + c) / 3.0;
    g12 = -0.5 / (mm * mm);
  }
  // X = M - aI, (M - aI)(M - bI) = X^2 + (a - b) X.
  const double x[6] = {m[0] - a, m[1], m[2], m[3] - a, m[4], m[5] - a};
  double p[6];
  sym_square(x, p);
  for (int i = 0; i < 6; ++i) lg[i] = g1 * x[i] + g12 * (p[i] + (a - b) * x[i]);
  lg[0] += la;
  lg[3] += la;
  lg[5] += la;
  return true;
}

double symexptrace3_(const double* l, const double* s) {
  double ev[3];
  cubic_roots(l, ev);
  const double a = ev[0], b = ev[1], c = ev[2];  // ascending: every term is positive
  // e^b from e^a and e^(b-a) - 1, which the first divided difference needs anyway
  const double ea = std::exp(a), xa = b > a ? std::expm1(b - a) : 0.0;
  const double e1 = b > a ? ea * (xa / (b - a)) : ea, e2 = (ea + ea * xa) * phi1(c - b);
  const double e12 = c - a > kGapDd2 ? (e2 - e1) / (c - a) : 0.5 * std::exp((a + b + c) / 3.0);
  // X = L - aI, (L - aI)(L - bI) = X^2 - (b - a) X.
  const double x[6] = {l[0] - a, l[1], l[2], l[3] - a, l[4], l[5] - a};
  double p[6];
  sym_square(x, p);
  const double tx = sym_inner(x, s);
  return ea * (s[0] + s[3] + s[5]) + e1 * tx + e12 * (sym_inner(p, s) - (b - a) * tx);
}
