/*
 * Computes the point and the derivatives to order n of CAD curves and surfaces, and turns them
 * into curvature metrics of higher order. EG_evaluatePk leaves orders up to 2 to the CAD library;
 * above that it reads the geometry's reals and uses closed forms in a local frame, a rotation
 * formula or spline bases, a Bezier shape being first rewritten as a B-spline. Surface results are
 * triangular: the derivative taken d - j times in u and j times in v is entry d(d+1)/2 + j, three
 * reals each. EG_curvaturePk feeds these derivatives to series inversion and composition. The
 * caller supplies the output arrays.
 */
#include "cad/vardoa_caddiff.hpp"

#include "cad/vardoa_faadidbruno.hpp"
#include "highorder/mtx_inter2d.hpp"
#include "highorder/qwk_simplex.hpp"
#include "support/uti_liblapack.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMaxDegree = 25;  // basis tables of 26 x 26: degrees up to 24
constexpr int kLocal = 108;     // the analytic cases' work array: surfaces to order 7
// In 3D this is the same limit as kLocal: 3 * (35 + 1) = 108 reals. It also sizes the homogeneous
// tuples of spline_curve.
constexpr int kMaxCurveOrder = 35;

// Binom(2m, k) for m = 3..26 and k = 2..m; the block of m starts at (m - 2)(m - 1)/2 - 1.
constexpr std::array<double, 324> make_bc() {
  std::array<double, 324> t{};
  for (int m = 3; m <= 26; ++m)
    for (int k = 2; k <= m; ++k) {
      // The product stays a whole number after each division, since each step is itself a
      // binomial. For m = 3, k = 2 it runs 1, 5, 15 = Binom(6, 2), stored at index 0. The last
      // entry, m = 26 and k = 26, lands at 299 + 24 = 323, which fills the table exactly.
      double c = 1.0;
      for (int i = 1; i <= k; ++i) c = c * (2 * m - k + i) / i;
      t[(m - 2) * (m - 1) / 2 - 1 + k - 2] = c;
    }
  return t;
}
constexpr std::array<double, 324> bc = make_bc();

// The refused geometry's message.
int refused(int type, int oclass) {
  std::printf(" EG_evaluatePk : not implemented with type %d of class %d\n", type, oclass);
  return eg::GEOMERR;
}

// The span of t in the knots U (K knots, degree p).
int find_span(double t, int p, int K, const double* U) {
  // Parameters at or beyond the ends take the first or last span, so outside the range the end
  // polynomial is simply continued. With p = 2 and knots 0 0 0 0.5 1 1 1 (K = 7), t = 1 gives span
  // 7 - 2 - 2 = 3.
  if (t <= U[p]) return p;
  if (t >= U[K - p - 1]) return K - p - 2;
  int low = p, high = K - p - 1, mid = (low + high) / 2;
  // Bisection that keeps U[low] <= t < U[high]. The strict upper test means the span found has a
  // positive length even among repeated knots, which DersBasisFuns needs for its divisions. With
  // the knots above, t = 0.5 gives span 3 and t = 0.2 gives span 2.
  while (!(U[mid] <= t && t < U[mid + 1])) {
    if (t < U[mid])
      high = mid;
    else
      low = mid;
    mid = (low + high) / 2;
  }
  return mid;
}

// The basis derivative rows of a degree-p span: a 26 x 26 table and its row pointers.
struct Basis {
  double table[kMaxDegree + 1][kMaxDegree + 1];
  double* rows[kMaxDegree + 1];
  Basis() {
    // The row pointers refer to this object's own table, so a copied Basis would still point into
    // the one it was copied from; keep it a local and pass rows. The table starts unset and
    // DersBasisFuns fills rows 0 to nd only, so nothing may read past row nd.
    for (int i = 0; i <= kMaxDegree; ++i) rows[i] = table[i];
  }
};

// B-spline curve of dim components (the B-spline steps shared by the curve and Bezier evaluators).
int spline_curve(const char* name, int dim, int n, int flag, int p, int m, int K, const double* data, double t,
                 double* deriv) {
  // The output is cleared before the checks, so a refused call still leaves zeros in deriv, and
  // the orders above the degree need no separate step for a polynomial spline.
  for (int i = 0; i < dim * (n + 1); ++i) deriv[i] = 0.0;
  if (flag != 0 && flag != 2) {
    std::printf(" %s: flag = %d!\n", name, flag);
    return eg::FLAGERR;
  }
  if (p >= kMaxDegree) {
    std::printf(" %s: degree %d >= %d!\n", name, p, kMaxDegree);
    return eg::GEOMERR;
  }
  // The knot count must equal points + degree + 1, because the offsets of the points and weights
  // in data are derived from it. The bound on n protects the fixed tuples array below.
  if (p < 0 || m < p + 1 || K != m + p + 1 || n > kMaxCurveOrder) return eg::GEOMERR;
  const double* U = data;
  const double* P = data + K;
  const double* W = P + dim * m;
  const int span = find_span(t, p, K, U);
  // Derivatives of the basis beyond the degree are zero and DersBasisFuns must not be asked for
  // them, as it indexes with p - k.
  const int nd = std::min(n, p);
  Basis b;
  DersBasisFuns(span, p, t, U, nd, b.rows);
  if (flag == 0) {
    for (int k = 0; k <= nd; ++k)
      for (int j = 0; j <= p; ++j)
        for (int c = 0; c < dim; ++c) deriv[dim * k + c] += b.rows[k][j] * P[dim * (span - p + j) + c];
    return eg::SUCCESS;
  }
  const int stride = dim + 1;
  // Rational case: each tuple holds the derivative of w * P followed by that of w. Orders above p
  // stay zero here, yet the quotient is still taken up to n, because a ratio of polynomials has
  // non-zero derivatives beyond the degree.
  double tuples[(kMaxCurveOrder + 1) * 4] = {};
  for (int k = 0; k <= nd; ++k)
    for (int j = 0; j <= p; ++j) {
      const int i = span - p + j;
      const double w = W[i];
      for (int c = 0; c < dim; ++c) tuples[stride * k + c] += b.rows[k][j] * w * P[dim * i + c];
      tuples[stride * k + dim] += b.rows[k][j] * w;
    }
  EG_rational1dDeriv(dim, n, stride, tuples);
  for (int k = 0; k <= n; ++k)
    for (int c = 0; c < dim; ++c) deriv[dim * k + c] = tuples[stride * k + c];
  return eg::SUCCESS;
}

// Unpacks the header as flag, degree, number of points and number of knots, in that order.
int spline_curve_header(const char* name, int dim, int n, const int* header, const double* data, double t,
                        double* deriv) {
  return spline_curve(name, dim, n, header[0], header[1], header[2], header[3], data, t, deriv);
}

// A Bezier curve as the B-spline of 2m knots (m zeros, m ones).
int bezier_curve(const char* name, const char* bname, int dim, int n, const int* header, const double* data, double t,
                 double* deriv) {
  const int flag = header[0], m = header[2];
  if (flag != 0 && flag != 2) {
    std::printf(" %s: flag = %d!\n", name, flag);
    return eg::FLAGERR;
  }
  if (m < 2) {
    std::printf(" %s: degree %d <= 0!\n", name, m - 1);
    return eg::GEOMERR;
  }
  if (m > kMaxDegree) {
    std::printf(" %s: degree %d >= %d!\n", name, m - 1, kMaxDegree);
    return eg::GEOMERR;
  }
  // Sized for the largest case accepted: m = 25 gives 50 knots, 75 coordinates in 3D and 25
  // weights, 150 reals in all.
  double local[2 * kMaxDegree + kMaxDegree * 4];
  int at = 0;
  for (int i = 0; i < m; ++i) local[at++] = 0.0;
  for (int i = 0; i < m; ++i) local[at++] = 1.0;
  const int ncopy = m * dim + (flag == 2 ? m : 0);
  for (int i = 0; i < ncopy; ++i) local[at++] = data[i];
  // The header's degree is passed on unchanged, and spline_curve accepts it only when 2m = m + p +
  // 1, that is when it is m - 1.
  return spline_curve(bname, dim, n, flag, header[1], m, 2 * m, local, t, deriv);
}

// B-spline surface from knots and points (the steps shared by the B-spline and Bezier evaluators).
int spline_surface(int n, int flag, int pu, int mu, int Ku, int pv, int mv, int Kv, const double* data,
                   const double* uv, double* deriv) {
  const int ntri = (n + 1) * (n + 2) / 2;
  for (int i = 0; i < 3 * ntri; ++i) deriv[i] = 0.0;
  if (flag != 0 && flag != 2) {
    std::printf(" EG_spline2dDeriv: flag = %d!\n", flag);
    return eg::FLAGERR;
  }
  if (pu >= kMaxDegree) {
    std::printf(" EG_spline2dDeriv: degreeU %d >= %d!\n", pu, kMaxDegree);
    return eg::GEOMERR;
  }
  if (pv >= kMaxDegree) {
    std::printf(" EG_spline2dDeriv: degreeV %d >= %d!\n", pv, kMaxDegree);
    return eg::GEOMERR;
  }
  // Order 7 is the last whose triangle, 8 * 9 / 2 = 36 entries, fits in tuples. The count checks
  // guard the offsets of V, P and W computed next.
  if (pu < 0 || pv < 0 || mu < pu + 1 || mv < pv + 1 || Ku != mu + pu + 1 || Kv != mv + pv + 1 || n > 7)
    return eg::GEOMERR;
  const double* U = data;
  const double* V = data + Ku;
  const double* P = V + Kv;
  const double* W = P + 3 * mu * mv;
  const int us = find_span(uv[0], pu, Ku, U), vs = find_span(uv[1], pv, Kv, V);
  const int ndu = std::min(n, pu), ndv = std::min(n, pv);
  Basis bu, bv;
  DersBasisFuns(us, pu, uv[0], U, ndu, bu.rows);
  DersBasisFuns(vs, pv, uv[1], V, ndv, bv.rows);
  const bool rational = flag == 2;
  double tuples[36 * 4] = {};
  for (int k = 0; k <= ndu; ++k)
    for (int l = 0; l <= std::min(n - k, ndv); ++l) {
      double sum[4] = {0, 0, 0, 0};
      for (int s = 0; s <= pv; ++s) {
        double temp[4] = {0, 0, 0, 0};
        for (int r = 0; r <= pu; ++r) {
          // Control points are stored with the u index running fastest: point (iu, iv) is number
          // iu + mu * iv.
          const int i = (us - pu + r) + mu * (vs - pv + s);
          const double w = rational ? W[i] : 1.0;
          for (int c = 0; c < 3; ++c) temp[c] += bu.rows[k][r] * w * P[3 * i + c];
          temp[3] += bu.rows[k][r] * w;
        }
        for (int c = 0; c < 4; ++c) sum[c] += bv.rows[l][s] * temp[c];
      }
      // Position in the triangle: the derivative once in u and once in v has d = 2 and l = 1, so
      // it is entry 3 + 1 = 4.
      const int d = k + l, at = d * (d + 1) / 2 + l;
      for (int c = 0; c < 4; ++c) tuples[4 * at + c] = sum[c];
    }
  if (rational) EG_rational2dDeriv(3, n, 4, tuples);
  for (int e = 0; e < ntri; ++e)
    for (int c = 0; c < 3; ++c) deriv[3 * e + c] = tuples[4 * e + c];
  return eg::SUCCESS;
}

// The frame of a sphere: centre, X, Y and Z = X x Y made unit (a zero Z stays); a negative radius
// reverses Z.
void sphere_frame(const double* data, double* frame, double& R) {
  // A sphere's data holds only centre, X, Y and radius, so the Z that EG_rotate3D reads at
  // frame[9..11] is built here. The other analytic surfaces already carry 12 frame reals and put
  // their own parameters at data[12] and data[13].
  for (int i = 0; i < 9; ++i) frame[i] = data[i];
  const double* X = data + 3;
  const double* Y = data + 6;
  double Z[3] = {X[1] * Y[2] - X[2] * Y[1], X[2] * Y[0] - X[0] * Y[2], X[0] * Y[1] - X[1] * Y[0]};
  const double l = std::sqrt(Z[0] * Z[0] + Z[1] * Z[1] + Z[2] * Z[2]);
  if (l > 0.0)
    for (double& z : Z) z /= l;
  R = data[9];
  if (R < 0.0) {
    R = -R;
    for (double& z : Z) z = -z;
  }
  for (int i = 0; i < 3; ++i) frame[9 + i] = Z[i];
}

// Closed forms of the analytic surfaces in their local frame, orders 0..n, triangular layout.
void analytic_surface(int type, int n, const double* data, const double* uv, double R, double* local) {
  const double u = uv[0], v = uv[1];
  for (int i = 0; i < 3 * (n + 1) * (n + 2) / 2; ++i) local[i] = 0.0;
  // Entry of total order d with j derivatives in v, hence d - j in u. Everything is zeroed first,
  // so the branches below write only the terms that do not vanish.
  auto at = [&](int d, int j) { return local + 3 * (d * (d + 1) / 2 + j); };
  for (int d = 0; d <= n; ++d)
    for (int j = 0; j <= d; ++j) {
      double* e = at(d, j);
      if (type == eg::SPHERICAL) {
        e[0] = R * dcos(d - j, u) * dcos(j, v);
        e[1] = R * dsin(d - j, u) * dcos(j, v);
        // The height R sin v does not depend on u, so it contributes only to the pure v
        // derivatives, j equal to d, the point itself included.
        e[2] = j == d ? R * dsin(d, v) : 0.0;
      } else if (type == eg::CYLINDRICAL) {
        const double r = data[12];
        if (d == 0) {
          e[0] = r * std::cos(u), e[1] = r * std::sin(u), e[2] = v;
        } else if (j == 0) {
          e[0] = r * dcos(d, u), e[1] = r * dsin(d, u);
        } else if (d == 1) {
          // The cylinder is linear in v and its v term does not involve u, so the only non-zero
          // entry with j > 0 is dS/dv = (0, 0, 1).
          e[2] = 1.0;
        }
      } else if (type == eg::CONICAL) {
        const double a = data[12], rho = data[13] + v * std::sin(a);
        if (d == 0) {
          e[0] = rho * std::cos(u), e[1] = rho * std::sin(u), e[2] = v * std::cos(a);
        } else if (j == 0) {
          e[0] = rho * dcos(d, u), e[1] = rho * dsin(d, u);
        } else if (j == 1) {
          // The radius rho grows linearly with v at rate sin(a), so one v derivative replaces rho
          // by sin(a) and a second gives zero; entries with j >= 2 stay cleared.
          e[0] = std::sin(a) * dcos(d - 1, u), e[1] = std::sin(a) * dsin(d - 1, u);
          if (d == 1) e[2] = std::cos(a);
        }
      } else if (type == eg::TOROIDAL) {
        const double Rm = data[12], r = data[13], rho = Rm + r * std::cos(v);
        if (j == 0) {
          e[0] = rho * dcos(d, u), e[1] = rho * dsin(d, u), e[2] = d == 0 ? r * std::sin(v) : 0.0;
        } else {
          // Once differentiated in v, the constant Rm drops out of rho and only r cos(v) remains;
          // that is why j = 0 has its own branch.
          e[0] = r * dcos(j, v) * dcos(d - j, u);
          e[1] = r * dcos(j, v) * dsin(d - j, u);
          e[2] = j == d ? r * dsin(d, v) : 0.0;
        }
      }
    }
}

}  // namespace

// The k-th derivative of sin, read from its cycle of four: k = 5 gives cos x. The double remainder
// keeps the case in 0..3 for negative k too, so k = -1 gives -cos x, an antiderivative.
double dsin(int k, double x) {
  switch (((k % 4) + 4) % 4) {
    case 0: return std::sin(x);
    case 1: return std::cos(x);
    case 2: return -std::sin(x);
    default: return -std::cos(x);
  }
}

// The k-th derivative of cos by the same cycle; k = 6 gives -cos x.
double dcos(int k, double x) {
  switch (((k % 4) + 4) % 4) {
    case 0: return std::cos(x);
    case 1: return -std::sin(x);
    case 2: return -std::cos(x);
    default: return std::sin(x);
  }
}

// The arguments are the two parts, not the total: the result is Binom(a + b, a), and 0 when either
// part is negative. Small cases are direct, even totals below 54 come from bc, and the rest use
// Pascal's rule. For (2, 5) the rule adds (1, 5) = 6 and (2, 4) = 15 to give 21.
double BinomialCoefficient(int a, int b) {
  if (a < 0 || b < 0) return 0.0;
  if (a == 0 || b == 0) return 1.0;
  const int n = a + b;
  if (a == 1 || b == 1) return n;
  if (n == 4) return 6.0;
  if (n == 5) return 10.0;
  if (n % 2 == 0 && n < 54) {
    // The table stores only half of each row, so the smaller part is the index. Both parts are at
    // least 2 here and the total at least 6, hence m >= 3 as bc requires.
    const int m = n / 2, k = std::min(a, b);
    return bc[(m - 2) * (m - 1) / 2 - 1 + k - 2];
  }
  return BinomialCoefficient(a - 1, b) + BinomialCoefficient(a, b - 1);
}

// Fills ders[k][j] with the k-th derivative of the j-th of the p + 1 basis functions that are
// non-zero on the span. It requires nd <= p, p <= 25 and U[span] < U[span + 1]: each divisor is a
// knot difference that covers this interval, so an empty span would divide by zero.
void DersBasisFuns(int span, int p, double u, const double* U, int nd, double** ders) {
  double ndu[kMaxDegree + 1][kMaxDegree + 1], a[2][kMaxDegree + 1];
  double left[kMaxDegree + 1], right[kMaxDegree + 1];
  ndu[0][0] = 1.0;
  for (int j = 1; j <= p; ++j) {
    left[j] = u - U[span + 1 - j];
    right[j] = U[span + j] - u;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      // One array serves two purposes: the entries below the diagonal keep the knot differences,
      // and those on and above it keep the values of the functions of degree j. The derivative
      // pass reads both.
      ndu[j][r] = right[r + 1] + left[j - r];
      const double temp = ndu[r][j - 1] / ndu[j][r];
      ndu[r][j] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    ndu[j][j] = saved;
  }
  for (int j = 0; j <= p; ++j) ders[0][j] = ndu[j][p];
  for (int r = 0; r <= p; ++r) {
    // Two rows of coefficients are enough, since order k depends only on order k - 1; s1 and s2
    // name the previous and the current row and are swapped after each order.
    int s1 = 0, s2 = 1;
    a[0][0] = 1.0;
    for (int k = 1; k <= nd; ++k) {
      double d = 0.0;
      const int rk = r - k, pk = p - k;
      if (r >= k) {
        a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
        d = a[s2][0] * ndu[rk][pk];
      }
      // These limits keep rk + j between 0 and pk, so functions of degree p - k that do not exist
      // are left out. For r = 0 and k = 3, rk is -3 and the loop would start at j = 3.
      const int j1 = rk >= -1 ? 1 : -rk;
      const int j2 = r - 1 <= pk ? k - 1 : p - r;
      for (int j = j1; j <= j2; ++j) {
        a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
        d += a[s2][j] * ndu[rk + j][pk];
      }
      if (r <= pk) {
        a[s2][k] = -a[s1][k - 1] / ndu[pk + 1][r];
        d += a[s2][k] * ndu[r][pk];
      }
      ders[k][r] = d;
      std::swap(s1, s2);
    }
  }
  // The factor p!/(p - k)! was left out above and is applied here, growing with k: for p = 3 it is
  // 3, 6, 6.
  double f = p;
  for (int k = 1; k <= nd; ++k) {
    for (int j = 0; j <= p; ++j) ders[k][j] *= f;
    f *= p - k;
  }
}

// Turns derivatives of (w * P, w) into derivatives of P, in place. By the product rule, order d of
// P is order d of w * P less the sum over j < d of Binom(d, j) times the (d - j)-th derivative of
// w times the j-th derivative of P, all over w. The weight q[dim] must not be zero.
void EG_rational1dDeriv(int dim, int n, int stride, double* q) {
  // Copied first, because the division loop turns q[dim] itself into 1.
  const double w = q[dim];
  for (int i = 0; i < stride * (n + 1); ++i) q[i] /= w;
  // Orders must rise: each one uses the lower rows after they have become derivatives of P. The
  // weight column is divided but never subtracted from, so it stays usable throughout.
  for (int d = 1; d <= n; ++d)
    for (int j = 0; j < d; ++j) {
      const double f = BinomialCoefficient(j, d - j) * q[stride * (d - j) + dim];
      for (int c = 0; c < dim; ++c) q[stride * d + c] -= f * q[stride * j + c];
    }
}

// The product rule of the curve version applied in both variables, over the triangular layout.
// Entries of lower total order are final before they are read, which is why d is the outer loop.
void EG_rational2dDeriv(int dim, int n, int stride, double* q) {
  const double w = q[dim];
  const int ntri = (n + 1) * (n + 2) / 2;
  for (int i = 0; i < stride * ntri; ++i) q[i] /= w;
  auto at = [&](int k, int l) { return q + stride * ((k + l) * (k + l + 1) / 2 + l); };
  for (int d = 1; d <= n; ++d)
    for (int l = 0; l <= d; ++l) {
      const int k = d - l;
      double* s = at(k, l);
      for (int i = 0; i <= k; ++i)
        for (int j = 0; j <= l; ++j) {
          // The term i = j = 0 is the entry being solved for, so it is not subtracted.
          if (i == 0 && j == 0) continue;
          const double f = BinomialCoefficient(i, k - i) * BinomialCoefficient(j, l - j) * at(i, j)[dim];
          const double* lower = at(k - i, l - j);
          for (int c = 0; c < dim; ++c) s[c] -= f * lower[c];
        }
    }
}

// Maps local coordinates onto the plane frame origin, X, Y held in data[0..5]. The origin is added
// to the point alone, as derivatives do not see a translation. local and deriv must be different
// arrays, because the first component is written before the second has read its inputs.
void EG_rotatePC(int n, const double* data, const double* local, double* deriv) {
  for (int d = 0; d <= n; ++d)
    for (int c = 0; c < 2; ++c)
      deriv[2 * d + c] = (d == 0 ? data[c] : 0.0) + local[2 * d] * data[2 + c] + local[2 * d + 1] * data[4 + c];
}

// The space version for curves: data holds origin, X and Y, and Z is their cross product, taken as
// it comes without normalising.
void EG_rotate2D(int n, const double* data, const double* local, double* deriv) {
  const double* X = data + 3;
  const double* Y = data + 6;
  const double Z[3] = {X[1] * Y[2] - X[2] * Y[1], X[2] * Y[0] - X[0] * Y[2], X[0] * Y[1] - X[1] * Y[0]};
  for (int d = 0; d <= n; ++d)
    for (int c = 0; c < 3; ++c)
      deriv[3 * d + c] = (d == 0 ? data[c] : 0.0) + local[3 * d] * X[c] + local[3 * d + 1] * Y[c] +
                         local[3 * d + 2] * Z[c];
}

// The surface version: all twelve frame reals are read, so a frame without Z must be completed
// beforehand, as sphere_frame does.
void EG_rotate3D(int n, const double* frame, const double* local, double* deriv) {
  const int ntri = (n + 1) * (n + 2) / 2;
  for (int e = 0; e < ntri; ++e)
    for (int c = 0; c < 3; ++c)
      deriv[3 * e + c] = (e == 0 ? frame[c] : 0.0) + local[3 * e] * frame[3 + c] + local[3 * e + 1] * frame[6 + c] +
                         local[3 * e + 2] * frame[9 + c];
}

namespace {
// r_j of a surface of revolution: the profile's j-th derivative, r_0 from the axis point.
void profile_vector(int j, const double* profile, const double* data, double* r) {
  for (int c = 0; c < 3; ++c) r[c] = profile[3 * j + c] - (j == 0 ? data[c] : 0.0);
}
}  // namespace

// The r cos(u) part of a rotated profile, differentiated i times in u and j times in v. The axis
// point is not added back, so it suits derivatives, not the point itself.
void daxescos(int i, int j, const double* uv, const double* profile, const double* data, double* out) {
  double r[3];
  profile_vector(j, profile, data, r);
  const double f = dcos(i, uv[0]);
  for (int c = 0; c < 3; ++c) out[c] = f * r[c];
}

// The remaining parts of the rotation about axis a: (a x r) sin(u) + a (a . r)(1 - cos(u)),
// differentiated like daxescos. The two results are summed by the caller.
void dnorm(int i, int j, const double* uv, const double* profile, const double* data, double* out) {
  double r[3];
  profile_vector(j, profile, data, r);
  const double* a = data + 3;
  const double axr[3] = {a[1] * r[2] - a[2] * r[1], a[2] * r[0] - a[0] * r[2], a[0] * r[1] - a[1] * r[0]};
  const double ar = a[0] * r[0] + a[1] * r[1] + a[2] * r[2];
  // The constant 1 survives only without a u derivative; from i = 1 on, the derivative of 1 -
  // cos(u) is minus that of cos(u).
  const double g = i == 0 ? 1.0 - std::cos(uv[0]) : -dcos(i, uv[0]);
  const double s = dsin(i, uv[0]);
  for (int c = 0; c < 3; ++c) out[c] = axr[c] * s + a[c] * ar * g;
}

int EG_spline1dDeriv(int n, const int* header, const double* data, double t, double* deriv) {
  return spline_curve_header("EG_spline1dDeriv", 3, n, header, data, t, deriv);
}

int EG_splinePCDeriv(int n, const int* header, const double* data, double t, double* deriv) {
  return spline_curve_header("EG_splinePCDeriv", 2, n, header, data, t, deriv);
}

int EG_bezier1dDeriv(int n, const int* header, const double* data, double t, double* deriv) {
  return bezier_curve("EG_bezier1dDeriv", "EG_spline1dDeriv", 3, n, header, data, t, deriv);
}

int EG_bezierPCDeriv(int n, const int* header, const double* data, double t, double* deriv) {
  return bezier_curve("EG_bezierPCDeriv", "EG_splinePCDeriv", 2, n, header, data, t, deriv);
}

int EG_spline2dDeriv(int n, const int* header, const double* data, const double* uv, double* deriv) {
  return spline_surface(n, header[0], header[1], header[2], header[3], header[4], header[5], header[6], data, uv,
                        deriv);
}

int EG_bezier2dDeriv(int n, const int* header, const double* data, const double* uv, double* deriv) {
  const int flag = header[0], mu = header[2], mv = header[4];
  if (flag != 0 && flag != 2) {
    std::printf(" EG_bezier2dDeriv: flag = %d!\n", flag);
    return eg::FLAGERR;
  }
  // Unlike the curve version, a single point in one direction (degree 0) is accepted here.
  if (mu - 1 >= kMaxDegree || mv - 1 >= kMaxDegree || mu < 1 || mv < 1) {
    std::printf(" EG_bezier2dDeriv: degree %d or %d >= %d!\n", mu - 1, mv - 1, kMaxDegree);
    return eg::GEOMERR;
  }
  const int npts = mu * mv;
  // Two end-knot vectors, the points and, when rational, one weight per point: the layout
  // spline_surface reads.
  const int nreal = 2 * mu + 2 * mv + 3 * npts + (flag == 2 ? npts : 0);
  double* local = static_cast<double*>(std::malloc(sizeof(double) * nreal));
  if (!local) return eg::MALLOC;
  int at = 0;
  for (int i = 0; i < 2 * mu; ++i) local[at++] = i < mu ? 0.0 : 1.0;
  for (int i = 0; i < 2 * mv; ++i) local[at++] = i < mv ? 0.0 : 1.0;
  for (int i = 0; i < nreal - 2 * mu - 2 * mv; ++i) local[at++] = data[i];
  const int st = spline_surface(n, flag, header[1], mu, 2 * mu, header[3], mv, 2 * mv, local, uv, deriv);
  std::free(local);
  return st;
}

// Writes the point and the derivatives to order n of a curve, pcurve or surface; geometry it does
// not cover prints the refusal and gives GEOMERR. Surfaces stop at order 7 by the size of local.
// For a curve param is t, for a surface (u, v).
int EG_evaluatePk(int n, const ego geom, const double* param, double* deriv) {
  if (n <= 2) return EG_evaluate(geom, param, deriv);
  int oclass = 0, type = 0;
  ego ref = nullptr;
  int* header = nullptr;
  double* data = nullptr;
  int st = EG_getGeometry(geom, &oclass, &type, &ref, &header, &data);
  if (st == eg::GEOMERR) return refused(type, oclass);
  if (st != eg::SUCCESS) return st;
  double local[kLocal] = {};
  const int dim = oclass == eg::PCURVE ? 2 : 3;
  // Every return from here on goes through finish, so the header and data arrays are released on
  // refusals as well.
  auto finish = [&](int status) {
    EG_free(header);
    EG_free(data);
    return status;
  };
  if (oclass == eg::PCURVE || oclass == eg::CURVE) {
    if (dim * (n + 1) > kLocal) return finish(refused(type, oclass));
    const double t = param[0];
    const int rad = oclass == eg::PCURVE ? 6 : 9;  // first real after the frame
    switch (type) {
      case eg::LINE:
        for (int i = 0; i < dim * (n + 1); ++i) deriv[i] = 0.0;
        for (int c = 0; c < dim; ++c) deriv[c] = data[c] + t * data[dim + c], deriv[dim + c] = data[dim + c];
        return finish(eg::SUCCESS);
      case eg::CIRCLE:
      case eg::ELLIPSE:
      case eg::PARABOLA:
      case eg::HYPERBOLA: {
        // Circles and parabolas are read with a single real after the frame, so data[rad + 1] is
        // touched only for ellipses and hyperbolas.
        const double a = data[rad], b = type == eg::CIRCLE || type == eg::PARABOLA ? data[rad] : data[rad + 1];
        if (type == eg::PARABOLA && a == 0.0) return finish(refused(type, oclass));
        for (int d = 0; d <= n; ++d) {
          double* e = local + dim * d;
          if (type == eg::PARABOLA) {
            // The parabola is x = t^2 / (4a), y = t. With a = 2 and t = 4 the point is (2, 4), the
            // first derivative (1, 1) and the second (0.25, 0); higher orders vanish.
            e[0] = d == 0 ? t * t / (4 * a) : d == 1 ? t / (2 * a) : d == 2 ? 1 / (2 * a) : 0.0;
            e[1] = d == 0 ? t : d == 1 ? 1.0 : 0.0;
          } else if (type == eg::HYPERBOLA) {
            e[0] = a * (d % 2 == 0 ? std::cosh(t) : std::sinh(t));
            e[1] = b * (d % 2 == 0 ? std::sinh(t) : std::cosh(t));
          } else {
            e[0] = a * dcos(d, t), e[1] = b * dsin(d, t);
          }
          if (dim == 3) e[2] = 0.0;
        }
        if (dim == 2)
          EG_rotatePC(n, data, local, deriv);
        else
          EG_rotate2D(n, data, local, deriv);
        return finish(eg::SUCCESS);
      }
      case eg::TRIMMED:
        // A trimmed curve keeps its basis curve's parameter, so the call is repeated on ref. Only
        // curves have this case; a trimmed surface reaches the refusal.
        return finish(EG_evaluatePk(n, ref, param, deriv));
      case eg::BEZIER:
        return finish(dim == 2 ? EG_bezierPCDeriv(n, header, data, t, deriv) : EG_bezier1dDeriv(n, header, data, t, deriv));
      case eg::BSPLINE:
        return finish(dim == 2 ? EG_splinePCDeriv(n, header, data, t, deriv) : EG_spline1dDeriv(n, header, data, t, deriv));
      default:
        return finish(refused(type, oclass));
    }
  }
  const int ntri = (n + 1) * (n + 2) / 2;
  if (3 * ntri > kLocal) return finish(refused(type, oclass));
  switch (type) {
    case eg::PLANE: {
      for (int i = 0; i < 3 * ntri; ++i) deriv[i] = 0.0;
      for (int c = 0; c < 3; ++c) {
        deriv[c] = data[c] + param[0] * data[3 + c] + param[1] * data[6 + c];
        deriv[3 + c] = data[3 + c];
        deriv[6 + c] = data[6 + c];
      }
      return finish(eg::SUCCESS);
    }
    case eg::SPHERICAL: {
      double frame[12], R = 0.0;
      sphere_frame(data, frame, R);
      analytic_surface(type, n, data, param, R, local);
      EG_rotate3D(n, frame, local, deriv);
      return finish(eg::SUCCESS);
    }
    case eg::CYLINDRICAL:
    case eg::CONICAL:
    case eg::TOROIDAL:
      analytic_surface(type, n, data, param, 0.0, local);
      EG_rotate3D(n, data, local, deriv);
      return finish(eg::SUCCESS);
    case eg::REVOLUTION: {
      // The profile curve depends on v alone, so it is evaluated at param + 1. Its n + 1
      // derivatives go into local, which daxescos and dnorm then read by the v order j.
      st = EG_evaluatePk(n, ref, param + 1, local);
      if (st != eg::SUCCESS) return finish(st);
      const double* A = data;
      const double* a = data + 3;
      double r0[3];
      profile_vector(0, local, data, r0);
      const double u = param[0];
      const double axr[3] = {a[1] * r0[2] - a[2] * r0[1], a[2] * r0[0] - a[0] * r0[2], a[0] * r0[1] - a[1] * r0[0]};
      const double ar = a[0] * r0[0] + a[1] * r0[1] + a[2] * r0[2];
      // The point is computed apart from the loop because it needs the axis point A added back and
      // the derivatives do not.
      for (int c = 0; c < 3; ++c)
        deriv[c] = A[c] + r0[c] * std::cos(u) + axr[c] * std::sin(u) + a[c] * ar * (1.0 - std::cos(u));
      for (int d = 1; d <= n; ++d)
        for (int j = 0; j <= d; ++j) {
          double x[3], y[3];
          daxescos(d - j, j, param, local, data, x);
          dnorm(d - j, j, param, local, data, y);
          double* e = deriv + 3 * (d * (d + 1) / 2 + j);
          for (int c = 0; c < 3; ++c) e[c] = x[c] + y[c];
        }
      return finish(eg::SUCCESS);
    }
    case eg::BEZIER:
      return finish(EG_bezier2dDeriv(n, header, data, param, deriv));
    case eg::BSPLINE:
      return finish(EG_spline2dDeriv(n, header, data, param, deriv));
    default:
      return finish(refused(type, oclass));
  }
}

// ---- Local expansions and curvature metrics -----------------------------------------------------


namespace {

constexpr int kMaxDer = 7;

// Index in a triangular table by total degree i and exponent j of the second variable, so the
// first variable has exponent i - j.
int tri_at(int i, int j) { return i * (i + 1) / 2 + j; }

double dot(const double* a, const double* b, int dim) {
  double s = 0.0;
  for (int c = 0; c < dim; ++c) s += a[c] * b[c];
  return s;
}

void cross_product(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// Powers s(x)^0..m of a series s (row of 8), each truncated at degree m, rows of 8.
void powers1d(int m, const double* s, double (*pw)[8]) {
  for (int j = 0; j < 8; ++j) pw[0][j] = j == 0 ? 1.0 : 0.0;
  for (int i = 1; i <= m; ++i)
    for (int j = 0; j < 8; ++j) {
      double v = 0.0;
      for (int l = 0; l <= j && j <= m; ++l) v += pw[i - 1][l] * s[j - l];
      pw[i][j] = j <= m ? v : 0.0;
    }
}

// Product of two triangular tables truncated at degree m.
void mul2d(int m, const double* a, const double* b, double* c) {
  // The result is cleared before the factors are read, so c must not be a or b. Products of total
  // degree above m are dropped.
  for (int i = 0; i < 36; ++i) c[i] = 0.0;
  for (int i = 0; i <= m; ++i)
    for (int j = 0; j <= i; ++j)
      for (int k = 0; i + k <= m; ++k)
        for (int l = 0; l <= k; ++l) c[tri_at(i + k, j + l)] += a[tri_at(i, j)] * b[tri_at(k, l)];
}

// One-variable expansion: the normal components comp[0..ncomp-1] of the curve in its frame.
int frenet(int m, int dim, const double* T, const double* const* dirs, int ndir, const double* deriv, double* q) {
  // Writes the curve's height over its tangent as a series in the distance along T: q[8c + j] is
  // the coefficient of degree j along dirs[c]. Derivatives are divided by i! to give Taylor
  // coefficients, the abscissa series is inverted, and the heights are composed with that inverse.
  if (m > kMaxDer) return eg::DEGEN;
  double a[8] = {}, b[2][8] = {};
  double f = 1.0;
  for (int i = 1; i <= m; ++i) {
    f *= i;
    a[i] = dot(T, deriv + dim * i, dim) / f;
    for (int c = 0; c < ndir; ++c) b[c][i] = dot(dirs[c], deriv + dim * i, dim) / f;
  }
  // Without speed along T the parameter cannot be written as a series in the abscissa, so the
  // point is refused.
  if (std::abs(a[1]) < 1e-12) return eg::DEGEN;
  double r[8] = {};
  // The linear term of the inverse is set before the call. For a circle of radius 2 with the angle
  // as parameter, a[1] = 2 and b[0][2] = 1 with N pointing inwards, so r[1] = 0.5 and q[2] = 1 *
  // 0.25 = 0.25.
  r[1] = 1.0 / a[1];
  if (!vardoa_ComputeInverseFunctionHighOrderDerivatives1D(m, a, r)) return eg::DEGEN;
  for (int c = 0; c < ndir; ++c) vardoa_TaylorComp1D(m, r, b[c], q + 8 * c);
  return eg::SUCCESS;
}

// The metric value of a curve's expansion: 2 |q|^(2/e).
double curve_value(double q, int e) { return 2.0 * std::pow(std::abs(q), 2.0 / e); }

}  // namespace

// Coefficients to degree m of outer(inner(x)). m is at most 7, and out must not be outer or inner,
// since it is written while outer is still being read.
void vardoa_TaylorComp1D(int m, const double* inner, const double* outer, double* out) {
  double pw[8][8];
  powers1d(m, inner, pw);
  for (int j = 0; j <= m; ++j) {
    out[j] = 0.0;
    for (int i = 0; i <= m; ++i) out[j] += outer[i] * pw[i][j];
  }
}

// Substitutes two series in two variables, at inner and inner + 36, into the polynomial outer. The
// result is added to what pol already holds, with pol[0][a][b] the coefficient of first variable
// to the a times second to the b.
void vardoa_TaylorComp2D(int m, const double* inner, const double* outer, Polynomial pol) {
  // Powers of s and t, triangular tables of 36.
  double ps[8][36], pt[8][36];
  for (int e = 0; e < 36; ++e) ps[0][e] = pt[0][e] = e == 0 ? 1.0 : 0.0;
  for (int p = 1; p <= m; ++p) {
    mul2d(m, ps[p - 1], inner, ps[p]);
    mul2d(m, pt[p - 1], inner + 36, pt[p]);
  }
  for (int i = 0; i <= m; ++i)
    for (int j = 0; j <= i; ++j) {
      const double c = outer[tri_at(i, j)];
      if (c == 0.0) continue;
      double prod[36];
      mul2d(m, ps[i - j], pt[j], prod);
      for (int d = 0; d <= m; ++d)
        for (int l = 0; l <= d; ++l) pol[0][d - l][l] += c * prod[tri_at(d, l)];
    }
}

int vardoa_ComputeFrenetExpansion2D(int m, const double* T, const double* N, const double* deriv, double* q, double) {
  const double* dirs[1] = {N};
  return frenet(m, 2, T, dirs, 1, deriv, q);
}

int vardoa_ComputeFrenetExpansion3D(int m, const double* T, const double* N, const double* B, const double* deriv,
                                    double* q, double) {
  const double* dirs[2] = {N, B};
  return frenet(m, 3, T, dirs, 2, deriv, q);
}

int vardoa_ComputeDarbouxExpansion(int m, const double*, const double* d1, const double* d2, const double* n,
                                   const double* deriv, Polynomial pol) {
  // Develops the surface as a height along n over the plane of d1 and d2. Each failure returns
  // before the composition, so pol is untouched and face_metric_pk can retry with it at a lower
  // order.
  if (m > kMaxDer || !pol) return eg::DEGEN;
  double fwd[72] = {}, Z[36] = {};
  for (int i = 1; i <= m; ++i)
    for (int j = 0; j <= i; ++j) {
      // The derivative taken i - j times in u and j times in v, divided by (i - j)! j!, is the
      // Taylor coefficient.
      const double f = static_cast<double>(factorial(i - j)) * factorial(j);
      const double* S = deriv + 3 * tri_at(i, j);
      fwd[tri_at(i, j)] = dot(d1, S, 3) / f;
      fwd[36 + tri_at(i, j)] = dot(d2, S, 3) / f;
      Z[tri_at(i, j)] = dot(n, S, 3) / f;
    }
  const double X10 = fwd[tri_at(1, 0)], X11 = fwd[tri_at(1, 1)], Y10 = fwd[36 + tri_at(1, 0)],
               Y11 = fwd[36 + tri_at(1, 1)];
  const double g = X10 * Y11 - X11 * Y10;
  // g is the determinant of the linear part of (u, v) to tangent coordinates. Where it vanishes
  // the map has no inverse; otherwise its 2 x 2 inverse supplies the linear terms set below.
  if (std::abs(g) < 1e-15) return eg::DEGEN;
  double inv[72] = {};
  inv[tri_at(1, 0)] = Y11 / g, inv[tri_at(1, 1)] = -X11 / g;
  inv[36 + tri_at(1, 0)] = -Y10 / g, inv[36 + tri_at(1, 1)] = X10 / g;
  if (!vardoa_ComputeInverseFunctionHighOrderDerivatives2D(m, fwd, inv)) return eg::DEGEN;
  vardoa_TaylorComp2D(m, inv, Z, pol);
  return eg::SUCCESS;
}

namespace {

// The metric of the degree-m terms of the surface's local expansion: factorised into absolute
// quadratic forms and bounded by the log-metric simplex (mode 2, 50 iterations, largest size 1e30).
// False where the metric cannot be formed.
bool order_metric(int m, Polynomial pol, double* M) {
  Polynomial factors[kMaxDer];
  int exponents[3 * kMaxDer];
  const int nf = m - 1;
  for (int f = 0; f < nf; ++f) factors[f] = AllocPol(2, 2);
  int count = 0;
  // The simplex runs only when the factorisation succeeded. The outcome is kept in ok rather than
  // returned at once so that the factors are freed either way.
  bool ok = qwk_PolFactor(2, m, pol, count, factors, exponents) == 1 &&
            qwk_simplex(2, m, count, factors, M, 50, 1e30, exponents, 2) == 1;
  for (int f = 0; f < nf; ++f) FreePol(2, 2, factors[f]);
  return ok;
}

// Face branch of EG_curvaturePk: the principal directions of the CAD library's curvature span the
// tangent plane in which the expansion of order k + 2 (else k + 1) is developed.
int face_metric_pk(int k, const ego topo, const double* param, const double* deriv, double* result) {
  if (EG_curvature(topo, param, result) == eg::DEGEN) return eg::DEGEN;
  // Copied out because result, which holds the library's curvatures and directions at this point,
  // is overwritten at the end.
  const double d1[3] = {result[1], result[2], result[3]}, d2[3] = {result[5], result[6], result[7]};
  double n[3];
  cross_product(d1, d2, n);
  const double ln = std::sqrt(dot(n, n, 3));
  if (!(ln > 0.0)) return eg::DEGEN;
  for (double& c : n) c /= ln;
  struct Record {
    Polynomial p;
    int deg;
    // The destructor releases the polynomial on each of the returns below. It keeps the allocated
    // degree k + 2, even when only order k + 1 is developed.
    ~Record() { FreePol(2, deg, p); }
  } pol{AllocPol(2, k + 2), k + 2};
  double M[3], M1[3], M2[3];
  if (vardoa_ComputeDarbouxExpansion(k + 2, param, d1, d2, n, deriv, pol.p) == eg::SUCCESS) {
    if (!order_metric(k + 1, pol.p, M1) || !order_metric(k + 2, pol.p, M2)) return eg::DEGEN;
    // Both orders are combined by metric intersection; when that returns 0 the metric of the lower
    // order is used alone.
    if (metIntersection(0, M1, M2, M) == 0) M[0] = M1[0], M[1] = M1[1], M[2] = M1[2];
  } else if (vardoa_ComputeDarbouxExpansion(k + 1, param, d1, d2, n, deriv, pol.p) == eg::SUCCESS) {
    if (!order_metric(k + 1, pol.p, M)) return eg::DEGEN;
  } else {
    return eg::DEGEN;
  }
  double val[2], vec[4];
  if (eigen2_(M, val, vec) != 0) return eg::DEGEN;
  // The factor 2 is the same as in curve_value. The layout is that of the library's call: value
  // and direction in result[0..3], then the second pair in result[4..7].
  result[0] = 2.0 * val[0];
  result[4] = 2.0 * val[1];
  if (std::abs(result[0] - result[4]) > 1e-12) {
    for (int c = 0; c < 3; ++c) {
      // The eigenvectors are expressed in the basis (d1, d2), so they are carried back to space
      // here.
      result[1 + c] = vec[0] * d1[c] + vec[1] * d2[c];
      result[5 + c] = vec[2] * d1[c] + vec[3] * d2[c];
    }
    return eg::SUCCESS;
  }
  // Isotropic: the unit u-derivative (else the v-derivative) and its cross product with the normal.
  for (int c = 0; c < 3; ++c) result[1 + c] = 0.0;
  // With equal eigenvalues no direction is preferred, so the first parametric derivative of
  // non-zero length fixes one and the normal gives the other.
  for (const double* du : {deriv + 3, deriv + 6}) {
    const double l = std::sqrt(dot(du, du, 3));
    if (l > 0.0) {
      for (int c = 0; c < 3; ++c) result[1 + c] = du[c] / l;
      cross_product(result + 1, n, result + 5);
      return eg::SUCCESS;
    }
  }
  return eg::DEGEN;
}

}  // namespace

// Curvature values and directions for degree k: the library's own for k < 2, refused above 4.
// Otherwise derivatives to order k + 2 are taken. A curve gives one value and its unit tangent, a
// surface two values each followed by a direction.
int EG_curvaturePk(int k, const ego topo, const double* param, double* result) {
  if (k > 4) {
    std::printf("EG_curvaturePk : degree %d is not supported\n Please increase MAXDER = %d\n", k + 2, kMaxDer);
    return eg::RANGERR;
  }
  if (k < 2) return EG_curvature(topo, param, result);
  ego geom = nullptr;
  int st = EG_getTopology(topo, &geom, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (st != eg::SUCCESS) return st;
  int oclass = 0, type = 0;
  ego ref = nullptr;
  int* header = nullptr;
  double* data = nullptr;
  st = EG_getGeometry(geom, &oclass, &type, &ref, &header, &data);
  // Only the class, the type and the status are needed from this query, so its arrays go at once.
  EG_free(header);
  EG_free(data);
  if (st == eg::GEOMERR) return refused(type, oclass);
  if (st != eg::SUCCESS) return st;
  double deriv[kLocal];
  if ((st = EG_evaluatePk(k + 2, geom, param, deriv)) != eg::SUCCESS) return st;
  if (oclass != eg::PCURVE && oclass != eg::CURVE) return face_metric_pk(k, topo, param, deriv, result);
  const int dim = oclass == eg::PCURVE ? 2 : 3;
  for (int c = 0; c <= dim; ++c) result[c] = 0.0;
  const double* d1 = deriv + dim;
  const double l1 = std::sqrt(dot(d1, d1, dim));
  if (!(l1 > 0.0)) return eg::DEGEN;
  double T[3] = {0, 0, 0}, N[3] = {0, 0, 0}, B[3] = {0, 0, 0};
  for (int c = 0; c < dim; ++c) T[c] = d1[c] / l1;
  if (dim == 2) {
    N[0] = -T[1], N[1] = T[0];
  } else {
    double pp[3], n[3];
    // The second derivative minus its part along the tangent, reached by two cross products. It
    // comes out with reversed sign, which does not matter because only the length of the normal
    // components is used.
    cross_product(d1, deriv + 6, pp);
    cross_product(d1, pp, n);
    double ln = std::sqrt(dot(n, n, 3));
    if (!(ln > 0.0)) {
      // A straight point: the first non-zero vector across the tangent.
      const double cand[3][3] = {{-T[1], T[0], 0.0}, {-T[2], 0.0, T[0]}, {0.0, -T[2], T[1]}};
      // The first candidate vanishes when T is along z, so the next is tried: T = (0, 0, 1) gives
      // (0, 0, 0), then (-1, 0, 0). A unit T cannot make them all zero.
      for (const auto& c : cand)
        if ((ln = std::sqrt(dot(c, c, 3))) > 0.0) {
          for (int i = 0; i < 3; ++i) n[i] = c[i];
          break;
        }
    }
    for (int i = 0; i < 3; ++i) N[i] = n[i] / ln;
    cross_product(N, T, B);
  }
  double q[16] = {};
  const int k1 = k + 1, k2 = k + 2;
  // Length of the coefficient of degree j across the tangent; in space the B components sit eight
  // places after the N components.
  auto size = [&](int j) {
    return dim == 2 ? std::abs(q[j]) : std::sqrt(q[j] * q[j] + q[8 + j] * q[8 + j]);
  };
  auto expand = [&](int m) {
    for (double& x : q) x = 0.0;
    return dim == 2 ? vardoa_ComputeFrenetExpansion2D(m, T, N, deriv, q, param[0])
                    : vardoa_ComputeFrenetExpansion3D(m, T, N, B, deriv, q, param[0]);
  };
  // Taking the larger value keeps a size where the term of order k + 1 vanishes but the next does
  // not. If the longer expansion fails, order k + 1 is tried alone.
  if (expand(k2) == eg::SUCCESS) {
    result[0] = std::max(curve_value(size(k1), k1), curve_value(size(k2), dim == 2 ? k1 : k2));
  } else if (expand(k1) == eg::SUCCESS) {
    result[0] = curve_value(size(k1), k1);
  } else {
    return eg::DEGEN;
  }
  for (int c = 0; c < dim; ++c) result[1 + c] = T[c];
  return eg::SUCCESS;
}
