/*
 * Checks the tangents that the line routines fit at mesh vertices: linqm2_ on three bare points,
 * linqm_ on the ridge vertices of a cube surface, linqm01_ and linqm02_ on pairs of points.
 * Expected values are rebuilt from the coordinates by plain vector arithmetic. Calls that may
 * print run inside captured, whose pair holds the printed text and a code: -1 when the call came
 * back, 13 when it stopped on coincident points.
 */
#include "kernel/geometry/am_linqm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/surf.hpp"

namespace {

using capture::captured;

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct Fit {
  double t[3][3];  // at A, M, B
  int ierr = -1;
  std::string out;
};

// The fit of A = point 1, M = point 2, B = point 3.
Fit fit(std::vector<double> c) {
  Fit f;
  f.out = captured([&] { linqm2_(Cols<const double>(c.data(), 3), 1, 2, 3, f.t[0], f.t[1], f.t[2], f.ierr); }).first;
  return f;
}

}  // namespace

TEST(LineQuadricFit, CasesOfThreeVertices) {
  const double a = 0.3, b = 0.2, R = 2.0;
  struct Case {
    const char* name;
    std::vector<double> c;  // A, M, B
    int ierr;
  };
  const Case cases[] = {
      {"collinear", {3, 1, 1, 2, 1, 1, 0.5, 1, 1}, 0},
      {"collinear, B beyond A", {3, 1, 1, 2, 1, 1, 4, 1, 1}, 0},
      {"circle", {R * std::cos(a), R * std::sin(a), 0, R, 0, 0, R * std::cos(b), -R * std::sin(b), 0}, 0},
      {"circle in space", {0, R * std::cos(a), R * std::sin(a), 0, R, 0, 0, R * std::cos(b), -R * std::sin(b)}, 0},
      {"A = M", {1, 2, 3, 1, 2, 3, 0, 0, 0}, 1},
      {"B = M", {0, 0, 0, 1, 2, 3, 1, 2, 3}, 1},
      {"right angle at M", {1, 0, 0, 0, 0, 0, 0, 1, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fit f = fit(c.c);
    EXPECT_EQ(f.ierr, c.ierr);
    const double* A = &c.c[0];
    const double* M = &c.c[3];
    const double* B = &c.c[6];
    double t[3], d[3];
    for (int i = 0; i < 3; ++i) {
      t[i] = A[i] - M[i];
      d[i] = B[i] - M[i];
    }
    const double lt = std::sqrt(dot(t, t));
    if (c.ierr != 0) {
      // A failed fit must still write its tangents, as null vectors; t has no initial value in
      // Fit, so this also catches a skipped write.
      for (const auto& v : f.t) EXPECT_EQ(dot(v, v), 0.0);
      if (lt == 0.0 || dot(d, d) == 0.0) {
        EXPECT_NE(f.out.find("  ## ERROR: LINQM2: POINTS TOO CLOSE "), std::string::npos);
        // The message names M (2) first, then the point that coincides with it: 1 for A, 3 for B.
        EXPECT_NE(f.out.find(lt == 0.0 ? "  POINTS            2           1" : "  POINTS            2           3"),
                  std::string::npos)
            << f.out;
      } else {
        // With a right angle at M, B projects onto M along the chord M A: d = (0,1,0), t =
        // (1,0,0), so xb = 0. Two points then share one abscissa and no parabola over the chord
        // passes through both.
        EXPECT_NE(f.out.find("  ## ERROR: GAUSS: SINGULAR MATRIX "), std::string::npos);
      }
      continue;
    }
    for (int i = 0; i < 3; ++i) t[i] /= lt;
    const double xb = dot(d, t);
    // Splitting d into xb along the chord and n across it gives the side on which B lies; n
    // vanishes when the points are collinear.
    double n[3] = {d[0] - xb * t[0], d[1] - xb * t[1], d[2] - xb * t[2]};
    const bool straight = dot(n, n) < 1e-20;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(dot(f.t[k], f.t[k]), 1.0, 1e-14);
      if (straight) {
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(f.t[k][i], -t[i]);  // from A towards M
      } else {
        // The signs are settled by B's side, not by the direction of travel: the parabola bends
        // between M and A, so tangents followed along the curve would have opposite signs across
        // the chord at these two points.
        EXPECT_GT(dot(f.t[k], n), 0.0) << k;  // towards B's side of the chord M A
      }
    }
    if (!straight) {
      // The parabola follows the circle: each tangent is nearly perpendicular to the radius.
      const double* P[3] = {A, M, B};
      for (int k = 0; k < 3; ++k) {
        double r[3] = {P[k][0], P[k][1], P[k][2]};
        // The circle is centred on the origin, so a point is its own radius vector and the
        // quotient is a cosine; 0.12 allows about 7 degrees of tilt, and the bound at M below
        // about 3.4.
        EXPECT_LT(std::fabs(dot(f.t[k], r)) / R, 0.12) << k;
      }
      EXPECT_LT(std::fabs(dot(f.t[1], M)) / R, 0.06);
    }
  }
}

TEST(LineQuadricFit, TangentAtALineVertexFromItsTwoLineNeighbours) {
  fixtures::SurfDB db;
  fixtures::cube_surface(db, 3);
  fixtures::read_stage(db, 1, 160.0, 1);
  const Cols<const double> x(db.coord.data(), 3);
  // Each ridge its own line reference: the free axis and the two sides it lies on.
  for (int v = 1; v <= db.np; ++v) {
    if (db.lpoib[std::size_t(v - 1)] == 0 || db.type_of_vertex(v) != 1) continue;  // inner grid nodes have none
    int ref = 1;
    for (int a = 1; a <= 3; ++a) {
      const double c = x(a, v);
      // Builds a base-3 code with a leading 1, one digit per axis. For a ridge with x free, y = 0,
      // z = 3: 1 -> 5 -> 15 -> 46. Ridges differ in at least one digit, so no two share a
      // reference.
      ref = 3 * ref + (c == 0 ? 0 : (c == 3 ? 1 : 2));
    }
    db.bci()(5, db.lpb()[v]) = ref;
  }
  std::vector<int> pst(std::size_t(db.np), 0);
  int n_line = 0, n_other = 0;
  for (int f = 1; f <= db.nf; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int p = db.tris()(k, f);
      int p1 = -1, p2 = -1, ierr = -1;
      // The nines make the null tangent expected at corners and side vertices a proof that linqm_
      // wrote it.
      double tan[3] = {9, 9, 9};
      const auto run = captured([&] {
        linqm_(x, db.tris(), db.neigh(), db.refs(), db.bci(), db.lpb(), Vec1<int>(pst.data()),
               Vec1<int>(db.fmark.data()), db.fcount, p, f, p1, p2, tan, ierr);
      });
      EXPECT_EQ(run.second, -1) << run.first;
      if (db.type_of_vertex(p) != 1) {
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(dot(tan, tan), 0.0);
        ++n_other;
        continue;
      }
      ++n_line;
      ASSERT_EQ(ierr, 0);
      // On a ridge of the cube: the two neighbours along the ridge, the tangent along it.
      double d[3];
      for (int i = 0; i < 3; ++i) d[i] = x(i + 1, p2) - x(i + 1, p1);
      const double l = std::sqrt(dot(d, d));
      // The cube has unit grid steps, so the neighbours before and after p on its ridge are 2
      // apart.
      EXPECT_NEAR(l, 2.0, 1e-14);
      // Which neighbour comes first is left open, hence the absolute value.
      EXPECT_NEAR(std::fabs(dot(tan, d)) / l, 1.0, 1e-14);
      EXPECT_NEAR(dot(tan, tan), 1.0, 1e-14);
    }
  // Without these counts the loop could pass while reaching only one of its two branches.
  EXPECT_GT(n_line, 0);
  EXPECT_GT(n_other, 0);
}

TEST(LineQuadricFit, UnitVectorBetweenTwoVertices) {
  // Points 1 and 2 differ by (3,4,0), of length 5, which gives 0.6 and 0.8; points 2 and 3
  // coincide to provoke the error.
  std::vector<double> c = {1, 1, 1, 4, 5, 1, 4, 5, 1};
  const Cols<const double> x(c.data(), 3);
  double u[3];
  int ierr = -1;
  linqm01_(x, 1, 2, u, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_DOUBLE_EQ(u[0], 0.6);
  EXPECT_DOUBLE_EQ(u[1], 0.8);
  linqm02_(x, 2, 1, u, ierr);
  EXPECT_DOUBLE_EQ(u[0], -0.6);
  for (int variant = 0; variant < 2; ++variant) {
    const auto run = captured([&] { (variant == 0 ? linqm01_ : linqm02_)(x, 2, 3, u, ierr); });
    EXPECT_EQ(run.second, 13);
    EXPECT_NE(run.first.find("  ## ERROR: LINQM01: POINTS TOO CLOSE "), std::string::npos);
    // Both variants report under the name LINQM01, but linqm02_ prints its two points in swapped
    // order.
    EXPECT_NE(run.first.find(variant == 0 ? "  POINTS            2           3" : "  POINTS            3           2"),
              std::string::npos)
        << run.first;
  }
}
