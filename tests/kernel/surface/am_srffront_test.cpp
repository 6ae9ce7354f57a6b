// The frontal remeshing of a surface: the direction heap, the placement of a candidate on a flat
// background at unit length, the front lists on the cube, and the frontal creation's limits.
#include "kernel/surface/am_srffront.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/srfback.hpp"
#include "kernel/topo/am_topo.hpp"
#include "tests/kernel/surface/srfedge_fixture.hpp"

namespace {

// A metric of sizes hx, hy, hz along the axes.
std::array<double, 6> front_axes_metric(double hx, double hy, double hz) {
  return {1.0 / (hx * hx), 0.0, 0.0, 1.0 / (hy * hy), 0.0, 1.0 / (hz * hz)};
}

struct DirHeap {
  int mheap, nheap = 0;
  std::vector<double> recs;
  std::vector<int> pts;
  explicit DirHeap(int m) : mheap(m), recs(std::size_t(m) * kDirRec), pts(std::size_t(m)) {}
  int push_dirs(int mode, const double* nor, const double* met, int& ierr) {
    const auto bak = front_axes_metric(1, 1, 1);
    double r1 = 0, r2 = 0;
    const int n0 = nheap;
    adddirlist_(mode, 7, nor, met, bak.data(), mheap, nheap, recs.data(), pts.data(), r1, r2, ierr);
    return nheap - n0;
  }
  double key(int pos) const { return recs[std::size_t(pos - 1) * kDirRec]; }
};

// The hexagonal pattern gives three directions, the two-direction pattern two; the smaller size
// comes first and is at the root; a tiny normal gives none; a heap of capacity 1 takes the first
// and refuses the next with its line.
TEST(SurfaceFront, DirectionsOfAPoint) {
  const double up[3] = {0, 0, 1};
  const auto met = front_axes_metric(0.5, 2.0, 1.0);  // sizes 0.5 along x, 2 along y in the plane z = 0
  for (const int mode : {0, 1, 2, 3}) {
    DirHeap h(16);
    int ierr = -1;
    EXPECT_EQ(h.push_dirs(mode, up, met.data(), ierr), mode == 0 ? 3 : 2) << mode;
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(h.key(1), 0.5, 1e-12);
    EXPECT_NEAR(std::fabs(h.recs[1]), 1.0, 1e-12);  // along x
    for (int p = 2; p <= h.nheap; ++p) EXPECT_GE(h.key(p), h.key(1));
    if (mode == 0) {  // the hexagon: length sqrt((0.866 * 2)^2 + 0.25^2)
      EXPECT_NEAR(h.key(2), std::sqrt(3.0 + 0.0625), 1e-9);
    } else {
      EXPECT_NEAR(h.key(2), 2.0, 1e-12);
    }
  }
  DirHeap tiny(16);
  int ierr = 0;
  const double small[3] = {0, 0, 1e-4};
  EXPECT_EQ(tiny.push_dirs(0, small, met.data(), ierr), 0);
  EXPECT_EQ(ierr, 1);
  DirHeap one(1);
  std::string out = capture::output_of([&] { one.push_dirs(0, up, met.data(), ierr); });
  EXPECT_EQ(one.nheap, 1);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(capture::has(out, "  ## no enough memory ... in heap list ")) << out;
}

// Records come off the heap by increasing step length, whatever their order of arrival.
TEST(SurfaceFront, HeapGivesTheSmallestFirst) {
  DirHeap h(32);
  const double keys[] = {5, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9};
  for (double k : keys) {
    double rec[kDirRec] = {k, 0, 0, 0, 0, 0, 1};
    int flag = 0;
    adhedir_(h.mheap, h.nheap, int(k), rec, h.pts.data(), h.recs.data(), flag);
    ASSERT_EQ(flag, 0);
  }
  std::vector<double> got;
  while (h.nheap > 0) {
    got.push_back(h.key(1));
    EXPECT_EQ(h.pts[0], int(h.key(1)));
    rehdir_(h.nheap, 1, h.pts.data(), h.recs.data());
  }
  std::vector<double> want(std::begin(keys), std::end(keys));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

// A flat background z = 0 over [0, 4]^2 (unit cells) with a metric of size 1 at its vertices, and a
// candidate made from the point (1, 1, 0) towards +x.
struct FlatBack {
  fixtures::SrfCase sc;
  std::vector<double> vmet;
  SrfPlaceCtx ctx;
  double x[3], met[6], bconr[5];
  int bconi[6];
  double p0[3] = {1.0, 1.0, 0.0};
  std::array<double, 6> m0 = front_axes_metric(1, 1, 1);
  FlatBack() {
    std::vector<std::array<double, 2>> xy;
    for (int j = 0; j <= 4; ++j)
      for (int i = 0; i <= 4; ++i) xy.push_back({double(i), double(j)});
    std::vector<std::array<int, 4>> tris;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const int a = 1 + i + 5 * j, b = a + 1, c = a + 6, d = a + 5;
        tris.push_back({a, b, c, 1});
        tris.push_back({a, c, d, 1});
      }
    sc.flat(xy, tris);
    vmet.assign(std::size_t(sc.db.np) * 6, 0.0);
    for (int v = 0; v < sc.db.np; ++v) std::copy(m0.begin(), m0.end(), vmet.begin() + 6 * v);
    ctx.geo = &sc.back.b;
    ctx.geomet = Cols<const double>(vmet.data(), 6);
  }
  SrfCandidate at(double px) {
    x[0] = px, x[1] = 1.0, x[2] = 0.0;
    std::copy(m0.begin(), m0.end(), met);
    const int row[6] = {99, 7, 0, 2, 1, 0};  // background vertex 7 is (1, 1)
    std::copy(row, row + 6, bconi);
    bconr[0] = bconr[1] = 0, bconr[2] = 0, bconr[3] = 0, bconr[4] = 1;
    return SrfCandidate{x, met, bconi, bconr};
  }
  double length() const { return std::hypot(x[0] - p0[0], x[1] - p0[1]); }
};

TEST(SurfacePlacement, UnitLengthFromTheOrigin) {
  struct Case {
    double start;  // the candidate's x (p0 at x = 1)
    int ierr;
  };
  for (const Case& c : {Case{2.0, 0}, Case{1.5, 0}, Case{3.9, 0}}) {
    SCOPED_TRACE(c.start);
    FlatBack f;
    SrfCandidate cand = f.at(c.start);
    int ifgeo = 0, ierr = -1;
    updatesrfpos_(f.ctx, cand, 0, 7, ifgeo, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_GE(ifgeo, 1);
    EXPECT_EQ(f.bconi[2], ifgeo);
    EXPECT_NEAR(f.bconr[4], 1.0, 1e-12);
    adapsrflen2_(f.ctx, 1.0, f.p0, f.m0.data(), cand, ierr);
    EXPECT_EQ(ierr, c.ierr);
    EXPECT_GE(f.length(), 0.9);
    EXPECT_LE(f.length(), 1.1);
    EXPECT_NEAR(f.x[1], 1.0, 1e-12);                    // along the same segment
    if (c.start == 2.0) {
      EXPECT_DOUBLE_EQ(f.x[0], 2.0);  // kept where it was
    }
  }
}

TEST(SurfacePlacement, FailuresAreReturned) {
  FlatBack f;
  SrfCandidate cand = f.at(3.5);
  int ifgeo = 0, ierr = 0;
  updatesrfpos_(f.ctx, cand, 0, 0, ifgeo, ierr);  // no background vertex to start from
  EXPECT_EQ(ierr, 1);
  f.bconi[3] = 1;  // not a surface point
  updatesrfpos_(f.ctx, cand, 0, 7, ifgeo, ierr);
  EXPECT_EQ(ierr, 1);
  cand = f.at(3.5);
  f.bconi[1] = 0;  // too long and every placement of the bisection fails: 3 at once
  adapsrflen2_(f.ctx, 1.0, f.p0, f.m0.data(), cand, ierr);
  EXPECT_EQ(ierr, 3);
}

// The cube at unit sizes as the operators see it, with triangle germs.
struct FrontCube {
  std::unique_ptr<srfharness::Harness> h = std::make_unique<srfharness::Harness>();
  std::unique_ptr<srfedgefix::Ops> o;
  std::vector<int> germ;
  FrontCube() {
    h->c = cavfix::make_cube(4, 20, 4000, 4000);
    cavfix::Cube& c = *h->c;
    for (int v = 1; v <= c.np; ++v) srfops::set_size(c, v, 1.0);
    h->prepare();
    o = std::make_unique<srfedgefix::Ops>(*h);
    germ.assign(std::size_t(c.mpoin), 0);
    setbasefr_(c.np, c.nf, Cols<const int>(c.bface.data(), 4), Vec1<int>(germ.data()));
    o->m.base = Vec1<int>(germ.data());
  }
};

// Every corner is in the lists of its three sides, every line point in those of its two; a side's
// list reads back with its points' germs on that side.
TEST(SurfaceFront, FrontListsOfTheCube) {
  FrontCube s;
  cavfix::Cube& c = *s.h->c;
  std::vector<int> srfinfo(6 * 4, 0), lfront(2 * 3 * std::size_t(c.nbp), 0);
  int nfront = 0, ierr = -1;
  am_inifropoin_(s.o->m, 6, Cols<int>(srfinfo.data(), 4), 3 * c.nbp, nfront, Cols<int>(lfront.data(), 2), ierr);
  ASSERT_EQ(ierr, 0);
  std::vector<int> lists_of(std::size_t(c.np) + 1, 0);
  for (int k = 1; k <= nfront; ++k) ++lists_of[std::size_t(lfront[std::size_t(k - 1) * 2])];
  EXPECT_EQ(lists_of[std::size_t(c.vid(0, 0, 0))], 3);
  EXPECT_EQ(lists_of[std::size_t(c.vid(4, 4, 4))], 3);
  EXPECT_EQ(lists_of[std::size_t(c.vid(2, 0, 0))], 2);
  EXPECT_EQ(lists_of[std::size_t(c.vid(2, 2, 0))], 0);  // a surface point
  std::vector<int> mark(std::size_t(c.mpoin), 0), out(std::size_t(c.np));
  const int s1 = c.lfasu[0];
  int nout = 0;
  am_getfropoin_(s.o->m, Vec1<int>(mark.data()), s1, Cols<const int>(srfinfo.data(), 4), nfront,
                 Cols<const int>(lfront.data(), 2), nout, out.data(), ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(nout, 16);  // the border of a 4 x 4 side
  for (int i = 0; i < nout; ++i) {
    const int f = s.germ[std::size_t(out[std::size_t(i)] - 1)];
    EXPECT_EQ(c.lfasu[std::size_t(f - 1)], s1);
    EXPECT_EQ(mark[std::size_t(out[std::size_t(i)] - 1)], 1);
  }
  // a full front is an error
  am_inifropoin_(s.o->m, 6, Cols<int>(srfinfo.data(), 4), 5, nfront, Cols<int>(lfront.data(), 2), ierr);
  EXPECT_EQ(ierr, 1);
}

// Short edges: an edge of exactly 0.71 is not short; each edge is listed once.
TEST(SurfaceFront, ShortEdgesAreStrictlyBelowTheBound) {
  for (const double h : {1.0 / 0.71, 1.0 / 0.7}) {  // edges of metric length 0.71, then 0.7
    FrontCube s;
    cavfix::Cube& c = *s.h->c;
    for (int v = 1; v <= c.np; ++v) srfops::set_size(c, v, h);
    std::vector<int> list;
    for (int f = 1; f <= c.nf; ++f) list.push_back(f);
    const int medge = 4 * c.nf;
    std::vector<int> head(std::size_t(c.mpoin), 0), recs(2 * std::size_t(medge)), val(std::size_t(c.mpoin)),
        pairs(2 * std::size_t(medge));
    std::vector<double> len(static_cast<std::size_t>(medge));
    int nshort = 0, ierr = 0;
    shodge3_fa_(s.o->m, int(list.size()), list.data(), 0.71, medge, Vec1<int>(head.data()), Cols<int>(recs.data(), 2),
                Vec1<int>(val.data()), nshort, Cols<int>(pairs.data(), 2), len.data(), ierr);
    EXPECT_EQ(ierr, 0);
    if (h == 1.0 / 0.71) {
      EXPECT_EQ(nshort, 0);
    } else {
      // the axis edges, each once: 12 x 4 on the cube's edges, 6 x 24 inside the sides
      EXPECT_EQ(nshort, 12 * 4 + 6 * 24);
    }
  }
}

// With the point capacity reached no point is created: the capacity line, the error flag.
TEST(SurfaceFront, FullPointArraysStopTheFront) {
  FrontCube s;
  cavfix::Cube& c = *s.h->c;
  s.o->m.mpoin = c.np;
  SrfFrontWork fw;
  fw.place = srfplace_of(s.o->m);
  std::vector<int> gen(std::size_t(c.mpoin), 0), origin(std::size_t(c.mpoin), 0), front = {c.vid(0, 0, 4)};
  std::vector<double> bak(std::size_t(c.mpoin) * 6, 0.0), heap(64 * kDirRec);
  std::vector<int> hpts(64), created(16);
  std::vector<double> keys(16);
  fw.gen = Vec1<int>(gen.data()), fw.origin = Vec1<int>(origin.data()), fw.bakmet = bak.data();
  fw.mfront = 1, fw.front = front.data();
  fw.mheap = 64, fw.heap = heap.data(), fw.hpts = hpts.data();
  int ncreated = -1, ierr = 0;
  const int np0 = c.np;
  const std::string out = capture::output_of(
      [&] { am_poifrontalsrf_(s.o->m, fw, c.lfasu[0], 1, ncreated, created.data(), keys.data(), ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(ncreated, 0);
  EXPECT_EQ(s.o->m.cav.npoin, np0);
  EXPECT_TRUE(capture::has(out, "  ## ERROR : NO ENOUGH MEMORY AVAILABLE ")) << out;
}

}  // namespace
