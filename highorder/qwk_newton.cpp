// Newton projection on polynomial patches and stationary points on the unit sphere.
#include "highorder/qwk_newton.hpp"

#include <cmath>

#include "support/kprint.hpp"

namespace {

// Owns one polynomial of the given dimension and degree.
struct Pol {
  int dim, k;
  Polynomial p;
  Pol(int d, int deg) : dim(d), k(deg), p(AllocPol(d, deg)) {}
  ~Pol() { FreePol(dim, k, p); }
  // A copy would hold the same p, and both destructors would then free it.
  Pol(const Pol&) = delete;
  Pol& operator=(const Pol&) = delete;
  double at(const double* x) const { return EvalPolHorner(dim, k, p, x); }
};

// Adds a b to sum, two variables (a of degree ka, b of kb, sum of at least ka + kb).
void add_product2(int ka, const Polynomial a, int kb, const Polynomial b, Polynomial sum) {
  // Coefficient [0][i][j] belongs to x^i y^j, so exponents add: 3x times 2xy puts 6 in [0][2][1].
  // Nothing is cleared first, which lets qwk_CADNewton sum three products into one polynomial.
  for (int i = 0; i <= ka; ++i)
    for (int j = 0; j <= ka - i; ++j) {
      const double c = a[0][i][j];
      if (c == 0.0) continue;
      for (int p = 0; p <= kb; ++p)
        for (int q = 0; q <= kb - p; ++q) sum[0][i + p][j + q] += c * b[0][p][q];
    }
}

// The refusals the two Newton drivers share, each line naming the driver `who`: a null argument
// (`null_args` names those it takes), or a degree below `least` (`what` names the polynomial), the
// result then left at the start. False when refused.
bool takes(const char* who, bool any_null, const char* null_args, const char* what, int deg, int least,
           const double* start, double* out) {
  // The null test comes first because the degree refusal below reads start and writes out.
  if (any_null) {
    kprintf("  ## ERROR: %s: a null %s\n", who, null_args);
    return false;
  }
  if (deg < least) {
    kprintf("  ## ERROR: %s: %s degree %d, at least %d is needed\n", who, what, deg, least);
    out[0] = start[0], out[1] = start[1];
    return false;
  }
  return true;
}

}  // namespace

double EvalPol2DHorner(int deg, double* const* slice, const double* pnt) {
  // The slice becomes layer 0 of a one-entry array, the two-variable layout. That array lives on
  // the stack, so the Polynomial made from it must not outlive the call.
  double* const* rows[1] = {slice};
  return EvalPolHorner(2, deg, const_cast<Polynomial>(rows), pnt);
}

int PolProduct3D(int deg1, const Polynomial pol1, int deg2, const Polynomial pol2, Polynomial polPrd) {
  // The result is cleared and then accumulated, so polPrd must not share storage with pol1 or
  // pol2: a shared factor would be zeroed before it is read.
  const int k = deg1 + deg2;
  for (int i = 0; i <= k; ++i)
    for (int j = 0; j <= k - i; ++j)
      for (int l = 0; l <= k - i - j; ++l) polPrd[i][j][l] = 0.0;
  for (int i = 0; i <= deg1; ++i)
    for (int j = 0; j <= deg1 - i; ++j)
      for (int l = 0; l <= deg1 - i - j; ++l)
        for (int a = 0; a <= deg2; ++a)
          for (int b = 0; b <= deg2 - a; ++b)
            for (int c = 0; c <= deg2 - a - b; ++c) polPrd[i + a][j + b][l + c] += pol1[i][j][l] * pol2[a][b][c];
  return 1;
}

int DerivPol3Dx(int deg, const Polynomial pol, Polynomial polDer) { return DerivPol(3, 0, deg, pol, polDer); }
int DerivPol3Dy(int deg, const Polynomial pol, Polynomial polDer) { return DerivPol(3, 1, deg, pol, polDer); }
int DerivPol3Dz(int deg, const Polynomial pol, Polynomial polDer) { return DerivPol(3, 2, deg, pol, polDer); }

int qwk_CADNewton(int deg, int, int, int, const Polynomial* polCrd, const double* uv0, const double* xyz, int,
                  double* uv) {
  // the gradient of the distance needs first derivatives: a constant patch has none
  if (!takes("qwk_CADNewton", !polCrd || !polCrd[0] || !polCrd[1] || !polCrd[2] || !uv0 || !xyz || !uv,
             "patch, start, point or result", "patch", deg, 1, uv0, uv))
    return 0;
  // The squared distance has degree 2k, its gradient 2k - 1 and its Hessian 2k - 2: a cubic patch
  // gives 6, 5 and 4.
  const int k = deg, kg = 2 * k - 1, kh = 2 * k - 2;
  Pol Gu(2, kg), Gv(2, kg), Guu(2, kh), Gvu(2, kh), Guv(2, kh), Gvv(2, kh);
  {
    Pol du(2, k - 1), dv(2, k - 1), copy(2, k);
    for (int c = 0; c < 3; ++c) {
      DerivPol(2, 0, k, polCrd[c], du.p);
      DerivPol(2, 1, k, polCrd[c], dv.p);
      // copy becomes 2 (S_c - xyz_c), S_c being coordinate c of the patch. Multiplied by du and
      // summed over c it gives the u derivative of the squared distance, and with dv the v
      // derivative. Gu and Gv must start at zero, since nothing here clears them.
      for (int i = 0; i <= k; ++i)
        for (int j = 0; j <= k - i; ++j) copy.p[0][i][j] = 2.0 * polCrd[c][0][i][j];
      copy.p[0][0][0] -= 2.0 * xyz[c];
      add_product2(k, copy.p, k - 1, du.p, Gu.p);
      add_product2(k, copy.p, k - 1, dv.p, Gv.p);
    }
  }
  DerivPol(2, 0, kg, Gu.p, Guu.p);
  DerivPol(2, 0, kg, Gv.p, Gvu.p);
  DerivPol(2, 1, kg, Gu.p, Guv.p);
  DerivPol(2, 1, kg, Gv.p, Gvv.p);
  uv[0] = uv0[0], uv[1] = uv0[1];
  auto norm = [&] { return std::hypot(Gu.at(uv), Gv.at(uv)); };
  double n = norm(), p = 0.0;
  if (!(n > 1e-10)) return 1;
  double i00 = 0, i01 = 0, i10 = 0, i11 = 0;
  for (int it = 0; it < 47; ++it) {
    // With p = 0 and n above 1e-10 the first pass always gets through; later ones stop once the
    // gradient norm no longer changes.
    if (!(std::fabs(p - n) > 1e-15)) break;
    p = n;
    const double gu = Gu.at(uv), gv = Gv.at(uv), huu = Guu.at(uv), hvu = Gvu.at(uv), huv = Guv.at(uv),
                 hvv = Gvv.at(uv);
    const double D = hvv * huu - huv * hvu;
    // When the determinant nearly vanishes, the inverse from an earlier pass is used again. The
    // first pass has none to fall back on, so it gives up before uv moves.
    if (std::fabs(D) < 1e-15) {
      if (it == 0) {
        kline("  ## ERROR: qwk_CADNewton: singular Hessian at the start");
        return 0;
      }
    } else {
      i00 = hvv / D, i01 = -huv / D, i10 = -hvu / D, i11 = huu / D;
    }
    const double u = uv[0] - (i00 * gu + i01 * gv), v = uv[1] - (i10 * gu + i11 * gv);
    uv[0] = u, uv[1] = v;
    n = norm();
    if (!(n > 1e-10)) break;
  }
  // Returning 1 says that an iterate was written; the 47 updates may have run out with the norm
  // still above 1e-10.
  return 1;
}

// The iteration seeks a zero of the gradient, so the point found may be a minimum, a maximum or a
// saddle.
int Newton2D(const Polynomial pol, int deg, const double* ang0, double* ang) {
  // the Hessian on the sphere needs the second derivatives, of degree deg - 2
  if (!takes("Newton2D", !pol || !ang0 || !ang, "polynomial, start or result", "polynomial", deg, 2, ang0, ang))
    return 0;
  const int k = deg;
  Pol Px(3, k - 1), Py(3, k - 1), Pz(3, k - 1), Pxx(3, k - 2), Pyy(3, k - 2), Pzz(3, k - 2), Pxy(3, k - 2),
      Pxz(3, k - 2), Pyz(3, k - 2);
  DerivPol3Dx(k, pol, Px.p);
  DerivPol3Dy(k, pol, Py.p);
  DerivPol3Dz(k, pol, Pz.p);
  DerivPol3Dx(k - 1, Px.p, Pxx.p);
  DerivPol3Dy(k - 1, Py.p, Pyy.p);
  DerivPol3Dz(k - 1, Pz.p, Pzz.p);
  DerivPol3Dx(k - 1, Py.p, Pxy.p);
  DerivPol3Dz(k - 1, Px.p, Pxz.p);
  DerivPol3Dy(k - 1, Pz.p, Pyz.p);
  struct Local {
    double gu, gt, huu, htt, hut;
  };
  // Gradient and Hessian in the angles, by the chain rule. The first-derivative terms in huu, htt
  // and hut come from the curvature of the sphere's parametrisation and must stay. At u = t = 0
  // the point is (1, 0, 0) and the formulas reduce to gu = py, gt = pz, huu = pyy - px, htt = pzz
  // - px and hut = pyz, a quick check after any change.
  auto at = [&](double u, double t) {
    const double su = std::sin(u), cu = std::cos(u), st = std::sin(t), ct = std::cos(t), s2u = std::sin(2 * u),
                 c2u = std::cos(2 * u), s2t = std::sin(2 * t);
    const double x[3] = {cu * ct, su * ct, st};
    const double px = Px.at(x), py = Py.at(x), pz = Pz.at(x), pxx = Pxx.at(x), pyy = Pyy.at(x), pzz = Pzz.at(x),
                 pxy = Pxy.at(x), pxz = Pxz.at(x), pyz = Pyz.at(x);
    Local l;
    l.gu = ct * (cu * py - su * px);
    l.gt = -st * (cu * px + su * py) + ct * pz;
    l.huu = ct * ct * (su * su * pxx + cu * cu * pyy - s2u * pxy) - ct * (cu * px + su * py);
    l.htt = st * st * (cu * cu * pxx + su * su * pyy + s2u * pxy) - st * pz - s2t * (cu * pxz + su * pyz) + ct * ct * pzz -
            ct * (cu * px + su * py);
    l.hut = s2t * (0.25 * s2u * (pxx - pyy) - 0.5 * c2u * pxy) + st * (su * px - cu * py) + ct * ct * (cu * pyz - su * pxz);
    return l;
  };
  double u = ang0[0], t = ang0[1];
  Local L = at(u, t);
  double n = std::hypot(L.gu, L.gt), a = std::hypot(u, t);
  double i00 = 0, i01 = 0, i11 = 0;
  int steps = 0;
  // A start whose gradient is already at 0.001 or less skips the loop and comes back unchanged.
  while (n > 0.001 && a < 10000) {
    if (steps == 100) {
      kline("  ## ERROR: Newton2D: no convergence in 100 steps");
      ang[0] = u, ang[1] = t;
      return 0;
    }
    const double D = L.huu * L.htt - L.hut * L.hut;
    if (std::fabs(D) < 1e-15) {
      if (steps == 0) {
        kline("  ## ERROR: Newton2D: singular Hessian at the start");
        ang[0] = ang0[0], ang[1] = ang0[1];
        return 0;
      }
    } else {
      i00 = L.htt / D, i01 = -L.hut / D, i11 = L.huu / D;
    }
    const double nu = u - (L.gu * i00 + L.gt * i01), nt = t - (L.gu * i01 + L.gt * i11);
    u = nu, t = nt;
    a = std::hypot(u, t);
    L = at(u, t);
    const double m = std::hypot(L.gu, L.gt);
    // An equal norm is accepted, so a stalled iteration runs on to the 100-step limit.
    if (m > n) return 0;
    n = m;
    ++steps;
  }
  ang[0] = u, ang[1] = t;
  return a < 10000 ? 1 : 0;
}
