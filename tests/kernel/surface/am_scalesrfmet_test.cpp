// Surface metric scaling: one point in its normal frame, the pair around a surface-only remeshing
// on a cube whose mesh and background are the same, and the two variants.
#include "kernel/surface/am_scalesrfmet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/quality/am_metric.hpp"
#include "support/fatal.hpp"

using fixtures::patch::PatchMesh;

namespace {

using Met = std::array<double, 6>;

Met diag(double a, double b, double c) { return {a, 0, 0, b, 0, c}; }

// R diag(l) R^T with the columns of R given.
Met from_frame(const double* l, const double* r) {
  Met m;
  getmet3_(l, r, m.data());
  return m;
}

void expect_met(const Met& got, const Met& want, double tol) {
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[std::size_t(k)], want[std::size_t(k)], tol) << "entry " << k;
}

Met log_of(const Met& m) {
  double l[3], r[9];
  eigen3_(m.data(), l, r);
  for (double& x : l) x = std::log(x);
  return from_frame(l, r);
}

}  // namespace

TEST(SurfaceMetricScaling, OnePointInItsNormalFrame) {
  struct Case {
    const char* what;
    Met in;
    std::array<double, 3> n;
    Met want;
  };
  const double s = std::sqrt(1.00001);
  const std::vector<Case> cases = {
      {"finest direction on the normal", diag(1, 4, 100), {0, 0, 1}, diag(1, 4, 4)},
      {"finest direction in the tangent plane", diag(1, 4, 100), {1, 0, 0}, diag(100, 4, 100)},
      {"normal off unit length", diag(1, 4, 100), {0, 0, s}, diag(1, 4, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Met out{};
    EXPECT_EQ(am_scalesrfmetric_(0, 0, c.n.data(), c.in.data(), out.data()), 0);
    expect_met(out, c.want, 1e-12);
    // The same through the logarithm, in place.
    Met lg = log_of(c.in);
    EXPECT_EQ(am_scalesrfmetric_(0, 1, c.n.data(), lg.data(), lg.data()), 0);
    expect_met(lg, log_of(c.want), 1e-12);
  }
}

TEST(SurfaceMetricScaling, AFinestDirectionNearTheNormalCarriesTheFrame) {
  const double a = 20.0 * M_PI / 180.0;
  // eigenvalues 1, 4, 100; the finest direction d 20 degrees from ez in the xz plane.
  const double l[3] = {1, 4, 100};
  const double r[9] = {std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a)};
  const Met m = from_frame(l, r);
  const double n[3] = {0, 0, 1};
  Met out{};
  ASSERT_EQ(am_scalesrfmetric_(0, 0, n, m.data(), out.data()), 0);
  const double* d = r + 6;
  const double* t1 = r;
  const double* t2 = r + 3;
  // Along d the largest tangential eigenvalue of the plane normal to d; that plane's part kept.
  EXPECT_NEAR(tumu3_(d, out.data()), 4.0, 1e-10);
  EXPECT_NEAR(tumu3_(t1, out.data()), 1.0, 1e-10);
  EXPECT_NEAR(tumu3_(t2, out.data()), 4.0, 1e-10);
  EXPECT_NEAR(tumv3_(d, out.data(), t1), 0.0, 1e-10);
  // A frame on the normal would have given ez the largest value of the plane z = 0 instead.
  EXPECT_GT(std::fabs(tumu3_(n, out.data()) - 4.0), 1e-3);
}

TEST(SurfaceMetricScaling, ANonPositiveMetricIsRefused) {
  const Met bad = diag(-1, 4, 100);
  const double n[3] = {0, 0, 1};
  Met out = diag(7, 7, 7);
  EXPECT_EQ(am_scalesrfmetric_(0, 0, n, bad.data(), out.data()), 1);
  expect_met(out, diag(7, 7, 7), 0.0);
}

namespace {

// A cube mesh with a background that is its copy: boundary points typed by the number of cube
// faces they lie on (1: surface point, 2: line point, 3: corner), normals outward, background germs
// on a triangle of the vertex; vertex metrics that differ from point to point.
struct ScaleCube {
  PatchMesh m;
  std::vector<double> nrm, met, logb, save;
  std::vector<int> bconib, fst, tst;
  std::vector<double> bconrb;
  StampCounter counter;
  BakVolume bk;
  ScaleCube() : m(fixtures::patch::structured_cube(2)) {
    for (int i = 1; i <= m.nb; ++i) {
      const int v = m.bconi[std::size_t(i - 1) * 6];
      const double* x = &m.coord[std::size_t(v - 1) * 3];
      double n[3] = {0, 0, 0};
      int nside = 0;
      for (int k = 0; k < 3; ++k) {
        if (x[k] == 0.0) n[k] = -1, ++nside;
        if (x[k] == 1.0) n[k] = 1, ++nside;
      }
      m.bconi[std::size_t(i - 1) * 6 + 3] = nside == 1 ? 2 : (nside == 2 ? 1 : 0);
      for (int k = 0; k < 3; ++k) m.bconr[std::size_t(i - 1) * 5 + 2 + std::size_t(k)] = nside == 1 ? n[k] : 0.0;
      for (int f = 1; f <= m.nf; ++f)
        for (int k = 0; k < 3; ++k)
          if (m.bface[std::size_t(f - 1) * 4 + std::size_t(k)] == v) m.bconi[std::size_t(i - 1) * 6 + 5] = f;
    }
    bconib = m.bconi;
    bconrb = m.bconr;
    met.resize(std::size_t(m.np) * 6);
    for (int v = 1; v <= m.np; ++v) {
      const Met d = diag(1.0 + v, 4.0 + 0.5 * v, 100.0 + v);
      std::memcpy(&met[std::size_t(v - 1) * 6], d.data(), sizeof(Met));
    }
    logb = met;
    for (int v = 1; v <= m.np; ++v) {
      const Met l = log_of(at(met, v));
      std::memcpy(&logb[std::size_t(v - 1) * 6], l.data(), sizeof(Met));
    }
    save.assign(std::size_t(m.nb) * 6, -1.0);
    nrm.assign(std::size_t(m.nf) * 3, 0.0);
    for (int f = 1; f <= m.nf; ++f)
      surfwalk_face_normal(Cols<const double>(m.coord.data(), 3), &m.bface[std::size_t(f - 1) * 4],
                           &nrm[std::size_t(f - 1) * 3]);
    fst.assign(std::size_t(m.nf), 0);
    tst.assign(std::size_t(m.ne), 0);
    bk.npoin = m.np, bk.nface = m.nf, bk.nelem = m.ne;
    bk.coobk = Cols<const double>(m.coord.data(), 3);
    bk.bfabk = m.tris(), bk.fsubk = m.links();
    bk.lfabk = Vec1<const int>(m.lfasu.data());
    bk.fmrbk = Cols<const double>(nrm.data(), 3);
    bk.intbk = m.tets(), bk.esubk = m.neigh();
    bk.rfabk = Vec1<int>(fst.data()), bk.tmrbk = Vec1<int>(tst.data());
    counter.attach(fst.data(), &m.nf);
    counter.attach(tst.data(), &m.ne);
    bk.counter = &counter;
  }
  static Met at(const std::vector<double>& a, int v) {
    Met r;
    std::memcpy(r.data(), &a[std::size_t(v - 1) * 6], sizeof(Met));
    return r;
  }
  int type(int i) const { return m.bconi[std::size_t(i - 1) * 6 + 3]; }
  int vertex(int i) const { return m.bconi[std::size_t(i - 1) * 6]; }
  void scale() {
    am_doscalesrfmetric_(m.nb, Cols<const int>(m.bconi.data(), 6), Cols<const double>(m.bconr.data(), 5),
                         Cols<double>(met.data(), 6), m.nb, Cols<const int>(bconib.data(), 6),
                         Cols<const double>(bconrb.data(), 5), Cols<double>(logb.data(), 6),
                         Cols<double>(save.data(), 6));
  }
  int unscale() {
    return am_unscalesrfmetric_(m.nb, Cols<const double>(m.coord.data(), 3), Cols<const int>(m.bconi.data(), 6),
                                Cols<double>(met.data(), 6), m.nb, Cols<const int>(bconib.data(), 6),
                                Cols<double>(logb.data(), 6), Cols<const double>(save.data(), 6), bk);
  }
};

}  // namespace

TEST(SurfaceMetricScaling, ThePairScalesSurfacePointsAndRestoresTheBackground) {
  ScaleCube c;
  // One surface point is an interface point in both lists.
  int itf = 0;
  for (int i = 1; i <= c.m.nb && itf == 0; ++i)
    if (c.type(i) == 2) itf = i;
  ASSERT_GT(itf, 0);
  c.m.bconi[std::size_t(itf - 1) * 6 + 3] = 3;
  c.bconib[std::size_t(itf - 1) * 6 + 3] = 3;
  const std::vector<double> met0 = c.met, log0 = c.logb;
  c.scale();
  for (int i = 1; i <= c.m.nb; ++i) {
    SCOPED_TRACE(i);
    const int v = c.vertex(i);
    const double* n = &c.m.bconr[std::size_t(i - 1) * 5 + 2];
    Met want = ScaleCube::at(met0, v), wantlog = ScaleCube::at(log0, v);
    if (c.type(i) >= 2) am_scalesrfmetric_(0, 0, n, want.data(), want.data());
    if (c.type(i) == 2) am_scalesrfmetric_(0, 1, n, wantlog.data(), wantlog.data());
    expect_met(ScaleCube::at(c.met, v), want, 0.0);
    expect_met(ScaleCube::at(c.logb, v), wantlog, 0.0);
    expect_met(ScaleCube::at(c.save, i), ScaleCube::at(log0, v), 0.0);
    if (c.type(i) < 2) expect_met(ScaleCube::at(c.met, v), ScaleCube::at(met0, v), 0.0);
    if (c.type(i) >= 2) {
      // the size across the surface is now the finest tangential size
      const Met s = ScaleCube::at(c.met, v), s0 = ScaleCube::at(met0, v);
      const double d0[3] = {s0[0], s0[3], s0[5]};
      double tmax = 0;
      for (int k = 0; k < 3; ++k)
        if (n[k] == 0.0) tmax = std::max(tmax, d0[k]);
      EXPECT_NEAR(tumu3_(n, s.data()), tmax, 1e-9);
    }
  }
  EXPECT_EQ(c.unscale(), 0);
  EXPECT_EQ(c.logb, log0);  // bit for bit
  // Every boundary point of the mesh sits on a background vertex: it gets that vertex's metric.
  for (int i = 1; i <= c.m.nb; ++i) {
    const int v = c.vertex(i);
    expect_met(ScaleCube::at(c.met, v), ScaleCube::at(met0, v), 1e-9 * 100);
  }
}

TEST(SurfaceMetricScaling, ANonPositiveMeshMetricEndsTheRunUntouched) {
  ScaleCube c;
  int i2 = 0;
  for (int i = 1; i <= c.m.nb && i2 == 0; ++i)
    if (c.type(i) == 2) i2 = i;
  const int v = c.vertex(i2);
  c.met[std::size_t(v - 1) * 6 + 3] = 0.0;  // m22 = 0
  const std::vector<double> met0 = c.met, log0 = c.logb;
  int code = 0;
  const std::string out = capture::output_of([&] {
    try {
      c.scale();
    } catch (const FatalExit& e) {
      code = e.code;
    }
  });
  EXPECT_EQ(code, 11);
  EXPECT_TRUE(capture::has(out, "METRIC NOT POSITIVE DEFINITE AT VERTEX ")) << out;
  EXPECT_TRUE(capture::has(out, " " + std::to_string(v) + "\n")) << out;
  EXPECT_EQ(c.met, met0);
  EXPECT_EQ(c.logb, log0);
}

TEST(SurfaceMetricScaling, TheVariants) {
  // Half the middle size as the finest size.
  const Met m = diag(1, 4, 9);
  Met out{};
  const std::string lines = capture::output_of([&] { am_scaleblmetric_(m.data(), out.data()); });
  expect_met(out, diag(1, 4, 16), 1e-12);
  EXPECT_EQ(capture::count_of(lines, " ratio "), 3) << lines;

  // The coarsest tangential size across the surface, whatever the point's type.
  std::vector<int> bconi = {1, 0, 0, 0, 0, 0};
  std::vector<double> bconr = {0, 0, 0, 0, 1};
  Met v = diag(1, 4, 100);
  const std::string warn = capture::output_of([&] {
    am_scalenmet_(1, Cols<const int>(bconi.data(), 6), Cols<const double>(bconr.data(), 5), Cols<double>(v.data(), 6));
  });
  expect_met(v, diag(1, 4, 1), 1e-12);
  EXPECT_EQ(capture::count_of(warn, "  ############ WARNING SCALE MET ACTIVATED !!!!! "), 3) << warn;
}
