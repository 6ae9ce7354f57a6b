#include "kernel/quality/am_elmet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "support/uti_liblapack.hpp"

namespace {

using capture::count_of;
using capture::output_of;

// u^T M u for a 6-value metric.
double len2(const double* m, const double* u) {
  return m[0] * u[0] * u[0] + 2 * m[1] * u[0] * u[1] + 2 * m[2] * u[0] * u[2] + m[3] * u[1] * u[1] +
         2 * m[4] * u[1] * u[2] + m[5] * u[2] * u[2];
}

// The vertices of a regular tetrahedron of edge h (positive orientation), shifted by o.
std::vector<double> regular_tet(double h, double o = 0.0) {
  return {o, o, o, o + h, o, o, o + h / 2, o + h * std::sqrt(3.0) / 2, o,
          o + h / 2, o + h * std::sqrt(3.0) / 6, o + h * std::sqrt(2.0 / 3.0)};
}

TEST(ElementMetric, EveryEdgeOfATetrahedronIsUnitInItsMetric) {
  struct Case {
    std::vector<double> coord;
  };
  const Case cases[] = {
      {regular_tet(1.0)},
      {regular_tet(0.01, 3.0)},
      {{0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4}},
      {{0.3, -0.2, 1.1, 2.0, 0.1, 0.9, 0.7, 1.8, 1.3, 0.9, 0.6, 2.9}},
      {{0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1}},  // inverted: the same metric as its mirror
  };
  const int tet[4] = {1, 2, 3, 4};
  const int ed[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (const Case& c : cases) {
    double m[6];
    int ierr = -1;
    EXPECT_EQ(output_of([&] { btetmet_({c.coord.data(), 3}, tet, m, ierr); }), "");
    ASSERT_EQ(ierr, 0);
    for (const auto& e : ed) {
      const double* a = &c.coord[std::size_t(3 * e[0])];
      const double* b = &c.coord[std::size_t(3 * e[1])];
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      EXPECT_NEAR(len2(m, u), 1.0, 1e-12);
    }
  }
  // The regular tetrahedron of edge h: the isotropic 1/h^2.
  const double h = 0.25;
  const std::vector<double> x = regular_tet(h);
  double m[6];
  int ierr = -1;
  btetmet_({x.data(), 3}, tet, m, ierr);
  const double want[6] = {1 / (h * h), 0, 0, 1 / (h * h), 0, 1 / (h * h)};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(m[k], want[k], 1e-12) << k;
}

TEST(ElementMetric, FlatRepeatedOrDeletedTetrahedraLeaveTheOutput) {
  struct Case {
    std::vector<double> coord;
    std::vector<int> tet;
    bool message;
  };
  const Case cases[] = {
      {{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {1, 2, 3, 4}, true},  // all in z = 0
      {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 2, 4}, true},  // a repeated vertex
      {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 3, 4}, false}, // deleted
  };
  for (const Case& c : cases) {
    double m[6] = {-5, -5, -5, -5, -5, -5};
    int ierr = -1;
    const std::string out = output_of([&] { btetmet_({c.coord.data(), 3}, c.tet.data(), m, ierr); });
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(out.rfind("   ## ERROR: GAUSS: SINGULAR MATRIX ", 0) == 0, c.message) << out;
    if (!c.message) {
      EXPECT_EQ(out, "");
    }
    for (double v : m) EXPECT_EQ(v, -5.0);
  }
}

// The in-plane eigenvalues and the across-plane value of a face metric, with the plane's unit
// normal n: the metric restricted to the plane and n^T M n.
struct FaceSizes {
  double h1, h2, hn;
};
FaceSizes sizes_of(const double* m, const double* n, const double* t1) {
  double t2[3] = {n[1] * t1[2] - n[2] * t1[1], n[2] * t1[0] - n[0] * t1[2], n[0] * t1[1] - n[1] * t1[0]};
  auto form = [&](const double* u, const double* v) {
    return m[0] * u[0] * v[0] + m[1] * (u[0] * v[1] + u[1] * v[0]) + m[2] * (u[0] * v[2] + u[2] * v[0]) +
           m[3] * u[1] * v[1] + m[4] * (u[1] * v[2] + u[2] * v[1]) + m[5] * u[2] * v[2];
  };
  const double m2[3] = {form(t1, t1), form(t1, t2), form(t2, t2)};
  double lam[2], vec[4];
  EXPECT_EQ(eigen2_(m2, lam, vec), 0);
  EXPECT_NEAR(form(n, t1), 0.0, 1e-10);
  EXPECT_NEAR(form(n, t2), 0.0, 1e-10);
  return {1 / std::sqrt(lam[0]), 1 / std::sqrt(lam[1]), 1 / std::sqrt(form(n, n))};
}

TEST(ElementMetric, FaceMetricIsUnitInPlaneWithTheChosenNormalSize) {
  // An equilateral triangle of side h in a tilted plane, with hnor = h: the isotropic 1/h^2.
  const double h = 0.3;
  const double c = std::cos(0.4), s = std::sin(0.4);
  // Its vertices in the plane spanned by (1, 0, 0) and (0, c, s).
  const double xy[3][2] = {{0, 0}, {h, 0}, {h / 2, h * std::sqrt(3.0) / 2}};
  std::vector<double> coord;
  for (const auto& p : xy) coord.insert(coord.end(), {1 + p[0], 2 + c * p[1], -1 + s * p[1]});
  const std::vector<int> face = {1, 2, 3, 0};
  double m[6];
  int ierr = -1;
  EXPECT_EQ(output_of([&] { bfacemet_(1, {coord.data(), 3}, {face.data(), 4}, {m, 6}, h, ierr); }), "");
  EXPECT_EQ(ierr, 0);
  const double want[6] = {1 / (h * h), 0, 0, 1 / (h * h), 0, 1 / (h * h)};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(m[k], want[k], 1e-10) << k;

  // A stretched triangle (in-plane sizes differ): every edge unit, hnor choosing the normal size.
  const std::vector<double> tri = {0, 0, 0, 4, 0, 0, 1, 1, 0};
  const double n[3] = {0, 0, 1}, t1[3] = {1, 0, 0};
  struct Rule {
    double hnor;
    int pick;  // 0 smaller, 1 larger, 2 mean, 3 hnor itself
  };
  for (const Rule r : {Rule{-1, 0}, Rule{0, 0}, Rule{-2, 1}, Rule{-2.5, 1}, Rule{-3, 2}, Rule{-7, 2}, Rule{0.5, 3}}) {
    double mf[6];
    bfacemet_(1, {tri.data(), 3}, {face.data(), 4}, {mf, 6}, r.hnor, ierr);
    ASSERT_EQ(ierr, 0);
    for (const auto& e : {std::vector<double>{4, 0, 0}, {1, 1, 0}, {-3, 1, 0}})
      EXPECT_NEAR(len2(mf, e.data()), 1.0, 1e-12);
    const FaceSizes fs = sizes_of(mf, n, t1);
    const double lo = std::fmin(fs.h1, fs.h2), hi = std::fmax(fs.h1, fs.h2);
    ASSERT_GT(hi - lo, 0.1);
    const double want_hn[4] = {lo, hi, 0.5 * (lo + hi), r.hnor};
    EXPECT_NEAR(fs.hn, want_hn[r.pick], 1e-12) << r.hnor;
  }
}

TEST(ElementMetric, FaceListWithDeletedDegenerateAndValidFaces) {
  const std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0};
  // deleted; two equal vertices; collinear points; valid
  const std::vector<int> faces = {0, 2, 3, 0, 1, 2, 2, 0, 1, 2, 4, 0, 1, 2, 3, 0};
  std::vector<double> met(24, -5.0);
  int ierr = -1;
  const std::string out = output_of([&] { bfacemet_(4, {coord.data(), 3}, {faces.data(), 4}, {met.data(), 6}, -1, ierr); });
  EXPECT_EQ(ierr, 2);
  EXPECT_EQ(count_of(out, "   ## WARNING            2 INVALID/SLIVER FACES IN SURFACE METRIC \n"), 1) << out;
  const double id[6] = {1, 0, 0, 1, 0, 1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(met[std::size_t(k)], id[k]);
  for (int k = 6; k < 18; ++k) EXPECT_EQ(met[std::size_t(k)], -5.0);
  for (const auto& e : {std::vector<double>{1, 0, 0}, {0, 1, 0}, {-1, 1, 0}}) EXPECT_NEAR(len2(&met[18], e.data()), 1.0, 1e-12);

  // The variants test the same geometry: the bad faces keep their columns, the flag counts them.
  std::vector<double> ms(24, -5.0), mc(24, -5.0);
  const std::vector<double> size = {0.5, 0.25, 0.125, 2.0};
  EXPECT_EQ(output_of([&] { bfacemetsize_(4, {coord.data(), 3}, {faces.data(), 4}, {ms.data(), 6}, Vec1<const double>(size.data()), ierr); }), "");
  EXPECT_EQ(ierr, 2);
  for (int k = 6; k < 18; ++k) EXPECT_EQ(ms[std::size_t(k)], -5.0);
  const double n[3] = {0, 0, 1}, t1[3] = {1, 0, 0};
  EXPECT_NEAR(sizes_of(&ms[18], n, t1).hn, 0.5, 1e-12);  // the largest of the vertex sizes
  const std::string cart = output_of([&] { bfacemetcart_(4, {coord.data(), 3}, {faces.data(), 4}, {mc.data(), 6}, -1, ierr); });
  EXPECT_EQ(ierr, 2);
  for (int k = 6; k < 18; ++k) EXPECT_EQ(mc[std::size_t(k)], -5.0);
  EXPECT_EQ(count_of(cart, "\n"), 4) << cart;  // one solve: three rows and the right-hand side
  // With the unit edges along the axes the fifth powers change nothing on the first two edges.
  for (const auto& e : {std::vector<double>{1, 0, 0}, {0, 1, 0}}) EXPECT_NEAR(len2(&mc[18], e.data()), 1.0, 1e-12);
}

TEST(ElementMetric, TriangleWeightIsHalfTheSquaredCrossProduct) {
  const std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0};
  const int unit[3] = {1, 2, 3}, twice[3] = {4, 5, 6};
  EXPECT_DOUBLE_EQ(airtri3_({coord.data(), 3}, unit), 0.5);
  EXPECT_DOUBLE_EQ(airtri3_({coord.data(), 3}, twice), 8.0);  // sides doubled: sixteen times
}

}  // namespace
