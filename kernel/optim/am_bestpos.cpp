/*
 * Searches for the position of one vertex that minimises a cost built from the shape of one
 * tetrahedron in the metric field. The solver starts at a given position and alternates an
 * evaluation of cost and gradient with a step of the conjugate-gradient routine, which keeps its
 * state between calls. The mesh arrays are read-only here, so a caller that wants the new position
 * stores it itself.
 */
#include "kernel/optim/am_bestpos.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/optim/am_cgfam.hpp"
#include "kernel/optim/am_tetcost.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// A worked case: Q = 30 at a valid position costs -0.0333, while Q = -30 at an inverted one
// becomes q = 30000 and costs -0.0000333, so the valid one is far cheaper.
constexpr double kInvertedFactor = -1000.0;
constexpr double kDefaultTol = 0.01;
constexpr double kBestPosTol = double(0.01f);
constexpr int kBestPosMaxit = 200;

// The element cost with v (local vertex k, 1..4) at x.
void element_cost(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int t, int k,
                  const double* x, double& J, double& Q, double& h2, double htar2, double& f, double* grad,
                  bool want_grad, int& hflag) {
  const double* p[4];
  const double* m[4];
  for (int j = 1; j <= 4; ++j) {
    // Corner k is read from x and not from the mesh, so trial positions need no write to coord;
    // its metric stays that of the vertex.
    p[j - 1] = j == k ? x : coord.col(intmat(j, t));
    m[j - 1] = met.col(intmat(j, t));
  }
  TetCostMeasure tm;
  tet_cost_measure(p, m, tm);
  J = tm.det * tm.sdet;
  const double ri = std::sqrt(tm.len2);
  Q = tm.len2 * ri / J;
  const double w = J > 0.0 ? 1.0 : kInvertedFactor;
  const double q = w * Q;
  // Height measure: J^2 over the largest squared face cross product.
  double mx = 1e-30;
  // The floor of mx keeps h2 finite when the four faces have collapsed.
  for (int face = 0; face < 4; ++face) {
    const double* a = p[kTetFace[face][0] - 1];
    const double* b = p[kTetFace[face][1] - 1];
    const double* c = p[kTetFace[face][2] - 1];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    mx = std::max(mx, n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  }
  h2 = J * J / mx;
  hflag = 0;
  if (htar2 > h2) {
    kprint("hopt, htar2", h2, htar2);
    hflag = 2;
  }
  f = -1.0 / q;
  if (!want_grad) return;
  double dl[3], dd[3];
  tet_cost_grad(p, tm, k - 1, dl, dd);
  // dq/dx = (3 W sqrt(I) / (2 J)) (dI/dx - (2 I / (3 J)) dJ/dx), dJ/dx = s dD/dx; df = dq / q^2.
  const double c = 3.0 * w * ri / (2.0 * J);
  const double cv = 2.0 * tm.len2 / (3.0 * J) * tm.sdet;
  for (int i = 0; i < 3; ++i) grad[i] = c * (dl[i] - cv * dd[i]) / (q * q);
}

}  // namespace

void avgqualop0_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int t, int v,
                 const double* x, double& J, double& Q, double& h2, double htar2, double& f, double* grad, int& iout,
                 int mode, int& hflag, int& ierr) {
  iout = -1;
  const int k = findintmatpos_(intmat.col(t), v);
  if (k == 0) {
    ierr = 1;
    return;
  }
  element_cost(coord, intmat, met, t, k, x, J, Q, h2, htar2, f, grad, (mode & 1) != 0, hflag);
}

void cgqualop0_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int t, int v, double* x,
                double& J, double& Q, double& h2, int& maxit, double& tol, int& iout, int iprt, double htar2,
                int& hflag, int& ierr) {
  ierr = 0;
  iout = -1;
  if (iprt > 0) kprint("Entering cgqualop0; maxit, doinv :", maxit, -1);
  // Also catches a NaN tolerance; the caller sees the value used.
  if (!(tol > 0.0)) tol = kDefaultTol;
  const int k = findintmatpos_(intmat.col(t), v);
  CgState st;
  const int prtctl[2] = {-1, 0};
  double g[3], d[3], gold[3], wa[3];
  int iflag = 0;
  double f = 0.0, f0 = 0.0, g0 = 0.0;
  int i = 0;
  for (;;) {
    element_cost(coord, intmat, met, t, k, x, J, Q, h2, htar2, f, g, true, hflag);
    const double gn = std::sqrt(blas_dot(3, g, g));
    if (i == 0) {
      f0 = f;
      g0 = gn;
      if (iprt > 0) kprint("cgqualop0 first iteration fopt, ||grad||", f0, g0);
      // This exit also keeps the ratio below from dividing by a zero g0.
      if (g0 == 0.0) {
        // Already stationary: nothing to minimise.
        maxit = 0;
        return;
      }
    }
    // Progress is judged against the first gradient: with tol 0.01 and g0 = 5 the search stops
    // once the norm is down to 0.05.
    const double r = gn / g0;
    if (iprt > 0) {
      kline(" ------------------------------------------------------------------------");
      kprint("cgqualop0 fopt, gnorm, icall, iflag", f, r, i, iflag);
    }
    // The step is taken before the tests, so on return x may already lie past the point that J, Q
    // and h2 were measured at.
    cgfam_(3, x, f, g, d, gold, prtctl, 0.0, wa, iflag, 0, 1, 0, st);
    kprint(" FINISH ", false);
    ++i;
    if (r <= tol) {
      if (iprt > 0) kprint("cgqualop0 convergence achieved fopt, fopt0, icall", f, f0, i);
      maxit = i;
      return;
    }
    // i counts finished calls, so a limit of 200 lets 201 through.
    if (i > maxit) {
      ierr = 1;
      if (iprt > 0) kprint("cgqualop0 maxit reached with grad norm, tol, g0", gn, tol, g0);
      maxit = i;
      return;
    }
    if (iflag == -1) {
      ierr = 2;
      if (iprt > 0) kprint("cgqualop0 line search failure from cgfam", -1);
      maxit = i;
      return;
    }
  }
}

void am_bestposel_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int t, int v, double* x,
                   double& J, double& Q, double& h2, int iprt, double htar2, int& hflag, int& ierr) {
  for (int q = 1; q <= 3; ++q) x[q - 1] = coord(q, v);
  int maxit = kBestPosMaxit;
  double tol = kBestPosTol;
  int iout = 0;
  cgqualop0_(coord, intmat, met, t, v, x, J, Q, h2, maxit, tol, iout, iprt, htar2, hflag, ierr);
}
