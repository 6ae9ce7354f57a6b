// The surface metric driver: the base field, approximation and recovery surfaces, the size factor,
// the tolerances and the propagation into the volume.
#include "metric/am_surfm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/surf.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo_refs.hpp"

namespace {

// The quadratic form of u in the metric m, packed as xx, xy, xz, yy, yz, zz; the off-diagonal
// entries count twice because only one of each pair is stored. For a unit u, 1 / sqrt of the
// result is the size along u; for an edge vector, sqrt of it is the edge's length in the metric.
double sm_along(const double* m, const double* u) {
  return m[0] * u[0] * u[0] + m[3] * u[1] * u[1] + m[5] * u[2] * u[2] +
         2.0 * (m[1] * u[0] * u[1] + m[2] * u[0] * u[2] + m[4] * u[1] * u[2]);
}

// A run of the driver on a boundary (and, when given, the tetrahedra of the same vertices).
struct SmRun {
  fixtures::SurfDB db;
  fixtures::TetMesh vol;
  std::vector<int> iopt = std::vector<int>(500, 0), base;
  std::vector<double> dopt = std::vector<double>(500, 0.0), met;
  std::vector<double> height, dist;
  std::vector<int> nearest;
  RefOptions ro;
  // Starts at -1, a value no test expects, so a driver that failed to set it would be noticed.
  int nflag = -1;
  std::string out;
  bool curved = false;  // the surface metric of a curved boundary (am_surfmp2_)

  // The starting options ask for an anisotropic metric with largest size 2 and size factor 1. The
  // tolerances and the normal size start at -1, which leaves them ungiven; a test overwrites what
  // it needs before go().
  SmRun() {
    at(iopt.data(), Iopt::anisotropic) = 1;
    at(iopt.data(), Iopt::thread_count) = 2;
    at(dopt.data(), Dopt::hmax) = 2.0;
    at(dopt.data(), Dopt::size_ratio) = 1.0;
    at(dopt.data(), Dopt::geometric_tolerance) = -1.0;
    at(dopt.data(), Dopt::angular_tolerance) = -1.0;
    at(dopt.data(), Dopt::normal_size) = -1.0;
  }
  // Runs the chosen driver once on the mesh held in db and vol. The mesh must be loaded first,
  // since the arrays are sized from db.np, and m and o only point into this object. Results are
  // prefilled with -1, so an entry the driver never wrote cannot pass for a valid size or
  // distance.
  void go() {
    const int np = db.np;
    met.assign(6 * std::size_t(np), -1.0);
    base.assign(std::size_t(np), 0);
    height.assign(std::size_t(np), -1.0);
    dist.assign(std::size_t(np), -1.0);
    nearest.assign(std::size_t(np), -1);
    SurfmMesh m;
    m.edges = &db.mesh;
    m.npoin = np, m.nelem = vol.ne, m.nface = db.nf, m.nbpoi = db.npoib, m.nsurf = db.nsurf;
    m.coord = db.xyz();
    m.intmat = Cols<const int>(vol.intmat.data(), 4);
    m.bface = db.tris();
    m.lfasu = db.refs();
    m.fsufa = db.neigh();
    m.norfa = db.nrm();
    m.bconi = db.bci();
    m.lpoib = db.lpb();
    m.base = Vec1<int>(base.data());
    SurfmOut o{height.data(), dist.data(), nearest.data()};
    out = capture::output_of([&] {
      // Both drivers are called through one expression, so they must keep the same signature. dopt
      // is passed writable because the driver may reset the size factor, which the tests read
      // afterwards.
      nflag = (curved ? am_surfmp2_ : am_surfm_)(&ro, Vec1<const int>(iopt.data()), Vec1<double>(dopt.data()), m,
                                                 Cols<double>(met.data(), 6), o);
    });
  }
  const double* at_vertex(int p) const { return met.data() + 6 * std::size_t(p - 1); }
  bool printed(const char* s) const { return out.find(s) != std::string::npos; }
};

// The volume and the surface are built with the same n because the driver reads both through one
// vertex numbering.
void sm_cube(SmRun& r, int n) {
  r.vol = fixtures::cube(n);
  fixtures::cube_surface(r.db, n);
  fixtures::read_stage(r.db, 1, 160.0, 1);
}

// Fills the boundary only; vol stays as constructed, so these runs concern the surface field
// alone.
void sm_sphere(SmRun& r, int levels) {
  fixtures::sphere_surface(r.db, levels);
  fixtures::read_stage(r.db, 1, 160.0, 1);
}

// The tolerance is relative to v, so v must be positive.
void sm_iso(const double* m, double v, const std::string& what) {
  const double iso[6] = {v, 0, 0, v, 0, v};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(m[k], iso[k], 1e-12 * v) << what << " entry " << k;
}

}  // namespace

TEST(SurfaceMetric, NoFlaggedSurfaceGivesTheBaseMetric) {
  for (const double hmax : {2.0, 0.0}) {  // 0: the extent of the boundary (4)
    SmRun r;
    sm_cube(r, 4);
    at(r.dopt.data(), Dopt::hmax) = hmax;
    r.go();
    EXPECT_EQ(r.nflag, 0);
    // An isotropic metric holds 1/h^2: h = 2 gives 1/4, and the fallback extent 4 gives 1/16.
    const double m0 = hmax > 0 ? 0.25 : 1.0 / 16.0;
    for (int p = 1; p <= r.db.np; ++p) sm_iso(r.at_vertex(p), m0, "vertex " + std::to_string(p));
    EXPECT_TRUE(r.printed("  no surface flagged for surface approximation ")) << r.out;
    EXPECT_TRUE(r.printed("  no surface flagged for surface metric recovery  "));
    EXPECT_FALSE(r.printed("gradation of surface metric"));
    EXPECT_FALSE(r.printed("propagating"));
    EXPECT_TRUE(r.printed("  am_surf: end of module "));
  }
}

TEST(SurfaceMetric, ToleranceSetsTheChordSizeOnASphere) {
  // eps is the chord height allowed on the unit sphere. When both tolerances are given, the
  // smaller eps, here the angular 0.0038 against 0.01, decides the size.
  const struct {
    double geotol, geodev, eps;
  } cases[] = {
      {0.1, -1.0, 0.01},
      {-1.0, 10.0, 0.25 * (1.0 - std::cos(3.14 * 10.0 / 180.0))},  // 0.0037942
      {0.1, 10.0, 0.25 * (1.0 - std::cos(3.14 * 10.0 / 180.0))},
  };
  EXPECT_NEAR(cases[1].eps, 0.0037942, 1e-7);
  for (const auto& c : cases) {
    SmRun r;
    sm_sphere(r, 3);
    r.ro.geoapp_allsurf_ids = true;
    at(r.dopt.data(), Dopt::geometric_tolerance) = c.geotol;
    at(r.dopt.data(), Dopt::angular_tolerance) = c.geodev;
    r.go();
    EXPECT_EQ(r.nflag, 1);
    EXPECT_TRUE(r.printed("  surface  ")) << r.out;
    EXPECT_TRUE(r.printed("gradation of surface metric"));
    // R = 1: the chord size asked of the longest edge kept, sqrt 2 in the metric
    const double want = std::sqrt(2.0 * c.eps * (2.0 - c.eps));
    for (int p : {1, 20, 300}) {
      const double* x = r.db.xyz().col(p);
      // The cross product of x with (1, 1, 1) is perpendicular to the radius, hence tangent to the
      // sphere. It vanishes where all three coordinates are equal, so the sampled vertices must
      // not lie on that diagonal.
      const double a[3] = {x[1] - x[2], x[2] - x[0], x[0] - x[1]};
      const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
      const double t[3] = {a[0] / la, a[1] / la, a[2] / la};
      EXPECT_NEAR(1.0 / std::sqrt(sm_along(r.at_vertex(p), t)), want, 0.05 * want)
          << "geotol " << c.geotol << " geodev " << c.geodev << " vertex " << p;
      EXPECT_GT(r.height[std::size_t(p - 1)], 0.0);
    }
  }
}

TEST(SurfaceMetric, RecoveryWinsAndTheSizeFactorScalesBothKinds) {
  // Recovery alone on the sphere, then both lists: the same field, and both lists count.
  SmRun rec;
  sm_sphere(rec, 2);
  rec.ro.recover_surf_ids = {true, {1}};
  rec.go();
  EXPECT_EQ(rec.nflag, 1);
  EXPECT_TRUE(rec.printed("  surface  ")) << rec.out;
  SmRun both;
  sm_sphere(both, 2);
  both.ro.recover_surf_ids = {true, {1}};
  both.ro.geoapp_surf_ids = {true, {1}};
  both.go();
  EXPECT_EQ(both.nflag, 2);
  for (std::size_t i = 0; i < rec.met.size(); ++i) EXPECT_NEAR(both.met[i], rec.met[i], 1e-12 * std::fabs(rec.met[0]));
  // The recovered metric of a vertex holds the sizes of the input edges: every edge has a length
  // near 1 in it.
  for (int f = 1; f <= rec.db.nf; ++f)
    for (int j = 0; j < 3; ++j) {
      const int a = rec.db.tris()(j + 1, f), b = rec.db.tris()((j + 1) % 3 + 1, f);
      const double* xa = rec.db.xyz().col(a);
      const double* xb = rec.db.xyz().col(b);
      const double e[3] = {xb[0] - xa[0], xb[1] - xa[1], xb[2] - xa[2]};
      // Only the metric at the starting vertex a is used, so the length ignores how the field
      // varies along the edge.
      const double l = std::sqrt(sm_along(rec.at_vertex(a), e));
      EXPECT_GT(l, 0.7);
      EXPECT_LT(l, 1.4);
    }

  // "-cfac" 2: every metric of either kind divided by 4; the factor reads 1 after recovery surfaces
  // only.
  struct Case {
    bool approx;
    double after;
  };
  // Each case builds new runs, because the driver may change the factor it was given. Doubling the
  // sizes divides 1/h^2 by 4, which is the ratio checked for every boundary vertex.
  for (const Case c : {Case{true, 2.0}, Case{false, 1.0}}) {
    SmRun one, two;
    for (SmRun* r : {&one, &two}) {
      sm_cube(*r, 2);
      if (c.approx)
        r->ro.geoapp_allsurf_ids = true;
      else
        r->ro.recover_allsurf_ids = true;
    }
    at(two.dopt.data(), Dopt::size_ratio) = 2.0;
    one.go();
    two.go();
    EXPECT_EQ(at(two.dopt.data(), Dopt::size_ratio), c.after);
    for (int b = 1; b <= one.db.npoib; ++b) {
      const int p = one.db.bci()(1, b);
      for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(two.at_vertex(p)[k], one.at_vertex(p)[k] / 4.0, 1e-9 * one.at_vertex(p)[0])
            << (c.approx ? "approximation" : "recovery") << " vertex " << p;
    }
  }
}

TEST(SurfaceMetric, PropagationGrowsTheNearestFlaggedMetricIntoTheVolume) {
  // Side x = 0 of the cube [0,4]^3 flagged (flat: m0 = 1/4 there): an inner vertex at x gets
  // m0 / (1 + ln(1.5) sqrt(m0) x)^2; boundary vertices keep what the gradation left (m0).
  SmRun r;
  sm_cube(r, 4);
  r.ro.geoapp_surf_ids = {true, {1}};
  at(r.iopt.data(), Iopt::propagate_surface_metric) = 1;
  r.go();
  EXPECT_EQ(r.nflag, 1);
  EXPECT_TRUE(r.printed("  propagating surface metric to volume ")) << r.out;
  const double m0 = 0.25;
  int inner = 0;
  for (int p = 1; p <= r.db.np; ++p) {
    const double x = r.db.xyz()(1, p);
    // A zero in lpoib marks a vertex that is not on the boundary.
    if (r.db.lpoib[std::size_t(p - 1)] != 0) {
      sm_iso(r.at_vertex(p), m0, "boundary vertex " + std::to_string(p));
      continue;
    }
    ++inner;
    EXPECT_NEAR(r.dist[std::size_t(p - 1)], x, 1e-12) << p;
    // nearest holds a triangle number counted from 1; its surface must be 1, the only flagged
    // side.
    const int e = r.nearest[std::size_t(p - 1)];
    ASSERT_GT(e, 0) << p;
    EXPECT_EQ(r.db.lfasu[std::size_t(e - 1)], 1) << p;
    // In terms of size this is linear growth: h = 2 + 0.405 x. At x = 2, eta is 1.405, so the size
    // is 2.81 and the metric 0.1266.
    const double eta = 1.0 + 0.4054651081081644 * std::sqrt(m0) * x;
    sm_iso(r.at_vertex(p), m0 / (eta * eta), "inner vertex " + std::to_string(p));
  }
  // A cube of 4 cells a side has 3^3 inner vertices; the count proves that the propagation checks
  // above really ran.
  EXPECT_EQ(inner, 27);
  // Without the switch nothing reaches the volume.
  SmRun q;
  sm_cube(q, 4);
  q.ro.geoapp_surf_ids = {true, {1}};
  q.go();
  EXPECT_FALSE(q.printed("propagating"));
  for (int p = 1; p <= q.db.np; ++p) sm_iso(q.at_vertex(p), m0, "vertex " + std::to_string(p));
}

// The curved twin: the same fields without the gradation, its own lines, and "bkdbg.meshb".
TEST(CurvedSurfaceMetric, KeepsTheFieldsOfTheStraightOneWithoutGradation) {
  // bkdbg.meshb is looked for by a relative name below, so dir must stay in scope until that
  // check.
  readers::InDir dir("surfmp2");
  ASSERT_TRUE(dir.ok());
  {
    SmRun r;
    r.curved = true;
    sm_cube(r, 4);
    r.go();
    EXPECT_EQ(r.nflag, 0);
    for (int p = 1; p <= r.db.np; ++p) sm_iso(r.at_vertex(p), 0.25, "vertex " + std::to_string(p));
    EXPECT_TRUE(r.printed("  no surface flagged for surface approximation ")) << r.out;
    EXPECT_TRUE(r.printed("  no surface flagged for surface metric recovery  "));
    EXPECT_FALSE(r.printed("GRADATION REMOVED"));
    EXPECT_TRUE(std::ifstream("bkdbg.meshb").good());
  }
  // A surface in both lists ends with its recovered metric, as in the straight twin, and "-cfac" 2
  // divides it by 4, once: the factor reads 1 afterwards.
  for (const double cfac : {1.0, 2.0}) {
    SmRun rec, both;
    // rec stays on the straight driver with factor 1 and serves as the reference; only both gets
    // the curved driver, the second list and cfac.
    for (SmRun* r : {&rec, &both}) {
      sm_sphere(*r, 2);
      r->ro.recover_surf_ids = {true, {1}};
    }
    both.curved = true;
    both.ro.geoapp_surf_ids = {true, {1}};
    at(both.dopt.data(), Dopt::size_ratio) = cfac;
    rec.go();
    both.go();
    EXPECT_EQ(both.nflag, 2);
    EXPECT_EQ(at(both.dopt.data(), Dopt::size_ratio), 1.0);
    for (std::size_t i = 0; i < rec.met.size(); ++i)
      EXPECT_NEAR(both.met[i], rec.met[i] / (cfac * cfac), 1e-12 * std::fabs(rec.met[0])) << i;
    const std::size_t call = both.out.find(" call to bfacemet have nface = "), pre = both.out.find(" pre here "),
                      post = both.out.find(" post here "), removed = both.out.find(
                          " *********************** GRADATION REMOVED ***************** ");
    ASSERT_NE(call, std::string::npos) << both.out;
    EXPECT_LT(call, pre);
    EXPECT_LT(pre, post);
    // npos is the largest size_t, so the comparison of pre with post would also hold if the last
    // line were absent; this check rules that out.
    EXPECT_NE(post, std::string::npos);
    EXPECT_NE(removed, std::string::npos);
    EXPECT_FALSE(both.printed("gradation of surface metric"));
  }
}

TEST(CurvedSurfaceMetric, ListsRunsInColumnsAndTakesTheAngleInUnitsOf314) {
  readers::InDir dir("surfmp2");
  ASSERT_TRUE(dir.ok());
  SmRun r;
  r.curved = true;
  sm_cube(r, 2);
  // The surface count is raised by hand, before go() copies it into the mesh, so that number 7
  // lies within range. The list 2, 3, 4, 7 prints as one run and one single surface, while nflag
  // counts its four entries.
  r.db.nsurf = 8;
  r.ro.geoapp_surf_ids = {true, {2, 3, 4, 7}};
  r.go();
  EXPECT_EQ(r.nflag, 4);
  EXPECT_TRUE(r.printed("  surfaces          2         -         4           surface-approximation \n")) << r.out;
  EXPECT_TRUE(r.printed("  surface           7                               surface-approximation \n")) << r.out;

  // 180 degrees: cos(3.14) is not -1, so the chord tolerance is small but not 0.
  SmRun s;
  s.curved = true;
  sm_sphere(s, 3);
  s.ro.geoapp_allsurf_ids = true;
  at(s.dopt.data(), Dopt::angular_tolerance) = 180.0;
  s.go();
  // cos(3.14) is about -0.9999987, so eps is about 3.17e-7 and the wanted size about 0.0011.
  // Without the absolute value eps would be near 0.5, a far coarser size.
  const double eps = 0.25 * (1.0 - std::fabs(std::cos(3.14)));
  EXPECT_GT(eps, 3e-7);
  const double want = std::sqrt(2.0 * eps * (2.0 - eps));  // the chord size over sqrt 2
  for (int p : {1, 20, 300}) {
    const double* x = s.db.xyz().col(p);
    const double a[3] = {x[1] - x[2], x[2] - x[0], x[0] - x[1]};
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double t[3] = {a[0] / la, a[1] / la, a[2] / la};
    EXPECT_NEAR(1.0 / std::sqrt(sm_along(s.at_vertex(p), t)), want, 0.05 * want) << "vertex " << p;
  }
}
