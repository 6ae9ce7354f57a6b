/*
 * Spreads element volumes and areas over their vertices, and works on metrics restricted to a
 * tangent plane. The cell routines clear their output, then add an equal share of each live
 * element to its vertices. metdenscad_ and nrmdenssurf_ both take the tangents from columns 2 and
 * 3 of the frenet3_ frame; the first only sums densities, the second rewrites the metrics in
 * place.
 */
#include "kernel/quality/am_fvcell.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// |(b - a) x (c - a)|, twice the area of the triangle.
double cross_norm(Cols<const double> coord, int a, int b, int c) {
  const double* pa = coord.col(a);
  const double* pb = coord.col(b);
  const double* pc = coord.col(c);
  const double u[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
  const double v[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
  double w[3];
  crosprd_(w, u, v);
  return std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
}

}  // namespace

double metdenscad_(int n, Cols<const double> met, Cols<const double> nrm, Vec1<const double> weight) {
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) {
    // The negated test also skips a NaN weight, which would otherwise spoil the whole sum.
    if (!(weight[i] > 0.0)) continue;
    double fr[9];
    frenet3_(nrm.col(i), fr);
    const double* m = met.col(i);
    const double a11 = tumu3_(fr + 3, m), a12 = tumv3_(fr + 3, m, fr + 6), a22 = tumu3_(fr + 6, m);
    sum += weight[i] * std::sqrt(std::fabs(a11 * a22 - a12 * a12));
  }
  return sum;
}

void nrmdenssurf_(int nbpoi, Cols<const int> bconi, Cols<const double> bconr, Cols<double> met, double s) {
  for (int b = 1; b <= nbpoi; ++b) {
    if (bconi(4, b) != 2) continue;
    // The metric is overwritten in place, so a vertex listed by two boundary points is scaled
    // twice.
    double* m = met.col(bconi(1, b));
    const double* n = bconr.col(b) + 2;
    double fr[9];
    frenet3_(n, fr);
    const double* t1 = fr + 3;
    const double* t2 = fr + 6;
    const double mnn = tumu3_(n, m);
    const double m2[3] = {tumu3_(t1, m), tumv3_(t1, m, t2), tumu3_(t2, m)};
    double mu[2], c[4];
    eigen2_(m2, mu, c);
    double u1[3], u2[3];
    // eigen2_ gives directions in (t1, t2) components; these sums turn them into 3-D vectors.
    for (int q = 0; q < 3; ++q) {
      u1[q] = c[0] * t1[q] + c[1] * t2[q];
      u2[q] = c[2] * t1[q] + c[3] * t2[q];
    }
    static constexpr int kRow[6] = {0, 0, 0, 1, 1, 2}, kCol[6] = {0, 1, 2, 1, 2, 2};
    for (int k = 0; k < 6; ++k) {
      const int i = kRow[k], j = kCol[k];
      // n must be of unit length, since it enters both mnn and the product n n^T. Sizes go as
      // 1/sqrt(eigenvalue), so s = 4 halves both tangential sizes.
      m[k] = mnn * n[i] * n[j] + s * mu[0] * u1[i] * u1[j] + s * mu[1] * u2[i] * u2[j];
    }
  }
}

void am_fvvolcell_(int npoin, int ntet, Cols<const double> coord, Cols<const int> intmat, Vec1<double> vol) {
  // The loop only adds, so old values must go first. Vertex numbers must not exceed npoin, the
  // range that is cleared.
  if (npoin > 0) rfilvc_(npoin, vol.data(), 0.0);
  for (int k = 1; k <= ntet; ++k) {
    const int* t = intmat.col(k);
    if (t[0] <= 0) continue;
    // The determinant is six times the volume and each vertex takes a quarter, hence 24. The
    // absolute value makes the orientation of the tetrahedron irrelevant.
    const double v = std::fabs(fvoltet_(coord, t)) / 24.0;
    for (int j = 0; j < 4; ++j) vol[t[j]] += v;
  }
}

void am_fvaircell_(int nvert, int npoin, int nelem, Cols<const double> coord, Cols<const int> elems,
                   Vec1<double> area) {
  if (npoin > 0) rfilvc_(npoin, area.data(), 0.0);
  for (int k = 1; k <= nelem; ++k) {
    const int* e = elems.col(k);
    if (e[0] <= 0) continue;
    if (nvert == 3) {
      const double a = cross_norm(coord, e[0], e[1], e[2]) / 6.0;
      for (int j = 0; j < 3; ++j) area[e[j]] += a;
    } else {
      // The two cross products sum to twice the area, and a quarter goes to each vertex: a unit
      // square gives (1 + 1) / 8 = 0.25.
      const double a = (cross_norm(coord, e[0], e[1], e[2]) + cross_norm(coord, e[2], e[3], e[0])) / 8.0;
      for (int j = 0; j < 4; ++j) area[e[j]] += a;
    }
  }
}

double fvoltet_(Cols<const double> coord, const int* tet) {
  if (tet[0] <= 0) return 0.0;
  return volsimp_(coord.col(tet[0]), coord.col(tet[1]), coord.col(tet[2]), coord.col(tet[3]));
}
