// The collapses of the global surface loop and of the frontal remeshing (remsrfpoin0_,
// remsrfpoin1_), on the cube [0,4]^3 of the surface harness at unit sizes made coarse.
#include "kernel/surface/am_srfglo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/surface/am_srfrem.hpp"
#include "kernel/topo/am_topo.hpp"
#include "tests/kernel/surface/srfedge_fixture.hpp"

namespace {

// The cube at unit sizes, its metric then made `coarse` times larger, with triangle germs and the
// surface points of the top side (z = 4) as candidates.
struct CoarseCube {
  std::unique_ptr<srfharness::Harness> h = std::make_unique<srfharness::Harness>();
  std::unique_ptr<srfedgefix::Ops> o;
  std::vector<int> germ, faces, cand, protect;
  SrfCollapseCounts cnt;
  std::vector<int> codes = std::vector<int>(1100, 0);

  explicit CoarseCube(double coarse, int extra_faces = 4000) {
    h->c = cavfix::make_cube(4, 20, 4000, extra_faces);
    cavfix::Cube& c = *h->c;
    for (int v = 1; v <= c.np; ++v) srfops::set_size(c, v, 1.0);
    h->prepare();
    for (int v = 1; v <= c.np; ++v) srfops::set_size(c, v, coarse);
    o = std::make_unique<srfedgefix::Ops>(*h);
    germ.assign(std::size_t(c.mpoin), 0);
    setbasefr_(c.np, c.nf, Cols<const int>(c.bface.data(), 4), Vec1<int>(germ.data()));
    o->m.base = Vec1<int>(germ.data());
    inssetopt_(0, o->insiopt, o->insropt);
    inssetiblsrf_(0, o->insiopt, o->insropt, 1);
    insseticol_(0, o->insiopt, o->insropt, 1);
    inssetiblkfa_(0, o->insiopt, o->insropt, 1);
    inssetgeoapp_(0, o->insiopt, o->insropt, -1.0);
    faces.assign(std::size_t(c.mface), 0);
    for (int i = 1; i < 4; ++i)
      for (int j = 1; j < 4; ++j) cand.push_back(c.vid(i, j, 4));
    protect.assign(std::size_t(c.mpoin), 0);
    cnt.errs = SrfErrTable{1100, codes.data()};
  }
  cavfix::Cube& cube() { return *h->c; }
  std::string collapse() {
    int nlist = 0;
    const std::string out = capture::output_of([&] {
      remsrfpoin0_(o->m, o->insiopt, o->insropt, -1.0, int(cand.size()), cand.data(), int(faces.size()), nlist,
                   faces.data(), cnt, *o->w, 0);
    });
    faces.resize(std::size_t(nlist));
    o->sync();
    return out;
  }
  // Live vertices of the top side, by their coordinates.
  int top_vertices() {
    const cavfix::Cube& c = cube();
    int n = 0;
    for (int v : srfedgefix::boundary_vertices(c)) n += std::fabs(srfops::xyz(c, v)[2] - 4.0) < 1e-12;
    return n;
  }
};

// With a metric three times coarser, the top side loses surface points through collapses onto
// neighbours; the volume mesh stays valid, the cube's shape and volume are kept, every new triangle
// is listed and is the germ of its vertices or a newer one is; a removed point has no germ.
TEST(SurfacePointCollapse, CoarseMetricRemovesSurfacePointsKeepingTheMesh) {
  CoarseCube s(3.0);
  const double vol0 = s.h->volume();
  const int before = s.top_vertices();
  const std::string out = s.collapse();
  const cavfix::Cube& c = s.cube();
  EXPECT_GT(s.cnt.nrem, 0) << out;
  EXPECT_LT(s.top_vertices(), before);
  EXPECT_TRUE(capture::has(out, " nrem ,nrej ")) << out;
  EXPECT_EQ(srfharness::faults(c), "") << out;
  srfops::expect_valid(c);
  EXPECT_NEAR(s.h->volume(), vol0, 1e-9);
  srfedgefix::expect_box_kept(c, 4.0, true);
  for (int f : s.faces) ASSERT_TRUE(f >= 1 && f <= c.nf);
  for (int v : srfedgefix::boundary_vertices(c)) {
    const int g = s.germ[std::size_t(v - 1)];
    ASSERT_TRUE(g >= 1 && g <= c.nf) << v;
    const int* t = &c.bface[std::size_t(g - 1) * 4];
    EXPECT_TRUE(t[0] > 0 && (t[0] == v || t[1] == v || t[2] == v)) << v;
  }
}

// A domain that is not adapted keeps its points: nothing is collapsed, nothing printed as refused.
TEST(SurfacePointCollapse, PointsOfDomainsNotAdaptedStay) {
  CoarseCube s(3.0);
  s.o->tagvol.assign(2, 0);
  const int before = s.top_vertices();
  s.collapse();
  EXPECT_EQ(s.cnt.nrem, 0);
  EXPECT_EQ(s.cnt.nrej, 0);
  EXPECT_EQ(s.top_vertices(), before);
  EXPECT_TRUE(s.faces.empty());
}

// The agreement rule of a collapse and the sampling of the neighbours tried.
TEST(SurfacePointCollapse, AgreementRuleAndNeighbourSampling) {
  EXPECT_FALSE(srfcollapse_agrees(0.75, 0.69));
  EXPECT_TRUE(srfcollapse_agrees(0.75, 0.70));
  EXPECT_TRUE(srfcollapse_agrees(0.5, 0.5));
  EXPECT_EQ(srfcollapse_step(6), 2);  // 1, 3, 5
  EXPECT_EQ(srfcollapse_step(20), 2);
  EXPECT_EQ(srfcollapse_step(30), 3);  // 1, 4, 7, ..., 28
  EXPECT_TRUE(srfremove_refuses(0.8, 0.9, 0.75));
  EXPECT_FALSE(srfremove_refuses(0.8, 0.7, 0.75));  // no worse than now
  EXPECT_FALSE(srfremove_refuses(-1.0, 0.9, 0.1));  // tolerance off
}

// remsrfpoin1_ on the same coarse cube: surface points are removed onto their best neighbour, the
// new triangles are listed; protected points, line points and corners stay, and none of them
// counts as a failure.
TEST(SurfacePointRemoval, RemovesUnprotectedSurfacePointsOnly) {
  CoarseCube s(3.0);
  cavfix::Cube& c = s.cube();
  const double vol0 = s.h->volume();
  std::vector<int> list = s.cand;
  const int protected_point = c.vid(2, 2, 4);
  s.protect[std::size_t(protected_point - 1)] = 1;
  list.push_back(c.vid(0, 2, 4));  // a line point
  list.push_back(c.vid(4, 4, 4));  // a corner
  SrfRemoveCounts rc;
  rc.errs = SrfErrTable{1100, s.codes.data()};
  int nnew = 0;
  const std::string out = capture::output_of([&] {
    remsrfpoin1_(s.o->m, s.o->insiopt, s.o->insropt, Vec1<const int>(s.protect.data()), -1.0, int(list.size()),
                 list.data(), rc, nnew, s.faces.data(), *s.o->w);
  });
  s.o->sync();
  EXPECT_GT(rc.removed, 0) << out;
  EXPECT_EQ(rc.removed, rc.removed2);
  EXPECT_GT(nnew, 0);
  const std::vector<int> live = srfedgefix::boundary_vertices(c);
  for (int v : {protected_point, c.vid(0, 2, 4), c.vid(4, 4, 4)})
    EXPECT_NE(std::find(live.begin(), live.end(), v), live.end()) << v;
  EXPECT_EQ(rc.failed + rc.removed, int(s.cand.size()) - 1) << out;
  EXPECT_EQ(srfharness::faults(c), "") << out;
  srfops::expect_valid(c);
  EXPECT_NEAR(s.h->volume(), vol0, 1e-9);
  srfedgefix::expect_box_kept(c, 4.0, true);
}

// remsrfpoin1_ on the coarse cube with no triangle room beyond its own: a removal whose cavity
// finds no room, even once the call's holes are closed, stops short as out of room (the counters'
// full mark), not as a failure of the point, and the mesh stays as it was. Before, it counted as an
// ordinary failure that no caller could tell from a point that cannot go.
TEST(SurfacePointRemoval, ARemovalOutOfRoomIsNotAFailure) {
  CoarseCube s(3.0, 0);
  cavfix::Cube& c = s.cube();
  const double vol0 = s.h->volume();
  std::vector<int> list = s.cand;
  SrfRemoveCounts rc;
  rc.errs = SrfErrTable{1100, s.codes.data()};
  int nnew = 0;
  const std::string out = capture::output_of([&] {
    remsrfpoin1_(s.o->m, s.o->insiopt, s.o->insropt, Vec1<const int>(s.protect.data()), -1.0, int(list.size()),
                 list.data(), rc, nnew, s.faces.data(), *s.o->w);
  });
  s.o->sync();
  EXPECT_TRUE(rc.full) << out;
  EXPECT_EQ(rc.failed, 0) << out;
  EXPECT_EQ(srfharness::faults(c), "") << out;
  srfops::expect_valid(c);
  EXPECT_NEAR(s.h->volume(), vol0, 1e-9);
  srfedgefix::expect_box_kept(c, 4.0, true);
}

}  // namespace

namespace {

// The whole loop on the coarse cube: with the surface adaptation off only the skip line; with no
// surface adapted nothing is collapsed or remeshed; with every surface adapted each side is
// remeshed once and the mesh stays valid with the cube's shape and volume.
TEST(GlobalSurfaceLoop, SkipsAndRemeshesTheCube) {
  struct Case {
    int adapt;
    int tag;
  };
  for (const Case& k : {Case{0, 1}, Case{1, 0}, Case{1, 1}}) {
    SCOPED_TRACE(k.adapt * 10 + k.tag);
    CoarseCube s(2.0);
    cavfix::Cube& c = s.cube();
    at(s.o->iopt.data(), Iopt::surface_adaptation) = k.adapt;
    const double vol0 = s.h->volume();
    const int nf0 = c.nf;
    std::vector<int> tags(7, k.tag), blref(7, 0), skip(7, -1);
    int imem = 0, status = 0;
    const std::string out = capture::output_of([&] {
      am_adapsrfglo_(s.o->m, 6, Vec1<const int>(tags.data()), Vec1<const int>(blref.data()), Vec1<int>(skip.data()),
                     4 * c.mface, imem, status);
    });
    s.o->sync();
    EXPECT_EQ(status, 0);
    if (k.adapt == 0) {
      EXPECT_EQ(out, "  Surface Mesh adaptation skipped \n");
      EXPECT_EQ(c.nf, nf0);
      continue;
    }
    EXPECT_EQ(capture::count_of(out, " ###### REMESHING SURFACE "), k.tag == 1 ? 6 : 0) << out;
    if (k.tag == 0) {
      EXPECT_TRUE(capture::has(out, " number of points to collapse            0")) << out;
      EXPECT_EQ(c.nf, nf0);
    }
    EXPECT_EQ(srfharness::faults(c), "") << out;
    srfops::expect_valid(c);
    EXPECT_NEAR(s.h->volume(), vol0, 1e-9);
    srfedgefix::expect_box_kept(c, 4.0, true);
  }
}

}  // namespace
