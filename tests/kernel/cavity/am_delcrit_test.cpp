// The Delaunay measures and insertion criteria of the older volume operators.
#include "kernel/cavity/am_delcrit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "fixtures/meshes.hpp"
#include "kernel/quality/am_metric.hpp"

namespace {

const double kId[6] = {1, 0, 0, 1, 0, 1};

// The regular tetrahedron on alternate corners of [-1, 1]^3 (centre 0, R^2 = 3), with one metric per
// vertex.
struct Regular {
  std::vector<double> xyz = {1, 1, 1, 1, -1, -1, -1, 1, -1, -1, -1, 1};
  std::vector<double> met = std::vector<double>(24, 0.0);
  const int tet[4] = {1, 2, 3, 4};
  explicit Regular(const double* m = kId) {
    for (int v = 0; v < 4; ++v)
      for (int k = 0; k < 6; ++k) met[std::size_t(6 * v + k)] = m[k];
  }
  Cols<const double> x() const { return Cols<const double>(xyz.data(), 3); }
  Cols<const double> mt() const { return Cols<const double>(met.data(), 6); }
};

// A random symmetric positive definite metric: R diag(l) R^T with eigenvalues in [0.1, 10].
void random_metric(std::mt19937& rng, double* m) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  double q[4] = {u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5};
  const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (double& c : q) c /= n;
  const double a = q[0], b = q[1], c = q[2], d = q[3];
  const double r[3][3] = {{a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)},
                          {2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)},
                          {2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d}};
  const double l[3] = {0.1 + 9.9 * u(rng), 0.1 + 9.9 * u(rng), 0.1 + 9.9 * u(rng)};
  double full[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) full[i][j] += r[i][k] * l[k] * r[j][k];
  const double s[6] = {full[0][0], full[0][1], full[0][2], full[1][1], full[1][2], full[2][2]};
  for (int k = 0; k < 6; ++k) m[k] = s[k];
}

double dist2(const double* a, const double* b, const double* m) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return tumu3_(d, m);
}

}  // namespace

TEST(DelCrit, Measures) {
  const Regular r;
  double z[3], r2 = 0.0;
  // the regular tetrahedron: centre at its centroid, R^2 its squared centroid-vertex distance
  delmeas0_(r.x(), r.tet, z, r2);
  for (double v : z) EXPECT_NEAR(v, 0.0, 1e-14);
  EXPECT_NEAR(r2, 3.0, 1e-13);
  delmeas_(r.x(), kId, r.tet, z, r2);
  EXPECT_NEAR(r2, 3.0, 1e-13);

  // delcritfull_: a vertex is on the sphere (ratio 1, inside by the tolerance); a scaled metric
  // changes neither the ratio nor criani_'s answer
  for (const double scale : {1.0, 0.01, 40.0}) {
    const double m[6] = {scale, 0, 0, scale, 0, scale};
    const Regular s(m);
    double ratio = 0.0, msum[6];
    int answer = 1;
    delcritfull_(s.x(), s.mt(), &s.xyz[3], m, s.tet, ratio, z, r2, msum, answer);
    EXPECT_NEAR(ratio, 1.0, 1e-12) << scale;
    EXPECT_EQ(answer, -1) << scale;
    // criani_: the vertex (-1, -1, 1) itself is on the sphere (-1), the far point 5 outside (0)
    std::vector<double> xyz = s.xyz, met = s.met;
    xyz.insert(xyz.end(), {5, 0, 0});
    met.insert(met.end(), m, m + 6);
    int a = 1;
    criani_(4, s.tet, Cols<const double>(xyz.data(), 3), Cols<const double>(met.data(), 6), a);
    EXPECT_EQ(a, -1) << scale;
    criani_(5, s.tet, Cols<const double>(xyz.data(), 3), Cols<const double>(met.data(), 6), a);
    EXPECT_EQ(a, 0) << scale;
  }

  // delcrit0_ with the identity agrees with delcritfull_'s answer; with a stretched metric both
  // sides of its comparison are measured in that metric: the same point and tetrahedron stretched
  // together along x give the same answer
  {
    const double inside[3] = {0.5, 0.2, -0.1}, outside[3] = {1.9, 0.0, 0.0};
    for (const double* p : {inside, outside}) {
      int a0 = 1, af = 1;
      double ratio = 0.0, msum[6];
      delcrit0_(r.x(), p, kId, r.tet, a0);
      delcritfull_(r.x(), r.mt(), p, kId, r.tet, ratio, z, r2, msum, af);
      EXPECT_EQ(a0, af);
      const double stretch[6] = {1e-4, 0, 0, 1, 0, 1};
      std::vector<double> wide = r.xyz;
      for (int v = 0; v < 4; ++v) wide[std::size_t(3 * v)] *= 100.0;
      const double pw[3] = {100.0 * p[0], p[1], p[2]};
      int aw = 1;
      delcrit0_(Cols<const double>(wide.data(), 3), pw, stretch, r.tet, aw);
      EXPECT_EQ(aw, a0);
    }
  }

  // sizecrit_: strictly closer than unit length to the centroid
  {
    const double at1[3] = {1.0, 0.0, 0.0}, near[3] = {0.5, 0.5, 0.0};
    int a = 1;
    sizecrit_(r.x(), r.tet, at1, kId, a);
    EXPECT_EQ(a, 0);
    sizecrit_(r.x(), r.tet, near, kId, a);
    EXPECT_EQ(a, -1);
  }

  // inserfac_ around the ball of centre 0 and radius 1
  {
    const double o[3] = {0, 0, 0};
    struct Case {
      const char* what;
      double p[3][3];
      int answer;
    } cases[] = {
        {"inside", {{0.1, 0, 0}, {0, 0.1, 0}, {0, 0, 0.1}}, -1},
        {"crossing vertices", {{0.1, 0, 0}, {3, 0, 0}, {0, 3, 0}}, -1},
        {"edge interior only", {{-2, 0.5, 0}, {2, 0.5, 0}, {0, 5, 0}}, -1},
        {"face interior only", {{-3, -3, 0.5}, {3, -3, 0.5}, {0, 3, 0.5}}, -1},
        {"far", {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}, 0},
    };
    for (const Case& c : cases) {
      int a = 1;
      inserfac_(o, c.p[0], c.p[1], c.p[2], kId, 1.0, a);
      EXPECT_EQ(a, c.answer) << c.what;
    }
  }

  // the extremum rules
  {
    double mn = 0.0, mx = 2.0;
    refineminmax1d_(mn, mx, 1.0, 1.0, 1.0);  // flat: nothing changes
    EXPECT_EQ(mn, 0.0);
    EXPECT_EQ(mx, 2.0);
    // f(s) = (s - 1)^2: the stationary point at s = 1, value 0, still taken
    mn = 0.5, mx = 2.0;
    refineminmax1d_(mn, mx, 4.0, 1.0, 0.0);
    EXPECT_EQ(mn, 0.0);
    EXPECT_EQ(mx, 2.0);
    // a maximum inside raises max
    mn = -1.0, mx = 0.0;
    refineminmax1d_(mn, mx, 0.0, 1.0, 0.0);
    EXPECT_EQ(mx, 1.0);
    // 2-D: f = (u - 0.5)^2 + v^2 has its stationary point (0.5, 0) on an edge: unchanged
    const auto f = [](double u, double v) { return (u - 0.5) * (u - 0.5) + v * v; };
    mn = 0.1, mx = 2.0;
    refineminmax2d_(mn, mx, f(0, 0), f(1, 0), f(0, 1), f(0.5, 0), f(0, 0.5), f(0.5, 0.5));
    EXPECT_EQ(mn, 0.1);
    // g = (u - 0.25)^2 + (v - 0.25)^2 - 0.01: its minimum -0.01 strictly inside
    const auto g = [](double u, double v) { return (u - 0.25) * (u - 0.25) + (v - 0.25) * (v - 0.25) - 0.01; };
    mn = 0.1, mx = 2.0;
    refineminmax2d_(mn, mx, g(0, 0), g(1, 0), g(0, 1), g(0.5, 0), g(0, 0.5), g(0.5, 0.5));
    EXPECT_NEAR(mn, -0.01, 1e-15);
  }

  // on random tetrahedra and metrics the centre is equidistant in M from the four vertices
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int draw = 0; draw < 500; ++draw) {
    std::vector<double> xyz(12);
    for (double& c : xyz) c = u(rng);
    double m[6];
    random_metric(rng, m);
    const int tet[4] = {1, 2, 3, 4};
    delmeas_(Cols<const double>(xyz.data(), 3), m, tet, z, r2);
    if (r2 == 0.0) continue;  // flat draw
    for (int v = 0; v < 4; ++v) EXPECT_NEAR(dist2(&xyz[std::size_t(3 * v)], z, m), r2, 1e-10 * r2) << draw;
  }
}

TEST(DelCrit, DeltagTagsTetrahedraThatAreNotDelaunay) {
  // two tetrahedra on a shared face: with the apexes far apart both are Delaunay; with one apex
  // inside the other's sphere both tag (the test is symmetric here), a deleted one stays 0
  std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.3, 0.3, 1, 0.3, 0.3, -1};
  std::vector<int> tm = {1, 2, 3, 4, 1, 3, 2, 5}, nb = {0, 0, 0, 2, 0, 0, 0, 1};
  std::vector<int> tag(3, 7);
  am_deltag_(Cols<const double>(xyz.data(), 3), Cols<const int>(tm.data(), 4), Cols<const int>(nb.data(), 4), 1, 2,
             Vec1<int>(tag.data()));
  EXPECT_EQ(tag[0], 0);
  EXPECT_EQ(tag[1], 0);
  xyz[14] = -0.05;  // apex 5 nearly on the face: inside the sphere of the first
  am_deltag_(Cols<const double>(xyz.data(), 3), Cols<const int>(tm.data(), 4), Cols<const int>(nb.data(), 4), 1, 2,
             Vec1<int>(tag.data()));
  EXPECT_EQ(tag[0], 1);
  tm[0] = -1;  // deleted
  am_deltag_(Cols<const double>(xyz.data(), 3), Cols<const int>(tm.data(), 4), Cols<const int>(nb.data(), 4), 1, 1,
             Vec1<int>(tag.data()));
  EXPECT_EQ(tag[0], 0);
}

namespace {

// |a|^2 in the metric m (6 values: xx, xy, xz, yy, yz, zz).
double norm2_in(const double* m, const double* a) {
  const double M[3][3] = {{m[0], m[1], m[2]}, {m[1], m[3], m[4]}, {m[2], m[4], m[5]}};
  double s = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += a[i] * M[i][j] * a[j];
  return s;
}

// The circumsphere of four points in the metric m, solved here: the centre z is as far from each
// point, (x_i - x_0)^T m z = (|x_i|^2_m - |x_0|^2_m) / 2 for i = 1, 2, 3, by Cramer's rule; false when
// the system is singular.
bool sphere_by_hand(const double* x, const double* m, double* z, double& r2) {
  const double M[3][3] = {{m[0], m[1], m[2]}, {m[1], m[3], m[4]}, {m[2], m[4], m[5]}};
  const auto q = [&](const double* a) { return norm2_in(m, a); };
  double A[3][3], b[3];
  for (int r = 0; r < 3; ++r) {
    const double* xi = x + 3 * (r + 1);
    for (int c = 0; c < 3; ++c) {
      A[r][c] = 0;
      for (int k = 0; k < 3; ++k) A[r][c] += (xi[k] - x[k]) * M[k][c];
    }
    b[r] = 0.5 * (q(xi) - q(x));
  }
  const auto det = [](const double (&a)[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(A);
  if (!(std::fabs(d) > 1e-14)) return false;
  for (int c = 0; c < 3; ++c) {
    double Ac[3][3];
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) Ac[r][k] = k == c ? b[r] : A[r][k];
    z[c] = det(Ac) / d;
  }
  const double d0[3] = {x[0] - z[0], x[1] - z[1], x[2] - z[2]};
  r2 = q(d0);
  return true;
}

}  // namespace

TEST(DelCrit, AgainstLive) {
  // delcritfull_ and the live delcrit_ (same summed metric, same bound) on random draws, both against
  // the sphere solved here in the plain sum of the five metrics; draws within rounding of the bound
  // are left out of the comparison with the sphere solved here
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int inside = 0, compared = 0;
  for (int draw = 0; draw < 10000; ++draw) {
    std::vector<double> xyz(12), met(24);
    for (double& c : xyz) c = u(rng);
    for (int v = 0; v < 4; ++v) random_metric(rng, &met[std::size_t(6 * v)]);
    double mp[6], p[3] = {u(rng), u(rng), u(rng)};
    random_metric(rng, mp);
    const int tet[4] = {1, 2, 3, 4};
    double ratio = 0.0, z[3], r2 = 0.0, msum[6];
    int full = 1, live = 1;
    delcritfull_(Cols<const double>(xyz.data(), 3), Cols<const double>(met.data(), 6), p, mp, tet, ratio, z, r2, msum,
                 full);
    delcrit_(Cols<const double>(xyz.data(), 3), Cols<const double>(met.data(), 6), p, mp, 1, 2, 3, 4, live);
    ASSERT_EQ(full, live) << draw;
    double sum[6], zh[3], r2h = 0.0;
    for (int k = 0; k < 6; ++k)
      sum[k] = mp[k] + met[std::size_t(k)] + met[std::size_t(6 + k)] + met[std::size_t(12 + k)] + met[std::size_t(18 + k)];
    if (!sphere_by_hand(xyz.data(), sum, zh, r2h) || !(r2h > 0)) continue;
    const double pz[3] = {p[0] - zh[0], p[1] - zh[1], p[2] - zh[2]};
    const double rh = norm2_in(sum, pz) / r2h;
    if (std::fabs(rh - 1.00000001) < 1e-6) continue;
    ++compared;
    ASSERT_EQ(live, rh <= 1.00000001 ? -1 : 0) << draw << " ratio " << rh;
    EXPECT_NEAR(ratio, rh, 1e-6 * std::max(1.0, rh)) << draw;
    inside += full == -1;
  }
  EXPECT_GT(compared, 9000);
  EXPECT_GT(inside, 100);
  EXPECT_LT(inside, 9900);
}

TEST(DelCrit, BadInput) {
  // a flat tetrahedron and a metric that is not finite: "not inside", a finite centre, never a NaN
  std::vector<double> flat = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  const int tet[4] = {1, 2, 3, 4};
  const double nan6[6] = {NAN, 0, 0, 1, 0, 1};
  std::vector<double> met(24, 0.0);
  for (int v = 0; v < 4; ++v) met[std::size_t(6 * v)] = met[std::size_t(6 * v + 3)] = met[std::size_t(6 * v + 5)] = 1;
  const Regular r;
  struct Case {
    const char* what;
    const std::vector<double>* xyz;
    const double* m;
  } cases[] = {{"flat", &flat, kId}, {"not finite", &r.xyz, nan6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Cols<const double> x(c.xyz->data(), 3);
    const double p[3] = {0.25, 0.25, 0.0};
    double z[3], r2 = 1.0, ratio = 0.0, msum[6];
    delmeas_(x, c.m, tet, z, r2);
    EXPECT_EQ(r2, 0.0);
    for (double v : z) EXPECT_TRUE(std::isfinite(v));
    int a = 1;
    delcrit0_(x, p, c.m, tet, a);
    EXPECT_EQ(a, 0);
    std::vector<double> m = met;
    for (int k = 0; k < 6; ++k) m[std::size_t(k)] = c.m[k];
    delcritfull_(x, Cols<const double>(m.data(), 6), p, c.m, tet, ratio, z, r2, msum, a);
    EXPECT_EQ(a, 0);
    EXPECT_FALSE(std::isnan(ratio));
    criani_(1, tet, x, Cols<const double>(m.data(), 6), a);
    EXPECT_EQ(a, 0);
  }
}
