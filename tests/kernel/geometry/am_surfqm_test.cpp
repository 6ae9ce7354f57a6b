// Quadric fits of the boundary surface: sheet metrics from the fitted curvature, intersected over
// the sheets of a vertex.
#include "kernel/geometry/am_surfqm.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/surf.hpp"
#include "kernel/quality/am_metric.hpp"

namespace {

// u^T M u for a metric in the layout (m11, m12, m13, m22, m23, m33).
double qm_along(const double* m, const double* u) {
  return m[0] * u[0] * u[0] + m[3] * u[1] * u[1] + m[5] * u[2] * u[2] +
         2.0 * (m[1] * u[0] * u[1] + m[2] * u[0] * u[2] + m[4] * u[1] * u[2]);
}
double qm_size(const double* m, const double* u) { return 1.0 / std::sqrt(qm_along(m, u)); }

// The graph z = f(x, y) over the square [-1, 1]^2 cut into n x n cells, two triangles a cell; the
// triangles get ref(centroid x, centroid y).
void qm_graph(fixtures::SurfDB& db, int n, const std::function<double(double, double)>& f,
                   const std::function<int(double, double)>& ref) {
  std::vector<std::array<double, 3>> pts;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const double x = -1.0 + 2.0 * i / n, y = -1.0 + 2.0 * j / n;
      pts.push_back({x, y, f(x, y)});
    }
  std::vector<std::array<int, 4>> tris;
  auto id = [n](int i, int j) { return j * (n + 1) + i + 1; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double cx = -1.0 + 2.0 * (i + 0.5) / n, cy = -1.0 + 2.0 * (j + 0.5) / n;
      const int r = ref(cx, cy);
      tris.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1), r});
      tris.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1), r});
    }
  fixtures::build_surface(db, pts, tris);
  fixtures::read_stage(db, 0, 160.0, 0);
}

// An open tube of radius R around the z axis: na vertices a ring, nz + 1 rings spaced dz.
void qm_tube(fixtures::SurfDB& db, double R, int na, int nz, double dz) {
  std::vector<std::array<double, 3>> pts;
  for (int k = 0; k <= nz; ++k)
    for (int i = 0; i < na; ++i) {
      const double a = 2.0 * M_PI * i / na;
      pts.push_back({R * std::cos(a), R * std::sin(a), k * dz});
    }
  std::vector<std::array<int, 4>> tris;
  auto id = [na](int i, int k) { return k * na + (i % na) + 1; };
  for (int k = 0; k < nz; ++k)
    for (int i = 0; i < na; ++i) {
      tris.push_back({id(i, k), id(i + 1, k), id(i + 1, k + 1), 1});
      tris.push_back({id(i, k), id(i + 1, k + 1), id(i, k + 1), 1});
    }
  fixtures::build_surface(db, pts, tris);
  fixtures::read_stage(db, 0, 160.0, 0);
}

// The same tube with every other ring turned by half a step (triangles that lean across the
// rings, as a mesher's are), open at its two rims.
void qm_staggered_tube(fixtures::SurfDB& db, double R, int na, int nz, double dz) {
  std::vector<std::array<double, 3>> pts;
  for (int k = 0; k <= nz; ++k)
    for (int i = 0; i < na; ++i) {
      const double a = 2.0 * M_PI * (i + 0.5 * (k % 2)) / na;
      pts.push_back({R * std::cos(a), R * std::sin(a), k * dz});
    }
  std::vector<std::array<int, 4>> tris;
  auto id = [na](int i, int k) { return k * na + (i % na) + 1; };
  for (int k = 0; k < nz; ++k)
    for (int i = 0; i < na; ++i) {
      if (k % 2 == 0) {
        tris.push_back({id(i, k), id(i + 1, k), id(i, k + 1), 1});
        tris.push_back({id(i + 1, k), id(i + 1, k + 1), id(i, k + 1), 1});
      } else {
        tris.push_back({id(i, k), id(i + 1, k), id(i + 1, k + 1), 1});
        tris.push_back({id(i, k), id(i + 1, k + 1), id(i, k + 1), 1});
      }
    }
  fixtures::build_surface(db, pts, tris);
  fixtures::read_stage(db, 0, 160.0, 0);
}

// A triangle of vertex p.
int qm_triangle_of(fixtures::SurfDB& db, int p) {
  for (int f = 1; f <= db.nf; ++f)
    for (int i = 1; i <= 3; ++i)
      if (db.tris()(i, f) == p) return f;
  return 0;
}

// Makes the edge (a, b), a < b, a line edge of the table.
void qm_line_edge(fixtures::SurfDB& db, int a, int b) {
  vardoa_addHash3Table(db.mesh.efr, a, b, 1, 0);
  if (Hash3Item* e = vardoa_findHash3Table(db.mesh.efr, a, b)) e->typ = 1;
}

struct QmFit {
  double met[6] = {0, 0, 0, 0, 0, 0};
  double dev = -1.0, hgt = -1.0;
  int ierr = -1, nwarn = 0;
};

// surfqm0_ at vertex p with the given surface flags (all surfaces flagged when empty).
QmFit qm_fit(fixtures::SurfDB& db, int p, const SurfqmLaw& law, std::vector<int> flags = {}) {
  if (flags.empty()) flags.assign(std::size_t(db.nsurf), 2);
  QmFit r;
  // the stamps live on with the arrays: one counter for all the calls on db
  surfqm0_(db.mesh, db.xyz(), db.tris(), db.refs(), db.neigh(), db.nrm(), db.lpb(), Vec1<int>(db.pmark.data()),
           Vec1<int>(db.fmark.data()), db.fcount, db.nsurf, Vec1<const int>(flags.data()), p, qm_triangle_of(db, p), law,
           r.met, r.dev, r.hgt, r.nwarn, r.ierr);
  return r;
}

SurfqmLaw qm_law(double hmax, double eps, int aniso = 1) {
  SurfqmLaw l;
  l.m0 = 1.0 / (hmax * hmax);
  l.eps = eps;
  l.hmax = hmax;
  l.law = aniso;
  return l;
}

void qm_iso(const double* met, double m0, const char* what) {
  const double iso[6] = {m0, 0, 0, m0, 0, m0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(met[i], iso[i], 1e-12 * m0) << what << " entry " << i;
}

}  // namespace

TEST(SurfQm, PlaneAndTooFewNeighboursGiveTheBaseMetric) {
  {
    fixtures::SurfDB db;
    qm_graph(db, 4, [](double, double) { return 0.0; }, [](double, double) { return 1; });
    const QmFit r = qm_fit(db, 13, qm_law(3.0, 0.01));  // the centre (0, 0, 0)
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(r.hgt, 0.0);
    qm_iso(r.met, 1.0 / 9.0, "plane");
  }
  {
    // The apex of a three-sided cap: three neighbours only, the fit is empty.
    fixtures::SurfDB db;
    fixtures::build_surface(db, {{0, 0, 1}, {1, 0, 0}, {-0.5, 0.8, 0}, {-0.5, -0.8, 0}},
                            {{1, 2, 3, 1}, {1, 3, 4, 1}, {1, 4, 2, 1}});
    fixtures::read_stage(db, 0, 160.0, 0);
    const QmFit r = qm_fit(db, 1, qm_law(3.0, 0.01));
    EXPECT_EQ(r.ierr, 0);
    EXPECT_GT(r.hgt, 0.0);
    EXPECT_EQ(r.dev, 0.0);
    qm_iso(r.met, 1.0 / 9.0, "cap");
  }
}

TEST(SurfQm, CurvedSurfacesFollowTheChordRule) {
  // A sphere of radius R with eps = 1: every size is 2R (the fit is within a few per cent of the
  // true curvature on this mesh), clipped to hmax.
  const double R = 2.0;
  for (const double hmax : {10.0, 3.0}) {
    fixtures::SurfDB db;
    fixtures::sphere_surface(db, 3);
    for (double& c : db.coord) c *= R;
    fixtures::read_stage(db, 1, 160.0, 1);
    const double want = std::min(2.0 * R, hmax);
    for (int p : {1, 7, 50, 200}) {
      const QmFit r = qm_fit(db, p, qm_law(hmax, 1.0));
      ASSERT_EQ(r.ierr, 0) << p;
      const double* x = db.xyz().col(p);
      double n[3] = {x[0] / R, x[1] / R, x[2] / R}, t[3];
      // any tangent direction
      const double a[3] = {n[1] - n[2], n[2] - n[0], n[0] - n[1]};
      const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
      for (int c = 0; c < 3; ++c) t[c] = a[c] / la;
      EXPECT_NEAR(qm_size(r.met, t), want, 0.05 * want) << "sphere vertex " << p << " hmax " << hmax;
      EXPECT_NEAR(qm_size(r.met, n), want, 0.05 * want) << "sphere vertex " << p;
      EXPECT_GT(r.hgt, 0.0);
      EXPECT_LT(r.dev, r.hgt);
    }
  }
  // A tube of radius R: the chord size around, hmax qm_along the axis (anisotropic law); hmax
  // everywhere with the isotropic law.
  const double eps = 0.01, hmax = 5.0;
  fixtures::SurfDB db;
  qm_tube(db, R, 48, 4, 0.3);
  const int p = 2 * 48 + 1;  // (R, 0, 0.6) on the middle ring
  const double around[3] = {0, 1, 0}, axis[3] = {0, 0, 1};
  const double chord = 2.0 * R * std::sqrt(eps * (2.0 - eps));
  const QmFit an = qm_fit(db, p, qm_law(hmax, eps, 1));
  ASSERT_EQ(an.ierr, 0);
  EXPECT_NEAR(qm_size(an.met, around), chord, 0.01 * chord);
  EXPECT_NEAR(qm_size(an.met, axis), hmax, 1e-9 * hmax);
  const QmFit is = qm_fit(db, p, qm_law(hmax, eps, 0));
  ASSERT_EQ(is.ierr, 0);
  qm_iso(is.met, 1.0 / (hmax * hmax), "tube, isotropic law");
}

TEST(SurfQm, RimOfATubeGetsTheAxialSizeOfItsWall) {
  // The rims of a tube whose triangles lean across the rings: the sheet of a rim vertex lies on
  // one side of the rim, and its neighbours above the rim sit off the tangent plane of the leaning
  // facets. That tilt is no axial curvature: a rim vertex gets the chord size around and an axial
  // size as large as a vertex inside the wall (fitted as a curvature, the tilt gave an axial size
  // of two ring spacings, a ninth of the wall's).
  const double R = 0.5, eps = 0.01, hmax = 5.0, chord = 2.0 * R * std::sqrt(eps * (2.0 - eps));
  const double around[3] = {0, 1, 0}, axis[3] = {0, 0, 1};
  fixtures::SurfDB db;
  const int na = 24, nz = 4;
  qm_staggered_tube(db, R, na, nz, 0.1);
  const QmFit wall = qm_fit(db, 2 * na + 1, qm_law(hmax, eps, 1));  // (R, 0, 0.2) inside the wall
  ASSERT_EQ(wall.ierr, 0);
  EXPECT_NEAR(qm_size(wall.met, around), chord, 0.05 * chord);
  EXPECT_GT(qm_size(wall.met, axis), 0.3 * hmax);
  for (const int p : {1, nz * na + 1}) {  // (R, 0, 0) on the lower rim, (R, 0, 0.4) on the upper one
    const QmFit r = qm_fit(db, p, qm_law(hmax, eps, 1));
    ASSERT_EQ(r.ierr, 0) << p;
    EXPECT_NEAR(qm_size(r.met, around), chord, 0.05 * chord) << p;
    EXPECT_GT(qm_size(r.met, axis), 0.9 * qm_size(wall.met, axis)) << p;
  }
}

TEST(SurfQm, SeamInsideOneSurfaceBoundsNoSheet) {
  // A tube whose column of vertices at angle 0 is a line of the input (the seam of a closed model
  // surface): a seam vertex gets the chord size around, as a vertex beside it does. Fitted on one
  // side of the seam, the tilt across it took the place of the curvature around and the size
  // around reached hmax.
  const double R = 0.5, eps = 0.01, hmax = 5.0, chord = 2.0 * R * std::sqrt(eps * (2.0 - eps));
  const double around[3] = {0, 1, 0};
  const int na = 24, nz = 4;
  fixtures::SurfDB db;
  qm_tube(db, R, na, nz, 0.1);
  for (int k = 0; k < nz; ++k) qm_line_edge(db, k * na + 1, (k + 1) * na + 1);
  ASSERT_EQ(db.edge_type(2 * na + 1, 3 * na + 1), 1);
  const QmFit seam = qm_fit(db, 2 * na + 1, qm_law(hmax, eps, 1));  // (R, 0, 0.2)
  ASSERT_EQ(seam.ierr, 0);
  EXPECT_NEAR(qm_size(seam.met, around), chord, 0.05 * chord);
  // A fold of one surface (slopes 0.6 and -0.6 across y = 0) listed as a line still parts its
  // sheets: the metric is the intersection of the two one-sided fits, as across two surfaces.
  auto fold = [](double x, double y) { return 0.3 * x * x + (y > 0 ? 0.6 * y : -0.6 * y + 0.8 * y * y); };
  fixtures::SurfDB two, one;
  qm_graph(two, 8, fold, [](double, double y) { return y > 0 ? 1 : 2; });
  qm_graph(one, 8, fold, [](double, double) { return 1; });
  for (int i = 0; i < 8; ++i) qm_line_edge(one, 4 * 9 + i + 1, 4 * 9 + i + 2);
  const int p = 4 * 9 + 5;
  const QmFit a = qm_fit(two, p, qm_law(10.0, eps)), b = qm_fit(one, p, qm_law(10.0, eps));
  ASSERT_EQ(a.ierr, 0);
  ASSERT_EQ(b.ierr, 0);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(b.met[i], a.met[i], 1e-9 * std::fabs(a.met[0])) << i;
}

TEST(SurfQm, RidgeVertexIntersectsTheMetricsOfItsSheets) {
  // Two graph sheets meeting qm_along the ridge y = 0 (slopes +0.6 and -0.6 across it): sheet 1
  // (y > 0, reference 1) is curved qm_along x only, sheet 2 (y < 0, reference 2) qm_along x and y.
  fixtures::SurfDB db;
  qm_graph(
      db, 8, [](double x, double y) { return 0.3 * x * x + (y > 0 ? 0.6 * y : -0.6 * y + 0.8 * y * y); },
      [](double, double y) { return y > 0 ? 1 : 2; });
  const int p = 4 * 9 + 5;  // (0, 0) on the ridge
  ASSERT_EQ(db.edge_type(p, p + 1), 1);
  const SurfqmLaw law = qm_law(10.0, 0.01);
  const QmFit both = qm_fit(db, p, law, {2, 2});
  const QmFit one = qm_fit(db, p, law, {2, 0});
  const QmFit two = qm_fit(db, p, law, {0, 2});
  ASSERT_EQ(both.ierr, 0);
  ASSERT_EQ(one.ierr, 0);
  ASSERT_EQ(two.ierr, 0);
  double want[6];
  int incl = 0;
  ASSERT_EQ(intermet3_(one.met, two.met, want, incl), 0);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(both.met[i], want[i], 1e-9 * std::fabs(want[0])) << i;
  // Each sheet adds to the other: the intersection is finer than either qm_along some direction.
  const double e[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  bool finer1 = false, finer2 = false;
  for (const auto& u : e) {
    finer1 = finer1 || qm_along(both.met, u) > 1.01 * qm_along(one.met, u);
    finer2 = finer2 || qm_along(both.met, u) > 1.01 * qm_along(two.met, u);
  }
  EXPECT_TRUE(finer1);
  EXPECT_TRUE(finer2);
}

TEST(SurfQm, Failures) {
  fixtures::SurfDB db;
  qm_graph(db, 2, [](double x, double y) { return 0.2 * (x * x + y * y); }, [](double, double) { return 1; });
  const SurfqmLaw law = qm_law(2.0, 0.01);
  double met[6], dev = 0, hgt = 0;
  int nwarn = 0, ierr = 0;
  StampCounter counter;
  std::vector<int> flags = {2};
  auto call = [&](int p, int k) {
    return capture::output_of([&] {
      surfqm0_(db.mesh, db.xyz(), db.tris(), db.refs(), db.neigh(), db.nrm(), db.lpb(), Vec1<int>(db.pmark.data()),
               Vec1<int>(db.fmark.data()), counter, db.nsurf, Vec1<const int>(flags.data()), p, k, law, met, dev, hgt,
               nwarn, ierr);
    });
  };
  // A triangle that does not hold the vertex.
  const int far = 1;  // (-1, -1) lies only in the first cell's triangles
  int k = 0;
  for (int f = 1; f <= db.nf && k == 0; ++f)
    if (tri_vertex_pos(db.tris(), f, far) == 0) k = f;
  std::string out = call(far, k);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("  ## ERROR: SURFQM0: INVALID FACE FOR POINT "), std::string::npos) << out;
  qm_iso(met, 0.25, "invalid face");
  // A vertex without boundary point.
  db.lpoib[4] = 0;
  out = call(5, qm_triangle_of(db, 5));
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find(" IS NOT A BDRY POINT "), std::string::npos) << out;
  // An unflagged surface: nothing is fitted.
  db.lpoib[4] = 5;
  flags[0] = 0;
  call(5, qm_triangle_of(db, 5));
  EXPECT_EQ(ierr, 0);
  qm_iso(met, 0.25, "unflagged");
}

TEST(SurfQm, RankDeficientRowsKeepTheBaseMetricWithAWarning) {
  // Four neighbours on the axes of the tangent frame of (0, 0, 1): the u v column of the fit is zero.
  fixtures::SurfDB db;
  fixtures::build_surface(db, {{0, 0, 0}, {1, 0, -0.2}, {0, 1, -0.2}, {-1, 0, -0.2}, {0, -1, -0.2}},
                          {{1, 2, 3, 1}, {1, 3, 4, 1}, {1, 4, 5, 1}, {1, 5, 2, 1}});
  fixtures::read_stage(db, 0, 160.0, 0);
  QmFit r;
  const std::string out = capture::output_of([&] { r = qm_fit(db, 1, qm_law(4.0, 0.01)); });
  EXPECT_EQ(r.ierr, 4);
  EXPECT_NE(out.find("  ## WARNING: SURFQM1: LEAST-SQUARES FIT FAILED AT POINT "), std::string::npos) << out;
  qm_iso(r.met, 1.0 / 16.0, "rank-deficient");
}

TEST(SurfQm, CurvatureRecordOfAQuadric) {
  // h = x1 u^2 + x2 v^2 in the frame (z, x, y): curvatures 2 x2 and 2 x1, |k1| <= |k2|.
  const double frame[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
  const double x[9] = {0.5, 0.1, 0, 0, 0, 0, 0, 0, 0}, uv[2] = {0, 0};
  double deriv[18], nor[3], curv[8];
  evalsurfqm1d3_(uv, frame, x, deriv);
  int ierr = -1;
  am_surfq1curv_(deriv, nor, curv, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(std::fabs(curv[0]), 0.2, 1e-14);
  EXPECT_NEAR(std::fabs(curv[4]), 1.0, 1e-14);
  EXPECT_NEAR(std::fabs(curv[2]), 1.0, 1e-14);  // d1 qm_along y
  EXPECT_NEAR(std::fabs(curv[5]), 1.0, 1e-14);  // d2 qm_along x
  EXPECT_NEAR(nor[2], 1.0, 1e-15);
  // The five-coefficient form agrees with the cubic one when the cubic terms are zero.
  const double c5[5] = {0.5, 0.1, 0.3, 0.2, -0.1}, x9[9] = {0.5, 0.1, 0.3, 0.2, -0.1, 0, 0, 0, 0}, q[2] = {0.4, -0.7};
  double d5[18], d9[18];
  evalsurfqm1_(q, frame, c5, d5);
  evalsurfqm1d3_(q, frame, x9, d9);
  for (int i = 0; i < 18; ++i) EXPECT_DOUBLE_EQ(d5[i], d9[i]) << i;
  // The compact metric: sizes 2 R sqrt(eps (2 - eps)) from each curvature, hmax qm_along the normal.
  const double eps = 0.01;
  double met[6];
  am_surfmet_(3, eps, 0.0, 50.0, deriv, met, nor, ierr);
  ASSERT_EQ(ierr, 0);
  const double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, ez[3] = {0, 0, 1};
  EXPECT_NEAR(qm_size(met, ex), 2.0 * std::sqrt(eps * (2 - eps)), 1e-12);
  EXPECT_NEAR(qm_size(met, ey), 2.0 * 5.0 * std::sqrt(eps * (2 - eps)), 1e-11);
  EXPECT_NEAR(qm_size(met, ez), 50.0, 1e-10);
  // Parallel tangents: degenerate.
  double bad[18] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  const std::string out = capture::output_of([&] { am_surfq1curv_(bad, nor, curv, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("  ## WARNING : AM_SURFQ1CURV: DEGENERATED SURFACE "), std::string::npos);
}
