#include "kernel/quality/zub_quaface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/am_rotmet.hpp"

namespace {

using capture::captured;
using capture::output_of;

constexpr double kIdentity[6] = {1, 0, 0, 1, 0, 1};

double norm(double a, double b, double c) { return std::sqrt(a * a + b * b + c * c); }

// A small set of vertices, each a surface point (type 2) with its normal and its metric.
struct Patch {
  std::vector<double> coord, met, bconr;
  std::vector<int> lpoib, bconi;
  int add(double x, double y, double z, const double* m, const double* n, int type = 2) {
    coord.insert(coord.end(), {x, y, z});
    met.insert(met.end(), m, m + 6);
    const int ib = int(lpoib.size()) + 1;
    lpoib.push_back(ib);
    bconi.insert(bconi.end(), {ib, 0, 0, type, 1, 0});
    bconr.insert(bconr.end(), {0, 0, n[0], n[1], n[2]});
    return ib;
  }
  void quality(int mode, const int* tri, double& area, double& qua, double* nor, int& ierr) const {
    zub_quafacmap_(mode, tri, {coord.data(), 3}, Vec1<const int>(lpoib.data()), {bconi.data(), 6},
                   {bconr.data(), 5}, {met.data(), 6}, area, qua, nor, ierr);
  }
};

// A flat-frame metric turned into the tangent plane of n.
void stored_in(const double* n, const double* flat, double* m) {
  const double ez[3] = {0, 0, 1};
  int ierr = 0;
  am_alignsurfmet2_(ez, n, flat, m, ierr);
}

}  // namespace

// Reference values: the equilateral triangle is ideal (exactly 2 sqrt 3 whatever the rounding), a
// collinear or metric-degenerate triangle cannot be measured.
TEST(FaceMapQuality, IdealCollinearAndDegenerateTriangles) {
  const double ez[3] = {0, 0, 1}, zero[6] = {0, 0, 0, 0, 0, 0};
  Patch p;
  p.add(0, 0, 0, kIdentity, ez);
  p.add(1, 0, 0, kIdentity, ez);
  p.add(0.5, std::sqrt(3.0) / 2, 0, kIdentity, ez);
  p.add(2, 0, 0, kIdentity, ez);  // on the line of vertices 1 and 2
  p.add(0, 0, 1, zero, ez);       // a vertex whose metric measures nothing
  struct Case {
    int tri[3], mode;
    double area, qua, nz;
    int ierr;
  };
  const Case cases[] = {
      {{1, 2, 3}, 1, std::sqrt(3.0) / 4, 3.464101615137755, 1, 0},
      {{1, 2, 3}, 0, std::sqrt(3.0) / 4, 3.464101615137755, 1, 0},
      {{2, 3, 1}, 1, std::sqrt(3.0) / 4, 3.464101615137755, 1, 0},
      {{1, 3, 2}, 1, std::sqrt(3.0) / 4, 3.464101615137755, -1, 0},
      {{1, 2, 4}, 1, 0, 1e30, 0, 1},
      {{1, 2, 4}, 0, 0, 1e30, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.tri[0] << k.tri[1] << k.tri[2] << " mode " << k.mode);
    double area = -1, qua = -1, nor[3] = {9, 9, 9};
    int ierr = -1;
    p.quality(k.mode, k.tri, area, qua, nor, ierr);
    EXPECT_NEAR(area, k.area, 1e-15);
    EXPECT_EQ(qua, k.qua);
    EXPECT_EQ(nor[0], 0.0);
    EXPECT_EQ(nor[1], 0.0);
    EXPECT_EQ(nor[2], k.nz);
    EXPECT_EQ(ierr, k.ierr);
  }
  // a triangle of positive area in space but none in the mean metric: area and normal as computed
  double area, qua, nor[3];
  int ierr;
  Patch z;
  z.add(0, 0, 0, zero, ez);
  z.add(1, 0, 0, zero, ez);
  z.add(0, 1, 0, zero, ez);
  const int tri[3] = {1, 2, 3};
  z.quality(0, tri, area, qua, nor, ierr);
  EXPECT_EQ(qua, 1e30);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(area, 0.5);
  EXPECT_EQ(nor[2], 1.0);
}

// Mode 1 measures each vertex metric in the triangle's plane: metrics stored in tilted tangent
// planes give back the quality of the flat metric. A line point or an interior vertex keeps its
// metric; mode 0 takes the metrics as stored.
TEST(FaceMapQuality, Mode1TurnsSurfaceMetricsIntoTheTrianglePlane) {
  const double flat[6] = {4, 0.5, 0, 1, 0, 100};  // anisotropic in the plane, small normal size
  const double n1[3] = {0.3 / norm(0.3, 0, 1), 0, 1 / norm(0.3, 0, 1)};
  const double n2[3] = {0, -0.4 / norm(0, -0.4, 1), 1 / norm(0, -0.4, 1)};
  const double n3[3] = {0.2 / norm(0.2, 0.2, 1), 0.2 / norm(0.2, 0.2, 1), 1 / norm(0.2, 0.2, 1)};
  const double ez[3] = {0, 0, 1};
  double m1[6], m2[6], m3[6];
  stored_in(n1, flat, m1);
  stored_in(n2, flat, m2);
  stored_in(n3, flat, m3);
  Patch tilted, reference;
  tilted.add(0, 0, 0, m1, n1);
  tilted.add(1, 0.2, 0, m2, n2);
  tilted.add(0.3, 0.9, 0, m3, n3);
  reference.add(0, 0, 0, flat, ez);
  reference.add(1, 0.2, 0, flat, ez);
  reference.add(0.3, 0.9, 0, flat, ez);
  const int tri[3] = {1, 2, 3};
  double area, want, got, stored, nor[3];
  int ierr;
  reference.quality(0, tri, area, want, nor, ierr);
  ASSERT_EQ(ierr, 0);
  tilted.quality(1, tri, area, got, nor, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(got, want, 1e-12 * want);
  tilted.quality(0, tri, area, stored, nor, ierr);
  EXPECT_GT(std::fabs(stored - want), 1e-3 * want);
  // the same triangle in the tangent planes of its points: both modes agree
  reference.quality(1, tri, area, got, nor, ierr);
  EXPECT_NEAR(got, want, 1e-12 * want);
  // line points keep their stored metrics in mode 1
  for (int i = 0; i < 3; ++i) tilted.bconi[6 * std::size_t(i) + 3] = 1;
  tilted.quality(1, tri, area, got, nor, ierr);
  EXPECT_EQ(got, stored);
  // an interior vertex (no boundary point) keeps its metric too
  tilted.lpoib = {0, 0, 0};
  tilted.quality(1, tri, area, got, nor, ierr);
  EXPECT_EQ(got, stored);
}

// A surface point whose normal is not of unit length: reported, its metric used as stored.
TEST(FaceMapQuality, FailedRotationIsReportedAndTheMetricUsedAsStored) {
  const double bad[3] = {0, 0.5, 0.5}, ez[3] = {0, 0, 1};
  const double m[6] = {2, 0.1, 0.3, 1, 0.2, 3};
  Patch p;
  p.add(0, 0, 0, m, bad);
  p.add(1, 0, 0, m, ez);
  p.add(0, 1, 0, m, ez);
  const int tri[3] = {1, 2, 3};
  double area, q0, q1, nor[3];
  int ierr;
  p.quality(0, tri, area, q0, nor, ierr);
  const std::string out = output_of([&] { p.quality(1, tri, area, q1, nor, ierr); });
  EXPECT_EQ(q1, q0);
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(out.find("\n   ** internal: alignsurfmet fails in zub_quafacmap ! "), std::string::npos) << out;
  EXPECT_NE(out.find("\n  new nrm "), std::string::npos);
}

// An edge is measured with both end metrics turned to contain it: an edge leaving the tangent
// planes is measured with the in-plane sizes in mapping mode 1, with the stored metrics otherwise.
TEST(FaceMapLength, EdgeLengthInTheSurfaceMaps) {
  const double ez[3] = {0, 0, 1};
  const double flat[6] = {1, 0, 0, 1, 0, 100};  // unit in the plane, 0.1 along the normal
  const double p1[3] = {0, 0, 0}, p2[3] = {0.6, 0, 0.8};
  const double grown[6] = {4, 0, 0, 4, 0, 400};
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  struct Case {
    int lenmode, mapmode, t1, t2;
    const double *m1, *m2;
    double want;
    int ierr;
  };
  const Case cases[] = {
      {1, 1, 2, 2, flat, flat, 1.0, 0},
      {1, 0, 2, 2, flat, flat, std::sqrt(0.36 + 64.0), 0},
      {1, 1, 1, 1, flat, flat, std::sqrt(0.36 + 64.0), 0},  // line points are not turned
      {1, 1, 2, 2, flat, grown, -1.0 / std::log(0.5), 0},     // (l1 - l2)/ln(l1/l2) with l1 1, l2 2
      {2, 1, 2, 2, flat, flat, 8.0, 0},                      // largest components, unturned: 10 * 0.8
      {1, 1, 2, 2, zero, flat, 0.0, 1},
      {1, 0, 2, 2, flat, zero, 0.0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.lenmode << k.mapmode << k.t1 << k.t2 << " " << k.want);
    int ierr = -1;
    const double len = zub_getlenedgmap_(k.lenmode, k.mapmode, k.t1, ez, p1, k.m1, k.t2, ez, p2, k.m2, ierr);
    EXPECT_NEAR(len, k.want, 1e-12);
    EXPECT_EQ(ierr, k.ierr);
  }
  // a zero edge has no length in mapping mode 1 either, and no NaN
  int ierr = -1;
  EXPECT_EQ(zub_getlenedgmap_(1, 1, 2, ez, p1, flat, 2, ez, p1, flat, ierr), 0.0);
  EXPECT_EQ(ierr, 1);
}

// The turned metric contains the direction in its plane: its new normal is orthogonal to t and
// measures as the old normal did. A direction along the normal cannot be taken into the plane.
TEST(FaceMapLength, EdgeMappedMetric) {
  const double n[3] = {0, 0, 1}, m[6] = {2, 0.3, 0, 1, 0, 50};
  const double t[3] = {0.6, 0, 0.8};
  double r[6];
  zub_edgmapmet_(t, 2, n, m, r);
  const double w[3] = {-0.8, 0, 0.6};  // the unit projection of n orthogonal to t
  const double fw = r[0] * w[0] * w[0] + r[5] * w[2] * w[2] + 2 * r[2] * w[0] * w[2];
  EXPECT_NEAR(fw, 50.0, 1e-12);
  zub_edgmapmet_(t, 1, n, m, r);
  for (int c = 0; c < 6; ++c) EXPECT_EQ(r[c], m[c]);
  const std::string out = output_of([&] { zub_edgmapmet_(n, 2, n, m, r); });
  for (int c = 0; c < 6; ++c) EXPECT_EQ(r[c], m[c]);
  EXPECT_NE(out.find("alignsurfmet2: invalid direction"), std::string::npos) << out;
  EXPECT_NE(out.find("  ** internal: alignsurfmet fails in edgmap ! "), std::string::npos) << out;
}

// Interpolation in the map of a target normal: the same flat metric stored in several tangent
// planes comes back as the flat metric; one vertex of weight 1 gives its own metric.
TEST(FaceMapInterpolation, LogAndMetricForms) {
  const double flat[6] = {4, 0.5, 0, 1, 0, 100}, ez[3] = {0, 0, 1};
  const double n1[3] = {0.3 / norm(0.3, 0, 1), 0, 1 / norm(0.3, 0, 1)};
  const double n2[3] = {0, -0.4 / norm(0, -0.4, 1), 1 / norm(0, -0.4, 1)};
  double m1[6], m2[6];
  stored_in(n1, flat, m1);
  stored_in(n2, flat, m2);
  Patch p;
  p.add(0, 0, 0, m1, n1);
  p.add(1, 0, 0, m2, n2);
  p.add(0, 1, 0, flat, ez, 0);  // a corner: never turned
  // the logarithms of the stored metrics
  std::vector<double> logmet(p.met.size());
  for (std::size_t v = 0; v < 3; ++v) {
    double ev[3], r[9];
    eigen3_(&p.met[6 * v], ev, r);
    for (double& e : ev) e = std::log(e);
    getmet3_(ev, r, &logmet[6 * v]);
  }
  const int ip[3] = {1, 2, 3};
  const double w[3] = {0.25, 0.35, 0.4};
  auto log_form = [&](int imap, int itarget, int n, const int* list, const double* ww, double* res) {
    zub_interpmetlogmap_(imap, n, list, Vec1<const int>(p.lpoib.data()), {p.bconi.data(), 6}, {p.bconr.data(), 5},
                         {logmet.data(), 6}, ww, itarget, ez, res);
  };
  auto met_form = [&](int imap, int itarget, int n, const int* list, const double* ww, double* res) {
    zub_interpmetmap_(imap, n, list, Vec1<const int>(p.lpoib.data()), {p.bconi.data(), 6}, {p.bconr.data(), 5},
                      {p.met.data(), 6}, ww, itarget, ez, res);
  };
  double r[6];
  log_form(1, 1, 3, ip, w, r);
  for (int c = 0; c < 6; ++c) EXPECT_NEAR(r[c], flat[c], 1e-10 * 100) << c;
  met_form(1, 2, 3, ip, w, r);
  for (int c = 0; c < 6; ++c) EXPECT_NEAR(r[c], flat[c], 1e-10 * 100) << c;
  // the metric form maps only from a second switch of 2
  met_form(1, 1, 3, ip, w, r);
  EXPECT_GT(std::fabs(r[2]) + std::fabs(r[4]), 1e-3);
  // one vertex of weight 1, mapped or not
  const double one = 1.0;
  for (int imap : {0, 1}) {
    log_form(imap, 0, 1, ip, &one, r);
    for (int c = 0; c < 6; ++c) EXPECT_NEAR(r[c], m1[c], 1e-10 * 100) << c;
    met_form(imap, 0, 1, ip + 1, &one, r);
    for (int c = 0; c < 6; ++c) EXPECT_NEAR(r[c], m2[c], 1e-10 * 100) << c;
  }
  // a metric with a non-positive eigenvalue ends the run with the invalid-metric code
  p.met[6 * 2 + 5] = -1.0;
  const auto [out, code] = captured([&] { met_form(0, 0, 3, ip, w, r); });
  EXPECT_EQ(code, 11);
  EXPECT_NE(out.find(" ## ERROR: INTERPMET: INVALID METRIC: NULL OR NEGATIVE EIGEN-VAL"), std::string::npos) << out;
  EXPECT_NE(out.find("  POINT =            3"), std::string::npos) << out;
}

TEST(FaceMapNormals, DirectionFieldAndNormalCheck) {
  const double ez[3] = {0, 0, 1}, half[3] = {0, 0.5, 0};
  Patch p;
  p.add(0, 0, 0, kIdentity, ez);
  p.add(1, 0, 0, kIdentity, half, 1);
  p.add(0, 1, 0, kIdentity, half, 2);
  std::vector<double> dir(9, 7.0);
  zub_setsrfdir_(3, {p.bconi.data(), 6}, {p.bconr.data(), 5}, {dir.data(), 3});
  const std::vector<double> want = {0, 0, 1, 7, 7, 7, 0, 0.5, 0};
  EXPECT_EQ(dir, want);
  const std::string out = output_of([&] { zub_checknormal_(3, {p.bconi.data(), 6}, {p.bconr.data(), 5}); });
  EXPECT_EQ(out.find("  checking normal normalization \n"), 0u) << out;
  EXPECT_EQ(out.find("  ### INVALID NORMAL AT POINT            1"), std::string::npos) << out;
  EXPECT_NE(out.find("  ### INVALID NORMAL AT POINT            2           1"), std::string::npos) << out;
  EXPECT_NE(out.find("  ### INVALID NORMAL AT POINT            3           2"), std::string::npos) << out;
}
