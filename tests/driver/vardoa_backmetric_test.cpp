// The geometric metric of the background surface: the isotropic metric of the box extent, and the
// quadric fits on the selected surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "fixtures/surf.hpp"
#include "kernel/geometry/am_surfqm.hpp"

namespace {

// A background record viewing the arrays of a boundary built in code.
struct BackFix {
  fixtures::SurfDB db;
  BackMsh b;
  std::vector<double> met;
  std::vector<int> base;
  void wrap() {
    met.assign(6 * std::size_t(db.np), -1.0);
    base.assign(std::size_t(db.np), -7);
    b.npoib = db.np, b.nbpoib = db.npoib, b.nfacb = db.nf;
    b.coorb = db.coord.data();
    b.bfasb = db.bface.data();
    b.fsufb = db.fsufa.data();
    b.lfasb = db.lfasu.data();
    b.lpobb = db.lpoib.data();
    b.bboni = db.bconi.data();
    b.rfacb = db.norfa.data();
    b.met = met.data();
    b.base = base.data();
  }
  const double* at(int v) const { return met.data() + 6 * std::size_t(v - 1); }
};

}  // namespace

TEST(BackMetric, ExtentMetricAndQuadricFitsOfTheSelectedSurfaces) {
  const double box[6] = {-1, 1, -1, 1, -2, 2};  // L = 4
  const int flags[1] = {1};
  // geotol 0 (or no selected surface): every boundary point at 1/L^2.
  for (const int flag : {1, 0}) {
    BackFix k;
    fixtures::sphere_surface(k.db, 2);
    fixtures::read_stage(k.db, 1, 160.0, 1);
    k.wrap();
    const int f[1] = {flag};
    vardoa_BackMetric(box, &k.b, 1, f, flag ? 0.0 : 0.01);
    for (int v = 1; v <= k.db.np; ++v) {
      const double iso[6] = {1 / 16.0, 0, 0, 1 / 16.0, 0, 1 / 16.0};
      for (int c = 0; c < 6; ++c) EXPECT_DOUBLE_EQ(k.at(v)[c], iso[c]) << v;
    }
  }
  // A positive tolerance on the selected sphere: the metric of surfqm0_ at every point.
  BackFix k;
  fixtures::sphere_surface(k.db, 2);
  fixtures::read_stage(k.db, 1, 160.0, 1);
  k.wrap();
  vardoa_BackMetric(box, &k.b, 1, flags, 0.01);
  SurfqmLaw law;
  law.m0 = 1 / 16.0, law.eps = 0.01, law.hmin = 1e-30, law.hmax = 4.0, law.law = 1, law.ratio = -1.0;
  std::vector<int> pst(std::size_t(k.db.np), 0), fst(std::size_t(k.db.nf), 0);
  StampCounter counter;
  for (int v = 1; v <= k.db.np; ++v) {
    double want[6], dev = 0, hgt = 0;
    int nwarn = 0, ierr = 0;
    surfqm0_(k.db.mesh, k.db.xyz(), k.db.tris(), k.db.refs(), k.db.neigh(), k.db.nrm(), k.db.lpb(),
             Vec1<int>(pst.data()), Vec1<int>(fst.data()), counter, 1, Vec1<const int>(flags), v, k.base[std::size_t(v - 1)],
             law, want, dev, hgt, nwarn, ierr);
    for (int c = 0; c < 6; ++c) EXPECT_NEAR(k.at(v)[c], want[c], 1e-12 * want[0]) << v;
    // the chord size of the unit sphere, 2 sqrt(0.0199), within the fit's error
    EXPECT_NEAR(1.0 / std::sqrt(k.at(v)[0] + k.at(v)[3] + k.at(v)[5]) * std::sqrt(3.0), 2 * std::sqrt(0.0199), 0.03);
  }
}
