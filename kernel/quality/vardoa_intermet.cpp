/*
 * Intersects two metrics and, independently of that, solves symmetric 3x3 eigenproblems in closed
 * form. vardoa_intermet_ maps B into the frame where A is the identity, clips the eigenvalues
 * there and maps back, using eigen3e_ for both decompositions. vardoa_eigen3_ scales its tensor,
 * takes the roots and their kind from getEigVal, passes both to getEigVec and scales the roots
 * back at the end. The kind fixes which slot holds the simple root, so roots and kind have to
 * travel together and in the order getEigVal left them.
 */
#include "kernel/quality/vardoa_intermet.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/quality/am_mat3.hpp"
#include "kernel/quality/am_metric.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

using mat3::full3;
using mat3::mul3;

namespace {

// The symmetric part of a full matrix as 6 values.
void sym6(const double* f, double* m) {
  // Entries 3 and 1 are the pair (1,2) and (2,1) in column storage; averaging such pairs removes
  // the asymmetry that rounding leaves in a triple product.
  m[0] = f[0];
  m[1] = 0.5 * (f[3] + f[1]);
  m[2] = 0.5 * (f[6] + f[2]);
  m[3] = f[4];
  m[4] = 0.5 * (f[7] + f[5]);
  m[5] = f[8];
}

// S X S for symmetric S (full) and symmetric X (6 values), as 6 values.
void sandwich(const double* s, const double* x6, double* out6) {
  double xf[9], t[9], o[9];
  full3(x6, xf);
  mul3(s, xf, t);
  mul3(t, s, o);
  sym6(o, out6);
}

void print_ab(const double* a, const double* b) {
  kline("  ## VARDO.A: INTERMET FAILS ");
  kprintf(" metA = %lg %lg %lg %lg %lg %lg \n", a[0], a[1], a[2], a[3], a[4], a[5]);
  kprintf(" metB = %lg %lg %lg %lg %lg %lg \n", b[0], b[1], b[2], b[3], b[4], b[5]);
}

// ---- the characteristic cubic X^3 + g X^2 + l X + c0 ------------------------------------------

struct Cubic {
  // Roots 1, 2, 3 give g = -6, l = 11, c0 = -6, and p(1) = ((1 - 6) * 1 + 11) * 1 - 6 = 0.
  double g, l, c0;
  double p(double x) const { return ((x + g) * x + l) * x + c0; }
  double dp(double x) const { return (3.0 * x + 2.0 * g) * x + l; }
};

// Two roots are close when 2|x - y| < 1e-5 (|x| + |y|).
bool close(double x, double y) { return 2.0 * std::fabs(x - y) < 1e-5 * (std::fabs(x) + std::fabs(y)); }

// The unit vector along the largest of the pairwise cross products of the rows of M - x I.
void kernel_vector(const double* m, double x, double* v) {
  // An eigenvector for x is orthogonal to the three rows of M - x I, so the cross product of two
  // independent rows lies along it. The longest product comes from the pair least spoiled by
  // cancellation.
  const double r1[3] = {m[0] - x, m[1], m[2]};
  const double r2[3] = {m[1], m[3] - x, m[4]};
  const double r3[3] = {m[2], m[4], m[5] - x};
  const double* rows[3][2] = {{r1, r2}, {r1, r3}, {r2, r3}};
  // Starting below zero makes the first finite product be stored even if it is zero. When x is a
  // repeated root all products vanish and v ends as the zero vector, which is why getEigVec calls
  // this for simple roots only.
  double best = -1.0;
  for (const auto& pr : rows) {
    const double* a = pr[0];
    const double* b = pr[1];
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double n = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    if (n > best) {
      best = n;
      std::memcpy(v, c, sizeof c);
    }
  }
  const double n = std::sqrt(best);
  if (n > 0.0)
    for (int i = 0; i < 3; ++i) v[i] /= n;
}

void unit_cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
  const double n = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  if (n > 0.0)
    for (int i = 0; i < 3; ++i) c[i] /= n;
}

}  // namespace

// ---- intersection ------------------------------------------------------------------------------

void vardoa_intermet_(const double* a, const double* b, double* res, int& ierr) {
  double la[3], ra[9];
  eigen3e_(a, la, ra, ierr);
  if (ierr != 0) {
    print_ab(a, b);
    return;
  }
  double s[3];
  // The absolute value lets a negative eigenvalue take part by its magnitude instead of producing
  // NaN.
  for (int k = 0; k < 3; ++k) s[k] = std::sqrt(std::fabs(la[k]));
  // A zero root would make its reciprocal infinite below; the negated comparisons catch NaN as
  // well.
  if (!(s[0] > 0.0) || !(s[1] > 0.0) || !(s[2] > 0.0) || !std::isfinite(s[0]) || !std::isfinite(s[2])) {
    ierr = 1;
    kline("  ## VARDO.A: INTERMET FAILS ");
    kprintf(" metA = %lg %lg %lg %lg %lg %lg IS NOT INVERTIBLE SQRT(EIGVAL) = %lg %lg %lg \n", a[0], a[1], a[2],
            a[3], a[4], a[5], s[0], s[1], s[2]);
    kprintf(" metB = %lg %lg %lg %lg %lg %lg \n", b[0], b[1], b[2], b[3], b[4], b[5]);
    return;
  }
  const double si[3] = {1.0 / s[0], 1.0 / s[1], 1.0 / s[2]};
  double h6[6], hi6[6], hf[9], hif[9];
  getmet3_(s, ra, h6);    // A^(1/2)
  getmet3_(si, ra, hi6);  // A^(-1/2)
  full3(h6, hf);
  full3(hi6, hif);
  double n6[6];
  sandwich(hif, b, n6);  // A^(-1/2) B A^(-1/2)
  double mu[3], q[9];
  // In this frame A is the identity, so each eigenvalue of the mapped B compares the two metrics
  // along its eigenvector: above 1, B asks for the smaller size.
  eigen3e_(n6, mu, q, ierr);
  if (ierr != 0) {
    print_ab(a, b);
    kprintf(" mapB = %lg %lg %lg %lg %lg %lg \n", n6[0], n6[1], n6[2], n6[3], n6[4], n6[5]);
    return;
  }
  // A = diag(1,4,1) and B = diag(4,1,1) map to 4, 0.25, 1, which are clipped to 4, 1, 1; mapping
  // back gives diag(4,4,1), the stricter metric on each axis.
  for (double& x : mu) x = std::fmax(1.0, std::fabs(x));
  double c6[6];
  getmet3_(mu, q, c6);
  // This is the only write to res and comes after the last read of a and b, so res may share
  // storage with either.
  sandwich(hf, c6, res);
}

// ---- closed-form eigen-solver -------------------------------------------------------------------

int getEigVal(const double* m, double* roots) {
  // The coefficients are minus the trace, the sum of the principal 2x2 minors and minus the
  // determinant.
  const Cubic P{-(m[0] + m[3] + m[5]),
                m[0] * m[3] - m[1] * m[1] + m[0] * m[5] - m[2] * m[2] + m[3] * m[5] - m[4] * m[4],
                -getdet3_(m)};
  const double g = P.g, l = P.l, c0 = P.c0;
  const double h = 2.0 * g;
  // Discriminant of P'. In terms of the roots it is twice the sum of their squared differences, so
  // it vanishes only for a triple root: roots 1, 2, 3 give 144 - 132 = 12 = 2 (1 + 1 + 4).
  const double delta = h * h - 12.0 * l;
  if (delta <= 1e-10 * h * h) {
    // Within the outer test only a clearly negative delta gets here; a value close to zero on
    // either side goes on as a triple root.
    if (std::fabs(delta) > 1e-10 * h * h) {
      std::fprintf(stderr, "\n  ## WARNING Newton : No real roots !\n");
      std::fprintf(stderr, "   P'(X) = %12.8e*X^2 + %12.8e*X + %12.8e\n", 3.0, h, l);
      std::fprintf(stderr, "   delta = %12.8e\n", delta);
      return 0;
    }
    const double x = -g / 3.0;
    // This bound and the residual bounds below are absolute, so they suit components of order 1;
    // vardoa_eigen3_ scales its tensor for that reason.
    if (std::fabs(P.p(x)) <= 1e-12) {
      roots[0] = roots[1] = roots[2] = x;
      return 3;
    }
    std::fprintf(stderr, "\n  ## WARNING Newton : Problem with triple root !\n");
    std::fprintf(stderr, "   X     = %12.8e\n", x);
    std::fprintf(stderr, "   P'(X) = %12.8e*X^2 + %12.8e*X + %12.8e => %12.8e\n", 3.0, h, l, P.dp(x));
    std::fprintf(stderr, "   P(X)  =  X^3 + %12.8e*X^2 + %12.8e*X + %12.8e => %12.8e\n", g, l, c0, P.p(x));
    return 0;
  }
  // A double root sits at a critical point of P: the larger one first.
  const double sd = std::sqrt(delta);
  // Roots 1, 1, 4 give g = -6, l = 9, c0 = -4 and critical points 3 and 1. P(3) = -4 is rejected,
  // P(1) = 0 is taken, and the sum of the roots, -g, yields the third as 6 - 2 = 4.
  for (const double xc : {(-h + sd) / 6.0, (-h - sd) / 6.0}) {
    if (std::fabs(P.p(xc)) < 1e-15) {
      roots[0] = roots[1] = xc;
      roots[2] = -g - 2.0 * xc;
      return 2;
    }
  }
  // Newton from the inflection point, keeping the iterate of smallest |P|.
  double x = -g / 3.0, best = x, pbest = std::fabs(P.p(x));
  bool found = pbest < 1e-18;
  for (int it = 0; it < 100 && !found; ++it) {
    // At the starting point P' equals -delta / 12, which is not zero once the triple root is
    // excluded, so the first step is defined. With three real roots the iteration heads for the
    // middle one.
    const double d = P.dp(x);
    if (d == 0.0) break;
    const double xn = x - P.p(x) / d;
    const double pn = std::fabs(P.p(xn));
    if (pn < pbest) {
      pbest = pn;
      best = xn;
    }
    if (pn < 1e-18) {
      found = true;
      break;
    }
    // A short step alone is not enough: the best residual must also be at most 1e-12, the same
    // bound that applies when the iterations run out.
    if (std::fabs(xn - x) < 1e-7 * std::fabs(xn)) {
      if (pbest > 1e-12) {
        std::fprintf(stderr, "\n  ## WARNING Newton : we haven't found a root !\n");
        std::fprintf(stderr, "   Best root = %12.8e\n", best);
        std::fprintf(stderr, "   P(X)  =  X^3 + %12.8e*X^2 + %12.8e*X + %12.8e => %12.8e\n", g, l, c0, pbest);
        std::fprintf(stderr, "   dist = %12.8e\n", std::fabs(xn - x));
        return 0;
      }
      found = true;
      break;
    }
    x = xn;
  }
  if (!found && pbest > 1e-12) {
    std::fprintf(stderr, "\n  ## WARNING Newton : we haven't converged in 100 iterations !\n");
    std::fprintf(stderr, "       Best root = %12.8e\n", best);
    std::fprintf(stderr, "       P(X)  =  X^3 + %12.8e*X^2 + %12.8e*X + %12.8e => %12.8e\n", g, l, c0, pbest);
    return 0;
  }
  const double r = best;
  // Deflation: P(X) = (X - r)(X^2 + A X + (r A + l)).
  const double A = g + r;
  const double B = r * A + l;
  // With roots 1, 2, 3 and r = 2: A = -4, B = 3, D = 4, and the quadratic gives 1 and 3.
  const double D = A * A - 4.0 * B;
  // The quadratic holds the double root here, so r is the simple one and goes into the third slot.
  if (std::fabs(D) < 1e-10 * A * A) {
    roots[0] = roots[1] = -0.5 * A;
    roots[2] = r;
    return 2;
  }
  if (D < 0.0) {
    std::fprintf(stderr, "\n  ## WARNING Newton : Only one real root !\n");
    std::fprintf(stderr, "   Root 1   = %12.8e\n", r);
    std::fprintf(stderr, "   P(X)   = X^3 + %12.8e*X^2 + %12.8e*X + %12.8e\n", g, l, c0);
    std::fprintf(stderr, "   P2(X)    = X^2 + %12.8e*X + %12.8e\n", A, B);
    std::fprintf(stderr, "   delta P2 = %12.8e  for eps = %12.8e\n", D, 1e-10 * A * A);
    return 0;
  }
  const double sD = std::sqrt(D);
  double x1 = 0.5 * (-A - sD), x2 = r, x3 = 0.5 * (sD - A);
  double p1 = std::fabs(P.p(x1)), p2 = std::fabs(P.p(x2)), p3 = std::fabs(P.p(x3));
  // Large residuals at this point only print a warning; the roots are still merged and returned.
  if (p1 > 1e-12 || p2 > 1e-12 || p3 > 1e-12) {
    std::fprintf(stderr, "\n  ## WARNING Newton : Problem with obtained roots !\n");
    std::fprintf(stderr, "   Roots   = %12.8e %12.8e %12.8e\n", x1, x2, x3);
    std::fprintf(stderr, "   P(Root) = %12.8e %12.8e %12.8e\n", p1, p2, p3);
    std::fprintf(stderr, "   P(X)    = X^3 + %12.8e*X^2 + %12.8e*X + %12.8e\n", g, l, c0);
  }
  // Merging of close roots.
  int kind = 1;
  // Of two close roots the one with the smaller residual replaces the other. Each branch leaves
  // the pair in the first two slots, where getEigVec expects it.
  if (close(x1, x2)) {
    if (p2 < p1) {
      x1 = x2;
      p1 = p2;
    } else {
      x2 = x1;
      p2 = p1;
    }
    kind = 2;
    if (close(x2, x3)) {
      kind = 3;
      if (p3 > p2)
        x3 = x2;
      else
        x2 = x3;
    }
  } else if (close(x2, x3)) {
    const double c = p2 <= p3 ? x2 : x3;
    // The simple root has to be moved to the third slot before x1 is overwritten.
    x3 = x1;
    x1 = x2 = c;
    kind = 2;
  } else if (close(x1, x3)) {
    const double c = p1 <= p3 ? x1 : x3;
    x3 = x2;
    x1 = x2 = c;
    kind = 2;
  }
  roots[0] = x1;
  roots[1] = x2;
  roots[2] = x3;
  return kind;
}

void getEigVec(int kind, const double* m, const double* roots, double* v) {
  switch (kind) {
    case 1:
      kernel_vector(m, roots[0], v);
      kernel_vector(m, roots[1], v + 3);
      // Eigenvectors of distinct roots are orthogonal, so the third follows from the first two
      // without another search.
      unit_cross(v, v + 3, v + 6);
      return;
    case 2: {
      kernel_vector(m, roots[2], v + 6);
      const double x = roots[2];
      const double rows[3][3] = {{m[0] - x, m[1], m[2]}, {m[1], m[3] - x, m[4]}, {m[2], m[4], m[5] - x}};
      int ib = 0;
      double nb = -1.0;
      for (int i = 0; i < 3; ++i) {
        const double n = rows[i][0] * rows[i][0] + rows[i][1] * rows[i][1] + rows[i][2] * rows[i][2];
        if (n > nb) {
          nb = n;
          ib = i;
        }
      }
      const double s = std::sqrt(nb);
      for (int i = 0; i < 3; ++i) v[i] = s > 0.0 ? rows[ib][i] / s : 0.0;
      unit_cross(v + 6, v, v + 3);
      return;
    }
    case 3:
      for (int i = 0; i < 9; ++i) v[i] = (i % 4 == 0) ? 1.0 : 0.0;
      return;
    default:
      std::fprintf(stderr, "  ## ERROR: WRONG TYPE OF EIGENVALUES.\n");
      vardoa_internalexit_();
  }
}

int vardoa_eigen3_(const double* met, double* eigval, double* eigvec) {
  double mx = 0.0;
  for (int i = 0; i < 6; ++i) mx = std::fmax(mx, std::fabs(met[i]));
  if (mx < 1e-100) {
    eigval[0] = eigval[1] = eigval[2] = 0.0;
    for (int i = 0; i < 9; ++i) eigvec[i] = (i % 4 == 0) ? 1.0 : 0.0;
    return 1;
  }
  double n[6];
  for (int i = 0; i < 6; ++i) n[i] = met[i] / mx;
  const int kind = getEigVal(n, eigval);
  if (kind == 0) {
    kprintf(" MET  %le %le %le %le %le %le\n", met[0], met[1], met[2], met[3], met[4], met[5]);
    kprintf(" NRM  %le\n", mx);
    kprintf(" MAT  %le %le %le %le %le %le\n", n[0], n[1], n[2], n[3], n[4], n[5]);
    return 0;
  }
  // The roots still belong to the scaled tensor n, so both go in together; scaling does not change
  // the eigenvectors, and the eigenvalues are multiplied back only afterwards.
  getEigVec(kind, n, eigval, eigvec);
  for (int k = 0; k < 3; ++k) eigval[k] *= mx;
  return 1;
}
