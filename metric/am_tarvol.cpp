#include "metric/am_tarvol.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// x^p for the norm exponent, without a library call for the usual norms.
inline double pow_p(double x, double p) {
  if (p == 2.0) return x * x;
  if (p == 1.0) return x;
  return std::pow(x, p);
}

// The error of a metric: (sum w (r1 + ... + rN)^p)^(1/p) for p >= 1, the largest ratio otherwise.
struct ErrorSum {
  double p, e = 0.0;
  void add(double w, const double* r, int n) {
    if (p >= 1.0) {
      double t = 0.0;
      for (int k = 0; k < n; ++k) t += r[k];
      e += w * pow_p(t, p);
    } else {
      for (int k = 0; k < n; ++k) e = std::fmax(e, r[k]);
    }
  }
  double value() const { return p >= 1.0 ? std::pow(e, 1.0 / p) : e; }
};

// A ratio that is not finite means a Hessian the normalisation cannot measure: no metric comes out
// of it, the run ends.
[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void bad_ratio(double det) {
  kprintf(" det %lg \n", det);
  vardoa_internalexit_();
}

bool invalid_targets(double ct, double err) {
  if (ct > 0.0 || err > 0.0) return false;
  std::fprintf(stderr, "INVALID COMPLEXITY (%lg) OR ERROR (%lg), MUST BE > 0  \n", ct, err);
  return true;
}

void print_parameters(const char* heading, double p, double ct, double err, double s, double hmax) {
  kline(heading);
  if (p < 1.0)
    kline("     LP norm    \tLinf");
  else
    kprintf("     LP norm    \t%3.1f \n", p);
  if (ct > 0.0)
    kprintf("     Complexity \t%lg\n", ct);
  else
    kprintf("     Error      \t%lg\n", err);
  kprintf("     SizeMax    \t%lg   \n", hmax);
  kprintf("     Ratio-Max  \t%lg   \n", 1.0 / std::sqrt(s));
}

template <int N>
double norm_hes(double* out, const double* lam, double gmax, double s, double q) {
  double mx = lam[0];
  for (int k = 1; k < N; ++k) mx = std::fmax(mx, lam[k]);
  const double fl = mx <= 1e-30 ? s * gmax : s * mx;
  double l[N], prod = 1.0;
  for (int k = 0; k < N; ++k) {
    l[k] = std::fmax(lam[k], fl);
    prod *= l[k];
  }
  // The product of the eigenvalues may leave the range of doubles where each eigenvalue does not.
  double d = 1.0;
  if (std::isnormal(prod))
    d = std::pow(prod, q);
  else
    for (int k = 0; k < N; ++k) d *= std::pow(l[k], q);
  double det = 1.0;
  for (int k = 0; k < N; ++k) {
    out[k] = l[k] * d;
    det *= out[k];
  }
  return det;
}

// The free direction j of a 3-D tensor whose two other directions are held at the largest size.
void hold_two(const double* lam, double* d, int j, double g, double a, double q) {
  const double x = std::pow(a / (g * std::pow(lam[j], q)), 1.0 / (1.0 + 2.0 * q));
  const double e = std::pow(x * x * lam[j], q);
  for (int k = 0; k < 3; ++k) d[k] = k == j ? lam[j] * e : x * e;
  if (a >= g * d[j]) d[0] = d[1] = d[2] = a / g;
}

// Steps shared by the volume (N = 3, items are vertices weighted by dual volumes) and the surface
// (N = 2, items are faces weighted by their areas) algorithms. lam: the absolute Hessian
// eigenvalues, N per item; d (out): the unscaled metric eigenvalues of the last pass, N per item;
// g (out): the factor of the last pass; dlo, dhi (out): the smallest and largest positive d of the
// last pass. The eigenvalues and the target error come multiplied by `unit` (hessian_unit);
// the printed sizes and errors are those of the Hessians themselves. Returns false for a constant
// or linear field.
template <int N>
bool lp_passes(int n, const double* w, const double* lam, double* d, double p, double ct, double err, double s,
               double hmax, double unit, double& g, double& dlo, double& dhi) {
  constexpr double kPow = 2.0 / N;  // the complexity scales as g^(N/2)
  const auto gpow = [](double x) { return N == 3 ? x * std::sqrt(x) : x; };
  const double a = 1.0 / (hmax * hmax);
  const double q = p < 1.0 ? 0.0 : -1.0 / (2.0 * p + N);

  // Complexity of the pure Hessian metric and of the metric with every size at hmax.
  double lmin = 1e300, lmax = 0.0, sigma = 0.0, thres = 0.0;
  const double athres = gpow(a);
  for (int i = 0; i < n; ++i) {
    const double* l = lam + N * i;
    double mx = l[0];
    for (int k = 1; k < N; ++k) mx = std::fmax(mx, l[k]);
    const double m = s * mx;
    double prod = 1.0;
    for (int k = 0; k < N; ++k) {
      if (l[k] > 0.0) {
        lmin = std::fmin(lmin, l[k]);
        lmax = std::fmax(lmax, l[k]);
      }
      prod *= std::fmax(l[k], m);
    }
    sigma += w[i] * std::sqrt(std::fabs(prod));
    thres += w[i] * athres;
  }
  if (std::fabs(lmax - lmin) <= 1e-12 * lmax || sigma <= 0.0) {
    kline("     Constant or linear field detected ");
    return false;
  }
  kprintf("     Threshold complexity (all sizes at MaxSize) %lg \n", thres);
  kprintf("     From pure Hessian  SizeMin %lg\tSizeMax %lg \tComplexity %lg\n", 1.0 / std::sqrt(lmax / unit),
          1.0 / std::sqrt(lmin / unit), sigma / gpow(unit));
  // The L-infinity factor, for the eigenvalues as they are.
  const double f = ct > 0.0 ? std::pow(ct / sigma, kPow) : lmax / (err * unit);
  kprintf("     From Linf          SizeMin %lg\tSizeMax %lg\n", 1.0 / std::sqrt(lmax * f), 1.0 / std::sqrt(lmin * f));

  // The unscaled optimal metric and its error.
  ErrorSum eps{p};
  double sigma1 = 0.0, dmin = 1e300, dmax = 0.0;
  for (int i = 0; i < n; ++i) {
    const double* l = lam + N * i;
    double* di = d + N * i;
    const double det = norm_hes<N>(di, l, lmax, s, q);
    double r[N];
    for (int k = 0; k < N; ++k) {
      r[k] = l[k] / di[k];
      if (!std::isfinite(r[k])) bad_ratio(det);
      dmin = std::fmin(dmin, di[k]);
      dmax = std::fmax(dmax, di[k]);
    }
    eps.add(w[i], r, N);
    sigma1 += w[i] * std::sqrt(std::fabs(det));
  }
  g = ct > 0.0 ? std::pow(ct / sigma1, kPow) : eps.value() / err;
  kprintf("     From Lp            SizeMin %lg\tSizeMax %lg\n", 1.0 / std::sqrt(dmax * g), 1.0 / std::sqrt(dmin * g));
  kline("     Converging MinSize/MaxSize for Lp metric ");

  // Passes under the size bound.
  for (int pass = 1;; ++pass) {
    ErrorSum e{p};
    double ratio = 1e300, k = 0.0;
    dlo = 1e300;
    dhi = 0.0;
    for (int i = 0; i < n; ++i) {
      const double* l = lam + N * i;
      double* di = d + N * i;
      norm_hes<N>(di, l, lmax, s, q);
      if constexpr (N == 3)
        CorMetSize(l, di, g, a, q);
      else
        CorMetSize2(l, di, g, a, q);
      double mn = di[0], mx = di[0], det = di[0];
      for (int j = 1; j < N; ++j) {
        mn = std::fmin(mn, di[j]);
        mx = std::fmax(mx, di[j]);
        det *= di[j];
      }
      ratio = std::fmin(ratio, mn / mx);
      double r[N];
      for (int j = 0; j < N; ++j) {
        if (di[j] > 0.0) {
          dlo = std::fmin(dlo, di[j]);
          dhi = std::fmax(dhi, di[j]);
        }
        r[j] = l[j] / (g * di[j]);
        if (!std::isfinite(r[j])) bad_ratio(det);
      }
      e.add(w[i], r, N);
      k += w[i] * std::sqrt(std::fabs(det));
    }
    k *= gpow(g);
    const double ev = e.value();
    kprintf("     Complexity %lg\tError %lg\tMinSize %lg\tMaxSize %lg\tMax-Ratio %lg\n", k, ev / unit, 1.0 / std::sqrt(g * dhi),
            1.0 / std::sqrt(g * dlo), 1.0 / std::sqrt(ratio));
    double gap, gnext;
    if (ct > 0.0) {
      gap = std::fabs(ct - k) / ct;
      gnext = g * std::pow(ct / k, kPow);
    } else {
      gap = std::fabs(err - ev) / err;
      gnext = g * ev / err;
    }
    if (pass < 20 && gap > 1e-4 && k > thres)
      g = gnext;
    else
      break;
  }
  kprintf("     MinSize(Lp)/MinSize(Linf)\t%lg\n", std::sqrt(lmax * f) / std::sqrt(g * dhi));
  return true;
}

// The normalisation does not depend on the scale of the Hessians, but their products do leave the
// range of doubles (three eigenvalues of 1e110, or of 1e-110). The Hessians are therefore taken
// times the power of two that brings their largest entry near 1 (exactly, before any
// decomposition), and the target error with them. Returns the factor.
double hessian_unit(int np, Cols<const double> hes, double& err) {
  double top = 0.0;
  for (int i = 1; i <= np; ++i)
    for (int c = 1; c <= 6; ++c)
      if (std::isfinite(hes(c, i))) top = std::fmax(top, std::fabs(hes(c, i)));
  if (!(top > 0.0)) return 1.0;
  const double unit = std::ldexp(1.0, -std::ilogb(top));
  err *= unit;
  return unit;
}

void set_iso(double* m, double a) {
  m[0] = m[3] = m[5] = a;
  m[1] = m[2] = m[4] = 0.0;
}

int lp_volume(int np, Vec1<const double> w, Cols<const double> hes, Cols<double> met, double p, double ct, double err,
              double s, double hmax) {
  if (invalid_targets(ct, err)) return 1;
  print_parameters("   Build LP metric  ", p, ct, err, s, hmax);
  const std::size_t n = std::size_t(np > 0 ? np : 0);
  std::vector<double> lam(3 * n), vec(9 * n), d(3 * n);
  const double unit = hessian_unit(np, hes, err);
  for (int i = 1; i <= np; ++i) {
    double* l = lam.data() + 3 * (i - 1);
    double h[6];
    for (int c = 0; c < 6; ++c) h[c] = hes.col(i)[c] * unit;
    eigen3_(h, l, vec.data() + 9 * (i - 1));
    for (int k = 0; k < 3; ++k) l[k] = std::fabs(l[k]);
  }
  double g = 1.0, dlo = 0.0, dhi = 0.0;
  if (!lp_passes<3>(np, w.data(), lam.data(), d.data(), p, ct, err, s, hmax, unit, g, dlo, dhi)) {
    for (int i = 1; i <= np; ++i) set_iso(met.col(i), 1.0 / (hmax * hmax));
    return 0;
  }
  for (int i = 1; i <= np; ++i) {
    const double* di = d.data() + 3 * (i - 1);
    const double e[3] = {g * di[0], g * di[1], g * di[2]};
    getmet3_(e, vec.data() + 9 * (i - 1), met.col(i));
  }
  return 0;
}

// The face Hessian: the mean of the Hessians of the three vertices.
void face_hessian(Cols<const double> hes, Cols<const int> bface, int f, double* h) {
  for (int c = 0; c < 6; ++c) h[c] = (hes(c + 1, bface(1, f)) + hes(c + 1, bface(2, f)) + hes(c + 1, bface(3, f))) / 3.0;
}

}  // namespace

double NormHes3(double* out, const double* lam, double gmax, double s, double q) {
  return norm_hes<3>(out, lam, gmax, s, q);
}

double NormHes(double* out, const double* lam, double gmax, double s, double q) {
  return norm_hes<2>(out, lam, gmax, s, q);
}

int CorMetSize(const double* lam, double* d, double g, double a, double q) {
  bool held[3];
  int k = 0;
  for (int i = 0; i < 3; ++i) {
    held[i] = a >= g * d[i];
    k += held[i];
  }
  if (k == 3) {
    d[0] = d[1] = d[2] = a / g;
  } else if (k == 2) {
    hold_two(lam, d, held[0] ? (held[1] ? 2 : 1) : 0, g, a, q);
  } else if (k == 1) {
    const int c = held[0] ? 0 : (held[1] ? 1 : 2);
    const int j = (c + 1) % 3, l = (c + 2) % 3;
    const double x = std::pow(a / (g * std::pow(lam[j] * lam[l], q)), 1.0 / (1.0 + q));
    const double e = std::pow(x * lam[j] * lam[l], q);
    d[c] = x * e;
    d[j] = lam[j] * e;
    d[l] = lam[l] * e;
    const bool hj = a >= g * d[j], hl = a >= g * d[l];
    if (hj && hl)
      d[0] = d[1] = d[2] = a / g;
    else if (hj)
      hold_two(lam, d, l, g, a, q);
    else if (hl)
      hold_two(lam, d, j, g, a, q);
  }
  return 1;
}

int CorMetSize2(const double* lam, double* d, double g, double a, double q) {
  const bool h0 = a >= g * d[0], h1 = a >= g * d[1];
  if (h0 && h1) {
    d[0] = d[1] = a / g;
  } else if (h0 || h1) {
    const int c = h0 ? 0 : 1, f = 1 - c;
    const double x = std::pow(a / (g * std::pow(lam[f], q)), 1.0 / (1.0 + q));
    const double e = std::pow(x * lam[f], q);
    d[c] = x * e;
    d[f] = lam[f] * e;
    if (a >= g * d[f]) d[0] = d[1] = a / g;
  }
  return 1;
}

int vardoa_LpMetricNew3(int np, const double* w, const double* hes, double* met, double p, double ct, double err,
                        double s, double hmax) {
  return lp_volume(np, Vec1<const double>(w), Cols<const double>(hes, 6), Cols<double>(met, 6), p, ct, err, s, hmax);
}

void am_setlpmet_(int np, Vec1<const double> w, Cols<const double> hes, Cols<double> met, double p, double ct,
                  double err, double s, double hmax, int& status) {
  status = lp_volume(np, w, hes, met, p, ct, err, s, hmax);
}

int vardoa_LpMetricNewSurf(int np, int nface, Vec1<const double> area, Cols<const double> nor,
                           Cols<const int> bface, double p, double ct, double err, double s, double hmax,
                           Cols<const double> hes, Cols<double> met) {
  if (invalid_targets(ct, err)) return 1;
  print_parameters("   Build LP surface metric  ", p, ct, err, s, hmax);
  // The live faces, their areas, in-plane absolute eigenvalues and eigenvectors.
  std::vector<int> live;
  live.reserve(std::size_t(nface > 0 ? nface : 0));
  for (int f = 1; f <= nface; ++f)
    if (bface(1, f) > 0) live.push_back(f);
  const std::size_t n = live.size();
  std::vector<double> wf(n), lam(2 * n), vec(4 * n), d(2 * n);
  std::vector<double> asum(std::size_t(np > 0 ? np : 0), 0.0);
  const double unit = hessian_unit(np, hes, err);
  for (std::size_t k = 0; k < n; ++k) {
    const int f = live[k];
    double h[6], fr[9];
    face_hessian(hes, bface, f, h);
    for (double& x : h) x *= unit;
    for (int j = 1; j <= 3; ++j) asum[std::size_t(bface(j, f) - 1)] += area[f];
    frenet3_(nor.col(f), fr);
    const double h2[3] = {tumu3_(fr + 3, h), tumv3_(fr + 3, h, fr + 6), tumu3_(fr + 6, h)};
    double* l = lam.data() + 2 * k;
    eigen2_(h2, l, vec.data() + 4 * k);
    l[0] = std::fabs(l[0]);
    l[1] = std::fabs(l[1]);
    wf[k] = area[f];
  }
  const double a = 1.0 / (hmax * hmax);
  double g = 1.0, dlo = 0.0, dhi = 0.0;
  if (!lp_passes<2>(int(n), wf.data(), lam.data(), d.data(), p, ct, err, s, hmax, unit, g, dlo, dhi)) {
    for (int i = 1; i <= np; ++i) set_iso(met.col(i), a);
    return 0;
  }
  // Area-weighted log-Euclidean mean at the vertices of the face metrics.
  std::vector<double> acc(6 * asum.size(), 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    const int f = live[k];
    double h[6], fr[9];
    face_hessian(hes, bface, f, h);
    frenet3_(nor.col(f), fr);
    const double* t1 = fr + 3;
    const double* t2 = fr + 6;
    const double* v = vec.data() + 4 * k;
    double eig[3], r[9];
    for (int c = 0; c < 3; ++c) {
      r[c] = fr[c];                            // normal
      r[3 + c] = v[0] * t1[c] + v[1] * t2[c];  // first in-plane direction
      r[6 + c] = v[2] * t1[c] + v[3] * t2[c];  // second
    }
    // The normal curvature of the face Hessian, within the range of the unscaled eigenvalues of the
    // last pass taken back to the scale of the Hessians (in logarithms, which stay in range).
    const double q = p < 1.0 ? 0.0 : -1.0 / (2.0 * p + 2.0);
    const double back = (1.0 + 2.0 * q) * std::log(unit);
    const double hn = tumu3_(fr, h);
    eig[0] = std::fmin(std::fmax(hn > 0.0 ? std::log(hn) : -HUGE_VAL, std::log(dlo) - back), std::log(dhi) - back);
    eig[1] = std::log(g * d[2 * k]);
    eig[2] = std::log(g * d[2 * k + 1]);
    double lg[6];
    getmet3_(eig, r, lg);
    for (int j = 1; j <= 3; ++j) {
      double* s6 = acc.data() + 6 * std::size_t(bface(j, f) - 1);
      for (int c = 0; c < 6; ++c) s6[c] += area[f] * lg[c];
    }
  }
  for (int i = 1; i <= np; ++i) {
    double* s6 = acc.data() + 6 * std::size_t(i - 1);
    const double as = asum[std::size_t(i - 1)];
    if (as > 0.0)
      for (int c = 0; c < 6; ++c) s6[c] /= as;
    double mu[3], r[9];
    eigen3_(s6, mu, r);
    for (double& x : mu) x = std::exp(x);
    getmet3_(mu, r, met.col(i));
  }
  return 0;
}

void am_setlpmetsrf_(int np, int nface, Vec1<const double> area, Cols<const double> nor, Cols<const int> bface,
                     Vec1<const int> /*lfasu*/, Cols<const double> hes, Cols<double> met, double p, double ct,
                     double err, double s, double hmax, int& status) {
  status = vardoa_LpMetricNewSurf(np, nface, area, nor, bface, p, ct, err, s, hmax, hes, met);
}
