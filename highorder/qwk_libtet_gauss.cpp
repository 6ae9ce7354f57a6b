// Gauss rules of the element library: Gauss-Legendre and Gauss-Jacobi rules on [-1, 1], the
// conical product rules of the reference triangle and tetrahedron, the change of interval and the
// integral of a monomial.
#include <cmath>
#include <limits>

#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_nodes.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// Computes quadrature points and weights at run time, as rules on [-1, 1] and as product rules on
// the triangle and tetrahedron. The eigenvalue solver serves the weights (1 + x) and (1 + x)^2,
// and qwk_legendre serves the plain weight. Both kinds are moved to [0, 1] before the product
// rules combine them. The one-dimensional entries fill their arrays from index 1, the product
// rules from index 0. A refused order prints a message and returns 0 before any output is written.
constexpr int kMaxJacobi = 9;

// The Gauss-Jacobi rule of n points for the weight (1 + x)^beta on [-1, 1] (0-based, ascending):
// the eigenvalues of the Jacobi matrix of the three-term recurrence, the weights from the first
// components of its unit eigenvectors (Golub-Welsch).
void jacobi_rule(int n, int beta, double* x, double* w) {
  const double b = beta;
  // The n x n matrix is packed column by column at the front of a. dsyev needs at least 3n - 1
  // work doubles, 26 for n = 9, so 64 is enough.
  double a[kMaxJacobi * kMaxJacobi] = {}, ev[kMaxJacobi], work[64];
  for (int i = 0; i < n; ++i) {
    const double s = 2.0 * i + b;
    // At i = 0 the general quotient cancels to b / (b + 2). For beta = 1 and n = 1 this gives the
    // single abscissa 1/3.
    a[i + i * n] = i == 0 ? b / (b + 2.0) : (b * b) / (s * (s + 2.0));
    if (i + 1 < n) {
      const double m = i + 1.0, t = 2.0 * m + b;
      const double off = std::sqrt(4.0 * m * m * (m + b) * (m + b) / (t * t * (t + 1.0) * (t - 1.0)));
      a[i + (i + 1) * n] = a[(i + 1) + i * n] = off;
    }
  }
  const int lwork = 64;
  int info = 0;
  // On return ev is ascending and column i of a holds the unit eigenvector of ev[i], so its first
  // component is a[i * n]. The two trailing ones are the Fortran lengths of the character
  // arguments.
  dsyev_("V", "U", &n, a, &n, ev, work, &lwork, &info, 1, 1);
  // The integral of the weight over [-1, 1], which the rule's weights add up to: 2 for beta = 1,
  // 8/3 for beta = 2.
  const double mu0 = std::pow(2.0, b + 1.0) / (b + 1.0);
  for (int i = 0; i < n; ++i) {
    x[i] = ev[i];
    w[i] = mu0 * a[i * n] * a[i * n];
  }
}

bool legendre_order(int norder) { return (norder >= 1 && norder <= 20) || norder == 32 || norder == 64; }

// The rule of weight (1 + x)^beta moved to [0, 1]: abscissas (x + 1)/2, weights / 2^(beta+1).
void shifted_rule(int norder, int beta, double* t, double* a) {
  if (beta == 0) {
    qwk_legendre(norder, t, a);
  } else {
    jacobi_rule(norder, beta, t, a);
  }
  // The last branch fits beta = 2 only, so beta must be 0, 1 or 2. After the division the weights
  // add up to 1, 1/2 and 1/3.
  const double f = beta == 0 ? 2.0 : beta == 1 ? 4.0 : 8.0;
  for (int i = 0; i < norder; ++i) t[i] = (t[i] + 1.0) / 2.0, a[i] /= f;
}

int jacobi_set(int norder, int beta, double* abscissas, double* weights) {
  if (norder < 1 || norder > kMaxJacobi) {
    kprintf("Illegal value of NORDER = %d \n", norder);
    kline("Legal values are 1 to 9 ");
    return 0;
  }
  jacobi_rule(norder, beta, abscissas + 1, weights + 1);
  return 1;
}

}  // namespace

int legendre_set(int norder, double* abscissas, double* weights) {
  if (!legendre_order(norder)) {
    kprintf("Illegal value of NORDER = %d \n", norder);
    kline("Legal values are 1 to 20, 32 or 64 ");
    return 0;
  }
  qwk_legendre(norder, abscissas + 1, weights + 1);
  return 1;
}

int legendre_set_x1(int norder, double* abscissas, double* weights) { return jacobi_set(norder, 1, abscissas, weights); }

int legendre_set_x2(int norder, double* abscissas, double* weights) { return jacobi_set(norder, 2, abscissas, weights); }

// Works in place on entries 1 to norder and needs a != b. From [-1, 1] to [0, 1], the abscissa 0
// with weight 2 becomes 1/2 with weight 1.
void rule_adjust(double a, double b, double c, double d, int norder, double* abscissas, double* weights) {
  for (int i = 1; i <= norder; ++i) {
    abscissas[i] = ((b - abscissas[i]) * c + (abscissas[i] - a) * d) / (b - a);
    weights[i] = weights[i] * (d - c) / (b - a);
  }
}

int ini_tria_prod(int norder, int& nbrPts, double* pts, double* wgt) {
  if (norder < 1 || norder > kMaxJacobi) {
    kprintf("  WRONG ORDER %d, MUST BE IN [1-9]\n", norder);
    return 0;
  }
  double t[kMaxJacobi], a[kMaxJacobi], s[kMaxJacobi], bw[kMaxJacobi];
  shifted_rule(norder, 0, t, a);
  shifted_rule(norder, 1, s, bw);
  for (int i = 0; i < norder; ++i)
    for (int j = 0; j < norder; ++j) {
      const int p = i * norder + j;
      // The square is collapsed onto the triangle: the two coordinates add up to s, and the factor
      // s of the area element is already in the beta = 1 weights. Order 1 gives s = 2/3 and t =
      // 1/2, so the point (1/3, 1/3) with weight 1/2, the triangle's area.
      pts[2 * p] = s[i] * t[j];
      pts[2 * p + 1] = s[i] - s[i] * t[j];
      wgt[p] = a[j] * bw[i];
    }
  nbrPts = norder * norder;
  return 1;
}

int ini_tetra_prod(int norder, int& nbrPts, double* pts, double* wgt) {
  if (norder < 1 || norder > kMaxJacobi) {
    kprintf("WRONG ORDER %d, MUST BE IN [1-9]\n", norder);
    return 0;
  }
  double t[kMaxJacobi], a[kMaxJacobi], s[kMaxJacobi], bw[kMaxJacobi], u[kMaxJacobi], c[kMaxJacobi];
  shifted_rule(norder, 0, t, a);
  shifted_rule(norder, 1, s, bw);
  shifted_rule(norder, 2, u, c);
  for (int j = 0; j < norder; ++j)
    for (int i = 0; i < norder; ++i)
      for (int m = 0; m < norder; ++m) {
        const int p = (j * norder + i) * norder + m;
        // The coordinates add up to u. The volume element u^2 s is carried by the beta = 2 and
        // beta = 1 weights, so all weights add up to 1/6. Order 1 gives the point (1/4, 1/4, 1/4).
        pts[3 * p] = u[m] * (1.0 - s[i]);
        pts[3 * p + 1] = u[m] * s[i] * (1.0 - t[j]);
        pts[3 * p + 2] = u[m] * s[i] * t[j];
        wgt[p] = a[j] * bw[i] * c[m];
      }
  nbrPts = norder * norder * norder;
  return 1;
}

double IntegXk(int k, double a, double b) {
  if (a > b) {
    kprintf("## ERROR : invalid integration interval");
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (k < 0) {
    kprintf("  ## ERROR: IntegXk: negative exponent %d\n", k);
    return std::numeric_limits<double>::quiet_NaN();
  }
  double pa = 1.0, pb = 1.0;
  // The loop multiplies k + 1 times, giving the powers k + 1 of the antiderivative. For k = 2 on
  // [1, 2] the result is 8/3 - 1/3 = 7/3.
  for (int e = 0; e <= k; ++e) pa *= a, pb *= b;
  return pb / (k + 1) - pa / (k + 1);
}
