// The normal equations and the two-pass driver shared by the least-squares recoveries (private to
// the metric library).
#pragma once
#include <climits>
#include <cmath>
#include <vector>

#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "metric/am_hessrec_lsq.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace hessrec {

// Normal equations of the linear fit of up to kLsqMaxComp components: the symmetric matrix A (a11,
// a12, a13, a22, a23, a33) and one right-hand side of three axes per component.
struct NormalFit {
  double a[6] = {};
  double r[kLsqMaxComp][3] = {};

  // Adds the weighted step e = w d.
  void add_step(const double* e) {
    a[0] += e[0] * e[0];
    a[1] += e[0] * e[1];
    a[2] += e[0] * e[2];
    a[3] += e[1] * e[1];
    a[4] += e[1] * e[2];
    a[5] += e[2] * e[2];
  }
  // Adds e times the weighted sample value s to the right-hand side of component c.
  void add_value(int c, const double* e, double s) {
    r[c][0] += e[0] * s;
    r[c][1] += e[1] * s;
    r[c][2] += e[2] * s;
  }

  // Solves every component by Cramer's rule with the cofactors of A, each derivative divided by the
  // expansion of the determinant along its own row. A matrix that is singular to rounding (the ring
  // does not span three dimensions, or holds no usable step) takes the minimum-norm solution instead,
  // built on the eigenpairs of A that carry information.
  void solve(int ncomp, double* result) const;
};

// Ends the run on a weight code other than 0, 1, 2 or a component count out of 1..kLsqMaxComp.
void check_kernel_args(const char* name, int iwei, int ncomp);

// The neighbour weight w of a squared distance d2 > 0.
inline double weight_of(int iwei, double d2) {
  if (iwei == kLsqUnit) return 1.0;
  if (iwei == kLsqInvDist) return 1.0 / std::sqrt(d2);
  return 1.0 / d2;
}

// The two passes shared by the plain and the mapped recoveries; kernel(ncomp, field, i, nvois, ring,
// result) fits at one vertex.
template <class Kernel>
void recover_lsq(const char* name, int mode, int np, int nedge, Cols<const int> ledge, Vec1<const double> field,
                 Cols<double> grad, Cols<double> hess, Vec1<double> weight, Kernel&& kernel) {
  kprint("  Hessian recovery by Least-square ");
  kprint("  (Smooth-shock-recovery)");
  if (mode == 0) kprint("  Using exact gradiant ");
  myflush_(6);

  const long long mlist = 2LL * (nedge > 0 ? nedge : 0) + 1;
  if (mlist > INT_MAX) {
    kprint("  ## ERROR: ", name, ": TOO MANY EDGES FOR THE EDGE RINGS ", nedge);
    vardoa_internalexit_();
  }
  const std::size_t nv = std::size_t(np > 0 ? np : 0);
  std::vector<int> rstart(nv + 1), ring(static_cast<std::size_t>(mlist)), count(nv + 1);
  int ntot = 0, ierr = 0;
  am_psupoin_(np + 1, np, nedge, int(mlist), ntot, ledge, Vec1<int>(rstart.data()), Vec1<int>(ring.data()),
              Vec1<int>(count.data()), ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: ", name, ": CANNOT BUILD THE EDGE RINGS ");
    vardoa_internalexit_();
  }
  const Vec1<const int> start(rstart.data());
  auto ring_of = [&](int i) { return ring.data() + (start[i] - 1); };

  for (int i = 1; i <= np; ++i) {
    double* h = hess.col(i);
    for (int c = 0; c < 6; ++c) h[c] = 0.0;
    weight[i] = 0.0;
  }
  if (mode == 1) {
    const Cols<const double> f(field.data(), 1);
    for (int i = 1; i <= np; ++i) {
      double* g = grad.col(i);
      g[0] = g[1] = g[2] = 0.0;
      kernel(1, f, i, start[i + 1] - start[i], ring_of(i), g);
    }
  }
  const Cols<const double> g(grad);
  for (int i = 1; i <= np; ++i) {
    double J[9];  // J[3 c + a]: derivative along axis a of gradient component c
    kernel(3, g, i, start[i + 1] - start[i], ring_of(i), J);
    double* h = hess.col(i);
    h[0] = J[0];
    h[1] = 0.5 * (J[1] + J[3]);
    h[2] = 0.5 * (J[2] + J[6]);
    h[3] = J[4];
    h[4] = 0.5 * (J[5] + J[7]);
    h[5] = J[8];
  }
  kprint("  Recovering Gradiants/hessian cpu");
  myflush_(6);
}

}  // namespace hessrec
