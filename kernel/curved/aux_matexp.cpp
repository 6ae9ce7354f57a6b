// Exponential, logarithm, inverses and products of small symmetric matrices.
#include "kernel/curved/aux_matexp.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/curved/p2_common.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {


// Compared with squared distances, so consecutive terms of the exponential must agree to about
// 1.5e-16 in norm; the looser kTolDiff, used when derivatives are carried along, corresponds to
// 1e-12.
constexpr double kTolExp = 2.220446049250313e-32;
constexpr double kTolDiff = 1e-24;
constexpr int kMaxOrder = 1000;
// More halvings than any finite matrix needs (f2 below 2^1024 needs fewer than 520): an infinite
// entry cannot loop the scaling for ever.
constexpr int kMaxHalvings = 1100;

// Scaling of the series: the number of halvings i and the factor c = 2^-i that bring s to at most 0.25.
void scaling(double s, int& i, double& c) {
  // The argument s is a squared norm, so halving the matrix divides s by 4 while c is only halved.
  // For s = 10 the loop goes 2.5, 0.625, 0.156 and gives i = 3, c = 0.125. A NaN fails the test at
  // once and leaves i = 0.
  i = 0;
  c = 1.0;
  while (s > 0.25 && i < kMaxHalvings) {
    s *= 0.25;
    ++i;
    c *= 0.5;
  }
}

// Forms the (1,2) entry from row 1 of a and column 2 of b and never looks at (2,1), so the result
// stands for the whole product only if that is symmetric. q must not overlap a or b, which are
// read after q[0] is written.
inline void prod2(const double* a, const double* b, double* q) {
  q[0] = a[0] * b[0] + a[1] * b[1];
  q[1] = a[0] * b[1] + a[1] * b[2];
  q[2] = a[1] * b[1] + a[2] * b[2];
}

inline double f2diff(const double* a, const double* b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return f2sym(d);
}

// Squares in place, hence the copies. The off-diagonal e11 e12 + e12 e22 is factored into (e11 +
// e22) e12.
inline void square2(double* e) {
  const double e11 = e[0], e12 = e[1], e22 = e[2];
  e[0] = e11 * e11 + e12 * e12;
  e[1] = (e11 + e22) * e12;
  e[2] = e12 * e12 + e22 * e22;
}

// Full 3x3 entry (r, c) (0-based) of a symmetric matrix in the 6-value layout.
inline double s3(const double* s, int r, int c) {
  static constexpr int idx[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
  return s[idx[r][c]];
}

// Only the upper triangle of ab is formed, which is enough when a and b commute, as powers of one
// matrix do. q must be separate storage, since a and b are read again for each entry.
void prod3(const double* a, const double* b, double* q) {
  static constexpr int rc[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
  for (int e = 0; e < 6; ++e) {
    const int r = rc[e][0], c = rc[e][1];
    q[e] = s3(a, r, 0) * s3(b, 0, c) + s3(a, r, 1) * s3(b, 1, c) + s3(a, r, 2) * s3(b, 2, c);
  }
}

// Off-diagonal entries count once here, unlike in f2sym, so this can be as little as half the
// squared Frobenius norm. The 3-D stopping test sums its differences in the same way.
inline double f3(const double* s) {
  double v = 0.0;
  for (int k = 0; k < 6; ++k) v += s[k] * s[k];
  return v;
}

// Does not return, so logmet2d_ never takes the logarithm of a rejected eigenvalue.
[[noreturn]] [[gnu::cold]] void invalid_metric2d(const double* m, const double* ev) {
  kprint(" ## ERROR: LOGMET2D: INVALID METRIC:", " NULL OR NEGATIVE EIGEN-VAL");
  kprint("  MET = [", m[0], m[1], m[2], "]");
  kprint("  EIGENVALUES = [", ev[0], ev[1], "]");
  vardoa_invalidmetric_();
}

}  // namespace

// Runs the same scaling as the 2-D exponentials that scale, so the count equals the number of
// squarings they do for this X.
int matexp_halvings2d(const double* X) {
  int i = 0;
  double c = 1.0;
  scaling(f2sym(X), i, c);
  return i;
}

int matexp_halvings3d(const double* X) {
  int i = 0;
  double c = 1.0;
  scaling(f3(X), i, c);
  return i;
}

// Uses exp(X) = exp(cX)^(2^ns) with c = 2^-ns: the Taylor series is summed for the small matrix Y
// = cX, then the sum is squared ns times. On entry to pass n, t holds Y^(n-1)/(n-1)!, so one
// product with Y and a division by n give the next term.
void am_matexp_2d_(const double* X, double* E) {
  int ns = 0;
  double c = 1.0;
  scaling(f2sym(X), ns, c);
  const double Y[3] = {c * X[0], c * X[1], c * X[2]};
  double e[3] = {1.0 + Y[0], Y[1], 1.0 + Y[2]};
  double t[3] = {Y[0], Y[1], Y[2]}, tn[3];
  for (int n = 2; n <= kMaxOrder; ++n) {
    prod2(t, Y, tn);
    const double w = 1.0 / n;
    for (int k = 0; k < 3; ++k) {
      tn[k] *= w;
      e[k] += tn[k];
    }
    // Must be taken before t is overwritten, as it compares the previous term with the new one.
    // For X = 0 both are zero and the loop ends at n = 2 with the identity; with NaN entries the
    // test never holds and kMaxOrder ends the loop.
    const bool done = f2diff(t, tn) <= kTolExp;
    std::copy(tn, tn + 3, t);
    if (done) break;
  }
  // Undoes the scaling. X = diag(1, 0) has squared norm 1, is halved once, and its series gives
  // e11 = 1.6487, whose square is 2.7183.
  for (int i = 0; i < ns; ++i) square2(e);
  std::copy(e, e + 3, E);
}

void am_matexp_3d_(const double* X, double* E) {
  int ns = 0;
  double c = 1.0;
  scaling(f3(X), ns, c);
  double Y[6], e[6], t[6], tn[6];
  for (int k = 0; k < 6; ++k) Y[k] = c * X[k];
  std::copy(Y, Y + 6, e);
  // Positions 0, 3 and 5 are the diagonal of the 6-value layout, so this adds the identity to the
  // first-order term.
  e[0] += 1.0;
  e[3] += 1.0;
  e[5] += 1.0;
  std::copy(Y, Y + 6, t);
  for (int n = 2; n <= kMaxOrder; ++n) {
    prod3(t, Y, tn);
    const double w = 1.0 / n;
    double d = 0.0;
    for (int k = 0; k < 6; ++k) {
      tn[k] *= w;
      e[k] += tn[k];
      d += (t[k] - tn[k]) * (t[k] - tn[k]);
    }
    std::copy(tn, tn + 6, t);
    if (d <= kTolExp) break;
  }
  for (int i = 0; i < ns; ++i) {
    // All six old entries are copied first because each new one mixes several of them.
    const double e11 = e[0], e12 = e[1], e13 = e[2], e22 = e[3], e23 = e[4], e33 = e[5];
    e[0] = e11 * e11 + e12 * e12 + e13 * e13;
    e[1] = e11 * e12 + e12 * e22 + e13 * e23;
    e[2] = e11 * e13 + e12 * e23 + e13 * e33;
    e[3] = e12 * e12 + e22 * e22 + e23 * e23;
    e[4] = (e22 + e33) * e23 + e12 * e13;
    e[5] = e13 * e13 + e23 * e23 + e33 * e33;
  }
  std::copy(e, e + 6, E);
}

// Differentiates the series term by term. With T the previous term and U its derivative along D_j,
// the next derivative is (T D_j + U X) c/n. The factor c sits in s because X and D are passed
// unscaled to the products.
void aux_matexp_diff2d_(const double* X, const double* D, double* E, double* G) {
  int ns = 0;
  double c = 1.0;
  scaling(f2sym(X), ns, c);
  double e[3] = {1.0 + c * X[0], c * X[1], 1.0 + c * X[2]};
  double g[6], t[3], u[6], tn[3], un[6];
  for (int k = 0; k < 6; ++k) g[k] = u[k] = c * D[k];
  for (int k = 0; k < 3; ++k) t[k] = c * X[k];
  for (int n = 2; n <= kMaxOrder; ++n) {
    const double s = c / n;
    aux_matprodscal2dsym_sub_(t, X, s, tn);
    for (int j = 0; j < 2; ++j) {
      // Neither T D_j nor U X is symmetric by itself, but their sum is, so adding the two (1,2)
      // entries gives the right off-diagonal. Both products need the old t and u, which are
      // replaced only after the sums are updated.
      aux_matprodscal2dsym_sub_(t, D + 3 * j, s, un + 3 * j);
      aux_matprodscal2dsym_add_(u + 3 * j, X, s, un + 3 * j);
    }
    for (int k = 0; k < 3; ++k) e[k] += tn[k];
    for (int k = 0; k < 6; ++k) g[k] += un[k];
    const bool done = f2diff(t, tn) <= kTolDiff;
    std::copy(tn, tn + 3, t);
    std::copy(un, un + 6, u);
    if (done) break;
  }
  // The derivative of e e is e g + g e, so both directions must be advanced with the old e before
  // e is squared.
  for (int i = 0; i < ns; ++i) {
    double gn[6], en[3];
    aux_abpba2dsym_sub_(e, g, gn);
    aux_abpba2dsym_sub_(e, g + 3, gn + 3);
    aux_matprod2dsym_sub_(e, e, en);
    std::copy(gn, gn + 6, g);
    std::copy(en, en + 3, e);
  }
  std::copy(e, e + 3, E);
  std::copy(g, g + 6, G);
}

// Follows the same recurrence and stopping rule as aux_matexp_diff2d_, with scalars in place of
// the product helpers; a change to one must be carried over to the other to keep their results
// equal.
void aux_matexp_deriv2d1_(const double* X, const double* D, double* E, double* G) {
  int ns = 0;
  double c = 1.0;
  scaling(f2sym(X), ns, c);
  const double x11 = X[0], x12 = X[1], x22 = X[2];
  double e11 = 1.0 + c * x11, e12 = c * x12, e22 = 1.0 + c * x22;
  double t11 = c * x11, t12 = c * x12, t22 = c * x22;
  double g[6], u[6];
  for (int k = 0; k < 6; ++k) g[k] = u[k] = c * D[k];
  for (int n = 2; n <= kMaxOrder; ++n) {
    const double s = c / n;
    const double n11 = s * (t11 * x11 + t12 * x12), n12 = s * (t11 * x12 + t12 * x22),
                 n22 = s * (t12 * x12 + t22 * x22);
    for (int j = 0; j < 2; ++j) {
      const double* d = D + 3 * j;
      double* uj = u + 3 * j;
      // The three new values go through v11, v12 and v22 because each reads entries of the old uj.
      // The old t11, t12 and t22 stay in place until both directions are done.
      const double v11 = s * (t11 * d[0] + t12 * d[1] + uj[0] * x11 + uj[1] * x12);
      const double v12 = s * (t11 * d[1] + t12 * d[2] + uj[0] * x12 + uj[1] * x22);
      const double v22 = s * (t12 * d[1] + t22 * d[2] + uj[1] * x12 + uj[2] * x22);
      uj[0] = v11;
      uj[1] = v12;
      uj[2] = v22;
      g[3 * j] += v11;
      g[3 * j + 1] += v12;
      g[3 * j + 2] += v22;
    }
    e11 += n11;
    e12 += n12;
    e22 += n22;
    const double d11 = t11 - n11, d12 = t12 - n12, d22 = t22 - n22;
    t11 = n11;
    t12 = n12;
    t22 = n22;
    if (d11 * d11 + 2.0 * d12 * d12 + d22 * d22 <= kTolDiff) break;
  }
  for (int i = 0; i < ns; ++i) {
    for (int j = 0; j < 2; ++j) {
      double* gj = g + 3 * j;
      const double b11 = gj[0], b12 = gj[1], b22 = gj[2];
      // This is e b + b e written out; e11, e12 and e22 are squared only after both directions
      // have used them.
      gj[0] = 2.0 * (e11 * b11 + e12 * b12);
      gj[1] = (e11 + e22) * b12 + e12 * (b11 + b22);
      gj[2] = 2.0 * (e12 * b12 + e22 * b22);
    }
    const double a11 = e11, a12 = e12, a22 = e22;
    e11 = a11 * a11 + a12 * a12;
    e12 = (a11 + a22) * a12;
    e22 = a12 * a12 + a22 * a22;
  }
  E[0] = e11;
  E[1] = e12;
  E[2] = e22;
  std::copy(g, g + 6, G);
}

// Carries value, first and second derivatives through one series. Without scaling there is no
// squaring stage to differentiate twice, but a larger X needs more terms before they die out.
void aux_matexp_diffhess2d_(const double* X, const double* D, double* E, double* G, double* H) {
  double e[3] = {1.0 + X[0], X[1], 1.0 + X[2]};
  double g[6], h[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The second derivatives v start at zero because the first-order term is X itself, which is
  // linear in the parameters.
  double t[3] = {X[0], X[1], X[2]}, u[6], v[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 6; ++k) g[k] = u[k] = D[k];
  const double* d1 = D;
  const double* d2 = D + 3;
  for (int n = 2; n <= kMaxOrder; ++n) {
    const double w = 1.0 / n;
    double tn[3], un[6], vn[9];
    aux_matprodscal2dsym_sub_(t, X, w, tn);
    for (int j = 0; j < 2; ++j) {
      aux_matprodscal2dsym_sub_(u + 3 * j, X, w, un + 3 * j);
      aux_matprodscal2dsym_add_(t, D + 3 * j, w, un + 3 * j);
    }
    aux_matprodscal2dsym_sub_(v, X, w, vn);
    // Differentiating T X / n twice gives V X + 2 U1 D1 for (1,1), V X + U1 D2 + U2 D1 for (1,2)
    // and V X + 2 U2 D2 for (2,2), each divided by n; the second derivative of X drops out.
    aux_matprodscal2dsym_add_(u, d1, 2.0 * w, vn);
    aux_matprodscal2dsym_sub_(v + 3, X, w, vn + 3);
    aux_matprodscal2dsym_add_(u, d2, w, vn + 3);
    aux_matprodscal2dsym_add_(u + 3, d1, w, vn + 3);
    aux_matprodscal2dsym_sub_(v + 6, X, w, vn + 6);
    aux_matprodscal2dsym_add_(u + 3, d2, 2.0 * w, vn + 6);
    for (int k = 0; k < 3; ++k) e[k] += tn[k];
    for (int k = 0; k < 6; ++k) g[k] += un[k];
    for (int k = 0; k < 9; ++k) h[k] += vn[k];
    // The loop goes on until value, first and second derivatives have all settled. With X = 0 and
    // nonzero D1 the value terms agree at n = 2, yet the derivative terms keep the loop going to n
    // = 4.
    double m = f2diff(t, tn);
    m = std::max({m, f2diff(u, un), f2diff(u + 3, un + 3), f2diff(v, vn), f2diff(v + 3, vn + 3),
                  f2diff(v + 6, vn + 6)});
    std::copy(tn, tn + 3, t);
    std::copy(un, un + 6, u);
    std::copy(vn, vn + 9, v);
    if (m <= kTolDiff) break;
  }
  std::copy(e, e + 3, E);
  std::copy(g, g + 6, G);
  std::copy(h, h + 9, H);
}

void logmet2d_(const double* M, double* L) {
  double ev[2], vec[4];
  const int rc = eigen2_(M, ev, vec);
  // Written as !(ev > 0) so that a NaN eigenvalue is refused too.
  if (rc != 0 || !(ev[0] > 0.0) || !(ev[1] > 0.0) || !std::isfinite(ev[0]) || !std::isfinite(ev[1]))
    invalid_metric2d(M, ev);
  const double lg[2] = {std::log(ev[0]), std::log(ev[1])};
  getmet2_(lg, vec, L);
}

// Shares no step with the Taylor series, which makes it an independent check: the eigenvalues are
// exponentiated and the matrix is rebuilt on the same eigenvectors.
void matexp2d_eigen(const double* X, double* E) {
  double ev[2], vec[4];
  eigen2_(X, ev, vec);
  const double ex[2] = {std::exp(ev[0]), std::exp(ev[1])};
  getmet2_(ex, vec, E);
}

// Forms M P column by column, then takes products with the columns of P. M = diag(4, 1) and P = 2I
// with mode 0 give diag(16, 4). In log mode the transformed metric must stay positive definite: a
// zero column in P yields a zero eigenvalue and ends the run in logmet2d_.
void aux_compmet2d_(const double* M, const double* P, int mode, double* R) {
  double m[3];
  if (mode >= 1) {
    am_matexp_2d_(M, m);
  } else {
    std::copy(M, M + 3, m);
  }
  const double p11 = P[0], p21 = P[1], p12 = P[2], p22 = P[3];
  const double a = m[0] * p11 + m[1] * p21, b = m[1] * p11 + m[2] * p21;  // M times column 1
  const double c = m[0] * p12 + m[1] * p22, d = m[1] * p12 + m[2] * p22;  // M times column 2
  double r[3] = {p11 * a + p21 * b, p12 * a + p22 * b, p12 * c + p22 * d};
  if (mode >= 1) logmet2d_(r, r);
  std::copy(r, r + 3, R);
}

void aux_invmat2d_(const double* A, double tol, double* B, int& flag) {
  // With columns (1, 2) and (3, 4) the determinant is 4 - 6 = -2 and the inverse is stored as (-2,
  // 1, 1.5, -0.5). As success does not write flag, the caller has to clear it beforehand.
  const double det = A[0] * A[3] - A[2] * A[1];
  const double amin = std::min({std::fabs(A[0]), std::fabs(A[1]), std::fabs(A[2]), std::fabs(A[3])});
  // The smallest-entry test passes whenever an entry is zero: a vanishing determinant is singular too.
  if (amin * tol > std::fabs(det) || !(std::fabs(det) > 0.0)) {
    flag = 2;
    return;
  }
  const double inv = 1.0 / det;
  const double b[4] = {A[3] * inv, -A[1] * inv, -A[2] * inv, A[0] * inv};
  std::copy(b, b + 4, B);
}

void aux_invmat2dsym_(const double* S, double* B, int& flag) {
  const double det = S[0] * S[2] - S[1] * S[1];
  // The bound is absolute, so it depends on the scale of S: diag(1e-8, 1e-9) has determinant 1e-17
  // and is reported singular. The negated comparison also catches NaN.
  if (!(std::fabs(det) >= kCurvedEps)) {
    flag = 2;
    return;
  }
  const double b[3] = {S[2] / det, -S[1] / det, S[0] / det};
  std::copy(b, b + 3, B);
}

void aux_invmat3d_(const double* A, double* B, int& flag) {
  auto a = [A](int r, int c) { return A[(r - 1) + 3 * (c - 1)]; };
  // Cofactors of the first column; they give the determinant by expansion and serve again as the
  // first row of the inverse.
  const double c11 = a(2, 2) * a(3, 3) - a(2, 3) * a(3, 2);
  const double c21 = -(a(1, 2) * a(3, 3) - a(1, 3) * a(3, 2));
  const double c31 = a(1, 2) * a(2, 3) - a(1, 3) * a(2, 2);
  const double det = a(1, 1) * c11 + a(2, 1) * c21 + a(3, 1) * c31;
  if (!(std::fabs(det) >= kCurvedEps)) {
    flag = 2;
    return;
  }
  double b[9];
  auto setb = [&b](int r, int c, double v) { b[(r - 1) + 3 * (c - 1)] = v; };
  // inverse = transposed cofactor matrix / det: (A^-1)_rc = C_cr / det
  setb(1, 1, c11 / det);
  setb(1, 2, c21 / det);
  setb(1, 3, c31 / det);
  setb(2, 1, -(a(2, 1) * a(3, 3) - a(2, 3) * a(3, 1)) / det);
  setb(2, 2, (a(1, 1) * a(3, 3) - a(1, 3) * a(3, 1)) / det);
  setb(2, 3, -(a(1, 1) * a(2, 3) - a(1, 3) * a(2, 1)) / det);
  setb(3, 1, (a(2, 1) * a(3, 2) - a(2, 2) * a(3, 1)) / det);
  setb(3, 2, -(a(1, 1) * a(3, 2) - a(1, 2) * a(3, 1)) / det);
  setb(3, 3, (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) / det);
  std::copy(b, b + 9, B);
}

void aux_invmat3dsym_(const double* S, double* B, int& flag) {
  const double s11 = S[0], s12 = S[1], s13 = S[2], s22 = S[3], s23 = S[4], s33 = S[5];
  // Cofactors of the first row, used both for the determinant and for the first three entries of
  // the inverse, which is itself symmetric.
  const double c11 = s22 * s33 - s23 * s23, c12 = -(s12 * s33 - s13 * s23), c13 = s12 * s23 - s13 * s22;
  const double det = s11 * c11 + s12 * c12 + s13 * c13;
  if (!(std::fabs(det) >= kCurvedEps)) {
    flag = 2;
    return;
  }
  const double b[6] = {c11 / det, c12 / det, c13 / det, (s11 * s33 - s13 * s13) / det,
                       -(s11 * s23 - s12 * s13) / det, (s11 * s22 - s12 * s12) / det};
  std::copy(b, b + 6, B);
  kprint(" det ", det);
  kprint(" matrix ");
  kprint(" dbg inv ", b[0], b[1], b[2], b[3], b[4], b[5]);
}

namespace {
// Since BA is the transpose of AB, the sum is symmetric for any symmetric a and b, and its
// diagonal is twice that of AB.
inline void abpba(const double* a, const double* b, double* q) {
  q[0] = 2.0 * (a[0] * b[0] + a[1] * b[1]);
  q[1] = (a[0] + a[2]) * b[1] + a[1] * (b[0] + b[2]);
  q[2] = 2.0 * (a[1] * b[1] + a[2] * b[2]);
}

// Q = s prod(A, B), or Q += s prod(A, B) with add, for a product of two 2x2 symmetric matrices.
template <class Prod>
inline void store_product(Prod prod, const double* A, const double* B, double s, bool add, double* Q) {
  // The product is completed in a local array before Q is touched, so Q may be the same storage as
  // A or B.
  double q[3];
  prod(A, B, q);
  for (int k = 0; k < 3; ++k) Q[k] = add ? Q[k] + s * q[k] : s * q[k];
}
}  // namespace

void aux_matprod2dsym_sub_(const double* A, const double* B, double* Q) { store_product(prod2, A, B, 1.0, false, Q); }

void aux_matprod2dsym_add_(const double* A, const double* B, double* Q) { store_product(prod2, A, B, 1.0, true, Q); }

void aux_matprodscal2dsym_sub_(const double* A, const double* B, double s, double* Q) {
  store_product(prod2, A, B, s, false, Q);
}

void aux_matprodscal2dsym_add_(const double* A, const double* B, double s, double* Q) {
  store_product(prod2, A, B, s, true, Q);
}

void aux_abpba2dsym_sub_(const double* A, const double* B, double* Q) { store_product(abpba, A, B, 1.0, false, Q); }

void aux_abpba2dsym_add_(const double* A, const double* B, double* Q) { store_product(abpba, A, B, 1.0, true, Q); }

void aux_abpbascal2dsym_sub_(const double* A, const double* B, double s, double* Q) {
  store_product(abpba, A, B, s, false, Q);
}

void aux_abpbascal2dsym_add_(const double* A, const double* B, double s, double* Q) {
  store_product(abpba, A, B, s, true, Q);
}

// Same arithmetic as aux_compmet2d_ with mode below 1. Columns (1, 0) and (1, 1) with B = (2, 0,
// 3) give Q = (2, 2, 5).
void aux_atba2d_bsymanot_(const double* A, const double* B, double* Q) {
  const double p11 = A[0], p21 = A[1], p12 = A[2], p22 = A[3];
  const double a = B[0] * p11 + B[1] * p21, b = B[1] * p11 + B[2] * p21;
  const double c = B[0] * p12 + B[1] * p22, d = B[1] * p12 + B[2] * p22;
  const double q[3] = {p11 * a + p21 * b, p12 * a + p22 * b, p12 * c + p22 * d};
  std::copy(q, q + 3, Q);
}

void aux_scalpoint_(const double* A, const double* x, double* y) {
  // Both components are computed before either is stored, so y may be x.
  const double y0 = A[0] * x[0] + A[2] * x[1], y1 = A[1] * x[0] + A[3] * x[1];
  y[0] = y0;
  y[1] = y1;
}

// X is linear in p and q, so D is constant and the second derivatives of X vanish, as
// aux_matexp_diffhess2d_ assumes.
void test_fillmatdmat_(double p, double q, double* X, double* D) {
  X[0] = 2.0 * p;
  X[1] = 3.0 * q + p;
  X[2] = q - p;
  const double d[6] = {2.0, 1.0, -1.0, 0.0, 3.0, 1.0};
  std::copy(d, d + 6, D);
}

void test_matexp_diffhess2d_() {
  double X[3], D[6], E[3], G[6], H[9], R[3];
  test_fillmatdmat_(1.0, 0.5, X, D);
  aux_matexp_diffhess2d_(X, D, E, G, H);
  matexp2d_eigen(X, R);
  kprint(" eigval expo ", R[0], R[1], R[2]);
  kprint(" aux_matexp expo ", E[0], E[1], E[2]);
  kprint(" ----------------------------------------------------------");
  kprint(" --------------------");
  for (int dir = 0; dir < 2; ++dir) {
    kprint(dir == 0 ? " start finidiff x" : " start finidiff y");
    kprint(" reference deriv ", G[3 * dir], G[3 * dir + 1], G[3 * dir + 2]);
    double h = 1e-5;
    // The step runs from 1e-5 down to about 6e-10. Truncation error shrinks with h while round-off
    // grows as 1/h, so agreement with G need not be best at the last step.
    for (int s = 0; s < 15; ++s, h *= 0.5) {
      double Xh[3], Dh[6], Eh[3];
      test_fillmatdmat_(dir == 0 ? 1.0 + h : 1.0, dir == 0 ? 0.5 : 0.5 + h, Xh, Dh);
      matexp2d_eigen(Xh, Eh);
      kprint(h, "get deriv ", (Eh[0] - R[0]) / h, (Eh[1] - R[1]) / h, (Eh[2] - R[2]) / h);
    }
  }
  static const char* const names[3] = {" start finidiff x,x using validated dexp",
                                        " start finidiff x,y using validated dexp",
                                        " start finidiff y,y using validated dexp"};
  for (int c = 0; c < 3; ++c) {
    kprint(names[c]);
    kprint(" reference deriv ", H[3 * c], H[3 * c + 1], H[3 * c + 2]);
    const int gj = c == 0 ? 0 : 1;       // G_1 for x,x; G_2 for x,y and y,y
    const bool in_p = c < 2;             // the step in p for x,x and x,y, in q for y,y
    double E0[3], G0[6];
    // Second derivatives are checked by differencing first derivatives; base and shifted values
    // come from the same routine, so the quotient does not mix two methods.
    aux_matexp_diff2d_(X, D, E0, G0);
    double h = 1e-5;
    for (int s = 0; s < 5; ++s, h *= 0.5) {
      double Xh[3], Dh[6], Eh[3], Gh[6];
      test_fillmatdmat_(in_p ? 1.0 + h : 1.0, in_p ? 0.5 : 0.5 + h, Xh, Dh);
      aux_matexp_diff2d_(Xh, Dh, Eh, Gh);
      kprint(h, "get deriv ", (Gh[3 * gj] - G0[3 * gj]) / h, (Gh[3 * gj + 1] - G0[3 * gj + 1]) / h,
             (Gh[3 * gj + 2] - G0[3 * gj + 2]) / h);
    }
  }
}
