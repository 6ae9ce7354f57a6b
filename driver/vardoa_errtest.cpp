/*
 * Measures how far complex displacement fields lie from each other on a triangulated surface and
 * prints the results. vardoa_module picks a branch from testMode; the two measuring branches read
 * a mesh, allocate the area array and call one measure. The measures share one scheme: face_areas
 * fills the areas, a 7-point rule supplies points and weights, each triangle's weighted sum is
 * scaled by its area and accumulated, and print_results takes the square roots. The cavity measure
 * compares the mesh's solution with a closed form, the plane-wave measure compares anal_cavity_
 * with its own linear interpolant, and am_caverror_ compares two given fields.
 */
#include "driver/vardoa_errtest.hpp"

#include <cmath>
#include <cstdio>
#include <memory>

#include "driver/anal_cavity.hpp"
#include "driver/vardoa.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "kernel/quality/am_qual.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Values of the displacement field per vertex.
constexpr int kFieldWidth = 6;
// Points of the rule every measure uses.
constexpr int kRulePoints = 7;

// Pressurised cavity: kp = 3 pi, ks = 3 sqrt(3) pi, mu = 2 and the radial amplitude
// U = (1 - i kp) / (4 mu (1 - ks^2/4 - i kp)).
constexpr double kCavKp = 9.42477796076937;
constexpr double kCavKs = 16.324194278107946;
constexpr double kCavMu = 2.0;
// The two parts of U follow from the three values above and must change with them. am_uexact_ with
// b = kp, d = mu and a = ks divides 1 - 9.4248i by about -524.96 - 75.40i, which gives 0.00066 +
// 0.01786i.
constexpr double kCavRexact = 0.0006600604884903915;
constexpr double kCavIexact = 0.01785856998986021;
// Plane wave: kp = 2.5 pi and ks = 2.5 sqrt(3) pi, single-precision values widened.
constexpr double kPlaKp = double(7.8539814949035645f);
// Writing these as full doubles would shift the reference field slightly, and the printed errors
// with it.
constexpr double kPlaKs = double(13.603495597839355f);

// Room for the largest rule, 13 points: three barycentric coordinates per point, stored point
// after point, and one weight each. n is the number in use.
struct Rule {
  double pts[3 * 13];
  double w[13];
  int n;
};

// Counts other than 3, 7 and 13 leave the arrays at the zeros set here while n still holds the
// count, so a sum over such a rule is zero.
Rule rule_of(int n) {
  Rule r{};
  r.n = n;
  am_gausstri_(n, 0, r.pts, r.w);
  return r;
}

// The areas of the triangles and the two area lines.
void face_areas(int ldf, int ldc, int nface, const int* bface, const double* coord, double* area) {
  // With no triangles airfa_ is not called, and the two lines print these start values, 0 and
  // 1e30.
  double amin = 1e30, amax = 0.0;
  if (nface > 0)
    airfa_(1, nface, Cols<const int>(bface, ldf), Cols<const double>(coord, ldc), Vec1<double>(area), amin, amax);
  kprint("  maximal face aera ", amax);
  kprint("  minimal face aera ", amin);
}

// Linear interpolation of 6 values per vertex at barycentric point l.
void interpolate(const Cols<const double>& f, const int* tri, const double* l, double* u) {
  for (int k = 1; k <= kFieldWidth; ++k) u[k - 1] = l[0] * f(k, tri[0]) + l[1] * f(k, tri[1]) + l[2] * f(k, tri[2]);
}

// The modulus of a complex 3-vector: real and imaginary parts enter alike, so the order of the six
// values does not matter.
double norm6(const double* u) {
  double s = 0.0;
  for (int k = 0; k < kFieldWidth; ++k) s += u[k] * u[k];
  return std::sqrt(s);
}

// The squared moduli of the differences per component, weighted.
void add_component_errors(double w, const double* exact, const double* uh, double* e) {
  // Values 2c and 2c + 1 are the real and imaginary parts of component c. An exact 3 + 4i against
  // a computed 0 adds 25 w to e[c].
  for (int c = 0; c < 3; ++c) {
    const double dr = exact[2 * c] - uh[2 * c], di = exact[2 * c + 1] - uh[2 * c + 1];
    e[c] += w * (dr * dr + di * di);
  }
}

// The roots are taken for printing only; res keeps the accumulated sums, so a caller reading its
// result array gets values without the root. Any nres other than 3 is read as 4.
void print_results(double domain, const double* res, int nres, int count) {
  kprint(" domain size ", domain);
  if (nres == 3) {
    kprint(" error ", std::sqrt(res[0]), std::sqrt(res[1]), std::sqrt(res[2]));
    kprintf("  Error-final %10d%12.8f%12.8f%12.8f\n", count, std::sqrt(res[0]), std::sqrt(res[1]), std::sqrt(res[2]));
  } else {
    kprint(" error ", std::sqrt(res[0]), std::sqrt(res[1]), std::sqrt(res[2]), std::sqrt(res[3]));
    kprintf("  Error-final %10d%12.8f%12.8f%12.8f%12.8f\n", count, std::sqrt(res[0]), std::sqrt(res[1]),
            std::sqrt(res[2]), std::sqrt(res[3]));
  }
}

// The mesh of the road, read from its options; freed when the road ends.
std::unique_ptr<msh> read_road_mesh(Parser& opt) {
  auto mesh = std::make_unique<msh>();
  vardoa_sizeAndRead(opt, *mesh, 0, nullptr);
  return mesh;
}

// Releases the parser on return and on unwinding. The branches declare it before the mesh, so the
// mesh is destroyed first.
struct ModeParserGuard {
  Parser* p;
  ~ModeParserGuard() { vardoa_FreeParser(p); }
};

// "-err-sphere" measures a solution of exactly 6 values per vertex.
void check_field_width(const msh& m) {
  // The cavity measure strides through the solution six values at a time, so a narrower array
  // would be read past its end and a wider one would mix vertices.
  if (m.solval && m.nsolfld == kFieldWidth && m.solsiz[2] == kFieldWidth) return;
  std::printf("  ## ERROR: VARDOA_MODULE: THE SOLUTION MUST HOLD %d VALUES PER VERTEX (Re x, Im x, Re y, Im y, Re z, "
              "Im z), IT HOLDS %d \n",
              kFieldWidth, m.solval ? m.solsiz[2] : 0);
  std::fflush(stdout);
  vardoa_ioerror_();
}

void run_cavity(msh& m) {
  std::printf("  unkno %p \n", static_cast<void*>(m.solval));
  // At least one entry is allocated, so the pointer handed on is valid for an empty surface too.
  std::vector<double> area(std::size_t(std::max(m.nface, 1)), 0.0);
  double res[3] = {0, 0, 0};
  am_cavexact_(m.ldcoord, 4, m.ldbconi, m.ldbconr, m.npoin, m.nbpoi, m.nface, m.coord, m.lpoib, m.bconi, m.bconr,
               m.solval, m.bface, m.lfasu, area.data(), res);
}

void run_plane_wave(msh& m) {
  std::printf("  unkno %p \n", static_cast<void*>(m.solval));
  std::vector<double> area(std::size_t(std::max(m.nface, 1)), 0.0);
  double res[4] = {0, 0, 0, 0};
  am_plaexact_(m.ldcoord, 4, m.ldbconi, m.ldbconr, m.npoin, m.nbpoi, m.nface, m.coord, m.lpoib, m.bconi, m.bconr,
               m.bface, m.lfasu, area.data(), res);
}

}  // namespace

void am_gausstri_(int npt, int /*unused*/, double* points, double* weights) {
  // (first two coordinates, weight) of each point, single precision.
  struct P {
    float a, b, w;
  };
  // Only the first two coordinates are tabulated. The third is formed in double as 1 - a - b, so
  // the three sum to 1 to double accuracy although the table is single precision.
  auto fill = [&](const P* p, int n) {
    for (int i = 0; i < n; ++i) {
      points[3 * i] = double(p[i].a);
      points[3 * i + 1] = double(p[i].b);
      points[3 * i + 2] = 1.0 - double(p[i].a) - double(p[i].b);
      weights[i] = double(p[i].w);
    }
  };
  if (npt == 3) {
    const float s = 1.0f / 6.0f, t = 2.0f / 3.0f, w = 1.0f / 3.0f;
    const P p[3] = {{s, s, w}, {s, t, w}, {t, s, w}};
    fill(p, 3);
  } else if (npt == 7) {
    // Each group of three points permutes one coordinate triple, here (a, a, b) with 2a + b = 1,
    // and shares one weight. The weights sum to 1: 3 * 0.12594 + 3 * 0.13239 + 0.225.
    const float a = 0.101286508f, b = 0.797426984f, wa = 0.125939175f;
    const float c = 0.470142066f, d = 0.059715871f, wc = 0.13239415f;
    const float g = 1.0f / 3.0f;
    const P p[7] = {{a, a, wa}, {a, b, wa}, {b, a, wa}, {c, c, wc}, {c, d, wc}, {d, c, wc}, {g, g, 0.225f}};
    fill(p, 7);
  } else if (npt == 13) {
    // The triple (e, f, h) has three distinct values and so gives six points. The centre weight is
    // negative, so partial sums over this rule need not grow steadily, even for a positive
    // integrand.
    const float a = 0.260345966f, b = 0.479308068f, wa = 0.175615257f;
    const float c = 0.065130103f, d = 0.869739794f, wc = 0.053347236f;
    const float e = 0.048690315f, f = 0.312865496f, h = 0.638444189f, we = 0.077113761f;
    const float g = 1.0f / 3.0f;
    const P p[13] = {{a, a, wa}, {a, b, wa}, {b, a, wa}, {c, c, wc}, {c, d, wc}, {d, c, wc}, {e, f, we},
                     {f, e, we}, {e, h, we}, {h, e, we}, {f, h, we}, {h, f, we}, {g, g, -0.149570048f}};
    fill(p, 13);
  }
}

void am_uexact_(double* u, double b, double d, double a) {
  // (1 - iB) / (4D (1 - A^2/4 - iB))
  const double nr = 1.0, ni = -b;
  // Numerator and denominator are split into real and imaginary parts, then multiplied by the
  // conjugate of the denominator. q must not be zero, which excludes d = 0 and also b = 0 with a =
  // 2 or -2. For b = 0, d = 1, a = 0 the result is 1/4.
  const double dr = 4 * d * (1 - a * a / 4), di = -4 * d * b;
  const double q = dr * dr + di * di;
  u[0] = (nr * dr + ni * di) / q;
  u[1] = (ni * dr - nr * di) / q;
}

void am_cavexact_(int ldc, int ldf, int ldbi, int ldbr, int npoin, int /*nbpoi*/, int nface, const double* coord,
                  const int* lpoib, const int* /*bconi*/, const double* bconr, const double* field, const int* bface,
                  const int* /*lfasu*/, double* area, double* result) {
  (void)ldbi;
  const Rule r = rule_of(kRulePoints);
  kprint("  --- exact error on presurized cavity ");
  kprint("      kp ", kCavKp);
  kprint("      ks ", kCavKs);
  kprint("      mu ", kCavMu);
  kprint("  rexact ", kCavRexact);
  kprint("  iexact ", kCavIexact);
  face_areas(ldf, ldc, nface, bface, coord, area);

  const Cols<const int> tri(bface, ldf);
  const Cols<const double> nor(bconr, ldbr);
  const Cols<const double> f(field, kFieldWidth);
  const Vec1<const int> lpb(lpoib);
  for (int k = 0; k < 3; ++k) result[k] = 0.0;
  double domain = 0.0;
  for (int t = 1; t <= nface; ++t) {
    const int* v = tri.col(t);
    // A skipped triangle adds neither error nor area, so the printed domain size covers just the
    // triangles measured.
    if (v[0] <= 0) continue;
    double e[3] = {0, 0, 0};
    for (int q = 0; q < r.n; ++q) {
      const double* l = r.pts + 3 * q;
      double n[3] = {0, 0, 0};
      for (int j = 0; j < 3; ++j) {
        // lpoib maps a vertex to its column in bconr. A vertex without one adds nothing, and the
        // normal is built from the remaining corners.
        const int b = lpb[v[j]];
        if (b <= 0) continue;
        for (int c = 0; c < 3; ++c) n[c] += l[j] * nor(3 + c, b);
      }
      // Blending unit normals shortens them, so the sum is scaled back to length 1. A zero sum
      // stays zero, which avoids a division by zero and makes the exact field zero there.
      const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (len > 0.0)
        for (double& c : n) c /= len;
      double uh[kFieldWidth];
      interpolate(f, v, l, uh);
      // The exact field is -U n. For n = (1, 0, 0) the x component is -0.00066 - 0.01786i and the
      // other two vanish.
      const double exact[kFieldWidth] = {-kCavRexact * n[0], -kCavIexact * n[0], -kCavRexact * n[1],
                                         -kCavIexact * n[1], -kCavRexact * n[2], -kCavIexact * n[2]};
      add_component_errors(r.w[q], exact, uh, e);
    }
    // The rule's weights sum to 1, so e holds averages over the triangle and the area turns them
    // into integrals.
    for (int c = 0; c < 3; ++c) result[c] += area[t - 1] * e[c];
    domain += area[t - 1];
  }
  print_results(domain, result, 3, npoin);
}

void am_plaexact_(int ldc, int ldf, int /*ldbi*/, int /*ldbr*/, int npoin, int /*nbpoi*/, int nface,
                  const double* coord, const int* /*lpoib*/, const int* /*bconi*/, const double* /*bconr*/,
                  const int* bface, const int* /*lfasu*/, double* area, double* result) {
  const double kp = kPlaKp, ks = kPlaKs;
  kprint("  --- exact error on plane wave difraction on a unit sphere  ");
  kprint("      kp ", kp);
  kprint("      ks ", ks);
  face_areas(ldf, ldc, nface, bface, coord, area);
  const Rule r = rule_of(kRulePoints);
  const Cols<const int> tri(bface, ldf);
  const Cols<const double> x(coord, ldc);
  for (int k = 0; k < 4; ++k) result[k] = 0.0;
  double domain = 0.0;
  for (int t = 1; t <= nface; ++t) {
    if (t % 1000 == 0) kprint("  ## 1000 faces dones ");
    const int* v = tri.col(t);
    if (v[0] <= 0) continue;
    double at_vertex[3 * kFieldWidth];
    // ks is passed before kp. Both are doubles, so the compiler would not notice a swap.
    for (int j = 0; j < 3; ++j) anal_cavity_(x.col(v[j]), ks, kp, at_vertex + kFieldWidth * j);
    const Cols<const double> f(at_vertex, kFieldWidth);
    // at_vertex holds just this triangle's three corners, so interpolation uses the local numbers
    // 1 to 3 instead of mesh vertices.
    const int local[3] = {1, 2, 3};
    double e[4] = {0, 0, 0, 0};
    for (int q = 0; q < r.n; ++q) {
      const double* l = r.pts + 3 * q;
      double p[3];
      for (int c = 0; c < 3; ++c) p[c] = l[0] * x(1 + c, v[0]) + l[1] * x(1 + c, v[1]) + l[2] * x(1 + c, v[2]);
      double u[kFieldWidth], uh[kFieldWidth];
      // The field is evaluated at the point on the flat triangle, not on the sphere, so the error
      // measured is that of interpolation alone.
      anal_cavity_(p, ks, kp, u);
      interpolate(f, local, l, uh);
      add_component_errors(r.w[q], u, uh, e);
      // Compares lengths only and is blind to phase: if uh were -u this term would be zero while
      // the component errors would not.
      const double dm = norm6(uh) - norm6(u);
      e[3] += r.w[q] * dm * dm;
    }
    for (int c = 0; c < 4; ++c) result[c] += area[t - 1] * e[c];
    domain += area[t - 1];
  }
  print_results(domain, result, 4, npoin);
}

void am_caverror_(int ldc, int ldf, int /*ldbi*/, int /*ldbr*/, int /*npoin*/, int /*nbpoi*/, int nface,
                  const double* coord, const int* /*lpoib*/, const int* /*bconi*/, const double* /*bconr*/,
                  const double* field1, const double* field2, const int* bface, const int* /*lfasu*/, double* area,
                  double* result, int count) {
  face_areas(ldf, ldc, nface, bface, coord, area);
  const Rule r = rule_of(kRulePoints);
  const Cols<const int> tri(bface, ldf);
  const Cols<const double> f1(field1, kFieldWidth), f2(field2, kFieldWidth);
  for (int k = 0; k < 4; ++k) result[k] = 0.0;
  double domain = 0.0;
  for (int t = 1; t <= nface; ++t) {
    const int* v = tri.col(t);
    if (v[0] <= 0) continue;
    double e[4] = {0, 0, 0, 0};
    for (int q = 0; q < r.n; ++q) {
      const double* l = r.pts + 3 * q;
      double a[kFieldWidth], b[kFieldWidth], d[kFieldWidth];
      interpolate(f1, v, l, a);
      interpolate(f2, v, l, b);
      // Interpolation is linear, so this equals interpolating the difference of the two vertex
      // fields, up to rounding.
      for (int k = 0; k < kFieldWidth; ++k) d[k] = a[k] - b[k];
      for (int c = 0; c < 3; ++c) e[c] += r.w[q] * (d[2 * c] * d[2 * c] + d[2 * c + 1] * d[2 * c + 1]);
      e[3] += r.w[q] * norm6(d);
    }
    for (int c = 0; c < 4; ++c) result[c] += area[t - 1] * e[c];
    domain += area[t - 1];
  }
  print_results(domain, result, 4, count);
}

void am_srfsrfi(Parser opt) {
  ModeParserGuard pg{&opt};
  std::unique_ptr<msh> m = read_road_mesh(opt);
  // This has to precede the measure, which reads the solution without checking its presence or
  // width.
  check_field_width(*m);
  run_cavity(*m);
}

void am_srfpla(Parser opt) {
  ModeParserGuard pg{&opt};
  std::unique_ptr<msh> m = read_road_mesh(opt);
  run_plane_wave(*m);
}

// The analytic test on the cube is not built: the run says so before it reads anything and ends
// as a plain stop.
void am_srfiexa(Parser opt) {
  ModeParserGuard pg{&opt};
  std::printf("  ## ERROR: VARDO.A: THE ANALYTIC TEST ON THE CUBE (-err-cube) IS NOT BUILT \n");
  std::fflush(stdout);
  vardoa_internalexit_();
}

void vardoa_module(Parser opt) {
  // Each mode other than 1 and 2 lands in the cube branch, which ends the run.
  switch (opt.testMode) {
    case 1: am_srfsrfi(opt); break;
    case 2: am_srfpla(opt); break;
    default: am_srfiexa(opt); break;
  }
}
