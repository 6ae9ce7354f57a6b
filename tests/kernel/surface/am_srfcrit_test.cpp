/*
 * Checks three routines on single triangles: one finds the circumscribed circle of a triangle in a
 * given metric and plane, the other two decide whether a point conflicts with that circle.
 * Expected answers are worked out by hand or, for the first routine, verified through the equal
 * distances that define a centre. The same triangle holder feeds every test, handing out views of
 * its coordinates and of one metric per vertex. Outputs are preset to values no correct call
 * gives, so a result that was not written fails.
 */
#include "kernel/surface/am_srfcrit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Squared length of u in the metric m. The six entries are the upper triangle row by row (xx, xy,
// xz, yy, yz, zz), so each off-diagonal term is stored once and counted twice.
double qf(const double* m, const double* u) {
  return m[0] * u[0] * u[0] + m[3] * u[1] * u[1] + m[5] * u[2] * u[2] +
         2 * (m[1] * u[0] * u[1] + m[2] * u[0] * u[2] + m[4] * u[1] * u[2]);
}

// Owns the arrays behind its views, so it must outlive every use of xyz() and mets(). Vertex
// numbers in v start at 1.
struct Tri {
  std::vector<double> coord;
  std::vector<double> met;
  int v[3] = {1, 2, 3};
  Tri(std::vector<double> c, std::vector<double> m) : coord(std::move(c)), met(std::move(m)) {}
  Cols<const double> xyz() const { return {coord.data(), 3}; }
  Cols<const double> mets() const { return {met.data(), 6}; }
};

std::vector<double> same_metric(const double* m) {
  std::vector<double> v;
  for (int i = 0; i < 3; ++i) v.insert(v.end(), m, m + 6);
  return v;
}

constexpr double kIdent[6] = {1, 0, 0, 1, 0, 1};

}  // namespace

TEST(SrfCrit, CircumcentreIsEquidistantInItsMetricAndInThePlane) {
  const double aniso[6] = {4, 0.5, 0.1, 1, 0.2, 2};
  // Unit length: 0.04 + 0.01 + 0.95 = 1.
  const double tilted_n[3] = {0.2, 0.1, 0.97467943448089633};
  const double up[3] = {0, 0, 1};
  struct Case {
    const char* what;
    const double* m;
    const double* n;
  };
  const Tri t({0.1, 0.2, 0.3, 1.3, 0.1, 0.25, 0.4, 0.9, 0.35}, same_metric(kIdent));
  for (const Case c : {Case{"identity", kIdent, up}, Case{"anisotropic", aniso, up}, Case{"tilted plane", aniso, tilted_n}}) {
    double q[3], r2 = -1;
    dslmeas_(t.xyz(), c.m, c.n, t.v, q, r2);
    // Stops here on a radius that is not positive, since the tolerance below is relative to r2.
    ASSERT_GT(r2, 0) << c.what;
    for (int i = 0; i < 3; ++i) {
      const double* p = t.xyz().col(t.v[i]);
      const double d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
      EXPECT_NEAR(qf(c.m, d), r2, 1e-12 * r2) << c.what << " vertex " << i;
    }
    // The plane is the one through vertex 1 with normal n. It need not hold the other two
    // vertices: with n = e_z they lie at z = 0.25 and 0.35, vertex 1 at 0.3.
    const double* p1 = t.xyz().col(1);
    EXPECT_NEAR(c.n[0] * (q[0] - p1[0]) + c.n[1] * (q[1] - p1[1]) + c.n[2] * (q[2] - p1[2]), 0, 1e-14) << c.what;
  }
}

// The sum s adds four ratios, distance from x to the centre over the radius, one in the metric of
// x and one in that of each vertex. A point on the circle gives 1 each, hence the bound 4, which
// itself is no conflict.
TEST(SrfCrit, ConflictBelowTheSumFourNoConflictFromIt) {
  // The circle of (1,0,0) (0,1,0) (-1,0,0) in the plane z = 0 is the unit circle around the origin.
  const Tri t({1, 0, 0, 0, 1, 0, -1, 0, 0}, same_metric(kIdent));
  const double up[3] = {0, 0, 1};
  const double m2[6] = {4, 0, 0, 4, 0, 4};  // the circle has radius 1 in it too, distances doubled
  // In diag(1, 0.25, 1) the circle through the vertices has centre (0, -1.5) and radius 1.25.
  const std::vector<double> mixed = {1, 0, 0, 1, 0, 1, 1, 0, 0, 0.25, 0, 1, 1, 0, 0, 1, 0, 1};
  struct Case {
    const char* what;
    double x[3];
    const double* metx;
    std::vector<double> met;
    int want;
  };
  const Case cases[] = {
      {"at the circumcentre: s = 0", {0, 0, 0}, kIdent, same_metric(kIdent), -1},
      {"on the circumcircle: s = 4", {0, -1, 0}, kIdent, same_metric(kIdent), 0},
      {"inside: s < 4", {0.3, -0.5, 0}, kIdent, same_metric(kIdent), -1},
      {"outside: s > 4", {0, -1.2, 0}, kIdent, same_metric(kIdent), 0},
      {"above the centre, off the plane", {0, 0, 0.9}, kIdent, same_metric(kIdent), -1},
      {"scaled metrics leave the circle unchanged", {0, -0.99, 0}, m2, same_metric(m2), -1},
      {"the four metrics disagree, the sum decides: 1.2 + 1.2 + 0.12 + 1.2", {0, -1.2, 0}, kIdent, mixed, -1},
      {"the sum reaches 4 with the last vertex", {0, -1.4, 0}, kIdent, mixed, 0},
  };
  for (const auto& c : cases) {
    Tri tc({1, 0, 0, 0, 1, 0, -1, 0, 0}, c.met);
    // Neither answer (-1 conflict, 0 none), so an unwritten flag shows up.
    int flag = 7;
    dslcrit_(tc.xyz(), tc.mets(), c.x, c.metx, up, tc.v, flag);
    EXPECT_EQ(flag, c.want) << c.what;
  }
}

TEST(SrfCrit, DegenerateTriangleOrDirectionInItsPlaneIsNoConflictAndNoNaN) {
  const double up[3] = {0, 0, 1}, inplane[3] = {1, 0, 0};
  struct Case {
    const char* what;
    std::vector<double> coord;
    const double* n;
  };
  // In each case the equidistance conditions and the plane fail to fix one centre. In the last,
  // equal distance to vertices 1 and 2 asks for x = 0.5 while the plane is x = 0.
  const Case cases[] = {{"aligned vertices", {0, 0, 0, 1, 0, 0, 2, 0, 0}, up},
                        {"two equal vertices", {0, 0, 0, 1, 0, 0, 1, 0, 0}, up},
                        {"a point triangle", {0, 0, 0, 0, 0, 0, 0, 0, 0}, up},
                        {"direction in the triangle's plane", {0, 0, 0, 1, 0, 0, 0, 1, 0}, inplane}};
  for (const auto& c : cases) {
    const Tri t(c.coord, same_metric(kIdent));
    double q[3], r2 = -1;
    dslmeas_(t.xyz(), kIdent, c.n, t.v, q, r2);
    // A radius of exactly 0 marks the failure, hence the exact comparison.
    EXPECT_EQ(r2, 0.0) << c.what;
    for (double v : q) EXPECT_TRUE(std::isfinite(v)) << c.what;
    const double x[3] = {0.5, 0.0, 0.0};
    int flag = 7;
    dslcrit_(t.xyz(), t.mets(), x, kIdent, c.n, t.v, flag);
    EXPECT_EQ(flag, 0) << c.what;
  }
}

TEST(SrfCrit, TangentFrameCriterionTurnsEveryMetricIntoThePlaneOfThePoint) {
  // The unit circle of (1,0,0) (0,1,0) (-1,0,0) in the plane z = 0, the normal at X is e_z. A metric
  // diag(100, 1, 1) referred to e_x is, turned onto e_z, the identity in the plane.
  const double ex[3] = {1, 0, 0}, ez[3] = {0, 0, 1};
  const double big_x[6] = {100, 0, 0, 1, 0, 1}, thin_y[6] = {1, 0, 0, 0.01, 0, 1};
  struct Case {
    const char* what;
    const double* metx;
    const double* dirx;
    const double* metv;
    const double* norv;
    double x[3];
    int want, want_unturned;
  };
  // As given, each metric puts the centre at y = -49.5, so x = (0, -1.2) has ratio 48.3 / 50.5 =
  // 0.956 and s = 3.83, a conflict. Turning big_x from e_x onto e_z makes that ratio 1.2, which
  // reverses the answer in the first two cases.
  const Case cases[] = {
      {"the point's own turned metric puts it outside: rejected at once", big_x, ex, thin_y, ez, {0, -1.2, 0}, 0, -1},
      {"the vertices' turned metrics put it outside", thin_y, ez, big_x, ex, {0, -1.2, 0}, 0, -1},
      {"inside in every turned metric", big_x, ex, big_x, ex, {0, -0.5, 0}, -1, -1},
  };
  for (const auto& c : cases) {
    std::vector<double> met;
    for (int i = 0; i < 3; ++i) met.insert(met.end(), c.metv, c.metv + 6);
    const Tri t({1, 0, 0, 0, 1, 0, -1, 0, 0}, met);
    const std::vector<int> lpoib = {1, 2, 3};
    std::vector<double> bconr;
    // Five numbers per boundary point, with the normal in the last three.
    for (int i = 0; i < 3; ++i) bconr.insert(bconr.end(), {0, 0, c.norv[0], c.norv[1], c.norv[2]});
    int flag = 7;
    dslcritsrf_(t.xyz(), Vec1<const int>(lpoib.data()), Cols<const double>(bconr.data(), 5), t.mets(), c.x, c.metx,
                c.dirx, ez, t.v, flag);
    EXPECT_EQ(flag, c.want) << c.what;
    // The same input without turning shows that the directions, not the metrics alone, decide.
    dslcrit_(t.xyz(), t.mets(), c.x, c.metx, ez, t.v, flag);
    EXPECT_EQ(flag, c.want_unturned) << c.what << " (metrics as given)";
  }
}
