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
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/am_bbox.hpp"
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
  explicit FrontCube(int extra_points = 20) {
    h->c = cavfix::make_cube(4, extra_points, 4000, 4000);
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

// The frontal creation on one side of the cube from a given front, with its own filter, heap and
// lists (capacity: the cube's point arrays).
struct FrontRun {
  FrontCube s{200};
  SrfFrontWork fw;
  std::vector<int> gen, origin, front, hpts, created, locta;
  std::vector<double> bak, heap, keys, bocta;
  int ncreated = -1, ierr = -1, np0 = 0;
  std::string out;
  // the front: the vertex (i, j, k) of the cube
  FrontRun(int i, int j, int k) {
    cavfix::Cube& c = *s.h->c;
    const std::size_t mp = std::size_t(c.mpoin) + 1;
    fw.place = srfplace_of(s.o->m);
    gen.assign(mp, 0), origin.assign(mp, 0), bak.assign(6 * mp, 0.0);
    front = {c.vid(i, j, k)};
    // the background is the cube's own snapshot: the point is its own background vertex, on the
    // background triangle of its germ
    const int b = c.lpoib[std::size_t(front[0] - 1)];
    c.bconi[6 * std::size_t(b - 1) + 1] = front[0];
    c.bconi[6 * std::size_t(b - 1) + 2] = s.germ[std::size_t(front[0] - 1)];
    fw.gen = Vec1<int>(gen.data()), fw.origin = Vec1<int>(origin.data()), fw.bakmet = bak.data();
    fw.mfront = int(front.size()), fw.front = front.data();
    fw.mheap = 3 * c.mpoin;
    heap.assign(std::size_t(fw.mheap) * kDirRec, 0.0), hpts.assign(std::size_t(fw.mheap), 0);
    fw.heap = heap.data(), fw.hpts = hpts.data();
    locta.assign(11 * (mp + 8), 0), bocta.assign(6 * (mp + 8), 0.0);
    fw.filter.mocta = c.mpoin + 8;
    fw.filter.locta = locta.data(), fw.filter.bocta = bocta.data();
    getbb_(c.np, Cols<const double>(c.coord.data(), 3), fw.filter.box);
    fw.filter.empty();
    for (const int p : front) {
      int ferr = 0;
      inspoifilter_(3, 11, 6, fw.filter.mocta, fw.filter.nocta, c.np, p, c.coord.data(), fw.filter.locta,
                    fw.filter.bocta, ferr);
      EXPECT_EQ(ferr, 0);
      gen[std::size_t(p - 1)] = 1;
    }
    created.assign(mp, 0), keys.assign(mp, 0.0);
  }
  int side() const { return s.h->c->lfasu[std::size_t(s.germ[std::size_t(front[0] - 1)] - 1)]; }
  void run(bool curved) {
    np0 = s.o->m.cav.npoin;
    out = capture::output_of([&] {
      if (curved)
        am_poifrontalsrfp2_(s.o->m, fw, side(), int(front.size()), ncreated, created.data(), keys.data(), ierr);
      else
        am_poifrontalsrf_(s.o->m, fw, side(), int(front.size()), ncreated, created.data(), keys.data(), ierr);
    });
  }
  const double* x(int p) const { return s.h->c->coord.data() + 3 * std::size_t(p - 1); }
};

// One surface point in a uniform unit metric: the first two points lie one unit away on both sides
// of one direction; the side then fills with points at least 0.71 apart, on the side, and stops.
TEST(SurfaceFrontCurved, OnePointFillsItsSide) {
  FrontRun r(2, 2, 4);
  r.run(true);
  ASSERT_EQ(r.ierr, 0) << r.out;
  ASSERT_GE(r.ncreated, 2);
  const double* p = r.x(r.front[0]);
  const double* a = r.x(r.created[0]);
  const double* b = r.x(r.created[1]);
  for (int q = 0; q < 3; ++q) EXPECT_NEAR(a[q] - p[q], -(b[q] - p[q]), 1e-9) << q;
  EXPECT_NEAR(std::hypot(a[0] - p[0], a[1] - p[1], a[2] - p[2]), 1.0, 0.1);
  std::vector<int> all(r.created.begin(), r.created.begin() + r.ncreated);
  all.push_back(r.front[0]);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const double* u = r.x(all[i]);
    EXPECT_NEAR(u[2], 4.0, 1e-9);
    EXPECT_GE(u[0], -1e-9);
    EXPECT_LE(u[0], 4.0 + 1e-9);
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      const double* v = r.x(all[j]);
      EXPECT_GE(std::hypot(u[0] - v[0], u[1] - v[1], u[2] - v[2]), 0.7) << all[i] << " " << all[j];
    }
  }
  // the generations grow from the front, and the lines of the run
  for (int i = 0; i < r.ncreated; ++i) EXPECT_GE(r.keys[std::size_t(i)], 2.0);
  EXPECT_TRUE(capture::has(r.out, " npfro ")) << r.out;
  EXPECT_TRUE(capture::has(r.out, " number of created points ")) << r.out;
  EXPECT_EQ(r.s.o->m.cav.npoin - r.np0, r.ncreated);
}

// With one free point: the first candidate is accepted, the second reports the capacity at once.
TEST(SurfaceFrontCurved, OneFreePointThenTheCapacityError) {
  FrontRun r(2, 2, 4);
  r.s.o->m.mpoin = r.s.h->c->np + 1;
  r.run(true);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(r.ncreated, 1);
  EXPECT_TRUE(capture::has(r.out, "  ## ERROR : NO ENOUGH MEMORY AVAILABLE ")) << r.out;
  EXPECT_FALSE(capture::has(r.out, " number of created points ")) << r.out;
}

// A front point without a geometric-background vertex is reported by both forms, and its
// candidates, which the placement cannot start, are dropped: the run ends normally.
TEST(SurfaceFrontCurved, FrontPointWithoutGeometricVertex) {
  for (const bool curved : {true, false}) {
    FrontRun r(2, 2, 4);
    cavfix::Cube& c = *r.s.h->c;
    const int b = c.lpoib[std::size_t(r.front[0] - 1)];
    c.bconi[6 * std::size_t(b - 1) + 1] = 0;
    r.run(curved);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_TRUE(capture::has(r.out, "  ## ERROR: INVALID DIST-CAD GERM  POINT ")) << curved;
    EXPECT_TRUE(capture::has(r.out, "  FOR INITIAL POINT IP ")) << curved;
    EXPECT_EQ(r.ncreated, 0) << curved;
    EXPECT_TRUE(capture::has(r.out, " number of created points ")) << curved;
  }
}

// The surface loop of one side takes the curved front when the curved degree option is 1: with one
// free point its capacity error is not followed by the count of created points.
TEST(SurfaceFrontCurved, SurfaceLoopSelectsTheFrontByTheCurvedDegree) {
  for (const int degree : {0, 1, 2}) {
    FrontRun r(2, 2, 4);
    cavfix::Cube& c = *r.s.h->c;
    r.s.o->m.mpoin = c.np + 1;
    at(r.s.o->iopt.data(), Iopt::curved_degree) = degree;
    std::vector<int> faces(std::size_t(c.mface), 0);
    r.fw.mface = c.mface, r.fw.faces = faces.data();
    r.fw.mfront = c.mpoin;
    std::vector<int> front(std::size_t(c.mpoin) + 1, 0);
    r.fw.front = front.data();
    std::vector<int> codes(1100, 0);
    SrfFrontCounts cnt;
    cnt.errs = SrfErrTable{1100, codes.data()};
    const std::string out = capture::output_of(
        [&] { am_cartsrf_(r.s.o->m, r.s.o->insiopt, r.s.o->insropt, r.fw, r.side(), cnt, *r.s.o->w); });
    const std::size_t err = out.find("  ## ERROR : NO ENOUGH MEMORY AVAILABLE ");
    ASSERT_NE(err, std::string::npos) << degree;
    const std::size_t next = out.find('\n', err);
    const bool counted = out.compare(next + 1, 27, "  number of created points ") == 0;
    EXPECT_EQ(counted, degree != 1) << degree << out.substr(err, 200);
  }
}

// A surface whose front outgrew its room (one free point, then the capacity), or whose front lost
// directions to a full heap, is left unfinished: the counts say so, and its caller stops. The same
// surface with room ends as finished.
TEST(SurfaceFront, AFrontOutOfRoomLeavesItsSurfaceUnfinished) {
  struct Case {
    const char* what;
    int extra;   // free points beyond the cube's (-1: the whole capacity)
    int mheap;   // heap records (0: three per point)
    bool full;
  };
  for (const Case k :
       {Case{"room", -1, 0, false}, Case{"one free point", 1, 0, true}, Case{"a heap of 2", -1, 2, true}}) {
    SCOPED_TRACE(k.what);
    FrontRun r(2, 2, 4);
    cavfix::Cube& c = *r.s.h->c;
    if (k.extra >= 0) r.s.o->m.mpoin = c.np + k.extra;
    if (k.mheap > 0) r.fw.mheap = k.mheap;
    std::vector<int> faces(std::size_t(c.mface), 0);
    r.fw.mface = c.mface, r.fw.faces = faces.data();
    r.fw.mfront = c.mpoin;
    std::vector<int> front(std::size_t(c.mpoin) + 1, 0);
    r.fw.front = front.data();
    std::vector<int> codes(1100, 0);
    SrfFrontCounts cnt;
    cnt.errs = SrfErrTable{1100, codes.data()};
    const std::string out = capture::output_of(
        [&] { am_cartsrf_(r.s.o->m, r.s.o->insiopt, r.s.o->insropt, r.fw, r.side(), cnt, *r.s.o->w); });
    EXPECT_EQ(cnt.full, k.full) << out;
    EXPECT_EQ(capture::has(out, "  ## ERROR: THE SURFACE FRONT OF SURFACE "), k.full) << out;
  }
}

// A front whose heap is full goes on with the directions it holds and says so: error flag 2.
TEST(SurfaceFront, AFullHeapIsReported) {
  FrontRun r(2, 2, 4);
  r.fw.mheap = 2;
  r.run(false);
  EXPECT_EQ(r.ierr, 2) << r.out;
  EXPECT_TRUE(capture::has(r.out, "  ## no enough memory ... in heap list ")) << r.out;
}

}  // namespace
