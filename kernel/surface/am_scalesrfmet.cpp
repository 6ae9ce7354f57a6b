/*
 * Rebuilds the metrics at boundary vertices so that one principal direction is the surface normal,
 * or the finest direction when that lies close to it. The sizes along the surface are kept, and
 * the size across it is picked from those two. Background metrics are stored as logarithms and are
 * saved before scaling, so that the unscaling step can restore them before it interpolates.
 */
#include "kernel/surface/am_scalesrfmet.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Sylvester's test: every leading minor positive.
bool positive_definite(const double* m) {
  if (!(m[0] > 0.0)) return false;
  if (!(m[0] * m[3] - m[1] * m[1] > 0.0)) return false;
  return getdet3_(m) > 0.0;
}

// The metric rebuilt in the frame (F1, F2, F3): the tangential part T = (F2, F3)^T M (F2, F3)
// decomposed, F1 given `pick` of its two eigenvalues. Returns false when T cannot be decomposed.
template <class Pick>
bool rebuild(const double* frame, const double* m, Pick pick, double* eigval, double* eigvec) {
  const double* f1 = frame;
  const double* f2 = frame + 3;
  const double* f3 = frame + 6;
  double t[3], mu[2], w[4];
  // t is the 2 by 2 metric seen in the plane of f2 and f3. Its eigenvectors w are coordinates in
  // that plane and are turned back into space vectors below. With mu = 1 and 100, a max pick gives
  // the normal eigenvalue 100 (size 0.1), a min pick gives 1 (size 1).
  am_surfmet2uvmet_(f2, f3, m, t);
  if (eigen2_(t, mu, w) != 0) return false;
  eigval[0] = pick(mu[0], mu[1]);
  eigval[1] = mu[0];
  eigval[2] = mu[1];
  for (int k = 0; k < 3; ++k) {
    eigvec[k] = f1[k];
    eigvec[3 + k] = w[0] * f2[k] + w[1] * f3[k];
    eigvec[6 + k] = w[2] * f2[k] + w[3] * f3[k];
  }
  return true;
}

void print_sizes(const char* const* labels, const double* lam) {
  for (int k = 0; k < 3; ++k) kprint(labels[k], lam[k] > 0.0 ? 1.0 / std::sqrt(lam[k]) : 0.0);
}

}  // namespace

int am_scalesrfmetric_(int iprt, int ilog, const double* nor, const double* met, double* out) {
  const double n2 = dot(nor, nor);
  // A normal that is not of unit length cannot carry a frame, so the metric passes through
  // unchanged and this counts as success.
  if (std::fabs(n2 - 1.0) > 1e-6) {
    if (out != met) std::copy(met, met + 6, out);
    return 0;
  }
  double lam[3], vec[9];
  eigen3_(met, lam, vec);
  // The eigenvalues are taken in ascending order, so testing the first covers all three, and the
  // last vector is the finest direction. A logarithm may have negative eigenvalues and is exempt.
  if (ilog != 1 && !(lam[0] > 0.0)) return 1;
  if (iprt == 1) {
    static const char* const in[3] = {" hmet1 = ", " hmet2 = ", " hmet3 = "};
    double l[3];
    for (int k = 0; k < 3; ++k) l[k] = ilog == 1 ? std::exp(lam[k]) : lam[k];
    print_sizes(in, l);
  }
  // The reference direction: the finest one when it is close to the normal.
  const double* finest = vec + 6;
  // The absolute value is needed because an eigenvector has no preferred sign; 0.9 allows an angle
  // of about 26 degrees.
  const double* u = std::fabs(dot(finest, nor)) >= 0.9 ? finest : nor;
  if (iprt == 1) kprint(" finest.n ", dot(finest, nor), " frame on the finest direction ", u == finest ? 1 : 0);
  double frame[9];
  frenet3_(u, frame);
  // The metric itself (a logarithm shares its eigenvectors).
  double m[6];
  // The projection on the tangent plane has to act on the metric, as the projection of a logarithm
  // is not the logarithm of the projection.
  if (ilog == 1) {
    const double e[3] = {std::exp(lam[0]), std::exp(lam[1]), std::exp(lam[2])};
    getmet3_(e, vec, m);
  } else {
    // Working on a copy lets out be the same array as met.
    std::copy(met, met + 6, m);
  }
  double ev[3], evec[9];
  if (!rebuild(frame, m, [](double a, double b) { return std::max(a, b); }, ev, evec)) return 1;
  if (ilog != 1 && !(ev[1] > 0.0 && ev[2] > 0.0)) return 1;
  if (iprt == 1) {
    kprint(" 2D size ", 1.0 / std::sqrt(ev[1]), 1.0 / std::sqrt(ev[2]));
    static const char* const sc[3] = {" hnor-scale = ", " hu1-scale  = ", " hu2-scale  = "};
    double res[6];
    getmet3_(ev, evec, res);
    const double l[3] = {tumu3_(frame, res), tumu3_(frame + 3, res), tumu3_(frame + 6, res)};
    print_sizes(sc, l);
  }
  if (ilog == 1)
    for (double& e : ev) e = std::log(e);
  getmet3_(ev, evec, out);
  return 0;
}

void am_doscalesrfmetric_(int nbpoi, Cols<const int> bconi, Cols<const double> bconr, Cols<double> met, int nbpob,
                          Cols<const int> bconib, Cols<const double> bconrb, Cols<double> logmetb,
                          Cols<double> save) {
  // Every metric that will be scaled is checked first, so that a bad one leaves all of them as given.
  for (int i = 1; i <= nbpoi; ++i) {
    const int v = bconi(1, i);
    // Corners and line points (type below 2) keep their metric.
    if (v < 1 || bconi(4, i) < 2) continue;
    const double* n = bconr.col(i) + 2;
    if (std::fabs(dot(n, n) - 1.0) > 1e-6) continue;
    if (!positive_definite(met.col(v))) {
      const double* m = met.col(v);
      kprint("  ## ERROR: AM_DOSCALESRFMETRIC: METRIC NOT POSITIVE DEFINITE AT VERTEX ", v);
      kprint(" met ", m[0], m[1], m[2], m[3], m[4], m[5]);
      vardoa_invalidmetric_();
    }
  }
  for (int i = 1; i <= nbpoi; ++i) {
    const int v = bconi(1, i);
    if (v < 1 || bconi(4, i) < 2) continue;
    if (am_scalesrfmetric_(0, 0, bconr.col(i) + 2, met.col(v), met.col(v)) != 0) {
      kprint("  ## ERROR: AM_DOSCALESRFMETRIC: METRIC NOT POSITIVE DEFINITE AT VERTEX ", v);
      vardoa_invalidmetric_();
    }
  }
  for (int i = 1; i <= nbpob; ++i) {
    const int v = bconib(1, i);
    if (v < 1) continue;
    // Saved by boundary entry i, not by vertex, and for the unscaled entries too. The unscaling
    // reads the same index, so bconib must keep its order in between.
    std::copy(logmetb.col(v), logmetb.col(v) + 6, save.col(i));
    // On failure nothing is written to the output, so the logarithm stays as it was.
    if (bconib(4, i) == 2) am_scalesrfmetric_(0, 1, bconrb.col(i) + 2, logmetb.col(v), logmetb.col(v));
  }
}

int am_unscalesrfmetric_(int nbpoi, Cols<const double> coord, Cols<const int> bconi, Cols<double> met, int nbpob,
                         Cols<const int> bconib, Cols<double> logmetb, Cols<const double> save, BakVolume& bk) {
  // The restore has to precede the interpolation, which reads logmetb.
  for (int i = 1; i <= nbpob; ++i) {
    const int v = bconib(1, i);
    if (v >= 1) std::copy(save.col(i), save.col(i) + 6, logmetb.col(v));
  }
  return am_itpbksrfmet_(nbpoi, coord, bconi, met, bk, Cols<const double>(logmetb.data(), logmetb.ld()));
}

// Unlike the scaling above, this takes the smaller tangential eigenvalue, hence the larger size,
// across the surface, and it covers vertices of all types. A metric that cannot be decomposed is
// left alone.
void am_scalenmet_(int nbpoi, Cols<const int> bconi, Cols<const double> bconr, Cols<double> met) {
  for (int k = 0; k < 3; ++k) kprint("  ############ WARNING SCALE MET ACTIVATED !!!!! ");
  for (int i = 1; i <= nbpoi; ++i) {
    const int v = bconi(1, i);
    if (v < 1) continue;
    double frame[9], ev[3], evec[9];
    frenet3_(bconr.col(i) + 2, frame);
    if (rebuild(frame, met.col(v), [](double a, double b) { return std::min(a, b); }, ev, evec))
      getmet3_(ev, evec, met.col(v));
  }
}

void am_scaleblmetric_(const double* met, double* out) {
  double lam[3], vec[9];
  eigen3_(met, lam, vec);
  // The eigenvalues must be positive for these roots. Ascending order makes h3 the smallest size,
  // which is replaced by half of h2: eigenvalues 1, 4 and 100 give sizes 1, 0.5 and 0.1, and the
  // last becomes 0.25, that is eigenvalue 16.
  const double h1 = 1.0 / std::sqrt(lam[0]), h2 = 1.0 / std::sqrt(lam[1]), h3 = 1.0 / std::sqrt(lam[2]);
  kprint(" ratio ", h1 / h3);
  kprint(" ratio ", h2 / h3);
  kprint(" ratio ", h1 / h2);
  const double h = 0.5 * h2;
  const double ev[3] = {1.0 / (h1 * h1), 1.0 / (h2 * h2), 1.0 / (h * h)};
  getmet3_(ev, vec, out);
}
