/*
 * Works on 3x3 symmetric metrics stored as six numbers in the order xx, xy, xz, yy, yz, zz, where
 * an eigenvalue d stands for a size of 1/sqrt(d) along its eigenvector. Much of the code follows
 * one path: eigen3_ splits a metric into eigenvalues and eigenvectors, the eigenvalues are changed
 * (logarithm, exponential, bounds, reciprocal), and getmet3_ puts the tensor back together. On top
 * of this sit the edge lengths between two metrics, the interpolation of metrics through their
 * logarithms with an optional memo of those logarithms, and the inclusion and intersection of two
 * metrics. The last part sorts element qualities and edge lengths into printed histograms.
 * Vertices, elements and facets are numbered from 1, and a first vertex number that is not
 * positive marks an element or facet to be skipped.
 */
#include "kernel/quality/am_metric.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/quality/am_mat3.hpp"
#include "kernel/quality/am_symfun.hpp"
#include "kernel/quality/vardoa_intermet.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

using mat3::full3;
using mat3::mul3;

namespace {

// ---- small helpers --------------------------------------------------------------------------

inline double qform(const double* m, double x, double y, double z) {
  // The off-diagonal terms count twice because each is stored once but occurs on both sides of the
  // diagonal.
  return m[0] * x * x + m[3] * y * y + m[5] * z * z + 2.0 * (m[1] * x * y + m[2] * x * z + m[4] * y * z);
}

// A NaN also comes out as 0, since its comparison is false, so a square root taken afterwards gets
// a valid argument.
inline double clamp0(double q) { return q > 0.0 ? q : 0.0; }

bool finite6(const double* m) {
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(m[i])) return false;
  return true;
}

// A real in a 20-character field with a 10-digit mantissa 0.dddddddddd and a signed exponent.
void fmt_e20(double v, char* out) {
  // The buffer out must hold 21 characters, the 20 of the field and the terminating zero.
  char t[48];
  if (!std::isfinite(v)) {
    std::snprintf(out, 21, "%20s", std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity"));
    return;
  }
  if (v == 0.0) {
    std::snprintf(out, 21, "%20s", "0.0000000000E+00");
    return;
  }
  // The value is printed as d.ddddddddde+XX and its point moved one place left, so the exponent
  // grows by one. For -12.5 the text is 1.250000000e+01, ex becomes 2, mant becomes 0.1250000000
  // and the body is -0.1250000000E+02.
  std::snprintf(t, sizeof t, "%.9e", std::fabs(v));  // d.ddddddddde+XX
  const char* e = std::strchr(t, 'e');
  const int ex = std::atoi(e + 1) + 1;
  char mant[16];
  mant[0] = '0';
  mant[1] = '.';
  mant[2] = t[0];
  // Copies the nine decimals and skips the point at t[1]; the leading digit is already in mant[2].
  std::memcpy(mant + 3, t + 2, 9);
  mant[12] = '\0';
  char body[40];
  // A three-digit exponent drops the letter E, so both forms take four characters and the body
  // never exceeds 17 of the 20 columns.
  if (ex >= -99 && ex <= 99)
    std::snprintf(body, sizeof body, "%s%sE%c%02d", v < 0 ? "-" : "", mant, ex < 0 ? '-' : '+', std::abs(ex));
  else
    std::snprintf(body, sizeof body, "%s%s%c%03d", v < 0 ? "-" : "", mant, ex < 0 ? '-' : '+', std::abs(ex));
  const std::size_t len = std::strlen(body);
  std::memset(out, ' ', 20 - len);
  std::memcpy(out + 20 - len, body, len + 1);
}

// Three formatted lines of a symmetric metric: name = [ row 1, row 2, row 3 ].
void print_sym(std::string_view name, const double* m) {
  char a[24], b[24], c[24];
  fmt_e20(m[0], a);
  fmt_e20(m[1], b);
  fmt_e20(m[2], c);
  kprintf("%.*s = [%s%s%s\n", int(name.size()), name.data(), a, b, c);
  // The second and third rows reuse the stored upper triangle, so m[1], m[2] and m[4] are printed
  // twice.
  fmt_e20(m[1], a);
  fmt_e20(m[3], b);
  fmt_e20(m[4], c);
  kprintf("%s%s%s\n", a, b, c);
  fmt_e20(m[2], a);
  fmt_e20(m[4], b);
  fmt_e20(m[5], c);
  kprintf("%s%s%s]\n", a, b, c);
}

// Being noreturn, it lets len_rule end without a return value after an unknown mode.
[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void wrong_mode(const char* line, int mode) {
  kprint(line, mode);
  vardoa_internalexit_();
}

// The length rule of the family; q1, q2 the quadratic forms, l1, l2 their roots.
inline double len_rule(double l1, double l2, double q1, double q2, int mode, double tol,
                       const char* wrong) {
  // Modes up to 1 take the logarithmic mean, mode 2 the plain mean and mode 3 a Simpson rule whose
  // middle value is the root of the averaged quadratic forms. With l1 = 2 and l2 = 1 they give
  // 1.4427, 1.5 and 1.5541.
  if (mode <= 1) {
    // Nearly equal lengths would make the quotient below 0/0. The test is <= and not <, so that
    // two null lengths also leave here, with the result 0.
    if (std::fabs(l1 - l2) <= tol * l1) return l1;
    return (l1 - l2) / std::log(l1 / l2);
  }
  if (mode == 2) return (l1 + l2) * 0.5;
  if (mode == 3) return (l1 + l2 + 4.0 * ksqrt((clamp0(q1) + clamp0(q2)) * 0.5)) / 6.0;
  wrong_mode(wrong, mode);
}

constexpr const char* kWrongLen = "  ## ERROR: GETLENEDG: WRONG DISTANCE FUNCTION ";
constexpr double kTolS = double(1e-6f);

// The inclusion test along the six eigenvectors.
int incl_test(const double* m1, const double* ev1, const double* r1, const double* m2,
              const double* ev2, const double* r2) {
  // Returns 1 when m1 is already at least as demanding as m2, within kInclTol, along the three
  // eigenvectors of each metric. Only these six directions are sampled. The eigenvalue k must
  // belong to the vector starting at 3 * k, and the vectors must have unit length, because the
  // eigenvalue is compared directly with the other metric's quadratic form.
  for (int k = 0; k < 3; ++k) {
    if (tumu3_(r1 + 3 * k, m2) > kInclTol * ev1[k]) return 0;
    if (ev2[k] > kInclTol * tumu3_(r2 + 3 * k, m1)) return 0;
  }
  return 1;
}

// The report of a stencil metric whose eigenvalues are not all positive; ends the run (code 11).
[[noreturn]] [[gnu::cold]] void invalid_stencil_metric(int v, const double* m, const double* ev) {
  kprint(" ## ERROR: INTERPMET: INVALID METRIC:", " NULL OR NEGATIVE EIGEN-VAL");
  kprint("  POINT = ", v);
  print_sym("MET ", m);
  kprint("  EIGENVALUES = [", ev[0], ev[1], ev[2], "]");
  vardoa_invalidmetric_();
}

[[noreturn]] [[gnu::cold]] void invalid_interpolated(const double* m) {
  kprint(" ## ERROR: INTERPMET: INTERPOLATED METRIC IS NOT FINITE");
  print_sym("MET ", m);
  vardoa_invalidmetric_();
}

// A NaN fails the first comparison and infinity the second, so the logarithm or reciprocal taken
// of an accepted value is finite or at least defined.
inline bool eig_ok(double l) { return l > 0.0 && std::isfinite(l); }

// exp of a symmetric log-tensor through its decomposition (fatal form).
void expsym(const double* s, double* res) {
  // The tensor s is not read after the decomposition, so res may be the same array.
  double mu[3], r[9];
  eigen3_(s, mu, r);
  for (double& x : mu) x = std::exp(x);
  getmet3_(mu, r, res);
}

}  // namespace

// ---- tensors --------------------------------------------------------------------------------

void getmet3_(const double* d, const double* r, double* m) {
  // Sums d[k] times the outer product of eigenvector k with itself; the vectors lie one after the
  // other in r. With the unit axes and d = (1, 4, 9) the result is (1, 0, 0, 4, 0, 9). The vectors
  // are not normalised here, and m must not overlap d or r, which are still read while m is
  // written.
  const double* c1 = r;
  const double* c2 = r + 3;
  const double* c3 = r + 6;
  m[0] = d[0] * c1[0] * c1[0] + d[1] * c2[0] * c2[0] + d[2] * c3[0] * c3[0];
  m[1] = d[0] * c1[0] * c1[1] + d[1] * c2[0] * c2[1] + d[2] * c3[0] * c3[1];
  m[2] = d[0] * c1[0] * c1[2] + d[1] * c2[0] * c2[2] + d[2] * c3[0] * c3[2];
  m[3] = d[0] * c1[1] * c1[1] + d[1] * c2[1] * c2[1] + d[2] * c3[1] * c3[1];
  m[4] = d[0] * c1[1] * c1[2] + d[1] * c2[1] * c2[2] + d[2] * c3[1] * c3[2];
  m[5] = d[0] * c1[2] * c1[2] + d[1] * c2[2] * c2[2] + d[2] * c3[2] * c3[2];
}

// Same rebuilding as getmet3_, but expanded to nine entries and with the output as the first
// argument.
void getmet_(double* full, const double* d, const double* r) {
  double m[6];
  getmet3_(d, r, m);
  full3(m, full);
}

// The bilinear form of u and v under m; swapping u and v gives the same value up to rounding, as m
// is symmetric.
double tumv3_(const double* u, const double* m, const double* v) {
  return u[0] * (m[0] * v[0] + m[1] * v[1] + m[2] * v[2]) + u[1] * (m[1] * v[0] + m[3] * v[1] + m[4] * v[2]) +
         u[2] * (m[2] * v[0] + m[4] * v[1] + m[5] * v[2]);
}

// Expansion along the first row, with the lower triangle replaced by its mirrored entries.
double getdet3_(const double* m) {
  return m[0] * (m[3] * m[5] - m[4] * m[4]) + m[1] * (m[4] * m[2] - m[5] * m[1]) +
         m[2] * (m[4] * m[1] - m[3] * m[2]);
}

// Restricts the metric to the plane spanned by u and v. The 2x2 result is packed as uu, uv, vv and
// measures a vector given by its coefficients on u and v, so these two need not be orthogonal or
// of unit length.
void am_surfmet2uvmet_(const double* u, const double* v, const double* m, double* m2) {
  m2[0] = tumu3_(u, m);
  m2[1] = tumv3_(u, m, v);
  m2[2] = tumu3_(v, m);
}

void frenet3_(const double* nor, double* f) {
  const double nn = nor[0] * nor[0] + nor[1] * nor[1] + nor[2] * nor[2];
  // The negated test also catches a NaN. A normal without direction gets the unit axes, so callers
  // receive an orthonormal frame in this case too.
  if (!(nn > 0.0)) {
    for (int i = 0; i < 9; ++i) f[i] = (i % 4 == 0) ? 1.0 : 0.0;
    return;
  }
  const double s = ksqrt(nn);
  const double nx = nor[0] / s, ny = nor[1] / s, nz = nor[2] / s;
  constexpr double eps = double(1e-10f);
  // The first tangent (-ny, nx, 0) is perpendicular to the normal but vanishes when the normal
  // lies along z, and then another one is tried. For nor = (0, 0, 2) the second choice gives (0,
  // -1, 0).
  double tx = -ny, ty = nx, tz = 0.0;
  double fn = ksqrt(ny * ny + nx * nx);
  if (fn < eps) {
    tx = 0.0; ty = -nz; tz = ny;
    fn = ksqrt(nz * nz + ny * ny);
    if (fn < eps) {
      tx = -nz; ty = 0.0; tz = nx;
      fn = ksqrt(nz * nz + nx * nx);
    }
  }
  tx /= fn; ty /= fn; tz /= fn;
  f[0] = nx; f[1] = ny; f[2] = nz;
  f[3] = tx; f[4] = ty; f[5] = tz;
  // The third vector is the cross product of normal and tangent, which makes the frame
  // right-handed. In the example with the normal along z it is (1, 0, 0).
  f[6] = ny * tz - nz * ty;
  f[7] = nz * tx - nx * tz;
  f[8] = nx * ty - ny * tx;
}

// Uses the largest eigenvalue, hence the smallest size of the metric, and returns 2/3 of the
// square of that size. Eigenvalues 1, 4 and 100 give about 0.00667.
double methtar2_(const double* met) {
  double ev[3], r[9];
  eigen3_(met, ev, r);
  return 0.666666666666667 / std::fmax(ev[0], std::fmax(ev[1], ev[2]));
}

// Counterpart of methtar2_ for the largest size: eigenvalues 1, 4 and 100 give about 0.667. A null
// smallest eigenvalue makes the result infinite.
double methtar2best_(const double* met) {
  double ev[3], r[9];
  eigen3_(met, ev, r);
  return 0.666666666666667 / std::fmin(ev[0], std::fmin(ev[1], ev[2]));
}

// Adds the size h along the normal to met in place. Returns 0 on success, 1 for an unusable size,
// with met untouched, and 2 when the intersection fails.
int metnorcor_(double* met, double h, const double* nor) {
  if (!(h > 0.0) || !std::isfinite(h)) {
    kprint("  ## ERROR: METNORCOR: INVALID SIZE ", h);
    return 1;
  }
  double f[9];
  frenet3_(nor, f);
  const double d = 1.0 / (h * h);
  // A positive h can still be too small: for 1e-200 the square underflows to zero and its
  // reciprocal is infinite.
  if (!std::isfinite(d)) {
    kprint("  ## ERROR: METNORCOR: INVALID SIZE ", h);
    return 1;
  }
  // The tensor d * n * n has rank one. It asks for the size h along the unit normal and nothing in
  // the tangent plane, so only the first vector of the frame is used.
  const double mn[6] = {d * f[0] * f[0], d * f[0] * f[1], d * f[0] * f[2],
                        d * f[1] * f[1], d * f[1] * f[2], d * f[2] * f[2]};
  int ierr = 0;
  vardoa_intermet_(met, mn, met, ierr);
  return ierr == 0 ? 0 : 2;
}

// Each metric becomes the multiple of the identity given by its largest absolute eigenvalue, so
// the smallest size then holds in every direction. Eigenvalues 1, 4 and 9 become 9, 9 and 9.
void aniso2iso_(int n, Cols<double> met) {
  for (int i = 1; i <= n; ++i) {
    double ev[3], r[9];
    double* m = met.col(i);
    eigen3_(m, ev, r);
    const double b = std::fmax(std::fabs(ev[0]), std::fmax(std::fabs(ev[1]), std::fabs(ev[2])));
    const double d[3] = {b, b, b};
    getmet3_(d, r, m);
  }
}

// ---- printers and fixed values --------------------------------------------------------------

void printmetric_(std::string_view name, const double* met) { print_sym(name, met); }

void printcoord_(std::string_view name, const double* x) { kprint("  ", name, " = [", x[0], x[1], x[2], "]"); }

// Prints each eigenvalue with the size it stands for; an eigenvalue of 0.25 is a size of 2.
void printmetricinfo_(const double* met) {
  double ev[3], r[9];
  eigen3_(met, ev, r);
  for (int k = 0; k < 3; ++k) kprint(" vp ", ev[k], " size ", 1.0 / ksqrt(ev[k]));
}

void printfac_(std::string_view name, int i1, int i2, int i3) { kprint("  ", name, " = [", i1, i2, i3, "]"); }

void test_eigen_met0_(const double* met) {
  double ev[3], r[9];
  eigen3_(met, ev, r);
  kprint(" eigval ", ev[0], ev[1], ev[2]);
}

void test_eigen_() {
  const double m[6] = {308239744, 181794768, -23843720, 107219592, -14062637, 409020704};
  test_eigen_met0_(m);
}

void printmatrix_(std::string_view name, const double* a) {
  char x[24], y[24], z[24];
  for (int i = 0; i < 3; ++i) {
    // The matrix is stored column by column, so a printed row takes every third entry.
    fmt_e20(a[i], x);
    fmt_e20(a[i + 3], y);
    fmt_e20(a[i + 6], z);
    if (i == 0)
      kprintf("%.*s = [%s%s%s\n", int(name.size()), name.data(), x, y, z);
    else
      kprintf("%s%s%s%s\n", x, y, z, i == 2 ? "]" : "");
  }
}

void getanisomet_(double* f) {
  // The values are single-precision constants widened to double and keep their single-precision
  // rounding; writing them as double literals would change the last digits of the result.
  const double m[6] = {double(1.0363346f), double(0.45944333f), double(-0.03757731f),
                       double(0.88566935f), double(0.46234345f), double(0.890496f)};
  full3(m, f);
}

// Fills a regular tetrahedron whose six edges have length 1, with the identity as metric at each
// vertex, so that its edges are also of unit length in the metric. The caller supplies 12
// coordinates, 36 metric entries and 4 vertex numbers.
void getunitelem_(double* coor, double* fullmets, int* elem) {
  const double c[12] = {0, 0, 0, 0.8660254037844386, 0.5, 0, 0, 1, 0, 0.2886751431980023, 0.5, 0.8164965809277259};
  std::memcpy(coor, c, sizeof c);
  for (int v = 0; v < 4; ++v)
    for (int i = 0; i < 9; ++i) fullmets[9 * v + i] = (i % 4 == 0) ? 1.0 : 0.0;
  for (int i = 0; i < 4; ++i) elem[i] = i + 1;
}

// Every evaluation also prints the value, so calling it in a loop fills the log.
double anafun_(double x, double y, double z) {
  const double f = x * x + 2.0 * y * y + 3.0 * z * z;
  kprint(f);
  return f;
}

// The exact gradient of the function in anafun_; the two must be changed together.
void ganafun_(double* g, double x, double y, double z) {
  g[0] = 2.0 * x;
  g[1] = 4.0 * y;
  g[2] = 6.0 * z;
}

// ---- edge length ----------------------------------------------------------------------------

double getlenedg_(const double* e, const double* m1, const double* m2, int mode) {
  // Only the edge vector is needed, and its sign does not matter because a quadratic form is even.
  // Non-positive forms count as length 0 here, whereas getlenedgfull_ and getlenedg2_ report them.
  const double q1 = qform(m1, e[0], e[1], e[2]);
  const double q2 = qform(m2, e[0], e[1], e[2]);
  return len_rule(ksqrt(clamp0(q1)), ksqrt(clamp0(q2)), q1, q2, mode, 1e-6, kWrongLen);
}

double getlenedg3_(const double* p1, const double* m1, const double* p2, const double* m2, int mode) {
  const double x = p1[0] - p2[0], y = p1[1] - p2[1], z = p1[2] - p2[2];
  const double q1 = qform(m1, x, y, z);
  const double q2 = qform(m2, x, y, z);
  return len_rule(ksqrt(clamp0(q1)), ksqrt(clamp0(q2)), q1, q2, mode, 1e-6, kWrongLen);
}

// Differs from getlenedg3_ in the tolerance, which is the single-precision 1e-6 widened to double,
// and in the text for a wrong mode. The reversed difference has no effect on the length.
double getlenedgquiet_(const double* p1, const double* m1, const double* p2, const double* m2, int mode) {
  const double x = p2[0] - p1[0], y = p2[1] - p1[1], z = p2[2] - p1[2];
  const double q1 = qform(m1, x, y, z);
  const double q2 = qform(m2, x, y, z);
  return len_rule(ksqrt(clamp0(q1)), ksqrt(clamp0(q2)), q1, q2, mode, kTolS,
                  "  ## ERROR: GETLENEDGQUIET: WRONG DISTANCE FUNCTION ");
}

// Uses the logarithmic mean without a choice of mode and hands back both end lengths. These may be
// null, and the returned length is then 0 as well.
double getlenedg4_(const double* p1, const double* m1, const double* p2, const double* m2, double& l1,
                   double& l2) {
  const double x = p1[0] - p2[0], y = p1[1] - p2[1], z = p1[2] - p2[2];
  l1 = ksqrt(clamp0(qform(m1, x, y, z)));
  l2 = ksqrt(clamp0(qform(m2, x, y, z)));
  if (std::fabs(l1 - l2) <= kTolS * l1) return l1;
  return (l1 - l2) / std::log(l1 / l2);
}

double getlenedgfull_(const double* e, const double* m1, const double* m2, double& l1, double& l2, int mode) {
  const double q1 = qform(m1, e[0], e[1], e[2]);
  const double q2 = qform(m2, e[0], e[1], e[2]);
  // A null or negative form, or a NaN, is printed and gives 0 for the three lengths instead of
  // ending the run. A caller can recognise the failure by the returned 0. The mode is not looked
  // at on this path.
  if (!(q1 > 0.0) || !(q2 > 0.0)) {
    kprint("  ## ERROR: GETLENEDGFULL: NULL LENGTH IN THE METRIC ");
    kprint("            ( tx Met x <= 0)", q2, q1);
    kprint("  Met ", m1[0], m1[1], m1[2], m1[3], m1[4], m1[5]);
    kprint("  x   ", e[0], e[1], e[2]);
    l1 = l2 = 0.0;
    return 0.0;
  }
  l1 = ksqrt(q1);
  l2 = ksqrt(q2);
  return len_rule(l1, l2, q1, q2, mode, kTolS, kWrongLen);
}

double getlenedg2_(Cols<const double> coord, Cols<const double> met, int p, int q, double& t, int& flag) {
  const double* xp = coord.col(p);
  const double* xq = coord.col(q);
  const double e[3] = {xq[0] - xp[0], xq[1] - xp[1], xq[2] - xp[2]};
  const double q1 = tumu3_(e, met.col(p));
  const double q2 = tumu3_(e, met.col(q));
  if (!(q1 > 0.0) || !(q2 > 0.0)) {
    t = 0.0;
    // Selects the first endpoint whose form is not positive, so that the value and the metric
    // printed belong together.
    const bool first = !(q1 > 0.0);
    kprint("  ## ERROR: GETLENEDG2: NULL LENGTH IN THE METRIC ");
    kprint("            ( tx Met x <= 0)", first ? q1 : q2);
    print_sym("Met", met.col(first ? p : q));
    kprint("  x   ", e[0], e[1], e[2]);
    flag = 1;
    return 0.0;
  }
  const double l1 = ksqrt(q1), l2 = ksqrt(q2);
  // With nearly equal end lengths r would be close to zero, and both divisions by it below would
  // lose their meaning.
  if (std::fabs(l1 - l2) <= kTolS * l1) {
    flag = 0;
    t = 1.0 / l1;
    return l1;
  }
  const double r = std::log(l1 / l2);
  const double len = (l1 - l2) / r;
  // The logarithm below needs l1 - r to be positive. When it is not, t is 0 and flag is 1, but the
  // returned length is still the regular one; flag therefore does not by itself mean a null
  // length.
  if (r < l1) {
    flag = 0;
    t = 1.0 - std::log(l1 / (l1 - r)) / r;
  } else {
    t = 0.0;
    flag = 1;
  }
  return len;
}

// Expresses v in the eigenvectors of each metric, scales every component by the root of its
// eigenvalue and keeps the largest absolute one. For the metric diag(4, 1, 1) and v = (1, 3, 0)
// the components are 2, 3 and 0, so the result is 3, while the metric length is sqrt(13). The
// eigenvalues must not be negative.
void map2linf_(const double* v, const double* m1, const double* m2, double& linf1, double& linf2) {
  double ev[3], r[9];
  eigen3_(m1, ev, r);
  linf1 = 0.0;
  for (int k = 0; k < 3; ++k)
    linf1 = std::fmax(linf1, ksqrt(ev[k]) * std::fabs(r[3 * k] * v[0] + r[3 * k + 1] * v[1] + r[3 * k + 2] * v[2]));
  eigen3_(m2, ev, r);
  linf2 = 0.0;
  for (int k = 0; k < 3; ++k)
    linf2 = std::fmax(linf2, ksqrt(ev[k]) * std::fabs(r[3 * k] * v[0] + r[3 * k + 1] * v[1] + r[3 * k + 2] * v[2]));
}

// Writes six vectors, 18 numbers, each from the lower to the higher local vertex in the order 01,
// 02, 03, 12, 13, 23. The first three share the first vertex, which is the input gettetmap_ needs
// for a signed volume.
void gettetedg_(double* edg, const int* tet, Cols<const double> coord) {
  static constexpr int ed[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (int k = 0; k < 6; ++k) {
    const double* a = coord.col(tet[ed[k][0]]);
    const double* b = coord.col(tet[ed[k][1]]);
    for (int i = 0; i < 3; ++i) edg[3 * k + i] = b[i] - a[i];
  }
}

// The determinant of three edge vectors, which is six times the signed volume when they leave one
// vertex. The three unit axes give 1, a volume of 1/6; exchanging two edges changes the sign.
double gettetmap_(const double* e) {
  return e[0] * (e[4] * e[8] - e[5] * e[7]) + e[1] * (e[5] * e[6] - e[3] * e[8]) + e[2] * (e[3] * e[7] - e[4] * e[6]);
}

// ---- interpolation --------------------------------------------------------------------------

namespace {

// The two halves of interpmet_, inlined into it and into their exported forms.
[[gnu::always_inline]] inline bool log_of(int v, const double* m, double* lg) {
  // The NaN start values make the test below fail if the solver returns without setting the
  // eigenvalues. The vertex number v is used for messages alone.
  double ev[3] = {NAN, NAN, NAN}, r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int ierr = 0;
  eigen3e_(m, ev, r, ierr);
  if (ierr != 0) {
    kprint("  ## error : invalid metric point ", v);
    kprint(" metrtic ", m[0], m[1], m[2], m[3], m[4], m[5]);
  }
  for (int k = 0; k < 3; ++k)
    if (!eig_ok(ev[k])) invalid_stencil_metric(v, m, ev);
  const double l[3] = {std::log(ev[0]), std::log(ev[1]), std::log(ev[2])};
  getmet3_(l, r, lg);
  // False means that the solver reported an error and yet left usable eigenvalues; lg is filled in
  // that case too.
  return ierr == 0;
}

[[gnu::always_inline]] inline void from_logs(int n, const double (*lg)[6], const double* w, double* res) {
  double s[6];
  for (int c = 0; c < 6; ++c) s[c] = w[0] * lg[0][c];
  for (int i = 1; i < n; ++i)
    for (int c = 0; c < 6; ++c) s[c] += w[i] * lg[i][c];
  std::memcpy(res, s, sizeof s);
  double mu[3] = {NAN, NAN, NAN}, r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int ierr = 0;
  eigen3e_(s, mu, r, ierr);
  if (ierr != 0) {
    kprint("  ## error : log metric invalid ! ");
    KLine l;
    l.text(" bary ");
    for (int i = 0; i < n; ++i) l.real(w[i]);
    l.flush_line();
    invalid_interpolated(s);
  }
  for (double& x : mu) x = std::exp(x);
  getmet3_(mu, r, res);
  // The exponential can overflow to infinity, which finite6 detects in the tensor, or underflow to
  // zero, which leaves the tensor finite and needs the test on the eigenvalue itself.
  if (!finite6(res) || !(mu[0] > 0.0)) invalid_interpolated(res);
}

// The log-Euclidean interpolation of the n metrics at ip (at most 8), each logarithm taken by `log`.
template <class Log>
void interp_logs(int n, const int* ip, Cols<const double> met, const double* w, double* res, Log log) {
  constexpr int kMax = 8;
  // The logarithms are gathered in a fixed local array, so the count is checked before anything is
  // written to it.
  if (n < 1 || n > kMax) {
    kprint("  ## ERROR: INTERPMET: INCREASE THE STENCIL SIZE 8 (N = ", n, ")");
    kprint("  RE-COMPILATION NEEDED");
    vardoa_internalexit_();
  }
  double lg[kMax][6];
  for (int i = 0; i < n; ++i) log(ip[i], met.col(ip[i]), lg[i]);
  from_logs(n, lg, w, res);
}

}  // namespace

// Together with interpmetfromlogs_ this lets a caller keep the logarithms and combine them later
// with the arithmetic of interpmet_. The limit of 8 points is not applied on that route.
bool interpmetlogof_(int v, const double* m, double* lg) { return log_of(v, m, lg); }

void interpmetfromlogs_(int n, const double (*lg)[6], const double* w, double* res) { from_logs(n, lg, w, res); }

void interpmet_(int n, const int* ip, Cols<const double> met, const double* w, double* res) {
  interp_logs(n, ip, met, w, res, [](int v, const double* m, double* lg) { log_of(v, m, lg); });
}

namespace {

inline std::size_t log_slot(int v, int bits) {
  // The multiplication spreads neighbouring vertex numbers over the table and the top bits choose
  // the slot. The value of bits must be at least 1, since a shift by the full 64 bits is
  // undefined.
  return std::size_t((std::uint64_t(std::uint32_t(v)) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

}  // namespace

void MetLogMemo::prefetch(int v) const {
  // Before the first lookup there is no table and nothing to fetch.
  if (slots.empty()) return;
  const char* p = reinterpret_cast<const char*>(&slots[log_slot(v, live_bits)]);
  __builtin_prefetch(p);
  // The last byte is requested as well, because a slot may extend over more than one cache line.
  __builtin_prefetch(p + sizeof(Slot) - 1);
}

namespace {

// The memo's lookup of the logarithm of vertex v's metric m, computed by `log` on a miss.
template <class Log>
bool memo_log(MetLogMemo& memo, int v, const double* m, double* lg, Log log) {
  std::vector<MetLogMemo::Slot>& slots = memo.slots;
  // The table is created on first use with at most 1024 slots and at least 2, however large
  // memo.bits is; it grows later if enough logarithms are computed.
  if (slots.empty()) {
    memo.live_bits = std::max(1, std::min(memo.bits, 10));
    slots.resize(std::size_t(1) << memo.live_bits);
  }
  const MetLogMemo::Slot& seen = slots[log_slot(v, memo.live_bits)];
  // A hit needs the same vertex and the same metric bit for bit. A vertex whose metric has changed
  // is simply a miss, so the memo needs no clearing when metrics are updated.
  if (seen.v == v && std::memcmp(seen.m, m, sizeof seen.m) == 0) {
    std::memcpy(lg, seen.lg, sizeof seen.lg);
    return true;
  }
  // A failed logarithm is not stored, so the next request for the same metric tries again.
  if (!log(v, m, lg)) return false;
  // The counter counts misses, not distinct vertices. With memo.bits = 12 the 1025th computation
  // enlarges 1024 slots to 2048 and restarts the count; at 4096 slots the growth stops and newer
  // entries replace older ones.
  if (++memo.computed > slots.size() && memo.live_bits < memo.bits) {
    // as many vertices as slots: twice the table, emptied (a memo, so nothing is lost but time)
    ++memo.live_bits;
    memo.computed = 0;
    slots.assign(std::size_t(1) << memo.live_bits, MetLogMemo::Slot{});
  }
  // The slot is looked up again because the growth above changes the hash width and replaces the
  // contents of the table; the earlier reference may then point to freed storage.
  MetLogMemo::Slot& s = slots[log_slot(v, memo.live_bits)];
  s.v = v;
  std::memcpy(s.m, m, sizeof s.m);
  std::memcpy(s.lg, lg, sizeof s.lg);
  return true;
}

}  // namespace

bool MetLogMemo::log_of(int v, const double* m, double* lg) {
  // The leading :: selects the free function; without it the name would mean this member function.
  return memo_log(*this, v, m, lg, [](int u, const double* mu, double* l) { return ::log_of(u, mu, l); });
}

// Takes the logarithm from symlog3_ and passes its failure on as false. Both kinds of lookup share
// the same slots, so a hit may return what log_of stored, and the reverse.
bool MetLogMemo::closed_log_of(int v, const double* m, double* lg) {
  return memo_log(*this, v, m, lg, [](int, const double* mu, double* l) { return symlog3_(mu, l); });
}

// Here log_of is the member, so each logarithm goes through the memo. The limit of 8 points is
// that of interpmet_.
void MetLogMemo::interpmet(int n, const int* ip, Cols<const double> met, const double* w, double* res) {
  interp_logs(n, ip, met, w, res, [this](int v, const double* m, double* lg) { log_of(v, m, lg); });
}

// Takes columns that already hold logarithms, which saves one decomposition per point. The sum is
// built up directly, so n has no upper limit, but it must be at least 1.
void interpmetlog_(int n, const int* ip, Cols<const double> logmet, const double* w, double* res) {
  double s[6];
  const double* l0 = logmet.col(ip[0]);
  for (int c = 0; c < 6; ++c) s[c] = w[0] * l0[c];
  for (int i = 1; i < n; ++i) {
    const double* li = logmet.col(ip[i]);
    for (int c = 0; c < 6; ++c) s[c] += w[i] * li[c];
  }
  std::memcpy(res, s, sizeof s);
  // Non-finite sums are stopped before they reach the eigenvalue solver, with the sum itself in
  // the report.
  if (!finite6(s)) invalid_interpolated(s);
  expsym(s, res);
  if (!finite6(res)) invalid_interpolated(res);
}

// Averages the metrics themselves and needs no decomposition. The larger eigenvalue dominates:
// equal weights on 1 and 10000 give 5000.5, a size of about 0.014, where interpmet_ gives 0.1. The
// result is checked for finite entries but not for positive eigenvalues, which negative weights
// can destroy.
void interpmetcheap_(int n, const int* ip, Cols<const double> met, const double* w, double* res) {
  double s[6];
  const double* m0 = met.col(ip[0]);
  for (int c = 0; c < 6; ++c) s[c] = w[0] * m0[c];
  for (int i = 1; i < n; ++i) {
    const double* mi = met.col(ip[i]);
    for (int c = 0; c < 6; ++c) s[c] += w[i] * mi[c];
  }
  std::memcpy(res, s, sizeof s);
  if (!finite6(s)) invalid_interpolated(s);
}

int interpmetdx_(const double* p1, const double* p2, const int* ip, Cols<const double> met, double* w,
                 double* res, double target) {
  // The two end logarithms do not change during the search, so they are computed once.
  double lg[2][6];
  for (int i = 0; i < 2; ++i) {
    const double* m = met.col(ip[i]);
    double ev[3], r[9];
    eigen3_(m, ev, r);
    for (int k = 0; k < 3; ++k)
      if (!eig_ok(ev[k])) invalid_stencil_metric(ip[i], m, ev);
    const double l[3] = {std::log(ev[0]), std::log(ev[1]), std::log(ev[2])};
    getmet3_(l, r, lg[i]);
  }
  const double* m1 = met.col(ip[0]);
  // Bisects the parameter t between p1 and p2 until the length from p1 to the point at t is within
  // 1e-4 of the target, relatively. With identity metrics, endpoints 4 apart and target 1, t = 0.5
  // gives length 2 and t = 0.25 gives 1, which ends the search. The halving relies on the length
  // growing with t.
  double lo = 0.0, hi = 1.0;
  for (int it = 0; it < 100; ++it) {
    const double t = 0.5 * (lo + hi);
    w[0] = 1.0 - t;
    w[1] = t;
    double s[6];
    for (int c = 0; c < 6; ++c) s[c] = (1.0 - t) * lg[0][c] + t * lg[1][c];
    expsym(s, res);
    if (!finite6(res)) invalid_interpolated(res);
    const double d[3] = {t * (p2[0] - p1[0]), t * (p2[1] - p1[1]), t * (p2[2] - p1[2])};
    const double la = ksqrt(clamp0(tumu3_(d, m1)));
    const double lt = ksqrt(clamp0(tumu3_(d, res)));
    // The logarithmic mean between the metric at p1 and the one interpolated at t, both applied to
    // the partial edge d.
    const double len = std::fabs(la - lt) <= 1e-6 * la ? la : (la - lt) / std::log(la / lt);
    kprint(" log-met t,len =  ", t, len);
    if (std::fabs(len - target) <= 1e-4 * target) return 0;
    if (len <= target)
      lo = t;
    else
      hi = t;
  }
  // Reached, for instance, when the whole edge is shorter than the target. w and res then keep the
  // values of the last step, near p2.
  kprint("  ## ERROR: INTERPMETDX: TARGET LENGTH NOT REACHED ", target);
  return 1;
}

// ---- inclusion and intersection -------------------------------------------------------------

int intermet3_(const double* m1, const double* m2, double* res, int& incl) {
  double ev1[3], r1[9], ev2[3], r2[9];
  eigen3_(m1, ev1, r1);
  eigen3_(m2, ev2, r2);
  int ierr = 0;
  intermet3_g_(m1, ev1, r1, m2, ev2, r2, res, incl, ierr);
  return ierr;
}

// Takes decompositions the caller already has; they must belong to m1 and m2 as passed. The output
// incl tells whether m1 alone was sufficient.
void intermet3_g_(const double* m1, const double* ev1, const double* r1, const double* m2, const double* ev2,
                  const double* r2, double* res, int& incl, int& ierr) {
  ierr = 0;
  incl = incl_test(m1, ev1, r1, m2, ev2, r2);
  if (incl == 1) {
    // When m1 already satisfies m2, the intersection is m1 itself. The output may be the same
    // array as m1, and then there is nothing to copy.
    if (res != m1) std::memmove(res, m1, 6 * sizeof(double));
    return;
  }
  vardoa_intermet_(m1, m2, res, ierr);
}

void intermet3cheap_(const double* m1, const double* m2, double* res, int& flag) {
  constexpr double c = double(0.8660254f);
  // A scaled sum in place of a true intersection: two identity metrics give 1.732 times the
  // identity, a size of about 0.76 instead of 1. It needs no eigenvalues, and flag reports only a
  // non-finite entry.
  for (int i = 0; i < 6; ++i) res[i] = c * (m1[i] + m2[i]);
  flag = finite6(res) ? 0 : 1;
}

// Hands both decompositions back, so that a caller can pass them on to intermet3_g_ without
// computing them again.
void metincl_(const double* m1, double* ev1, double* r1, const double* m2, double* ev2, double* r2, int& flag) {
  eigen3_(m1, ev1, r1);
  eigen3_(m2, ev2, r2);
  flag = incl_test(m1, ev1, r1, m2, ev2, r2);
}

void metincl_g_(const double* m1, const double* ev1, const double* r1, const double* m2, const double* ev2,
                const double* r2, int& flag) {
  flag = incl_test(m1, ev1, r1, m2, ev2, r2);
}

// Finds three directions that diagonalise both metrics at once, as eigenvectors of the inverse of
// m1 times m2, and returns the quadratic form of each metric along them. For m1 the identity and
// m2 = diag(1, 4, 9), q1 is 1, 1, 1 and q2 is 1, 4, 9, in the order in which dgeev delivers the
// vectors.
void simrec3_(const double* m1, const double* m2, double* q1, double* q2, int& ierr) {
  ierr = 0;
  double ev[3], r[9];
  eigen3_(m1, ev, r);
  if (!eig_ok(ev[0]) || !eig_ok(ev[1]) || !eig_ok(ev[2])) {
    kprint("  ## ERROR: INTERMET3: INVALID METRIC < 0 ");
    kprint("  EIG-VALUES ", ev[0], ev[1], ev[2]);
    ierr = 1;
    vardoa_invalidmetric_();
  }
  // The inverse shares the eigenvectors of m1 and has the reciprocal eigenvalues, which is why
  // these had to be positive first.
  const double inv[3] = {1.0 / ev[0], 1.0 / ev[1], 1.0 / ev[2]};
  double n6[6], nf[9], bf[9], a[9], keep[9];
  getmet3_(inv, r, n6);
  full3(n6, nf);
  full3(m2, bf);
  mul3(nf, bf, a);
  // The solver overwrites its input matrix, so a copy is kept for the error report.
  std::memcpy(keep, a, sizeof a);
  const int n = 3, lda = 3, ldvl = 1, ldvr = 3, lwork = 102;
  double wr[3], wi[3], vl[1], vr[9], work[102];
  int info = 0;
  // A product of two symmetric matrices is in general not symmetric, hence the general solver. Its
  // eigenvalues are real in exact arithmetic because m1 is positive definite, and wi is therefore
  // not read. Left vectors are not requested, so a leading dimension of 1 is enough for vl.
  dgeev_("N", "V", &n, a, &lda, wr, wi, vl, &ldvl, vr, &ldvr, work, &lwork, &info, 1, 1);
  if (info != 0) {
    kprint("  ## ERROR: INTERMET3: CANNOT COMPUTE EIGENVALUES ");
    printmatrix_("N", keep);
    ierr = 1;
    vardoa_invalidmetric_();
  }
  for (int k = 0; k < 3; ++k) {
    q1[k] = tumu3_(vr + 3 * k, m1);
    q2[k] = tumu3_(vr + 3 * k, m2);
  }
}

void metparawrk3_(const double* m1, const double* m2, double* q1, double* q2, int& ierr) {
  simrec3_(m1, m2, q1, q2, ierr);
}

// The product is returned with nine entries, because it need not be symmetric.
void prodm_(const double* s1, const double* s2, double* p) {
  double a[9], b[9];
  full3(s1, a);
  full3(s2, b);
  mul3(a, b, p);
}

// ---- truncation -----------------------------------------------------------------------------

void truncsize_(int np, double hmin, double hmax, double aniso, Cols<double> met, int& ncutmin, int& ncutmax) {
  ncutmin = 0;
  ncutmax = 0;
  if (np <= 0) return;
  // Bounds on sizes become bounds on eigenvalues in reverse: hmax gives the lower one and hmin the
  // upper one. With hmax = 10 and hmin = 0.1 they are 0.01 and 100, so 0.001 is raised to 0.01 and
  // 400 lowered to 100. The caps keep the upper bound finite when hmin is 0.
  const double llow = 1.0 / std::fmin(1e30, hmax * hmax);
  const double lhigh = 1.0 / std::fmax(1e-15, hmin * hmin);
  // A margin of 0.01 percent keeps eigenvalues already at a bound from being cut and counted again
  // because of rounding.
  const double tlow = 0.9999 * llow, thigh = 1.0001 * lhigh;
  // A bound that is not positive, or an anisotropy ratio of at most 1, switches that limit off.
  const bool bmax = hmax > 0.0, bmin = hmin > 0.0, bani = aniso > 1.0;
  const double a2 = aniso * aniso;
  for (int i = 1; i <= np; ++i) {
    double* m = met.col(i);
    double ev[3], r[9], d[3];
    eigen3_(m, ev, r);
    for (int k = 0; k < 3; ++k) {
      // Negative eigenvalues are replaced by their absolute value. The counters count eigenvalues,
      // so one metric can add up to three.
      d[k] = std::fabs(ev[k]);
      if (bmax && d[k] < tlow) {
        d[k] = llow;
        ++ncutmax;
      } else if (bmin && d[k] > thigh) {
        d[k] = lhigh;
        ++ncutmin;
      }
    }
    if (bani) {
      // Sizes vary as the inverse root of the eigenvalues, so a size ratio of aniso is an
      // eigenvalue ratio of aniso squared. With a largest value of 10000 and aniso = 10 the others
      // are raised to at least 100. This comes after the size bounds so that it starts from the
      // truncated maximum.
      const double g = std::fmax(d[0], std::fmax(d[1], d[2])) / a2;
      for (double& x : d) x = std::fmax(x, g);
    }
    getmet3_(d, r, m);
  }
}

void truncsizem_(int np, const double* bound, Cols<double> met, int& ncount) {
  ncount = 0;
  for (int i = 1; i <= np; ++i) {
    double* m = met.col(i);
    double ev1[3], r1[9], ev2[3], r2[9];
    eigen3_(m, ev1, r1);
    eigen3_(bound, ev2, r2);
    // A metric that already respects the bound is left exactly as it is and is not counted.
    if (incl_test(m, ev1, r1, bound, ev2, r2) == 1) continue;
    int ierr = 0;
    // The intersection overwrites the metric in place; ncount grows only if it reports success.
    vardoa_intermet_(m, bound, m, ierr);
    if (ierr == 0) ++ncount;
  }
  kprint(ncount, " metric(s) truncated  ");
}

// ---- quality tables -------------------------------------------------------------------------

namespace {

constexpr double kScaleTri = 0.28867513459481287;   // 1/(2 sqrt 3)

constexpr const char* kQualLabel[19] = {
    "         1  < Q < 2     ", "         2  < Q < 3     ", "         3  < Q < 4     ",
    "         4  < Q < 5     ", "         5  < Q < 6     ", "         6  < Q < 7     ",
    "         7  < Q < 8     ", "         8  < Q < 9     ", "         9  < Q < 10    ",
    "        10  < Q < 100   ", "       100  < Q < 1000  ", "      1000  < Q < 10^4  ",
    "      10^4  < Q < 10^5  ", "      10^5  < Q < 10^6  ", "      10^6  < Q < 10^7  ",
    "      10^7  < Q < 10^8  ", "      10^8  < Q < 10^9  ", "      10^9  < Q < 10^10 ",
    "      10^10 < Q         "};
constexpr const char* kRatioLabel[19] = {
    "         1  < R < 2     ", "         2  < R < 3     ", "         3  < R < 4     ",
    "         4  < R < 5     ", "         5  < R < 6     ", "         6  < R < 7     ",
    "         7  < R < 8     ", "         8  < R < 9     ", "         9  < R < 10    ",
    "        10  < R < 100   ", "       100  < R < 1000  ", "      1000  < R < 10^4  ",
    "      10^4  < R < 10^5  ", "      10^5  < R < 10^6  ", "      10^6  < R < 10^7  ",
    "      10^7  < R < 10^8  ", "      10^8  < R < 10^9  ", "      10^9  < R < 10^10 ",
    "      10^10 < R         "};
// Upper ends of the classes, in step with the two label tables; the three arrays must keep the
// same length and order.
constexpr double kQualUpper[19] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                   double(1e20f)};

// Accumulates count, sum, extremes and class counts for one table. The constructor argument is the
// element number shown for an extreme that no element has set; the surface tables pass 0, which
// lets print leave such a line out.
struct QualHist {
  int n = 0;
  int cnt[19] = {};
  double sum = 0.0, qmax = 0.0, qmin = 1e10;
  int emax = 0, emin = 0;
  explicit QualHist(int e0) : emax(e0), emin(e0) {}

  void add(double q, int k) {
    ++n;
    sum += q;
    double lo = 0.0;
    for (int r = 0; r < 19; ++r) {
      // Upper ends belong to their class, so 2 falls in the first and 2.5 in the second. Values
      // between 0 and 1 also go to the first class. A value that is not positive or lies above the
      // last bound enters n and the sum but no class.
      if (q > lo && q <= kQualUpper[r]) {
        ++cnt[r];
        break;
      }
      lo = kQualUpper[r];
    }
    if (q < qmin) {
      qmin = q;
      emin = k;
    }
    if (q > qmax) {
      qmax = q;
      emax = k;
    }
  }
  // Needs at least one value, as does avg; the callers test n before they use either.
  float pct(int r) const { return float(cnt[r]) * 100.0f / float(n); }
  double avg() const { return sum / double(float(n)); }

  // The table; `surface` prints the extremes only when an element set them.
  void print(const char* title, bool with_n, bool surface, const char* const* labels) const {
    if (with_n)
      kprint(title, n);
    else
      kprint(title);
    if (!surface || emax > 0) kprint("     Maximum  ", qmax, " Elem. ", emax);
    if (!surface || emin > 0) kprint("     Minimum  ", qmin, " Elem. ", emin);
    kprint("     Average  ", avg());
    kprint("  -- histogram ");
    // The first class is printed even when it is empty, the others only if they hold something.
    for (int r = 0; r < 19; ++r)
      if (r == 0 || cnt[r] > 0) kprintf("%s%15d       %6.2f %%\n", labels[r], cnt[r], double(pct(r)));
  }
};

}  // namespace

void histelmqua_(int ne, Vec1<const double> qual, Cols<const int> intmat) {
  if (ne <= 0) return;
  QualHist h(1);
  for (int k = 1; k <= ne; ++k)
    if (intmat(1, k) > 0) h.add(qual[k] * kQualScale, k);
  if (h.n > 0) h.print("  -- Element quality", false, false, kQualLabel);
}

void histelmquamrk_(int ne, Vec1<const double> vol, Vec1<const double> qual, Vec1<const double> hgt,
                    Cols<const int> intmat, int stamp, Vec1<const int> mark, double* stat) {
  if (ne <= 0) return;
  QualHist h(1);
  double hmin = 1e30, vmin = 1e30;
  for (int k = 1; k <= ne; ++k) {
    if (intmat(1, k) <= 0 || mark[k] != stamp) continue;
    h.add(qual[k] * kQualScale, k);
    hmin = std::fmin(hmin, hgt[k]);
    vmin = std::fmin(vmin, vol[k]);
  }
  // Fills five numbers: average quality, worst quality, percentage in the first class, root of the
  // smallest hgt entry and smallest volume. If no live element carries the stamp they are 0, 0, 0,
  // 1e15 and 1e30. With ne <= 0 the function has already returned and stat is unchanged.
  stat[0] = h.n > 0 ? h.avg() : 0.0;
  stat[1] = h.qmax;
  stat[2] = h.n > 0 ? double(h.pct(0)) : 0.0;
  stat[3] = ksqrt(std::fabs(hmin));
  stat[4] = vmin;
  if (h.n > 0) h.print("  -- Element quality", false, false, kQualLabel);
}

void histelmquaint_(int ne, Vec1<const int> pmark, Vec1<const double> qual, Cols<const int> intmat) {
  if (ne <= 0) return;
  QualHist h(0);
  for (int k = 1; k <= ne; ++k) {
    if (intmat(1, k) <= 0) continue;
    // An element is left out only if its four vertices are all unmarked; one marked vertex is
    // enough to count it.
    if (pmark[intmat(1, k)] == 0 && pmark[intmat(2, k)] == 0 && pmark[intmat(3, k)] == 0 && pmark[intmat(4, k)] == 0)
      continue;
    h.add(qual[k] * kQualScale, k);
  }
  if (h.n > 0) h.print("  -- Element quality on Interface Surface-Volume ", true, false, kQualLabel);
}

// Compares each element with its neighbours across the four faces by the ratio of the largest to
// the smallest volume in the group. An element of volume 2 with neighbours of 1 and 4 gets the
// ratio 4, which falls in the class from 3 to 4.
void histelmvol_(int ne, Cols<const int> intmat, Cols<const int> esuel, Vec1<const double> vol) {
  if (ne <= 0) return;
  QualHist h(1);
  for (int k = 1; k <= ne; ++k) {
    if (intmat(1, k) <= 0) continue;
    double vmin = vol[k], vmax = vol[k];
    bool any = false;
    for (int i = 1; i <= 4; ++i) {
      const int j = esuel(i, k);
      if (j <= 0) continue;
      any = true;
      vmin = std::fmin(vmin, vol[j]);
      vmax = std::fmax(vmax, vol[j]);
    }
    // Without a neighbour the ratio would be a meaningless 1, so the element is not counted.
    if (!any) continue;
    h.add(vmax / vmin, k);
  }
  if (h.n > 0) h.print("  -- Element volume ratio ", false, false, kRatioLabel);
}

void histfacqua_(int nfac, Vec1<const double> qual, Cols<const int> bface) {
  if (nfac <= 0) return;
  QualHist h(0);
  for (int k = 1; k <= nfac; ++k)
    if (bface(1, k) > 0) h.add(qual[k] * kScaleTri, k);
  if (h.n > 0) h.print("  -- Surface element quality", false, true, kQualLabel);
}

void histfacquamrk_(int nfac, Vec1<const double> qual, Cols<const int> bface, int stamp, Vec1<const int> mark) {
  if (nfac <= 0) return;
  QualHist h(0);
  for (int k = 1; k <= nfac; ++k)
    if (bface(1, k) > 0 && mark[k] == stamp) h.add(qual[k] * kScaleTri, k);
  if (h.n > 0) h.print("  -- Surface element quality", false, true, kQualLabel);
}

// Facets belonging to a surface whose flag is 1 are left out; lfasu gives the surface of each
// facet.
void histfacquafx_(int nfac, Vec1<const double> qual, Cols<const int> bface, Vec1<const int> lfasu,
                   Vec1<const int> surflag) {
  if (nfac <= 0) return;
  QualHist h(0);
  for (int k = 1; k <= nfac; ++k)
    if (bface(1, k) > 0 && surflag[lfasu[k]] != 1) h.add(qual[k] * kScaleTri, k);
  if (h.n > 0) h.print("  -- Surface element quality", false, true, kQualLabel);
}

// ---- edge-length tables ---------------------------------------------------------------------

namespace {

constexpr const char* kLenLabel[9] = {"      0.00 < L < 0.20", "      0.20 < L < 0.50", "      0.50 < L < 0.71",
                                      "      0.71 < L < 0.90", "      0.90 < L < 1.11", "      1.11 < L < 1.41",
                                      "      1.41 < L < 2.00", "      2.00 < L < 5.00", "      5.   < L       "};
// Upper ends of the first eight length classes; the ninth is open. Several are single-precision
// values widened to double, which decides where a length right at a limit falls.
constexpr double kLenUpper[8] = {double(0.2f), 0.5, double(0.71f), double(0.9f), double(1.11f), double(1.41f), 2.0, 5.0};

}  // namespace

// Works on squared lengths, which order the edges just as lengths do; the root is taken only for
// the two values that are printed.
void EdgeLenTable::euclid(int a, int b, double e2) {
  ++seen;
  if (e2 > emax) { emax = e2; emaxe[0] = a; emaxe[1] = b; }
  if (e2 < emin) { emin = e2; emine[0] = a; emine[1] = b; }
}

void EdgeLenTable::length(int a, int b, double len, const double* pa, const double* pb, const double* ma,
                          const double* mb) {
  ++measured;
  sum += len;
  if (len > lmax) { lmax = len; lmaxe[0] = a; lmaxe[1] = b; }
  if (len < lmin) { lmin = len; lmine[0] = a; lmine[1] = b; }
  // A length that is not positive is reported with both points and metrics, yet it stays in the
  // table, in the sum and in the lowest class.
  if (len <= 0.0) {
    kprint("  ## ERROR : HISTLENEDG: WRONG DISTANCE ");
    kprint("  MUSTE BE > 0");
    printcoord_("Pt1", pa);
    printcoord_("Pt2", pb);
    print_sym("Met1", ma);
    print_sym("Met2", mb);
  }
  int r = 8;  // above 5 or not a number
  if (len <= kLenUpper[0]) {
    r = 0;
  } else {
    for (int j = 1; j < 8; ++j)
      if (len > kLenUpper[j - 1] && len <= kLenUpper[j]) {
        r = j;
        break;
      }
  }
  ++cnt[r];
}

double EdgeLenTable::pct(int c, int n) const { return n > 0 ? double(float(c) * 100.0f / float(n)) : 0.0; }

void EdgeLenTable::print(int n) const {
  // The classes 3 to 5 cover 0.71 to 1.41, the range reported as unit length; a change of the
  // class limits must keep these indices in step.
  const int unit = cnt[3] + cnt[4] + cnt[5];
  kprint("  -- Riemannian Edges length  ");
  if (measured > 0) {
    kprint("     Max. R-length  ", lmax, " Edge ", lmaxe[0], lmaxe[1]);
    kprint("     Min. R-length  ", lmin, " Edge ", lmine[0], lmine[1]);
  }
  // The average divides by the caller's n, so n must be the number of edges passed to length.
  kprint("     Average length  ", n > 0 ? sum / double(float(n)) : 0.0);
  kprint("  -- Unit length edges ");
  kprintf("%s%15d       %6.2f %%\n", "      0.71 < L < 1.41", unit, pct(unit, n));
  kprint("  -- histogram ");
  for (int r = 0; r < 9; ++r)
    if (cnt[r] > 0) kprintf("%s%15d       %6.2f %%\n", kLenLabel[r], cnt[r], pct(cnt[r], n));
  kprint("  -- Euclidean Edges length  ");
  if (seen > 0) {
    kprint("     Max. E-length  ", ksqrt(std::fabs(emax)), " Edge ", emaxe[0], emaxe[1]);
    kprint("     Min. E-length  ", ksqrt(std::fabs(emin)), " Edge ", emine[0], emine[1]);
  }
}

namespace {

// Which edges of a list a table takes.
enum class LenFilter { all, volume, surface };

bool takes(LenFilter f, Vec1<const int> mark, int a, int b) {
  switch (f) {
    // Takes an edge with at least one unmarked end, the next filter one with both ends marked. For
    // integer marks the two are complementary, so an edge lands in exactly one of the two tables.
    // The mark array is not read by the default filter, which is why it may be left empty there.
    case LenFilter::volume: return mark[a] <= 0 || mark[b] <= 0;
    case LenFilter::surface: return mark[a] >= 1 && mark[b] >= 1;
    default: return true;
  }
}

void histlen(int nedg, Cols<const double> coord, Cols<const double> met, Cols<const int> edges, int mode,
             double* stat, LenFilter filter = LenFilter::all, Vec1<const int> mark = {}) {
  if (nedg <= 0) return;
  // Checked once before the loop, so an unsupported mode stops the run even if the filter would
  // take no edge.
  if (mode >= 4) wrong_mode(kWrongLen, mode);
  EdgeLenTable t;
  int counted = 0;
  for (int i = 1; i <= nedg; ++i) {
    const int a = edges(1, i), b = edges(2, i);
    if (!takes(filter, mark, a, b)) continue;
    // Percentages and the average refer to the edges that pass the filter, not to nedg.
    ++counted;
    const double* pa = coord.col(a);
    const double* pb = coord.col(b);
    const double u[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    t.euclid(a, b, u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const double* ma = met.col(a);
    const double* mb = met.col(b);
    t.length(a, b, getlenedg_(u, ma, mb, mode), pa, pb, ma, mb);
  }
  // Gives the smallest and largest length, then the percentages in 0.71 to 1.41 and in 0.90 to
  // 1.11. An empty edge list returns earlier and leaves stat unchanged.
  if (stat != nullptr) {
    stat[0] = t.lmin;
    stat[1] = t.lmax;
    stat[2] = t.pct(t.cnt[3] + t.cnt[4] + t.cnt[5], counted);
    stat[3] = t.pct(t.cnt[4], counted);
  }
  t.print(counted);
}

}  // namespace

void histlenedg_(int nedg, Cols<const double> coord, Cols<const double> met, Cols<const int> edges, int mode) {
  histlen(nedg, coord, met, edges, mode, nullptr);
}

void histlenedgstat_(int nedg, Cols<const double> coord, Cols<const double> met, Cols<const int> edges, int mode,
                     double* stat) {
  histlen(nedg, coord, met, edges, mode, stat);
}

// The first argument is ignored here and in the two functions that follow; it only keeps its place
// in the argument list.
void histlenedgvol_(int, int nedg, Cols<const double> coord, Cols<const double> met, Cols<const int> edges,
                    Vec1<const int> mark, int mode) {
  histlen(nedg, coord, met, edges, mode, nullptr, LenFilter::volume, mark);
}

void histlenedgsrf_(int, int nedg, Cols<const double> coord, Cols<const double> met, Cols<const int> edges,
                    Vec1<const int> mark, int mode) {
  histlen(nedg, coord, met, edges, mode, nullptr, LenFilter::surface, mark);
}

// Applies the same filter as histlenedgsrf_, so equal arguments print the same table.
void histlenedgcon_(int, int nedg, Cols<const double> coord, Cols<const double> met, Cols<const int> edges,
                    Vec1<const int> mark, int mode) {
  histlen(nedg, coord, met, edges, mode, nullptr, LenFilter::surface, mark);
}
