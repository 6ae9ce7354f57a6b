/*
 * Averages element metrics onto vertices by summing their logarithms. The tetrahedron and triangle
 * routines share three stages: clear zeroes the sums, an element loop adds each weighted
 * log-metric to the element's vertices, and finish divides by the weight sum and takes the
 * exponential. Until finish has run, the columns of met are sums and not metrics. The line routine
 * stands apart: it averages edge lengths and overwrites each column directly.
 */
#include "metric/am_implmet.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/quality/am_elmet.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "metric/am_metexp.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Both arrays must start from zero because add only increments them; whatever the caller left
// there is lost.
void clear(int npoin, Cols<double> met, Vec1<double> work) {
  for (int p = 1; p <= npoin; ++p) {
    std::fill(met.col(p), met.col(p) + 6, 0.0);
    work[p] = 0.0;
  }
}

// The log-metric of an element metric; false when an eigenvalue is not positive.
bool log_of(const double* m, double* logm) {
  double lam[3], vec[9];
  eigen3_(m, lam, vec);
  for (double& l : lam) {
    // Written as a negation so that a NaN eigenvalue is rejected too. On false logm has not been
    // written, so callers must test the result before using it.
    if (!(l > 0.0)) return false;
    l = std::log(l);
  }
  getmet3_(lam, vec, logm);
  return true;
}

// Each vertex receives the full weight w, not a share of it; this is consistent because finish
// divides by the sum of the same weights.
void add(const int* v, int nv, double w, const double* logm, Cols<double> met, Vec1<double> work) {
  for (int j = 0; j < nv; ++j) {
    work[v[j]] += w;
    double* m = met.col(v[j]);
    for (int k = 0; k < 6; ++k) m[k] += w * logm[k];
  }
}

// The vertex pass: the mean log-metric taken back, or the default.
void finish(int npoin, Cols<double> met, Vec1<const double> work, const double* defmet) {
  for (int p = 1; p <= npoin; ++p) {
    double* m = met.col(p);
    const double s = work[p];
    // Averaging logarithms gives a geometric mean: isotropic metrics 1 and 16 with equal weights
    // give exp((0 + log 16) / 2) = 4, where a plain mean would give 8.5.
    if (s > 0.0) {
      for (int k = 0; k < 6; ++k) m[k] /= s;
      getexpmet_(1, {m, 6});
    } else {
      // The default is already a metric, not a logarithm, so it must not pass through the
      // exponential.
      std::copy(defmet, defmet + 6, m);
    }
  }
}

void iso(double value, double* m) { sethmax3_(m, value); }

// The log-mean over weighted tetrahedra: weight(k) returns the weight of tetrahedron k and false
// when it is to be skipped after its metric was computed.
template <class Weight>
void tet_mean(int npoin, int ntet, Cols<const double> coord, Cols<const int> intmat, Cols<double> met,
              const double* defmet, Vec1<double> work, int& ierr, Weight weight) {
  clear(npoin, met, work);
  ierr = 0;
  for (int k = 1; k <= ntet; ++k) {
    const int* t = intmat.col(k);
    double m[6], logm[6], w = 0.0;
    btetmet_(coord, t, m, ierr);
    // The order matters: m is used only once ierr is 0, and the weight call sets w before add
    // reads it. A failing element is skipped without ending the loop, and the next btetmet_ call
    // receives the same ierr.
    if (ierr != 0 || !weight(k, t, w) || !log_of(m, logm)) continue;
    add(t, 4, w, logm, met, work);
  }
  finish(npoin, met, work, defmet);
}

}  // namespace

void am_tetmet0_(int npoin, int ntet, Cols<const double> coord, Cols<const int> intmat, Cols<double> met,
                 double value, Vec1<double> work, int& ierr) {
  double def[6];
  iso(value, def);
  tet_mean(npoin, ntet, coord, intmat, met, def, work, ierr, [&](int, const int* t, double& w) {
    // The determinant is both the filter and the weight, so large tetrahedra dominate the mean at
    // a shared vertex.
    w = volsimp_(coord.col(t[0]), coord.col(t[1]), coord.col(t[2]), coord.col(t[3]));
    return w > 0.0;
  });
}

void am_tetmet_(int npoin, int ntet, Cols<const double> coord, Cols<const int> intmat, Vec1<const double> weight,
                Cols<double> met, Vec1<double> work, int& ierr) {
  double ext = 0.0;
  for (int c = 1; c <= 3; ++c) {
    double lo = 0.0, hi = 0.0;
    for (int p = 1; p <= npoin; ++p) {
      const double x = coord(c, p);
      // The first point replaces the zero start values; otherwise a box away from the origin would
      // be stretched to it. Coordinates from 10 to 12 give an extent of 2, not 12.
      lo = p == 1 ? x : std::min(lo, x);
      hi = p == 1 ? x : std::max(hi, x);
    }
    ext = std::max(ext, hi - lo);
  }
  double def[6];
  // Extents 2, 4 and 1 give L = 4 and a default of 1/16.
  iso(1.0 / (ext * ext), def);
  tet_mean(npoin, ntet, coord, intmat, met, def, work, ierr, [&](int k, const int*, double& w) {
    // No sign test on the volume here: the caller's weight is taken as it is, and only the metric
    // and eigenvalue checks drop an element.
    w = weight[k];
    return true;
  });
}

void am_backmet_(int npoin, int ntet, Cols<const double> coord, Cols<const int> intmat, Vec1<const double> weight,
                 Vec1<const double> scalar, double threshold, Cols<double> met, const double* defmet,
                 Vec1<double> work, int& ierr) {
  clear(npoin, met, work);
  ierr = 0;
  for (int k = 1; k <= ntet; ++k) {
    const int* t = intmat.col(k);
    // Must come before the scalar test, which uses the vertex numbers as indices.
    if (t[0] < 1) continue;
    bool near = false;
    // One vertex at or below the threshold is enough, and add then serves all four, so vertices
    // above the threshold can also receive an implied metric instead of defmet.
    for (int j = 0; j < 4; ++j) near = near || scalar[t[j]] <= threshold;
    if (!near) continue;
    double m[6];
    btetmet_(coord, t, m, ierr);
    if (ierr != 0) continue;
    double lam[3], vec[9];
    eigen3_(m, lam, vec);
    for (int e = 0; e < 3; ++e) {
      if (!(lam[e] > 0.0)) {
        kprint("  ## AM_BACKMET : TET = ", k);
        kprint("  ", "TET", " = [", t[0], t[1], t[2], t[3], "]");
        kprint("  ## ERROR: GETLOGMET: INVALID METRIC FIELD ");
        kprint("  EIG-VAL < 0 ");
        kprint("  ", "EIG-VAL", " = [", lam[0], lam[1], lam[2], "]");
        // For example -0.5 becomes 0.5, while -1e-15 is raised to 1e-12 so that the logarithm
        // stays finite.
        lam[e] = std::fabs(lam[e]) < 1e-12 ? 1e-12 : std::fabs(lam[e]);
      }
      lam[e] = std::log(lam[e]);
    }
    double logm[6];
    getmet3_(lam, vec, logm);
    add(t, 4, weight[k], logm, met, work);
  }
  finish(npoin, met, work, defmet);
}

void am_facmet0_(int npoin, int nface, Cols<const double> coord, Cols<const int> faces, Cols<double> met,
                 double value, Vec1<double> work, int& ierr) {
  clear(npoin, met, work);
  ierr = 0;
  for (int f = 1; f <= nface; ++f) {
    const int* v = faces.col(f);
    if (v[0] < 1) continue;
    double m[6], logm[6];
    // The view starts at column f, so its first column is this triangle.
    bfacemet_(1, coord, {v, faces.ld()}, {m, 6}, -1.0, ierr);
    if (ierr != 0 || !log_of(m, logm)) continue;
    add(v, 3, airtri3_(coord, v), logm, met, work);
  }
  double def[6];
  iso(value, def);
  finish(npoin, met, work, def);
}

void am_edgmet0_(msh* mesh, int npoin, int mlist, int& nlist, Cols<const double> coord, Cols<int> list,
                 Cols<double> met, double value, Vec1<double> work, Vec1<int> iwork, int& ierr) {
  glogetdlines0_(mesh, npoin, mlist, nlist, list.data(), ierr);
  if (ierr != 0) return;
  for (int p = 1; p <= npoin; ++p) {
    work[p] = 0.0;
    iwork[p] = 0;
  }
  for (int e = 1; e <= nlist; ++e) {
    const int i = list(1, e), j = list(2, e);
    const double* a = coord.col(i);
    const double* b = coord.col(j);
    const double l = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    // Each edge counts once at both of its ends, whatever its length; iwork holds the number of
    // edges for the mean.
    work[i] += l;
    work[j] += l;
    ++iwork[i];
    ++iwork[j];
  }
  for (int p = 1; p <= npoin; ++p) {
    double v = value;
    if (iwork[p] > 0) {
      // Edges of length 1 and 3 meeting at a vertex give h = 2 and the metric value 0.25. A vertex
      // without line edges keeps the default.
      const double h = work[p] / iwork[p];
      if (h > 0.0) v = 1.0 / (h * h);  // only coincident end points give h = 0
    }
    sethmax3_(met.col(p), v);
  }
}
