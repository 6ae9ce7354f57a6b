#include "metric/am_getmetlp.hpp"

#include <cfloat>
#include <cmath>
#include <vector>

#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_subs.hpp"
#include "meshio/am_inout.hpp"
#include "metric/am_fun.hpp"
#include "metric/am_hessbdry.hpp"
#include "metric/am_hessrec.hpp"
#include "metric/am_hessrec_lsq.hpp"
#include "metric/am_hessrec_srf.hpp"
#include "metric/am_tarvol.hpp"
#include "support/kprint.hpp"

namespace {

// The anisotropy floor of an anisotropic metric (1e-20 in single precision): ratios up to about 1e10.
constexpr double kAnisoFloor = 9.99999979959123e-21;

double tet_volume6(Cols<const double> coord, Cols<const int> intmat, int e) {
  const double* a = coord.col(intmat(1, e));
  const double* b = coord.col(intmat(2, e));
  const double* c = coord.col(intmat(3, e));
  const double* d = coord.col(intmat(4, e));
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// Recovered Hessians of a linear field are not exactly zero: they carry the rounding error of the
// field values over the smallest edge. When every Hessian stays at that level the field is taken
// as linear and its Hessians as zero, so that it gets the metric of the largest size rather than
// one built from rounding noise.
void drop_rounding_noise(int np, int nedge, Cols<const int> edges, Cols<const double> coord, double fabsmax,
                         Cols<double> hes) {
  double l2 = HUGE_VAL;
  for (int e = 1; e <= nedge; ++e) {
    const double* a = coord.col(edges(1, e));
    const double* b = coord.col(edges(2, e));
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    l2 = std::fmin(l2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
  if (!(l2 > 0.0) || !std::isfinite(l2)) return;
  const double tol = 64.0 * DBL_EPSILON * fabsmax / l2;
  for (int i = 1; i <= np; ++i)
    for (int c = 1; c <= 6; ++c)
      if (!(std::fabs(hes(c, i)) <= tol)) return;
  for (int i = 1; i <= np; ++i)
    for (int c = 1; c <= 6; ++c) hes(c, i) = 0.0;
}

}  // namespace

void getmetlp_(Vec1<const int> iopt, int method, double p, double err, double ct, double hmax, int aniso, int ntet,
               int np, int nface, int nedge, Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> bconi,
               Cols<const double> bconr, Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu,
               Cols<const double> fnor, Cols<const int> edges, Vec1<const double> field, Cols<double> grad,
               Cols<double> hes, Cols<double> met, Vec1<double> weight, Vec1<double> work, Vec1<int> base,
               StampCounter& stamp, Vec1<int> stamps, int nbl, Vec1<const int> bllist, int nbledge,
               Cols<const int> bledges, Vec1<const double> dist, Vec1<const int> facebl, Cols<double> grad2,
               Cols<double> hes2, std::string_view hooks) {
  if (p < 1.0) {
    kprint("  ## INFO: GETLPMET: LP NORM CHOICE ", p, " DOING L2 ");
    p = 2.0;
  }
  if (!(err > 0.0) && !(ct > 0.0)) {
    kprint("  ## INFO: GETLPMET: LP NO COMPLEXITY/ERROR GIVEN ");
    kprint("  COMPLEXITY  ", ct);
    kprint("  ERROR LEVEL ", err);
    kprint("  COMPLEXITY SET TO ", 1000.0);
    ct = 1000.0;
  }
  if (err > 0.0)
    ct = 0.0;
  else
    err = 0.0;

  double fmin = 0.0, fmax = 0.0;
  rmimav_(np, fmin, fmax, field.data());
  kprint("  Solution min-max ", fmin, fmax);
  ifilvc_(np, base.data(), 0);

  // Analytic test function: exact gradients, or exact gradients and Hessians.
  const int fun = at(iopt, Iopt::analytic_function);
  int mode = 1;
  bool recover = true;

  // The metric normalised to a complexity does not depend on the scale of the field, but its
  // derivatives may leave the range of doubles (a step of 1e300 over a short edge) or fall to zero
  // (a field of 1e-200). On that road the recovery therefore works on the field divided by its
  // largest magnitude. A target error is in the field's own units, Hessians read with the solution
  // and the exact derivatives of an analytic function have their own scale: those keep the field
  // as it is (the normalisation itself is safe at any scale).
  const double fabsmax = std::fmax(std::fabs(fmin), std::fabs(fmax));
  const bool own_scale = err > 0.0 || fun > 0 || method == kHessRead;
  const double unit = (own_scale || !(fabsmax > 0.0) || !std::isfinite(fabsmax)) ? 1.0 : fabsmax;
  std::vector<double> scaled;
  Vec1<const double> values = field;
  if (unit != 1.0) {
    scaled.resize(std::size_t(np > 0 ? np : 0));
    for (int i = 1; i <= np; ++i) scaled[std::size_t(i - 1)] = field[i] / unit;
    values = Vec1<const double>(scaled.data());
  }

  if (fun > 0) {
    if (at(iopt, Iopt::exact_gradient) == 1) {
      kprint("  Using exact gradiant ", fun);
      mode = 0;
      for (int i = 1; i <= np; ++i) am_evalgra_(fun, coord.col(i), grad.col(i));
    }
    if (at(iopt, Iopt::exact_hessian) == 1) {
      kprint("  Using exact gradiant/hessian for function ", fun);
      for (int i = 1; i <= np; ++i) {
        am_evalgra_(fun, coord.col(i), grad.col(i));
        am_evalhes_(fun, coord.col(i), hes.col(i));
      }
      recover = false;
    }
  }

  if (recover && ntet >= 1) {
    hessrcvy_(method, mode, ntet, np, nedge, nface, intmat, edges, bface, coord, values, lpoib, grad, hes, weight,
              work);
    if (at(iopt, Iopt::boundary_hessian) == 1)
      hessrbdry_(at(iopt, Iopt::boundary_hessian_map), ntet, np, nedge, intmat, edges, lpoib, grad, hes, weight, work,
                 method == kHessGreen);
    else
      kprint("  ## INFO: HESSIAN BOUNDARY CORRECTION SKIPPED ");
  } else if (recover && nface >= 1) {
    hessrcvyl2srf_(at(iopt, Iopt::boundary_hessian_map), mode, np, nface, bface, coord, values, lpoib, bconi, bconr,
                   grad, hes, weight);
  }
  if (recover) drop_rounding_noise(np, nedge, edges, coord, fabsmax / unit, hes);

  // The user hook receives the arrays by address, as the user library expects; only the Hessians
  // are its to change. It sees them at the field's own scale, and only the entries it changes are
  // taken back, so that a run without a hook keeps its Hessians bit for bit.
  auto hook = [&](double* h) {
    hackhess_(hooks, 3, np, ntet, nface, const_cast<double*>(coord.data()), const_cast<int*>(intmat.data()),
              const_cast<int*>(bface.data()), const_cast<int*>(lfasu.data()), h);
  };
  if (unit == 1.0) {
    hook(hes.data());
  } else {
    const std::size_t n6 = 6 * std::size_t(np > 0 ? np : 0);
    std::vector<double> own(n6);
    for (std::size_t k = 0; k < n6; ++k) own[k] = hes.data()[k] * unit;
    hook(own.data());
    for (std::size_t k = 0; k < n6; ++k)
      if (own[k] != hes.data()[k] * unit) hes.data()[k] = own[k] / unit;
  }

  hessblcor_(np, nbledge, bledges, bface, nbl, bllist, hes, weight, work, dist, facebl, stamp, stamps);

  if (at(iopt, Iopt::hessian_map) == 1) {
    kprint("  Re-computing the Hessian (curvature-based) ");
    hessrcvymaplsq_(1, np, nedge, edges, coord, values, grad2, hes2, weight, grad, hes);
    for (int i = 1; i <= np; ++i)
      for (int c = 1; c <= 6; ++c) hes(c, i) = hes2(c, i);
  }

  // Dual volumes, or dual areas on a surface mesh.
  rfilvc_(np, weight.data(), 0.0);
  std::vector<double> area;
  if (ntet >= 1) {
    for (int e = 1; e <= ntet; ++e) {
      if (intmat(1, e) <= 0) continue;
      const double v = std::fabs(tet_volume6(coord, intmat, e)) / 24.0;
      for (int k = 1; k <= 4; ++k) weight[intmat(k, e)] += v;
    }
  } else {
    area.assign(std::size_t(nface > 0 ? nface : 0), 0.0);
    airfaloc_(1, nface, bface, coord, Vec1<double>(area.data()));
    for (int f = 1; f <= nface; ++f) {
      if (bface(1, f) <= 0) continue;
      for (int k = 1; k <= 3; ++k) weight[bface(k, f)] += area[std::size_t(f - 1)] / 3.0;
    }
  }

  am_staterr_(fun, np, coord, lpoib, weight, hes);

  const double s = aniso == 0 ? 1.0 : kAnisoFloor;
  int status = 0;
  if (ntet >= 1)
    am_setlpmet_(np, weight, hes, met, p, ct, err, s, hmax, status);
  else
    am_setlpmetsrf_(np, nface, Vec1<const double>(area.data()), fnor, bface, lfasu, hes, met, p, ct, err, s, hmax,
                    status);
  // The gradients and Hessians left to the caller are those of the field itself.
  if (unit != 1.0)
    for (int i = 1; i <= np; ++i) {
      for (int c = 1; c <= 3; ++c) grad(c, i) *= unit;
      for (int c = 1; c <= 6; ++c) hes(c, i) *= unit;
      if (at(iopt, Iopt::hessian_map) != 1) continue;
      for (int c = 1; c <= 3; ++c) grad2(c, i) *= unit;
      for (int c = 1; c <= 6; ++c) hes2(c, i) *= unit;
    }
  kprint("  Computing solution metric total cpu");
}
