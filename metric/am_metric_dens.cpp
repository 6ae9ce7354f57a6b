/*
 * Integrates the square root of the metric's determinant over the mesh and rescales the metric to
 * reach a given total. metdens_ sums over tetrahedra when there are some and otherwise hands over
 * to metdenssurf_. am_normalizemetdens_ measures, multiplies the metrics by one factor and
 * measures again for its printed report.
 */
#include "metric/am_metric_dens.hpp"

#include <cmath>

#include "kernel/cavity/am_loc.hpp"
#include "kernel/quality/am_metric.hpp"
#include "support/kprint.hpp"

namespace {

// A triangle whose doubled area is not above this is skipped by the surface density.
constexpr double kFlatTriangle = 1.0000000036274937e-15;

// Expansion along the first row of the symmetric matrix; the diagonal metric 4, 9, 1 gives 36.
double detm(const double* m) {
  return m[0] * (m[3] * m[5] - m[4] * m[4]) - m[1] * (m[1] * m[5] - m[2] * m[4]) + m[2] * (m[1] * m[4] - m[2] * m[3]);
}

}  // namespace

double metdens_(Cols<const double> coord, int ntet, int nface, Cols<const int> intmat, Cols<const int> bface,
                Cols<const double> met) {
  double dens = 0.0;
  if (ntet >= 1) {
    for (int k = 1; k <= ntet; ++k) {
      const int ia = intmat(1, k), ib = intmat(2, k), ic = intmat(3, k), id = intmat(4, k);
      const double* a = coord.col(ia);
      const double* b = coord.col(ib);
      const double* c = coord.col(ic);
      const double* d = coord.col(id);
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
      const double v6 = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                        u[2] * (v[0] * w[1] - v[1] * w[0]);
      // The absolute value makes the sum independent of the vertex order of the tetrahedron.
      const double vol = std::fabs(v6) / 6.0;
      const double s = std::sqrt(std::fabs(detm(met.col(ia)))) + std::sqrt(std::fabs(detm(met.col(ib)))) +
                       std::sqrt(std::fabs(detm(met.col(ic)))) + std::sqrt(std::fabs(detm(met.col(id))));
      // The integrand is averaged over the four vertices: a volume of 2 with roots 1, 1, 3, 3 adds
      // 2 * 8 * 0.25 = 4.
      dens += vol * s * 0.25;
    }
    return dens;
  }
  return metdenssurf_(nface, bface, coord, met);
}

double metdenssurf_(int nface, Cols<const int> bface, Cols<const double> coord, Cols<const double> met) {
  kprint(" Computing surface density ");
  double dens = 0.0;
  double air = 0.0;
  static constexpr double w3[3] = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    const int ip[3] = {bface(1, f), bface(2, f), bface(3, f)};
    double nor[3], area = 0.0;
    int flat = 0;
    getnrm2_(coord, ip[0], ip[1], ip[2], nor, area, kFlatTriangle, flat);
    // Skipped before the normal is used to build a frame; the triangle is left out of the printed
    // area as well.
    if (flat != 0) continue;
    double m[6];
    interpmet_(3, ip, met, w3, m);
    double fr[9];
    frenet3_(nor, fr);
    // These are the entries of the 2 by 2 metric in the two in-plane frame vectors, so size
    // prescribed across the face does not count.
    const double a11 = tumu3_(fr + 3, m), a12 = tumv3_(fr + 3, m, fr + 6), a22 = tumu3_(fr + 6, m);
    dens += area * std::sqrt(std::fabs(a11 * a22 - a12 * a12));
    air += area;
  }
  kprint(" total air ", air, dens);
  return dens;
}

int am_normalizemetdens_(Cols<const double> coord, int np, int ntet, int nface, Cols<const int> intmat,
                         Cols<const int> bface, Cols<double> met, double target) {
  const double d0 = metdens_(coord, ntet, nface, intmat, bface, met);
  kprint(" normalizedensity input density   : ", d0);
  // Checked before the division by d0 and before met is touched; the negated comparisons also
  // refuse NaN.
  if (!(d0 > 0.0) || !std::isfinite(d0) || !(target > 0.0) || !std::isfinite(target)) {
    kprint("  ## ERROR: AM_NORMALIZEMETDENS: INVALID DENSITY OR TARGET ", d0, target);
    return 1;
  }
  // A factor k multiplies the root of the determinant by k^1.5 in volume and by k on a surface.
  // For a ratio of 8 the volume factor is 4, since 4^1.5 = 8, and the surface factor is 8.
  const double k = ntet >= 1 ? std::pow(target / d0, 2.0 / 3.0) : target / d0;
  // np must cover every vertex the elements use, or the unscaled ones keep the density off target.
  for (int i = 1; i <= np; ++i) {
    double* m = met.col(i);
    for (int c = 0; c < 6; ++c) m[c] *= k;
  }
  const double d1 = metdens_(coord, ntet, nface, intmat, bface, met);
  kprint(" normalizedensity output density  : ", d1);
  return 0;
}
