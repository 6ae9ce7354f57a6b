// The extrusion of a layer: heights along the normals, freezing, the new points' data and the
// statistics file.
#include "kernel/layers/am_extrudelay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "blmesh.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "kernel/surface/am_srfnewpt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/uti_vec3.hpp"
#include "tests/kernel/surface/srfharness_fixture.hpp"

namespace {

// A front of one triangle (1, 2, 3) in z = 0 with room for three more points; every point has one
// normal along +z; isotropic metric of size `size` at every point.
struct Layer {
  msh m;
  BlTables t;
  std::vector<int> iopt = std::vector<int>(501, 0), coltyp = std::vector<int>(4, 0);
  std::vector<double> hlay = std::vector<double>(101, 0.02), dwb = std::vector<double>(2, 0.0);
  Layer(double size, double edge = 1.0) {
    const std::vector<double> x = {0, 0, 0, edge, 0, 0, 0, edge, 0};
    m.npoin = 3, m.npmax = 6, m.nbpoi = 0, m.nbpmax = 6;
    m.coord = blmesh::heap(x, 18);
    std::vector<double> met(36, 0.0);
    for (int v = 0; v < 6; ++v) met[6 * v] = met[6 * v + 3] = met[6 * v + 5] = 1 / (size * size);
    m.usrmet1 = blmesh::heap(met);
    m.lpoib = blmesh::heap(std::vector<int>(), 6);
    m.base = blmesh::heap(std::vector<int>(), 6);
    t.allocate(1, 6, 1);
    const int face[4] = {1, 2, 3, 0};
    std::copy(face, face + 4, t.bfabo.data());
    t.nfabo = 1;
    for (int p = 1; p <= 3; ++p) {
      int* r = t.lplay.data() + kBlPlayLd * (p - 1);
      r[lplayw::point - 1] = p, r[lplayw::count - 1] = 1, r[lplayw::normal - 1] = p;
      t.iplay.data()[p - 1] = p;
      t.lnor.data()[6 * (p - 1) + lnorw::base - 1] = p;
      t.vnor.data()[3 * (p - 1) + 2] = 1.0;
      t.wnor.data()[p - 1] = 1.0;
      t.laypoi.data()[p - 1] = 1;
    }
    t.nplay = 3, t.nlnor = 3;
  }
  std::pair<std::string, int> run(int il = 1, ExtrudeCounts* out = nullptr) {
    return capture::captured([&] {
      const ExtrudeCounts c = extrudelay_(m, Vec1<const int>(iopt.data()), t, il, 3, Vec1<const double>(hlay.data()),
                                          Vec1<const double>(dwb.data()), Vec1<const int>(coltyp.data() + 1), nullptr);
      if (out) *out = c;
    });
  }
  const double* x(int p) const { return m.coord + 3 * (p - 1); }
};

}  // namespace

TEST(LayerExtrusion, PointsAtTheLayerHeightOrThePreviousThickness) {
  // the extrusion writes "stats-extrudelay.dat" in the working folder
  readers::InDir dir("extrude_heights");
  ASSERT_TRUE(dir.ok());
  Layer l(0.01);  // the metric asks 0.01 along the normal, the layer 0.02
  ExtrudeCounts c;
  std::filesystem::remove("stats-extrudelay.dat");
  const auto [out, code] = l.run(1, &c);
  ASSERT_EQ(code, -1) << out;
  EXPECT_EQ(l.m.npoin, 6);
  for (int p = 1; p <= 3; ++p) {
    const int np = l.t.lnor.data()[6 * (p - 1) + lnorw::point - 1];
    ASSERT_EQ(np, 3 + p);
    EXPECT_EQ(l.t.ichild.data()[p - 1], np);
    EXPECT_EQ(l.t.inorpt.data()[np - 1], p);
    EXPECT_NEAR(l.x(np)[2] - l.x(p)[2], 0.02, 1e-15);  // a wall point keeps the layer height
    EXPECT_EQ(l.x(np)[0], l.x(p)[0]);
  }
  EXPECT_EQ(c.metsiz, 3);
  EXPECT_EQ(c.created, 3);
  EXPECT_TRUE(capture::has(out, "         3 points created          0 on boundary")) << out;
  std::FILE* f = std::fopen("stats-extrudelay.dat", "r");
  ASSERT_NE(f, nullptr);
  char line[128];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "#ilayer, created, onbdry, metsiz, laysiz, frzcol, frzmet\n");
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "      1,       3,      0,      3,      0,      0,      0\n");
  std::fclose(f);

  Layer later(0.01);  // a later layer: the parent 0.015 below
  later.t.iparent.data()[0] = 2;
  later.m.coord[2] = 0.0, later.m.coord[3] = 0.0, later.m.coord[4] = 0.0, later.m.coord[5] = -0.015;
  later.run(2);
  EXPECT_NEAR(later.x(4)[2] - later.x(1)[2], 0.015, 1e-15);
  f = std::fopen("stats-extrudelay.dat", "r");  // appended
  int lines = 0;
  while (f && std::fgets(line, sizeof line, f)) ++lines;
  if (f) std::fclose(f);
  EXPECT_EQ(lines, 3);
}

TEST(LayerExtrusion, FreezingByMetricLength) {
  // the extrusion writes "stats-extrudelay.dat" in the working folder
  readers::InDir dir("extrude_freeze");
  ASSERT_TRUE(dir.ok());
  struct Case {
    double length;  // metric length of the edges (1, 2) and (1, 3) (the edge (2, 3) is sqrt 2 longer)
    bool frozen;
  };
  for (const Case& c : std::vector<Case>{{0.4, true}, {1.6, true}, {0.41, false}, {1.59, false}}) {
    SCOPED_TRACE(c.length);
    Layer l(1.0 / c.length);  // unit edges, size 1/L
    at(l.iopt.data(), Iopt::bl_metric_freeze) = 1;
    const auto [out, code] = l.run();
    ASSERT_EQ(code, -1);
    const int count1 = l.t.lplay.data()[lplayw::count - 1];
    EXPECT_EQ(count1 < 0, c.frozen) << out;
    EXPECT_EQ(capture::has(out, "            1 frozen (metric length) "), c.frozen) << out;  // once: point 1
  }
  Layer late(1.0 / 0.4);  // metric freezing from layer 3 on: nothing at layer 2
  at(late.iopt.data(), Iopt::bl_metric_freeze) = 3;
  late.run(2);
  EXPECT_EQ(late.m.npoin, 6);
}

TEST(LayerExtrusion, WrongSizesAndCapacities) {
  // the extrusion writes "stats-extrudelay.dat" in the working folder
  readers::InDir dir("extrude_sizes");
  ASSERT_TRUE(dir.ok());
  Layer bad(0.01);
  bad.t.wnor.data()[1] = 0.0;
  const auto [out, code] = bad.run();
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: EXTRUDELAY: NORMAL WITH WRONG SIZE ")) << out;
  EXPECT_TRUE(capture::has(out, " NORMAL FACTOR ")) << out;

  Layer full(0.01);
  full.m.npmax = 3;  // no room: no point, zeros in the statistics
  ExtrudeCounts c;
  const auto [o2, c2] = full.run(1, &c);
  EXPECT_EQ(c2, -1);
  EXPECT_EQ(c.overflow, 1);
  EXPECT_EQ(full.m.npoin, 3);
  EXPECT_TRUE(capture::has(o2, "  ## ERROR: EXTRUDELAY: INCREASE MPOIN ")) << o2;

  Layer side(0.01);  // a boundary point beyond the capacity gives its point slot back
  side.t.lnor.data()[lnorw::kind - 1] = 2;
  side.m.nbpmax = 0;
  const auto [o3, c3] = side.run(1, &c);
  EXPECT_EQ(c3, -1);
  EXPECT_EQ(c.overflow, 1);
  EXPECT_EQ(side.m.npoin, 3);
  EXPECT_TRUE(capture::has(o3, "  INCREASE MBOUN ")) << o3;
}

TEST(LayerExtrusion, NormalAndValueFromTheBackgroundTetrahedron) {
  // the extrusion writes "stats-extrudelay.dat" in the working folder
  readers::InDir dir("extrude_background");
  ASSERT_TRUE(dir.ok());
  const std::vector<double> x = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::vector<double> f = {0, 0, 0, 2};  // 2 z
  const int tet[4] = {1, 2, 3, 4};
  double nor[3], v = -1;
  int flag = -1;
  const double inside[3] = {0.1, 0.1, 0.25};
  am_itpbakblno_(0, 0, Cols<const double>(x.data(), 3), Vec1<const double>(f.data()), tet, inside, nor, v, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_NEAR(nor[2], 1.0, 1e-12);
  EXPECT_NEAR(v, 0.5, 1e-12);
  const double outside[3] = {-1, -1, 0.5};  // weights clipped and renormalised
  am_itpbakblno_(0, 0, Cols<const double>(x.data(), 3), Vec1<const double>(f.data()), tet, outside, nor, v, flag);
  EXPECT_GE(v, 0.0);
  EXPECT_LE(v, 2.0);
  const std::vector<double> flat = {1, 1, 1, 1};
  am_itpbakblno_(0, 0, Cols<const double>(x.data(), 3), Vec1<const double>(flat.data()), tet, inside, nor, v, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(nor[0] * nor[0] + nor[1] * nor[1] + nor[2] * nor[2], 0.0);
  EXPECT_NEAR(v, 1.0, 1e-12);
}

TEST(LayerExtrusion, MergedPrismTops) {
  // the extrusion writes "stats-extrudelay.dat" in the working folder
  readers::InDir dir("extrude_tops");
  ASSERT_TRUE(dir.ok());
  // The prism over (1, 2, 3) in z = 0, tops 4, 5, 6 in z = 1.
  const std::vector<double> x = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1};
  const Cols<const double> c(x.data(), 3);
  int code = 0;
  int all[6] = {1, 2, 3, 4, 4, 4};
  cmpprism_coo_(3, 6, c, all, code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(all[4], 0);
  EXPECT_EQ(all[5], 0);
  int none[6] = {1, 2, 3, 4, 5, 6};
  cmpprism_coo_(3, 6, c, none, code);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(std::vector<int>(none, none + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  int two[6] = {1, 2, 3, 4, 4, 6};
  cmpprism_coo_(3, 6, c, two, code);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(two[5], 0);
  std::vector<int> got(two, two + 5);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 6}));  // the five distinct vertices
}

// A side point of a layer on the curved wall of a box with a spherical hole (reference 7), made
// from a sphere vertex s at a place a little off the sphere's facets: with the run's placement it
// is projected into a background triangle of the sphere (its foot there, its unit normal facing
// the hole, its record on surface 7); without one it stays where the extrusion put it.
TEST(LayerExtrusion, ASidePointIsProjectedOntoTheCurvedBackgroundOnlyWithAPlacement) {
  for (const bool projected : {true, false}) {
    SCOPED_TRACE(projected);
    srfharness::Harness h;
    h.c = srfharness::sphere_in_box(8, 2, 6, 40);
    cavfix::Cube& c = *h.c;
    for (int b = 1; b <= c.nbp; ++b) c.bconi[std::size_t(b - 1) * 6 + 1] = c.bconi[std::size_t(b - 1) * 6];
    h.prepare();
    msh m;
    m.npoin = c.np, m.npmax = c.mpoin, m.nbpoi = c.nbp, m.nbpmax = c.mbpoi;
    m.coord = blmesh::heap(c.coord), m.usrmet1 = blmesh::heap(c.met), m.lpoib = blmesh::heap(c.lpoib);
    m.bconi = blmesh::heap(c.bconi), m.bconr = blmesh::heap(c.bconr), m.base = blmesh::heap(h.base);
    BlTables t;
    t.allocate(1, m.npmax, std::max(c.nf, 1));
    // s and its neighbour s2 on a sphere triangle; the new point beyond the middle of (s, s2), away
    // from the centre (4, 4, 4)
    int f = 0;
    for (int k = 1; k <= c.nf && f == 0; ++k)
      if (c.lfasu[std::size_t(k - 1)] == 7) f = k;
    const int s = c.bface[std::size_t(f - 1) * 4], s2 = c.bface[std::size_t(f - 1) * 4 + 1];
    const int n = m.npoin + 1, ib = m.nbpoi + 1;
    double* x = m.coord + 3 * std::size_t(n - 1);
    double before[3];
    for (int q = 0; q < 3; ++q) {
      x[q] =
          0.5 * (m.coord[3 * std::size_t(s - 1) + std::size_t(q)] + m.coord[3 * std::size_t(s2 - 1) + std::size_t(q)]);
      x[q] += 0.05 * (x[q] - 4.0);
      before[q] = x[q];
    }
    m.npoin = n, m.nbpoi = ib;
    SrfPlaceBack pb;
    pb.srf = &h.back.b;
    int ierr = -1;
    capture::output_of([&] { crenewpvolu_(m, projected ? &pb : nullptr, t, n, ib, 2, 7, s, ierr); });
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(m.lpoib[n - 1], ib);
    const int* rec = m.bconi + 6 * std::size_t(ib - 1);
    EXPECT_EQ(rec[0], n);
    const double moved = std::hypot(x[0] - before[0], x[1] - before[1], x[2] - before[2]);
    if (!projected) {
      EXPECT_EQ(moved, 0.0);
      continue;
    }
    EXPECT_GT(moved, 1e-3);
    EXPECT_EQ(rec[3], 2);
    EXPECT_EQ(rec[4], 7);
    const int host = rec[2];
    ASSERT_GE(host, 1);
    EXPECT_EQ(h.back.b.lfasb[host], 7);
    const double* a = h.back.b.coorb.col(h.back.b.bfasb(1, host));
    const double* nf = h.back.b.rfacb.col(host);
    const double d[3] = {x[0] - a[0], x[1] - a[1], x[2] - a[2]};
    EXPECT_LT(std::fabs(dot3(d, nf)), 1e-12);  // on the host facet's plane
    const double* nor = m.bconr + 5 * std::size_t(ib - 1) + 2;
    const double r[3] = {x[0] - 4.0, x[1] - 4.0, x[2] - 4.0};
    EXPECT_NEAR(dot3(nor, nor), 1.0, 1e-12);
    EXPECT_GT(-dot3(nor, r) / std::sqrt(dot3(r, r)), 0.9);  // facing the hole
  }
}
