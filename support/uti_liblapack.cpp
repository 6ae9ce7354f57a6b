#include "support/uti_liblapack.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "support/fatal.hpp"
#include "support/kprint.hpp"

// The LAPACK routines dsyev runs for a tensor of order 3, and its set-up queries.
extern "C" {
void dsytd2_(const char* uplo, const int* n, double* a, const int* lda, double* d, double* e, double* tau, int* info,
             std::size_t luplo);
void dorg2l_(const int* m, const int* n, const int* k, double* a, const int* lda, const double* tau, double* work,
             int* info);
void dsteqr_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz, double* work, int* info,
             std::size_t lcompz);
double dlamch_(const char* cmach, std::size_t lcmach);
int ilaenv_(const int* ispec, const char* name, const char* opts, const int* n1, const int* n2, const int* n3,
            const int* n4, std::size_t lname, std::size_t lopts);
}

namespace {

bool finite_n(const double* m, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(m[i])) return false;
  return true;
}

bool finite6(const double* m) { return finite_n(m, 6); }

// Upper triangle of the 3x3 column-major work matrix from the 6-value form; dsyev reads only it.
inline void upper3(const double* m, double* a) {
  a[0] = m[0];
  a[3] = m[1];
  a[6] = m[2];
  a[4] = m[3];
  a[7] = m[4];
  a[8] = m[5];
  a[1] = a[2] = a[5] = 0.0;
}

int dsyev3(const double* m, double* w, double* a, double* work, int lwork) {
  upper3(m, a);
  const int n = 3, lda = 3;
  int info = 0;
  dsyev_("V", "U", &n, a, &lda, w, work, &lwork, &info, 1, 1);
  return info;
}

// What dsyev ("V", "U") settles before its work on a 3x3 tensor, asked once: whether it reduces the
// tensor unblocked (the block size of the tridiagonal reduction is not 2), and the norm range it
// takes without scaling. The range is the same for every order; a 2x2 tensor is always reduced
// unblocked (no block size lies strictly between 1 and 2).
// With them, the machine constants of the implicit QL/QR iteration (dsteqr): its relative precision,
// safe minimum and the bounds of the norms it iterates on unscaled.
struct Dsyev3Setup {
  bool unblocked = false;
  double rmin = 0.0, rmax = 0.0;
  double eps = 0.0, eps2 = 0.0, safmin = 0.0, ssfmax = 0.0, ssfmin = 0.0;
};

const Dsyev3Setup& dsyev3_setup() {
  static const Dsyev3Setup setup = [] {
    Dsyev3Setup s;
    const int one = 1, n = 3, none = -1;
    const int nb = ilaenv_(&one, "DSYTRD", "U", &n, &none, &none, &none, 6, 1);
    s.unblocked = nb <= 1 || nb >= n;
    const double smlnum = dlamch_("S", 1) / dlamch_("P", 1);
    s.rmin = std::sqrt(smlnum);
    s.rmax = std::sqrt(1.0 / smlnum);
    s.eps = dlamch_("E", 1);
    s.eps2 = s.eps * s.eps;
    s.safmin = dlamch_("S", 1);
    const double safmax = 1.0 / s.safmin;
    s.ssfmax = std::sqrt(safmax) / 3.0;
    s.ssfmin = std::sqrt(s.safmin) / s.eps2;
    return s;
  }();
  return setup;
}

// The plane rotation (dlartg) taking (f, g) to (r, 0), for the finite values the iteration hands
// it, with the safe range of the reference routine (2^-1022 to 2^1022).
[[gnu::always_inline]] inline void plane_rotation(double f, double g, double& c, double& s, double& r) {
  constexpr double safmin = 0x1p-1022, safmax = 0x1p1022;
  const double rtmin = std::sqrt(safmin), rtmax = std::sqrt(safmax / 2);
  const double f1 = std::fabs(f), g1 = std::fabs(g);
  if (g == 0.0) {
    c = 1.0;
    s = 0.0;
    r = f;
  } else if (f == 0.0) {
    c = 0.0;
    s = std::copysign(1.0, g);
    r = g1;
  } else if (f1 > rtmin && f1 < rtmax && g1 > rtmin && g1 < rtmax) {
    const double d = std::sqrt(f * f + g * g);
    c = f1 / d;
    r = std::copysign(d, f);
    s = g / r;
  } else {
    const double u = std::fmin(safmax, std::fmax(safmin, std::fmax(f1, g1)));
    const double fs = f / u, gs = g / u;
    const double d = std::sqrt(fs * fs + gs * gs);
    c = std::fabs(fs) / d;
    r = std::copysign(d, f);
    s = gs / r;
    r = r * u;
  }
}

// sqrt(x^2 + y^2) as dlapy2 takes it, for finite x and y.
[[gnu::always_inline]] inline double hypot2(double x, double y) {
  const double xa = std::fabs(x), ya = std::fabs(y);
  const double w = xa > ya ? xa : ya, z = xa > ya ? ya : xa;
  if (z == 0.0 || w > std::numeric_limits<double>::max()) return w;
  const double q = z / w;
  return w * std::sqrt(1.0 + q * q);
}

// The eigensystem of the symmetric 2x2 matrix [a b; b c] (dlaev2): rt1 of the larger magnitude,
// and the rotation (cs1, sn1) of its eigenvector.
[[gnu::always_inline]] inline void eigen_pair(double a, double b, double c, double& rt1, double& rt2, double& cs1,
                                              double& sn1) {
  const double sm = a + c, df = a - c, adf = std::fabs(df), tb = b + b, ab = std::fabs(tb);
  double acmx, acmn;
  if (std::fabs(a) > std::fabs(c)) {
    acmx = a;
    acmn = c;
  } else {
    acmx = c;
    acmn = a;
  }
  double rt;
  if (adf > ab) {
    const double q = ab / adf;
    rt = adf * std::sqrt(1.0 + q * q);
  } else if (adf < ab) {
    const double q = adf / ab;
    rt = ab * std::sqrt(1.0 + q * q);
  } else {
    rt = ab * std::sqrt(2.0);
  }
  int sgn1, sgn2;
  if (sm < 0.0) {
    rt1 = 0.5 * (sm - rt);
    sgn1 = -1;
    rt2 = (acmx / rt1) * acmn - (b / rt1) * b;
  } else if (sm > 0.0) {
    rt1 = 0.5 * (sm + rt);
    sgn1 = 1;
    rt2 = (acmx / rt1) * acmn - (b / rt1) * b;
  } else {
    rt1 = 0.5 * rt;
    rt2 = -0.5 * rt;
    sgn1 = 1;
  }
  double cs;
  if (df >= 0.0) {
    cs = df + rt;
    sgn2 = 1;
  } else {
    cs = df - rt;
    sgn2 = -1;
  }
  if (std::fabs(cs) > ab) {
    const double ct = -tb / cs;
    sn1 = 1.0 / std::sqrt(1.0 + ct * ct);
    cs1 = ct * sn1;
  } else if (ab == 0.0) {
    cs1 = 1.0;
    sn1 = 0.0;
  } else {
    const double tn = -cs / tb;
    cs1 = 1.0 / std::sqrt(1.0 + tn * tn);
    sn1 = tn * cs1;
  }
  if (sgn1 == sgn2) {
    const double tn = cs1;
    cs1 = -sn1;
    sn1 = tn;
  }
}

// The rotation (c, s) of columns j and j + 1 (0-based) of the n x n column-major matrix z, as the
// reference dlasr applies one rotation from the right; the identity rotation is passed over.
[[gnu::always_inline]] inline void rotate_columns(int n, double* z, int j, double c, double s) {
  if (c == 1.0 && s == 0.0) return;
  double* a = z + std::size_t(j) * std::size_t(n);
  double* b = a + n;
  for (int i = 0; i < n; ++i) {
    const double t = b[i];
    b[i] = c * t - s * a[i];
    a[i] = s * t + c * a[i];
  }
}

// The implicit QL/QR iteration with eigenvectors (dsteqr "V") on the tridiagonal matrix (d, e) of
// order n (2 or 3) and the n x n matrix z it updates, written out step by step as the reference
// routine and those it calls (dlanst, dlaev2, dlapy2, dlartg, dlasr, dswap) do them: the same
// splitting tests, choice of direction, shifts, rotations and final selection sort, so the same
// bits. False, with d, e and z as they came, when a block's norm is out of the range the routine
// iterates on unscaled, or the iteration does not converge in its 30 n sweeps: the caller then runs
// the routine.
[[gnu::always_inline]] inline bool tridiagonal_eigen(int n, double* dio, double* eio, double* zio,
                                                      const Dsyev3Setup& k) {
  double d[3], e[3], z[9], cw[2], sw[2];
  for (int i = 0; i < n; ++i) d[i] = dio[i];
  for (int i = 0; i + 1 < n; ++i) e[i] = eio[i];
  for (int i = 0; i < n * n; ++i) z[i] = zio[i];
  const int nmaxit = 30 * n;
  int jtot = 0;
  // 1-based positions as in the reference routine: D(i) = d[i - 1], E(i) = e[i - 1]
  auto D = [&](int i) -> double& { return d[i - 1]; };
  auto E = [&](int i) -> double& { return e[i - 1]; };
  int l1 = 1;
  const int nm1 = n - 1;
  for (;;) {
    if (l1 > n) break;
    if (l1 > 1) E(l1 - 1) = 0.0;
    int m = n;
    for (int mm = l1; mm <= nm1; ++mm) {
      const double tst = std::fabs(E(mm));
      if (tst == 0.0) {
        m = mm;
        break;
      }
      if (tst <= (std::sqrt(std::fabs(D(mm))) * std::sqrt(std::fabs(D(mm + 1)))) * k.eps) {
        E(mm) = 0.0;
        m = mm;
        break;
      }
    }
    int l = l1;
    const int lsv = l;
    int lend = m;
    const int lendsv = lend;
    l1 = m + 1;
    if (lend == l) continue;
    // the block's norm (dlanst "M"): the iteration runs on it unscaled, or not here
    double anorm = std::fabs(D(lend));
    for (int i = l; i <= lend - 1; ++i) {
      const double a = std::fabs(D(i)), b = std::fabs(E(i));
      if (anorm < a) anorm = a;
      if (anorm < b) anorm = b;
    }
    if (anorm == 0.0) continue;
    if (anorm > k.ssfmax || anorm < k.ssfmin) return false;
    if (std::fabs(D(lend)) < std::fabs(D(l))) {
      lend = lsv;
      l = lendsv;
    }
    if (lend > l) {
      // QL iteration
      for (;;) {
        int mq = lend;
        if (l != lend)
          for (int mm = l; mm <= lend - 1; ++mm) {
            const double t = std::fabs(E(mm));
            const double tst = t * t;
            if (tst <= (k.eps2 * std::fabs(D(mm))) * std::fabs(D(mm + 1)) + k.safmin) {
              mq = mm;
              break;
            }
          }
        m = mq;
        if (m < lend) E(m) = 0.0;
        double p = D(l);
        if (m == l) {
          D(l) = p;
          ++l;
          if (l <= lend) continue;
          break;
        }
        if (m == l + 1) {
          double rt1, rt2, c, s;
          eigen_pair(D(l), E(l), D(l + 1), rt1, rt2, c, s);
          rotate_columns(n, z, l - 1, c, s);
          D(l) = rt1;
          D(l + 1) = rt2;
          E(l) = 0.0;
          l += 2;
          if (l <= lend) continue;
          break;
        }
        if (jtot == nmaxit) break;
        ++jtot;
        double g = (D(l + 1) - p) / (2.0 * E(l));
        double r = hypot2(g, 1.0);
        g = D(m) - p + (E(l) / (g + std::copysign(r, g)));
        double s = 1.0, c = 1.0;
        p = 0.0;
        for (int i = m - 1; i >= l; --i) {
          const double f = s * E(i), b = c * E(i);
          plane_rotation(g, f, c, s, r);
          if (i != m - 1) E(i + 1) = r;
          g = D(i + 1) - p;
          r = (D(i) - g) * s + 2.0 * c * b;
          p = s * r;
          D(i + 1) = g + p;
          g = c * r - b;
          cw[i - 1] = c;
          sw[i - 1] = -s;
        }
        for (int i = m - 1; i >= l; --i) rotate_columns(n, z, i - 1, cw[i - 1], sw[i - 1]);
        D(l) = D(l) - p;
        E(l) = g;
      }
    } else {
      // QR iteration
      for (;;) {
        int mq = lend;
        if (l != lend)
          for (int mm = l; mm >= lend + 1; --mm) {
            const double t = std::fabs(E(mm - 1));
            const double tst = t * t;
            if (tst <= (k.eps2 * std::fabs(D(mm))) * std::fabs(D(mm - 1)) + k.safmin) {
              mq = mm;
              break;
            }
          }
        m = mq;
        if (m > lend) E(m - 1) = 0.0;
        double p = D(l);
        if (m == l) {
          D(l) = p;
          --l;
          if (l >= lend) continue;
          break;
        }
        if (m == l - 1) {
          double rt1, rt2, c, s;
          eigen_pair(D(l - 1), E(l - 1), D(l), rt1, rt2, c, s);
          rotate_columns(n, z, l - 2, c, s);
          D(l - 1) = rt1;
          D(l) = rt2;
          E(l - 1) = 0.0;
          l -= 2;
          if (l >= lend) continue;
          break;
        }
        if (jtot == nmaxit) break;
        ++jtot;
        double g = (D(l - 1) - p) / (2.0 * E(l - 1));
        double r = hypot2(g, 1.0);
        g = D(m) - p + (E(l - 1) / (g + std::copysign(r, g)));
        double s = 1.0, c = 1.0;
        p = 0.0;
        for (int i = m; i <= l - 1; ++i) {
          const double f = s * E(i), b = c * E(i);
          plane_rotation(g, f, c, s, r);
          if (i != m) E(i - 1) = r;
          g = D(i) - p;
          r = (D(i + 1) - g) * s + 2.0 * c * b;
          p = s * r;
          D(i) = g + p;
          g = c * r - b;
          cw[i - 1] = c;
          sw[i - 1] = s;
        }
        for (int i = m; i <= l - 1; ++i) rotate_columns(n, z, i - 1, cw[i - 1], sw[i - 1]);
        D(l) = D(l) - p;
        E(l - 1) = g;
      }
    }
    if (jtot >= nmaxit) return false;
  }
  // selection sort of the eigenvalues, the eigenvectors swapped with them
  for (int ii = 2; ii <= n; ++ii) {
    const int i = ii - 1;
    int kk = i;
    double p = D(i);
    for (int j = ii; j <= n; ++j)
      if (D(j) < p) {
        kk = j;
        p = D(j);
      }
    if (kk != i) {
      D(kk) = D(i);
      D(i) = p;
      for (int q = 0; q < n; ++q) std::swap(z[std::size_t(i - 1) * std::size_t(n) + std::size_t(q)],
                                            z[std::size_t(kk - 1) * std::size_t(n) + std::size_t(q)]);
    }
  }
  for (int i = 0; i < n; ++i) dio[i] = d[i];
  for (int i = 0; i + 1 < n; ++i) eio[i] = e[i];
  for (int i = 0; i < n * n; ++i) zio[i] = z[i];
  return true;
}

// True when the count entries of a tensor's upper triangle are finite and dsyev would not scale
// them: their largest magnitude (dsyev's norm) is zero or within the set-up's range.
[[gnu::always_inline]] inline bool unscaled(const double* m, int count, const Dsyev3Setup& setup) {
  if (!finite_n(m, count)) return false;
  double anrm = 0.0;  // plain compares: all entries are finite
  for (int i = 0; i < count; ++i) {
    const double x = std::fabs(m[i]);
    if (x > anrm) anrm = x;
  }
  return !((anrm > 0.0 && anrm < setup.rmin) || anrm > setup.rmax);
}

// The tridiagonal reduction (dsytd2 "U") of a 3x3 work matrix a and the orthogonal matrix of its
// reflector (dorgtr's shift, then dorg2l on the leading 2x2 block), written out operation by
// operation as the reference routines and the reference BLAS they call (dlarfg, dlapy2, dnrm2,
// dscal, dsymv, ddot, daxpy, dsyr2, dlarf, dgemv, dger) do them for this order: the same
// products and sums in the same order, the same tests on zero, so the same bits. Taken only when
// the entry the reflector annihilates (a13) is zero or of a magnitude the 2-norm takes unscaled
// (then it is |a13| exactly); false otherwise, a untouched, and the caller runs the routines. The
// caller has checked that every entry is finite.
[[gnu::always_inline]] inline bool reduce3_direct(double* a, double* d, double* e, double* tau) {
  const double x = a[6], ax = std::fabs(x);
  constexpr double kLow = 0x1p-500, kHigh = 0x1p480;  // inside dnrm2's unscaled range [2^-511, 2^486]
  if (ax != 0.0 && !(ax >= kLow && ax <= kHigh)) return false;
  // dlarfg (2, a23, a13): the reflector annihilating a13
  double alpha = a[7], taui = 0.0;
  double v1 = x;
  if (ax != 0.0) {
    const double xa = std::fabs(alpha), w = xa > ax ? xa : ax, z = xa > ax ? ax : xa;
    double r;
    if (z == 0.0) {
      r = w;
    } else {
      const double q = z / w;
      r = w * std::sqrt(1.0 + q * q);
    }
    const double beta = -std::copysign(r, alpha);
    taui = (beta - alpha) / beta;
    v1 = (1.0 / (alpha - beta)) * x;
    alpha = beta;
  }
  a[6] = v1;
  e[1] = alpha;
  if (taui != 0.0) {
    // dsymv: y = taui A v on the leading 2x2 block, v = (v1, 1)
    const double a11 = a[0], a12 = a[3], a22 = a[4];
    double y1 = 0.0, y2 = 0.0;
    {
      const double t1 = taui * v1, t2 = 0.0;
      y1 = y1 + t1 * a11 + taui * t2;
    }
    {
      const double t1 = taui * 1.0;
      double t2 = 0.0;
      y1 = y1 + t1 * a12;
      t2 = t2 + a12 * v1;
      y2 = y2 + t1 * a22 + taui * t2;
    }
    // ddot and daxpy: w = y - 1/2 taui (y.v) v
    double dot = 0.0;
    dot = dot + y1 * v1;
    dot = dot + y2 * 1.0;
    const double al = -(0.5 * taui * dot);
    if (al != 0.0) {
      y1 = y1 + al * v1;
      y2 = y2 + al * 1.0;
    }
    // dsyr2: A = A - v w^T - w v^T on the upper 2x2 block
    if (v1 != 0.0 || y1 != 0.0) {
      const double t1 = -1.0 * y1, t2 = -1.0 * v1;
      a[0] = a[0] + v1 * t1 + y1 * t2;
    }
    {
      const double t1 = -1.0 * y2, t2 = -1.0 * 1.0;
      a[3] = a[3] + v1 * t1 + y1 * t2;
      a[4] = a[4] + 1.0 * t1 + y2 * t2;
    }
  }
  d[2] = a[8];
  tau[1] = taui;
  // the second reflector has order 1: tau = 0
  e[0] = a[3];
  d[1] = a[4];
  tau[0] = 0.0;
  d[0] = a[0];
  // dorgtr's shift: the reflector one column to the left, the last row and column the identity's
  a[3] = a[6];
  a[2] = a[5] = a[6] = a[7] = 0.0;
  a[8] = 1.0;
  // dorg2l (2, 2, 2): H(1) has tau 0 and leaves column 1 that of the identity
  a[0] = 1.0;
  a[0] = 1.0 - tau[0];
  a[1] = 0.0;
  // H(2) from the left on column 1 (dlarf: dgemv, dger), then column 2
  a[4] = 1.0;
  const double t = tau[1], u = a[3];
  if (t != 0.0) {
    double s = 0.0;
    s = s + a[0] * u;
    s = s + a[1] * 1.0;
    double w1 = 0.0;
    w1 = w1 + 1.0 * s;
    if (w1 != 0.0) {
      const double g = -t * w1;
      a[0] = a[0] + u * g;
      a[1] = a[1] + 1.0 * g;
    }
  }
  a[3] = -t * a[3];
  a[4] = 1.0 - t;
  return true;
}

// dsyev ("V", "U") to the last bit, without its set-up on every call (block-size queries, norm,
// machine constants, wrappers: more than the decomposition itself): for a finite tensor whose
// largest entry needs no scaling, the three routines dsyev runs for order 3 (tridiagonal reduction,
// the orthogonal matrix from its reflectors after dorgtr's shift, the implicit QL/QR iteration) on
// the eigenvector array as work matrix, as dsyev3 does. False for any other tensor (ev and r then
// untouched) or a failed iteration (both then overwritten): the caller then runs dsyev itself, which
// rebuilds both from m, with its report. Inlined into both callers: they run it on every call.
[[gnu::always_inline]] inline bool dsyev3_direct(const double* m, double* ev, double* r) {
  const Dsyev3Setup& setup = dsyev3_setup();
  if (!setup.unblocked || !unscaled(m, 6, setup)) return false;
  // the upper triangle of the column-major work matrix, as dsyev3 hands it to dsyev
  double* a = r;
  upper3(m, a);
  double e[3], tau[3], work[4];
  const int n = 3, lda = 3, k = 2;
  int info = 0;
  if (!reduce3_direct(a, ev, e, tau)) {
    dsytd2_("U", &n, a, &lda, ev, e, tau, &info, 1);
    // the reflectors one column to the left, the last row and column those of the identity
    a[3] = a[6];
    a[2] = a[5] = a[6] = a[7] = 0.0;
    a[8] = 1.0;
    dorg2l_(&k, &k, &k, a, &lda, tau, work, &info);
  }
  if (tridiagonal_eigen(3, ev, e, a, setup)) return true;
  dsteqr_("V", &n, ev, e, a, &lda, work, &info, 1);
  return info == 0;
}

// The same for a 2x2 tensor (m11, m12, m22). What dsyev runs for order 2 before its iteration
// computes nothing: the unblocked reduction (dsytd2) has a single reflector of order 1, so tau = 0
// and it only reads the diagonal (d) and the off-diagonal entry (e); dorgtr's shift and dorg2l on
// the remaining 1x1 block (1 - tau) leave the identity as work matrix. Written out here, then the
// implicit QL/QR iteration on the eigenvector array as the 2x2 work matrix. False for a non-finite
// or scaled tensor (ev and r untouched) or a failed iteration (both overwritten): the caller then
// runs dsyev itself from m.
[[gnu::always_inline]] inline bool dsyev2_direct(const double* m, double* ev, double* r) {
  const Dsyev3Setup& setup = dsyev3_setup();
  if (!unscaled(m, 3, setup)) return false;
  double e[1] = {m[1]}, work[2];
  ev[0] = m[0];
  ev[1] = m[2];
  r[0] = r[3] = 1.0;
  r[1] = r[2] = 0.0;
  const int n = 2, lda = 2;
  int info = 0;
  if (tridiagonal_eigen(2, ev, e, r, setup)) return true;
  dsteqr_("V", &n, ev, e, r, &lda, work, &info, 1);
  return info == 0;
}

}  // namespace

void eigen3_(const double* met, double* eigval, double* eigvec) {
  if (dsyev3_direct(met, eigval, eigvec)) return;
  double work[102];
  const int info = finite6(met) ? dsyev3(met, eigval, eigvec, work, 102) : -100;
  if (info == 0) return;
  kline("  ## ERROR: EIGEN3: CANNOT COMPUTE EIGENVALUES ");
  kprint("     HESSIAN/METRIC  ", met[0], met[1], met[2], met[3], met[4], met[5]);
  vardoa_invalidusage_();
}

void eigen3e_(const double* met, double* eigval, double* eigvec, int& ierr) {
  ierr = 0;
  if (dsyev3_direct(met, eigval, eigvec)) return;
  double work[300];
  const int info = finite6(met) ? dsyev3(met, eigval, eigvec, work, 300) : -100;
  if (info == 0) return;
  kprint("  ## ERROR: EIGEN3E: CANNOT COMPUTE EIGENVALUES ", info, " METRIC ", met[0], met[1], met[2],
         met[3], met[4], met[5]);
  ierr = 1;
}

int eigen2_(const double* met, double* eigval, double* eigvec) {
  if (dsyev2_direct(met, eigval, eigvec)) return 0;
  if (!std::isfinite(met[0]) || !std::isfinite(met[1]) || !std::isfinite(met[2])) {
    eigval[0] = eigval[1] = std::numeric_limits<double>::quiet_NaN();
    eigvec[0] = eigvec[3] = 1.0;
    eigvec[1] = eigvec[2] = 0.0;
    return -100;
  }
  eigvec[0] = met[0];
  eigvec[2] = met[1];
  eigvec[3] = met[2];
  eigvec[1] = 0.0;
  const int n = 2, lda = 2, lwork = 102;
  double work[102];
  int info = 0;
  dsyev_("V", "U", &n, eigvec, &lda, eigval, work, &lwork, &info, 1, 1);
  return info;
}
