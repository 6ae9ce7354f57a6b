/*
 * Fits gradients at a mesh vertex by weighted least squares through the vertex's own value. Three
 * kernels differ in where their samples come from: ring neighbours, tetrahedron centroids, or tiny
 * finite-difference steps of a fixed function. They check their codes, gather steps and value
 * increments in a NormalFit and leave the 3 x 3 system to its solve. The driver at the end hands
 * the ring kernel to recover_lsq, which runs it on the field and then on the gradients.
 */
#include "metric/am_hessrec_lsq.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "metric/am_hessrec_fit.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace hessrec {

// Solves the normal system for ncomp right-hand sides r[c]; a holds the matrix as xx, xy, xz, yy,
// yz, zz. A well-conditioned system goes through the cofactors, a near-singular one through the
// eigenvectors, which gives the minimum-norm solution.
void NormalFit::solve(int ncomp, double* result) const {
  const double c11 = a[3] * a[5] - a[4] * a[4];
  const double c12 = a[2] * a[4] - a[1] * a[5];
  const double c13 = a[1] * a[4] - a[2] * a[3];
  const double c22 = a[0] * a[5] - a[2] * a[2];
  const double c23 = a[1] * a[2] - a[0] * a[4];
  const double c33 = a[0] * a[3] - a[1] * a[1];
  // The determinant expanded along rows 1, 2 and 3: equal in exact arithmetic, and each unknown is
  // divided by the expansion of its own row.
  const double d1 = a[0] * c11 + a[1] * c12 + a[2] * c13;
  const double d2 = a[1] * c12 + a[3] * c22 + a[4] * c23;
  const double d3 = a[2] * c13 + a[4] * c23 + a[5] * c33;
  const double tr = a[0] + a[3] + a[5];
  // The floor grows with the cube of the trace, as the determinant does, so the test does not
  // depend on the mesh scale. Steps (1,0,0) and (0,1,0) give a = diag(1,1,0), trace 2, floor 8e-12
  // and determinant 0: the eigenvector branch takes over.
  const double floor = 1e-12 * tr * tr * tr;
  if (tr > 0.0 && d1 > floor && d2 > floor && d3 > floor) {
    for (int c = 0; c < ncomp; ++c) {
      const double* b = r[c];
      result[3 * c] = (c11 * b[0] + c12 * b[1] + c13 * b[2]) / d1;
      result[3 * c + 1] = (c12 * b[0] + c22 * b[1] + c23 * b[2]) / d2;
      result[3 * c + 2] = (c13 * b[0] + c23 * b[1] + c33 * b[2]) / d3;
    }
    return;
  }
  for (int q = 0; q < 3 * ncomp; ++q) result[q] = 0.0;
  // A NaN trace fails the first test and an infinite one the second; the result then stays zero.
  if (!(tr > 0.0) || !std::isfinite(tr)) return;
  double lam[3], vec[9];
  int ierr = 0;
  eigen3e_(a, lam, vec, ierr);
  if (ierr != 0) return;
  // lam[2] must be the largest eigenvalue. Directions at or below the cut are those the samples do
  // not span; dividing by their eigenvalue would amplify round-off, so they add nothing. For
  // diag(1,1,0) the z derivative stays 0.
  const double cut = 1e-10 * lam[2];
  for (int k = 0; k < 3; ++k) {
    if (!(lam[k] > cut)) continue;
    const double* v = vec + 3 * k;
    for (int c = 0; c < ncomp; ++c) {
      const double s = (v[0] * r[c][0] + v[1] * r[c][1] + v[2] * r[c][2]) / lam[k];
      for (int q = 0; q < 3; ++q) result[3 * c + q] += s * v[q];
    }
  }
}

void check_kernel_args(const char* name, int iwei, int ncomp) {
  if (iwei != kLsqUnit && iwei != kLsqInvDist && iwei != kLsqInvDist2) {
    kprint("  ## ERROR:  ", name, ": INVALID WEIGHT CHOICE ");
    vardoa_internalexit_();
  }
  if (ncomp < 1 || ncomp > kLsqMaxComp) {
    kprint("  ## ERROR: ", name, ": INCREASE THE NUMBER OF COMPONENTS ", kLsqMaxComp, " (NCOMP = ", ncomp, ")");
    kprint("  RE-COMPILATION NEEDED");
    vardoa_internalexit_();
  }
}

}  // namespace hessrec

void zub_compgralst_(int iwei, int ncomp, Cols<const double> coord, Cols<const double> field, int ipoin,
                     int nvois, const int* neigh, double* result) {
  hessrec::check_kernel_args("ZUB_COMPGRALST", iwei, ncomp);
  if (nvois < 1) {
    for (int q = 0; q < 3 * ncomp; ++q) result[q] = 0.0;
    return;
  }
  hessrec::NormalFit fit;
  const double* xi = coord.col(ipoin);
  const double* fi = field.col(ipoin);
  for (int n = 0; n < nvois; ++n) {
    const int j = neigh[n];
    const double* xj = coord.col(j);
    const double d[3] = {xj[0] - xi[0], xj[1] - xi[1], xj[2] - xi[2]};
    const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Written as a negation so that a NaN distance is left out too.
    if (!(d2 > 0.0)) {
      // A neighbour on the vertex itself tells nothing of the derivatives: left out of the fit.
      if (iwei != kLsqUnit) {
        kprint("  ** internal : invalid wei in zub_compgralst : ", d2);
        kprint("  point ipoin ", ipoin, " = ", xi[0], xi[1], xi[2]);
        kprint("  point ipvoi ", j, " = ", xj[0], xj[1], xj[2]);
      }
      continue;
    }
    // Step and increment carry the same factor w, so the slope is unchanged while the squared
    // residual is weighted by w^2. With code 1, d = (0.5,0,0) and an increment of 1, w = 2: step
    // (1,0,0), value 2, slope 2.
    const double w = hessrec::weight_of(iwei, d2);
    const double e[3] = {w * d[0], w * d[1], w * d[2]};
    fit.add_step(e);
    const double* fj = field.col(j);
    for (int c = 0; c < ncomp; ++c) fit.add_value(c, e, w * (fj[c] - fi[c]));
  }
  fit.solve(ncomp, result);
}

void zub_compgralstzz_(int iwei, int ncomp, Cols<const double> coord, Cols<const double> field,
                       Cols<const int> intmat, int ipoin, int nlist, const int* list, double* result) {
  hessrec::check_kernel_args("ZUB_COMPGRALSTZZ", iwei, ncomp);
  if (nlist < 1) {
    for (int q = 0; q < 3 * ncomp; ++q) result[q] = 0.0;
    return;
  }
  hessrec::NormalFit fit;
  const double* xi = coord.col(ipoin);
  for (int l = 0; l < nlist; ++l) {
    const int* v = intmat.col(list[l]);
    double edg[18], nrm[12];
    gettetedg_(edg, v, coord);
    const double det = gettetmap_(edg);
    if (det == 0.0) continue;  // a flat tetrahedron has no gradient
    gettetnrm_(nrm, edg);
    // Starts at -x_i and adds a quarter of each corner, which makes d the centroid minus x_i.
    double d[3] = {-xi[0], -xi[1], -xi[2]};
    for (int k = 0; k < 4; ++k)
      for (int a = 0; a < 3; ++a) d[a] += 0.25 * coord(a + 1, v[k]);
    const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(d2 > 0.0)) continue;
    const double w = hessrec::weight_of(iwei, d2);
    const double e[3] = {w * d[0], w * d[1], w * d[2]};
    fit.add_step(e);
    for (int c = 0; c < ncomp; ++c) {
      double u[4], g[3];
      for (int k = 0; k < 4; ++k) u[k] = field(c + 1, v[k]);
      getelmgra_(g, u, nrm);
      // getelmgra_ gives the gradient multiplied by the signed det; the division removes both the
      // size and the orientation sign.
      fit.add_value(c, e, w * (g[0] * d[0] + g[1] * d[1] + g[2] * d[2]) / det);
    }
  }
  fit.solve(ncomp, result);
}

void zub_compgralstdist_(int iwei, int ncomp, Cols<const double> coord, int ipoin, int nvois, const int* neigh,
                         double* result) {
  hessrec::check_kernel_args("ZUB_COMPGRALSTDIST", iwei, ncomp);
  if (nvois < 1) {
    for (int q = 0; q < 3 * ncomp; ++q) result[q] = 0.0;
    return;
  }
  auto cylinder = [](double y, double z) { return std::sqrt(y * y + z * z) - 1.0; };
  hessrec::NormalFit fit;
  const double* xi = coord.col(ipoin);
  const double f0 = cylinder(xi[1], xi[2]);
  for (int n = 0; n < nvois; ++n) {
    const double* xj = coord.col(neigh[n]);
    const double d[3] = {xj[0] - xi[0], xj[1] - xi[1], xj[2] - xi[2]};
    const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(d2 > 0.0)) continue;
    // Makes the weighted step a true displacement of the sample point; with code 1 its length is
    // 1e-6 whatever the edge length.
    const double w = 1e-6 * hessrec::weight_of(iwei, d2);
    const double s[3] = {w * d[0], w * d[1], w * d[2]};
    fit.add_step(s);
    // The increment is taken over s itself and needs no further weight. For x_i = (0,2,0) and s =
    // (0,1e-6,0) it is 1e-6, a y slope of 1. The normal matrix is then of order 1e-12, which the
    // trace-relative floor in solve can still accept.
    const double df = cylinder(xi[1] + s[1], xi[2] + s[2]) - f0;
    for (int c = 0; c < ncomp; ++c) fit.add_value(c, s, df);
  }
  fit.solve(ncomp, result);
}

void hessrcvylsq_(int mode, int np, int nedge, Cols<const int> ledge, Cols<const double> coord,
                  Vec1<const double> field, Cols<double> grad, Cols<double> hess, Vec1<double> weight) {
  hessrec::recover_lsq("HESSRCVYLSQ", mode, np, nedge, ledge, field, grad, hess, weight,
                       [&](int ncomp, Cols<const double> f, int i, int nvois, const int* ring, double* res) {
                         zub_compgralst_(kLsqInvDist, ncomp, coord, f, i, nvois, ring, res);
                       });
}

