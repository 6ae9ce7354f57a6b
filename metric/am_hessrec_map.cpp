/*
 * Fits gradients over the edge ring after moving the neighbours onto a chart built from an earlier
 * gradient and Hessian at the vertex. The kernel sets up a frame along that gradient, corrects the
 * height of each neighbour by a curvature term, turns vector values to match, and solves the same
 * normal equations as the plain fit. The driver passes it to recover_lsq with the earlier gradient
 * and Hessian captured.
 */
#include "metric/am_hessrec_lsq.hpp"

#include <cmath>

#include "kernel/cavity/am_loc.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_rotmet.hpp"
#include "metric/am_hessrec_fit.hpp"

void zub_compgralstmap_(int iwei, int ncomp, Cols<const double> coord, Cols<const double> field, int ipoin,
                        int nvois, const int* neigh, double* result, Cols<const double> grad0,
                        Cols<const double> hess0) {
  hessrec::check_kernel_args("ZUB_COMPGRALSTMAP", iwei, ncomp);
  if (nvois < 1) {
    for (int q = 0; q < 3 * ncomp; ++q) result[q] = 0.0;
    return;
  }
  const double* xi = coord.col(ipoin);
  const double* fi = field.col(ipoin);
  const double* g = grad0.col(ipoin);
  const double g2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
  // Below |g| = 0.01 the direction of g is too weak to build a frame on, and q / (2 gn) would blow
  // up. g = (0.005,0,0) has g2 = 2.5e-5 and takes the plain fit.
  const bool chart = g2 > 1e-4;
  double fr[9] = {};
  double m22 = 0.0, m23 = 0.0, m33 = 0.0, gc2 = 0.0, gc3 = 0.0, gn = 1.0;
  const double* c1 = fr;
  const double* c2 = fr + 3;
  const double* c3 = fr + 6;
  if (chart) {
    frenet3_(g, fr);
    const double* M = hess0.col(ipoin);
    m22 = tumu3_(c2, M);
    m23 = tumv3_(c2, M, c3);
    m33 = tumu3_(c3, M);
    gc2 = c2[0] * g[0] + c2[1] * g[1] + c2[2] * g[2];
    gc3 = c3[0] * g[0] + c3[1] * g[1] + c3[2] * g[2];
    gn = std::sqrt(g2);
  }
  hessrec::NormalFit fit;
  for (int n = 0; n < nvois; ++n) {
    const int j = neigh[n];
    const double* xj = coord.col(j);
    const double d[3] = {xj[0] - xi[0], xj[1] - xi[1], xj[2] - xi[2]};
    const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(d2 > 0.0)) continue;  // a neighbour on the vertex itself: left out of the fit
    double dm[3] = {d[0], d[1], d[2]};
    if (chart) {
      const double a = d[0] * c2[0] + d[1] * c2[1] + d[2] * c2[2];
      const double b = d[0] * c3[0] + d[1] * c3[1] + d[2] * c3[2];
      const double h = d[0] * c1[0] + d[1] * c1[1] + d[2] * c1[2];
      const double q = a * a * m22 + 2.0 * a * b * m23 + b * b * m33;
      // To second order the level surface lies at height -q / (2 gn) over the tangent point (a,
      // b), so hm is the neighbour's height above that surface. With gn = 2, m22 = 2, a = 0.1, b =
      // 0, h = -0.005 and gc2 = gc3 = 0, q = 0.02 and hm = -0.005 + 0.005 = 0: a neighbour on the
      // level surface gets no normal step.
      const double hm = h - gc2 * a - gc3 * b + q / (2.0 * gn);
      for (int k = 0; k < 3; ++k) dm[k] = a * c2[k] + b * c3[k] + hm * c1[k];
    }
    const double w = hessrec::weight_of(iwei, d2);
    const double e[3] = {w * dm[0], w * dm[1], w * dm[2]};
    fit.add_step(e);
    const double* fj = field.col(j);
    // Three components are taken as one vector; three unrelated scalars passed together would be
    // turned as well.
    if (ncomp == 3) {
      double u[3] = {fj[0], fj[1], fj[2]};
      if (chart) {
        double dh[3], dmh[3], ax[3], len = 0.0, sn = 0.0;
        normvec3_(d, dh, len);
        normvec3_(dm, dmh, len);
        crosprod3_(dh, dmh, ax);
        // The cross product of two unit vectors has the sine of their angle as its length: that
        // goes to sn while ax becomes the unit axis.
        normvec3_(ax, ax, sn);
        const double cs = dh[0] * dmh[0] + dh[1] * dmh[1] + dh[2] * dmh[2];
        am_rotvec_(cs, sn, ax, fj, u);
      }
      for (int c = 0; c < 3; ++c) fit.add_value(c, e, w * (u[c] - fi[c]));
    } else {
      for (int c = 0; c < ncomp; ++c) fit.add_value(c, e, w * (fj[c] - fi[c]));
    }
  }
  fit.solve(ncomp, result);
}

void hessrcvymaplsq_(int mode, int np, int nedge, Cols<const int> ledge, Cols<const double> coord,
                     Vec1<const double> field, Cols<double> grad, Cols<double> hess, Vec1<double> weight,
                     Cols<const double> grad0, Cols<const double> hess0) {
  // grad0 and hess0 are read while the recovery writes grad and hess, so shared storage would
  // change the chart in mid-run.
  hessrec::recover_lsq("HESSRCVYMAPLSQ", mode, np, nedge, ledge, field, grad, hess, weight,
                       [&](int ncomp, Cols<const double> f, int i, int nvois, const int* ring, double* res) {
                         zub_compgralstmap_(kLsqInvDist, ncomp, coord, f, i, nvois, ring, res, grad0, hess0);
                       });
}
