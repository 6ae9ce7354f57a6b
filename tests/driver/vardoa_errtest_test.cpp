#include "driver/vardoa_errtest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "driver/anal_cavity.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/surf.hpp"
#include "meshio/gmflib.hpp"

using fixtures::run_vardo;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRexact = 0.0006600604884903915;
constexpr double kIexact = 0.01785856998986021;

// The number after the first "domain size" of a run's output (NaN when there is none).
double domain_size_in(const std::string& out) {
  const std::size_t p = out.find("domain size ");
  if (p == std::string::npos) return std::nan("");
  try {
    return std::stod(out.substr(p + 12));
  } catch (...) {
    return std::nan("");
  }
}

// The "  Error-final " line of a run's output: its count field (up to 9 blanks and digits) and its
// real fields (blanks, digits, a point and 8 decimals each); false when the line has another form.
struct FinalLine {
  std::string count;
  std::vector<std::string> reals;
};
bool error_final(const std::string& out, FinalLine& f) {
  const std::string key = "  Error-final ";
  const std::size_t b = out.find(key);
  const std::size_t e = b == std::string::npos ? b : out.find('\n', b);
  if (e == std::string::npos) return false;
  const std::string rest = out.substr(b + key.size(), e - b - key.size());
  const auto digit = [&rest](std::size_t i) { return i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; };
  std::size_t i = 0;
  while (i < rest.size() && rest[i] == ' ') ++i;
  std::size_t j = i;
  while (digit(j)) ++j;
  if (i > 9 || j == i) return false;
  f.count = rest.substr(0, j);
  f.reals.clear();
  while (j < rest.size()) {
    std::size_t k = j;
    while (k < rest.size() && rest[k] == ' ') ++k;
    std::size_t d = k;
    while (digit(d)) ++d;
    if (d == k || d >= rest.size() || rest[d] != '.') return false;
    std::size_t q = d + 1;
    while (digit(q)) ++q;
    if (q - d - 1 != 8) return false;
    f.reals.push_back(rest.substr(j, q - j));
    j = q;
  }
  return true;
}

// Integral of x^a y^b over the reference triangle (0,0) (1,0) (0,1): a! b! / (a + b + 2)!.
double monomial_integral(int a, int b) { return std::tgamma(a + 1) * std::tgamma(b + 1) / std::tgamma(a + b + 3); }

TEST(GaussTri, RulesIntegrateTheirDegreeExactly) {
  struct Case {
    int npt, degree;
  };
  for (const Case c : {Case{3, 2}, Case{7, 5}, Case{13, 7}}) {
    std::vector<double> pts(3 * std::size_t(c.npt)), w(std::size_t(c.npt));
    am_gausstri_(c.npt, 0, pts.data(), w.data());
    double sum = 0.0;
    for (int i = 0; i < c.npt; ++i) {
      sum += w[std::size_t(i)];
      const double* l = &pts[3 * std::size_t(i)];
      EXPECT_EQ(l[2], 1.0 - l[0] - l[1]);  // the third coordinate in double precision
      EXPECT_EQ(double(float(l[0])), l[0]);  // the first two single-precision values
      for (int k = 0; k < 3; ++k) EXPECT_GT(l[k], 0.0);
    }
    if (c.npt == 7) {
      EXPECT_DOUBLE_EQ(sum, 0.9999999701976776);
    }
    EXPECT_NEAR(sum, 1.0, 1e-7) << c.npt;
    // x = l2, y = l3 maps the rule onto the reference triangle (weights times its area 1/2)
    for (int a = 0; a <= c.degree; ++a)
      for (int b = 0; a + b <= c.degree; ++b) {
        double q = 0.0;
        for (int i = 0; i < c.npt; ++i)
          q += 0.5 * w[std::size_t(i)] * std::pow(pts[3 * std::size_t(i) + 1], a) * std::pow(pts[3 * std::size_t(i) + 2], b);
        EXPECT_NEAR(q, monomial_integral(a, b), 1e-7) << c.npt << " x^" << a << " y^" << b;
      }
  }
  double p[3] = {7, 7, 7}, w[1] = {7};
  am_gausstri_(4, 0, p, w);
  EXPECT_EQ(p[0], 7.0);
  EXPECT_EQ(w[0], 7.0);
}

TEST(CavityAmplitude, ClosedForms) {
  double u[2];
  am_uexact_(u, 0.0, 2.5, 0.0);
  EXPECT_DOUBLE_EQ(u[0], 1.0 / 10.0);
  EXPECT_EQ(u[1], 0.0);
  // the pressurised cavity's constants
  am_uexact_(u, 3 * kPi, 2.0, 3 * std::sqrt(3.0) * kPi);
  EXPECT_NEAR(u[0], kRexact, 1e-17);
  EXPECT_NEAR(u[1], kIexact, 1e-16);
}

TEST(Legendre, ValuesAndRange) {
  for (double x : {-1.0, -0.3, 0.0, 0.7, 1.0}) {
    EXPECT_EQ(pl_(x, 0), 1.0);
    EXPECT_EQ(pl_(x, 1), x);
    EXPECT_NEAR(pl_(x, 2), (3 * x * x - 1) / 2, 1e-15);
    EXPECT_NEAR(pl_(x, 7), std::legendre(7, x), 1e-13);
    EXPECT_NEAR(pl_(x, 500), std::legendre(500, x), 1e-10);
  }
  const std::string out = capture::output_of([] {
    EXPECT_TRUE(std::isnan(pl_(0.5, 501)));
    EXPECT_TRUE(std::isnan(pl_(0.5, -1)));
  });
  EXPECT_NE(out.find("  ## ERROR: PL: ORDER 501 OUTSIDE 0 TO 500 "), std::string::npos) << out;
  EXPECT_NE(out.find("  ## ERROR: PL: ORDER -1 OUTSIDE 0 TO 500 "), std::string::npos) << out;
}

constexpr double kKp = double(7.8539814949035645f);
constexpr double kKs = double(13.603495597839355f);

TEST(CavityField, AxisSymmetryAndContinuity) {
  double pole[6], south[6];
  const double np[3] = {0, 0, 1}, sp[3] = {0, 0, -1};
  anal_cavity_(np, kKs, kKp, pole);
  anal_cavity_(sp, kKs, kKp, south);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(pole[k], 0.0);
    EXPECT_EQ(south[k], 0.0);
  }
  EXPECT_GT(std::hypot(pole[4], pole[5]), 0.1);
  // near the axis the field tends to its value on the axis (there u_z = cos(theta) u_r = u_r)
  const double e = 1e-5;
  const double near[3] = {e, 0, std::sqrt(1 - e * e)};
  double un[6];
  anal_cavity_(near, kKs, kKp, un);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(un[k], pole[k], 1e-3) << k;
  // about the z axis the field turns with the point
  const double th = 1.1, ph = 0.4;
  const double a[3] = {std::sin(th), 0, std::cos(th)};
  const double b[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
  double ua[6], ub[6];
  anal_cavity_(a, kKs, kKp, ua);
  anal_cavity_(b, kKs, kKp, ub);
  EXPECT_NEAR(ua[2], 0.0, 1e-15);
  EXPECT_NEAR(ua[3], 0.0, 1e-15);
  for (int p = 0; p < 2; ++p) {
    EXPECT_NEAR(ub[0 + p], std::cos(ph) * ua[0 + p], 1e-12);
    EXPECT_NEAR(ub[2 + p], std::sin(ph) * ua[0 + p], 1e-12);
    EXPECT_NEAR(ub[4 + p], ua[4 + p], 1e-12);
  }
  // the scattered waves change the field
  double inc[6];
  anal_cavity_detail::field(a, kKs, kKp, false, inc);
  EXPECT_GT(std::fabs(inc[4] - ua[4]) + std::fabs(inc[5] - ua[5]), 1e-3);
}

TEST(CavityField, IncidentTermsGiveThePlaneWave) {
  // alone, the incident terms at the north pole are the plane wave e^(i kp z) of unit amplitude
  double u[6];
  const double np[3] = {0, 0, 1};
  anal_cavity_detail::field(np, kKs, kKp, false, u);
  EXPECT_NEAR(u[4], std::cos(kKp), 5e-8);
  EXPECT_NEAR(u[5], std::sin(kKp), 5e-8);
  // and at the equator, where the radial direction is x, u_x = 0 since the wave moves along z
  const double eq[3] = {1, 0, 0};
  anal_cavity_detail::field(eq, kKs, kKp, false, u);
  EXPECT_NEAR(u[0], 0.0, 5e-8);
  EXPECT_NEAR(u[1], 0.0, 5e-8);
  EXPECT_NEAR(u[4], 1.0, 5e-8);  // e^(i kp 0) along z
  EXPECT_NEAR(u[5], 0.0, 5e-8);
}

// Two triangles of the plane z = 0 with every vertex normal (0, 0, 1).
struct FlatPatch {
  std::vector<double> coord = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};
  std::vector<int> bface = {1, 2, 3, 0, 1, 3, 4, 0};
  std::vector<int> lfasu = {1, 1};
  std::vector<int> lpoib = {1, 2, 3, 4};
  std::vector<int> bconi = std::vector<int>(24, 0);
  std::vector<double> bconr = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<double> area = std::vector<double>(2, -1.0);
};

TEST(CavityError, FlatPatchAgainstClosedForms) {
  FlatPatch p;
  // the exact field -U n at every vertex: no error; no field at all: |U| times sqrt(area) along z
  std::vector<double> exact, zero(24, 0.0);
  for (int v = 0; v < 4; ++v) exact.insert(exact.end(), {0, 0, 0, 0, -kRexact, -kIexact});
  double res[3];
  std::string out = capture::output_of([&] {
    am_cavexact_(3, 4, 6, 5, 4, 4, 2, p.coord.data(), p.lpoib.data(), p.bconi.data(), p.bconr.data(), exact.data(),
                 p.bface.data(), p.lfasu.data(), p.area.data(), res);
  });
  EXPECT_EQ(p.area[0], 1.0);
  EXPECT_EQ(p.area[1], 1.0);
  for (double r : res) EXPECT_NEAR(r, 0.0, 1e-30);
  EXPECT_NE(out.find("  --- exact error on presurized cavity "), std::string::npos) << out;
  EXPECT_EQ(domain_size_in(out), 2.0) << out;
  EXPECT_NE(out.find("  Error-final          4  0.00000000  0.00000000  0.00000000\n"), std::string::npos) << out;
  out = capture::output_of([&] {
    am_cavexact_(3, 4, 6, 5, 4, 4, 2, p.coord.data(), p.lpoib.data(), p.bconi.data(), p.bconr.data(), zero.data(),
                 p.bface.data(), p.lfasu.data(), p.area.data(), res);
  });
  const double sum = 0.9999999701976776;  // the weights of the rule
  EXPECT_NEAR(res[0], 0.0, 1e-30);
  EXPECT_NEAR(res[2], 2 * sum * (kRexact * kRexact + kIexact * kIexact), 1e-15);
  // a skipped triangle (first vertex 0) adds nothing; the two-field measure of a field against
  // itself is 0, against zero the mean modulus
  p.bface[4] = 0;
  double r4[4];
  out = capture::output_of([&] {
    am_caverror_(3, 4, 6, 5, 4, 4, 2, p.coord.data(), p.lpoib.data(), p.bconi.data(), p.bconr.data(), exact.data(),
                 zero.data(), p.bface.data(), p.lfasu.data(), p.area.data(), r4, 17);
  });
  EXPECT_NEAR(r4[2], sum * (kRexact * kRexact + kIexact * kIexact), 1e-15);
  EXPECT_NEAR(r4[3], sum * std::hypot(kRexact, kIexact), 1e-12);
  EXPECT_NE(out.find("  Error-final         17"), std::string::npos) << out;
  EXPECT_EQ(domain_size_in(out), 1.0) << out;
}

// ---- the road, through the program ----------------------------------------------------------

// The unit sphere (icosahedron refined `levels` times) as a surface mesh, and the field -U n at its
// vertices (n the vertex itself) as a solution of `width` scalar fields.
void write_sphere_case(int levels, int width) {
  fixtures::SurfDB db;
  fixtures::sphere_surface(db, levels);
  fixtures::TetMesh m;
  for (int i = 0; i < db.np; ++i)
    m.add_vertex(db.coord[3 * std::size_t(i)], db.coord[3 * std::size_t(i) + 1], db.coord[3 * std::size_t(i) + 2]);
  for (int f = 0; f < db.nf; ++f)
    m.add_tri(db.bface[4 * std::size_t(f)], db.bface[4 * std::size_t(f) + 1], db.bface[4 * std::size_t(f) + 2]);
  ASSERT_TRUE(fixtures::write_mesh("sphere.mesh", m));
  std::vector<std::vector<double>> lines;
  for (int i = 0; i < db.np; ++i) {
    const double* x = &db.coord[3 * std::size_t(i)];
    std::vector<double> l = {-kRexact * x[0], -kIexact * x[0], -kRexact * x[1], -kIexact * x[1], -kRexact * x[2],
                             -kIexact * x[2]};
    l.resize(std::size_t(width), 0.0);
    lines.push_back(l);
  }
  readers::write_sol("sphere.sol", 2, 3, std::vector<int>(std::size_t(width), GmfSca), lines);
}

// The numbers after a label on one line of the log.
std::vector<double> numbers_after(const std::string& out, const std::string& label) {
  std::vector<double> v;
  const std::size_t p = out.find(label);
  if (p == std::string::npos) return v;
  const std::size_t e = out.find('\n', p);
  std::string rest = out.substr(p + label.size(), e - p - label.size());
  std::size_t pos = 0;
  while (pos < rest.size()) {
    std::size_t used = 0;
    try {
      v.push_back(std::stod(rest.substr(pos), &used));
    } catch (...) {
      break;
    }
    pos += used;
  }
  return v;
}

TEST(ErrSphere, PressurisedCavityErrorsTendToZero) {
  readers::InDir dir("errsphere");
  ASSERT_TRUE(dir.ok());
  double previous[3] = {1e30, 1e30, 1e30};
  double prev_gap = 1e30;
  for (int levels : {1, 2, 3}) {
    write_sphere_case(levels, 6);
    const fixtures::RunResult r = run_vardo("-in sphere.mesh -sol sphere.sol -err-sphere");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* line : {"  --- exact error on presurized cavity ", "      kp ", "      ks ", "      mu ",
                             "  rexact ", "  iexact ", "  maximal face aera ", "  minimal face aera ", "  unkno "})
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_NEAR(numbers_after(r.out, "  rexact ").at(0), kRexact, 1e-17);
    EXPECT_NEAR(numbers_after(r.out, "  iexact ").at(0), kIexact, 1e-16);
    const double domain = numbers_after(r.out, "\n  domain size ").at(0);
    EXPECT_LT(domain, 4 * kPi);  // inscribed triangles
    const double gap = 4 * kPi - domain;
    EXPECT_LT(gap, 0.3 * prev_gap) << levels;
    prev_gap = gap;
    const std::vector<double> err = numbers_after(r.out, "\n  error ");
    ASSERT_EQ(err.size(), 3u) << r.out;
    FinalLine fin;
    ASSERT_TRUE(error_final(r.out, fin)) << r.out;
    ASSERT_EQ(fin.reals.size(), 3u) << r.out;
    EXPECT_EQ(fin.count.size(), 10u);
    EXPECT_EQ(fin.reals[0].size() + fin.reals[1].size() + fin.reals[2].size(), 36u);
    EXPECT_EQ(std::stoi(fin.count), 10 * (1 << (2 * levels)) + 2);  // the vertex count
    for (int c = 0; c < 3; ++c) {
      EXPECT_LT(err[std::size_t(c)], 0.5 * previous[c]) << levels << " component " << c;
      previous[c] = err[std::size_t(c)];
    }
    EXPECT_NE(r.out.find("Thank you for using vardo.a"), std::string::npos);
  }
  EXPECT_LT(previous[0], 2.5e-4);  // about a tenth of the coarsest sphere's 1.6e-3
}

TEST(ErrSphere, SolutionOfAnotherWidthIsRefused) {
  readers::InDir dir("errsphere_width");
  ASSERT_TRUE(dir.ok());
  write_sphere_case(1, 5);
  fixtures::RunResult r = run_vardo("-in sphere.mesh -sol sphere.sol -err-sphere");
  EXPECT_EQ(r.status, 14) << r.out << r.err;
  EXPECT_NE(r.out.find("THE SOLUTION MUST HOLD 6 VALUES PER VERTEX"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Error-final"), std::string::npos);
  EXPECT_EQ(r.out.find("exact error"), std::string::npos);
  // no solution at all
  r = run_vardo("-in sphere.mesh -err-sphere");
  EXPECT_EQ(r.status, 14) << r.out << r.err;
  EXPECT_EQ(r.out.find("Error-final"), std::string::npos);
}

// A latitude-longitude sphere of 2 nphi (ntheta - 1) triangles.
void write_latlong_sphere(const char* name, int ntheta, int nphi) {
  fixtures::TetMesh m;
  const int north = m.add_vertex(0, 0, 1);
  for (int i = 1; i < ntheta; ++i)
    for (int j = 0; j < nphi; ++j) {
      const double th = kPi * i / ntheta, ph = 2 * kPi * j / nphi;
      m.add_vertex(std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th));
    }
  const int south = m.add_vertex(0, 0, -1);
  auto v = [&](int i, int j) { return 2 + (i - 1) * nphi + (j % nphi); };
  for (int j = 0; j < nphi; ++j) m.add_tri(north, v(1, j), v(1, j + 1));
  for (int i = 1; i < ntheta - 1; ++i)
    for (int j = 0; j < nphi; ++j) {
      m.add_tri(v(i, j), v(i + 1, j), v(i + 1, j + 1));
      m.add_tri(v(i, j), v(i + 1, j + 1), v(i, j + 1));
    }
  for (int j = 0; j < nphi; ++j) m.add_tri(south, v(ntheta - 1, j + 1), v(ntheta - 1, j));
  ASSERT_EQ(m.nf, 2 * nphi * (ntheta - 1));
  ASSERT_TRUE(fixtures::write_mesh(name, m));
}

TEST(ErrSphereDiff, PlaneWaveInterpolationError) {
  readers::InDir dir("errspherediff");
  ASSERT_TRUE(dir.ok());
  write_latlong_sphere("wave.mesh", 26, 50);  // 2500 triangles
  const fixtures::RunResult r = run_vardo("-in wave.mesh -err-sphere-diff");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  --- exact error on plane wave difraction on a unit sphere  "), std::string::npos) << r.out;
  EXPECT_EQ(capture::count_of(r.out, "  ## 1000 faces dones "), 2) << r.out;
  const double domain = numbers_after(r.out, "\n  domain size ").at(0);
  EXPECT_GT(domain, 0.98 * 4 * kPi);
  EXPECT_LT(domain, 4 * kPi);
  const std::vector<double> err = numbers_after(r.out, "\n  error ");
  ASSERT_EQ(err.size(), 4u) << r.out;
  for (double e : err) {
    EXPECT_TRUE(std::isfinite(e));
    EXPECT_GT(e, 0.0);
    EXPECT_LT(e, 1.0);
  }
  FinalLine fin;
  EXPECT_TRUE(error_final(r.out, fin) && fin.reals.size() == 4u) << r.out;
}

// The analytic test on the cube is not built: the run says so before reading anything and ends
// with the code of a plain stop.
TEST(ErrCube, SaysTheTestIsNotBuiltBeforeReadingAnything) {
  readers::InDir dir("errcube");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(fixtures::write_mesh("cube.mesh", fixtures::cube(2)));
  const fixtures::RunResult r = run_vardo("-in cube.mesh -err-cube");
  EXPECT_EQ(r.status, 13) << r.out << r.err;
  const std::size_t line = r.out.find("  ## ERROR: VARDO.A: THE ANALYTIC TEST ON THE CUBE (-err-cube) IS NOT BUILT ");
  ASSERT_NE(line, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("cube.mesh OPENED"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Thank you for using vardo.a", line), std::string::npos);
}

}  // namespace
