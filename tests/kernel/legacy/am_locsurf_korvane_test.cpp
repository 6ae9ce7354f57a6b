#include "kernel/legacy/am_locsurf_korvane.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "kernel/locate/am_filpoi.hpp"
#include "cad/vardoa_ucad.hpp"
#include "kernel/surface/am_srffront.hpp"
#include "kernel/surface/am_srfsmoo.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/am_bbox.hpp"
#include "tests/fixtures/capture.hpp"
#include "tests/kernel/surface/srfedge_fixture.hpp"
#include "tests/kernel/surface/srfharness_fixture.hpp"
#include "tests/kernel/surface/srfops_fixture.hpp"

namespace {

struct List {
  std::vector<double> rec;
  std::vector<int> pts;
  int m = 0, n = 0;
  explicit List(int cap) : rec(kDirRec8 * std::size_t(cap)), pts(cap), m(cap) {}
  const double* at(int k) const { return &rec[kDirRec8 * std::size_t(k - 1)]; }
  // Takes the top entry out, returns its record.
  std::vector<double> pop() {
    std::vector<double> r(at(1), at(1) + kDirRec8);
    rehdirw_(kDirRec8, n, 1, pts.data(), rec.data());
    return r;
  }
};

// The cube [0,4]^3 of the surface operators in a unit metric, every point its own background
// vertex on the background triangle of its germ, with the older generator's own filter, list and
// point lists; the front: the points given (their generation 1).
struct Placement {
  std::unique_ptr<srfharness::Harness> h = std::make_unique<srfharness::Harness>();
  std::unique_ptr<srfedgefix::Ops> o;
  SrfFrontWork fw;
  std::vector<int> germ, gen, origin, front, hpts, created, locta;
  std::vector<double> bak, heap, keys, bocta, dirs;
  int ncreated = -1, ierr = -1, np0 = 0;
  std::string out;
  explicit Placement(std::vector<std::array<int, 3>> at, int extra = 200) {
    h->c = cavfix::make_cube(4, extra, 4000, 4000);
    cavfix::Cube& c = *h->c;
    for (int v = 1; v <= c.np; ++v) srfops::set_size(c, v, 1.0);
    h->prepare();
    o = std::make_unique<srfedgefix::Ops>(*h);
    germ.assign(std::size_t(c.mpoin), 0);
    setbasefr_(c.np, c.nf, Cols<const int>(c.bface.data(), 4), Vec1<int>(germ.data()));
    o->m.base = Vec1<int>(germ.data());
    const std::size_t mp = std::size_t(c.mpoin) + 1;
    fw.place = srfplace_of(o->m);
    gen.assign(mp, 0), origin.assign(mp, 0), bak.assign(6 * mp, 0.0);
    for (const auto& v : at) front.push_back(c.vid(v[0], v[1], v[2]));
    for (const int p : front) {
      const int b = c.lpoib[std::size_t(p - 1)];
      c.bconi[6 * std::size_t(b - 1) + 1] = p;
      c.bconi[6 * std::size_t(b - 1) + 2] = germ[std::size_t(p - 1)];
    }
    fw.gen = Vec1<int>(gen.data()), fw.origin = Vec1<int>(origin.data()), fw.bakmet = bak.data();
    fw.mfront = int(std::max<std::size_t>(front.size(), 1)), fw.front = front.data();
    fw.mheap = 3 * c.mpoin;
    heap.assign(std::size_t(fw.mheap) * kDirRec8, 0.0), hpts.assign(std::size_t(fw.mheap), 0);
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
      gen[std::size_t(p - 1)] = 1;
    }
    created.assign(mp, 0), keys.assign(mp, 0.0);
  }
  cavfix::Cube& c() { return *h->c; }
  int side() { return front.empty() ? 6 : c().lfasu[std::size_t(germ[std::size_t(front[0] - 1)] - 1)]; }
  void run() {
    np0 = o->m.cav.npoin;
    const Cols<const double> field(dirs.empty() ? nullptr : dirs.data(), 6);
    out = capture::output_of([&] {
      am_poifrontalsrf_korvane_(o->m, fw, field, side(), int(front.size()), ncreated, created.data(), keys.data(),
                                ierr);
    });
  }
  const double* x(int p) { return c().coord.data() + 3 * std::size_t(p - 1); }
};

// Priority directions: the plane offset, the penalty of option 1 on directions off the priority
// field, and a full list.
TEST(SurfOld, Placement) {
  {
    const double on[3] = {0.5, 0.5 + 0.01 / 0.70710677, 0.0}, off[3] = {1.0, 0.0, 0.0};
    EXPECT_EQ(korvane_offset_(on), 0.0);
    EXPECT_DOUBLE_EQ(korvane_offset_(off), 0.05 / double(0.70710677f));
  }
  const double nor[3] = {0.0, 0.0, 1.0};
  const double met[6] = {100.0, 0.0, 0.0, 25.0, 0.0, 1.0};  // sizes 0.1 along x, 0.2 along y
  const double met2[6] = {4.0, 0.0, 0.0, 4.0, 0.0, 4.0};
  struct Case {
    double g[3];
    int isecond;
  };
  const Case cases[] = {{{1, 0, 0}, 1}, {{0, 1, 0}, 1}, {{1, 0, 0}, 0}, {{0.0, 1.0, 0.0}, 0}};
  for (const Case& cs : cases) {
    List l(8);
    int ierr = -1;
    double ratios[2];
    capture::output_of([&] {
      adddirlist_korvane_(cs.isecond, 7, nor, met, met2, l.m, l.n, l.rec.data(), l.pts.data(), ratios, ierr, 0.3,
                          cs.g, 1);
    });
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(l.n, cs.isecond ? 2 : 3);
    EXPECT_DOUBLE_EQ(ratios[0], 4.0);
    EXPECT_DOUBLE_EQ(ratios[1], 1.0);
    bool seen_penalised = false;
    while (l.n > 0) {
      const std::vector<double> r = l.pop();
      const double c = r[1] * cs.g[0] + r[2] * cs.g[1] + r[3] * cs.g[2];
      const bool aligned = c * c > 0.99;
      if (!aligned) {
        seen_penalised = true;
        EXPECT_NEAR(r[0], r[7] + kUnaligned, 1e-9);
      } else {
        EXPECT_FALSE(seen_penalised) << "an aligned direction after a penalised one";
        EXPECT_EQ(r[0], r[7]);
      }
      EXPECT_NEAR(std::sqrt(r[1] * r[1] + r[2] * r[2] + r[3] * r[3]), 1.0, 1e-12);
      EXPECT_EQ(r[6], 1.0);
    }
  }
  // option 0: no penalty, the smaller size first
  {
    List l(8);
    int ierr = -1;
    double ratios[2];
    const double g[3] = {0.0, 1.0, 0.0};
    capture::output_of([&] {
      adddirlist_korvane_(1, 7, nor, met, met2, l.m, l.n, l.rec.data(), l.pts.data(), ratios, ierr, 0.3, g, 0);
    });
    EXPECT_NEAR(l.pop()[0], 0.1, 1e-12);
    EXPECT_NEAR(l.pop()[0], 0.2, 1e-12);
  }
  // a full list: flag set, nothing stored; through the direction builder the message and ierr 1
  {
    List l(1);
    const double rec[kDirRec8] = {1, 1, 0, 0, 0, 0, 1, 1};
    int flag = -1;
    adhedir_korvane_(l.m, l.n, 3, rec, l.pts.data(), l.rec.data(), flag);
    EXPECT_EQ(flag, 0);
    const double other[kDirRec8] = {0.5, 0, 1, 0, 0, 0, 1, 0.5};
    adhedir_korvane_(l.m, l.n, 4, other, l.pts.data(), l.rec.data(), flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(l.n, 1);
    EXPECT_EQ(l.pts[0], 3);
    EXPECT_EQ(l.rec[0], 1.0);
    int ierr = 0;
    double ratios[2];
    const double g[3] = {1.0, 0.0, 0.0};
    const std::string out = capture::output_of([&] {
      adddirlist_korvane_(1, 7, nor, met, met2, l.m, l.n, l.rec.data(), l.pts.data(), ratios, ierr, 0.0, g, 1);
    });
    EXPECT_EQ(ierr, 1);
    EXPECT_NE(out.find("  ## no enough memory ... in heap list "), std::string::npos);
    const double zero[3] = {0.0, 0.0, 0.0};
    adddirlist_korvane_(1, 7, zero, met, met2, l.m, l.n, l.rec.data(), l.pts.data(), ratios, ierr, 0.0, g, 1);
    EXPECT_EQ(ierr, 1);
  }
  // option 2 and 3: the priority direction first with the offset in its key
  for (const int option : {2, 3}) {
    List l(8);
    int ierr = -1;
    double ratios[2];
    const double g[3] = {0.0, 1.0, 0.0};
    const std::string out = capture::output_of([&] {
      adddirlist_korvane_(1, 7, nor, met, met2, l.m, l.n, l.rec.data(), l.pts.data(), ratios, ierr, 0.3, g, option);
    });
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(l.n, 2);
    EXPECT_NE(out.find("  add directions w/ option"), std::string::npos);
    std::vector<double> keys = {l.pop()[0], l.pop()[0]};
    std::sort(keys.begin(), keys.end());
    // g (y) has size 0.2 in met after the exchange, n x g (x) 0.1
    const std::vector<double> want =
        option == 3 ? std::vector<double>{0.3 + 0.1, 2.0 * (0.3 + 0.2)} : std::vector<double>{0.3 + 0.2, 2.0 * (0.3 + 0.1)};
    std::vector<double> w = want;
    std::sort(w.begin(), w.end());
    EXPECT_NEAR(keys[0], w[0], 1e-12);
    EXPECT_NEAR(keys[1], w[1], 1e-12);
  }
  // the generator: an empty front
  {
    Placement r(std::vector<std::array<int, 3>>{});
    r.run();
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(r.ncreated, 0);
    std::size_t at = 0, hits = 0;
    while ((at = r.out.find("  VORN : Statement 2000 hit, nhdir = ", at)) != std::string::npos) ++hits, ++at;
    EXPECT_EQ(hits, 1u) << r.out;
    EXPECT_TRUE(capture::has(r.out, "  VORN : Statement 2000 hit, nhdir =            0")) << r.out;
    EXPECT_TRUE(capture::has(r.out, " number of created points            0")) << r.out;
    EXPECT_TRUE(capture::has(r.out, " number of test            0")) << r.out;
    EXPECT_TRUE(capture::has(r.out, "  VORN End am_pointfrontsrf")) << r.out;
  }
  // one surface point of the side z = 4 in a unit metric: the candidates of its directions lie on
  // the side, at unit length from their front point, no two of all the points within 0.7; created
  // points add no directions, so the list empties after the front point's own
  {
    Placement r(std::vector<std::array<int, 3>>{{2, 2, 4}});
    r.run();
    ASSERT_EQ(r.ierr, 0) << r.out;
    ASSERT_GE(r.ncreated, 2) << r.out;
    EXPECT_LE(r.ncreated, 6);  // two senses of at most three directions
    std::vector<int> all(r.created.begin(), r.created.begin() + r.ncreated);
    all.push_back(r.front[0]);
    for (std::size_t i = 0; i < all.size(); ++i) {
      const double* u = r.x(all[i]);
      EXPECT_NEAR(u[2], 4.0, 1e-9);
      for (std::size_t j = i + 1; j < all.size(); ++j) {
        const double* v = r.x(all[j]);
        EXPECT_GE(std::hypot(u[0] - v[0], u[1] - v[1], u[2] - v[2]), 0.7) << all[i] << " " << all[j];
      }
    }
    for (int i = 0; i < r.ncreated; ++i) {
      const int q = r.created[std::size_t(i)];
      EXPECT_EQ(r.origin[std::size_t(q - 1)], r.front[0]);
      EXPECT_EQ(r.keys[std::size_t(i)], 2.0);
      const double* u = r.x(q);
      const double* p = r.x(r.front[0]);
      EXPECT_NEAR(std::hypot(u[0] - p[0], u[1] - p[1], u[2] - p[2]), 1.0, 0.1);
    }
    EXPECT_EQ(r.o->m.cav.npoin - r.np0, r.ncreated);
    EXPECT_TRUE(capture::has(r.out, " number of test ")) << r.out;
    EXPECT_TRUE(capture::has(r.out, "  VORN : New direction is given by pt")) << r.out;
  }
  // a front point without a germ vertex: reported, its candidates dropped, nothing created
  {
    Placement r(std::vector<std::array<int, 3>>{{2, 2, 4}});
    cavfix::Cube& c = r.c();
    c.bconi[6 * std::size_t(c.lpoib[std::size_t(r.front[0] - 1)] - 1) + 1] = 0;
    r.run();
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(r.ncreated, 0);
    EXPECT_TRUE(capture::has(r.out, "  ## ERROR: INVALID DIST-CAD GERM  POINT ")) << r.out;
    EXPECT_TRUE(capture::has(r.out, "  FOR INITIAL POINT IP ")) << r.out;
    EXPECT_TRUE(capture::has(r.out, " number of test            0")) << r.out;
  }
  // no room for a point: the capacity line, ierr 1, no summary, the mesh as it was
  {
    Placement r(std::vector<std::array<int, 3>>{{2, 2, 4}});
    r.o->m.mpoin = r.c().np;
    r.run();
    EXPECT_EQ(r.ierr, 1);
    EXPECT_EQ(r.ncreated, 0);
    EXPECT_EQ(r.o->m.cav.npoin, r.np0);
    EXPECT_TRUE(capture::has(r.out, "  ## ERROR : NO ENOUGH MEMORY AVAILABLE ")) << r.out;
    EXPECT_FALSE(capture::has(r.out, " number of created points ")) << r.out;
    EXPECT_TRUE(capture::has(r.out, "  VORN End am_pointfrontsrf")) << r.out;
  }
}

// The cube [0,4]^3 in a unit metric with the inner points of its side z = 0 pushed around in that
// side; every boundary point its own background vertex, on a background triangle around it.
struct Rough {
  std::unique_ptr<srfharness::Harness> h = std::make_unique<srfharness::Harness>();
  std::vector<int> iopt = std::vector<int>(kAmNopt, 0), tags = std::vector<int>(8, 1), notsurf = std::vector<int>(8, -1),
                   map;
  std::vector<double> x0;
  double qf = 0, qe = 0;
  int ierr = -1;
  std::string out;
  Rough() {
    h->c = cavfix::make_cube(4, 400, 4000, 4000);
    cavfix::Cube& c = *h->c;
    for (int i = 1; i < 4; ++i)
      for (int j = 1; j < 4; ++j) {
        double* x = &c.coord[3 * std::size_t(c.vid(i, j, 0) - 1)];
        x[0] += (i + j) % 2 == 0 ? 0.25 : -0.2;
        x[1] += i % 2 == 0 ? 0.2 : -0.15;
      }
    h->prepare();
    for (int ib = 1; ib <= c.nbp; ++ib) {
      int* bi = &c.bconi[std::size_t(ib - 1) * 6];
      bi[1] = bi[0];
      bi[2] = h->back.germ[std::size_t(bi[0] - 1)];
    }
    map.resize(std::size_t(c.mpoin));
    std::iota(map.begin(), map.end(), 1);
    x0 = c.coord;
    at(iopt.data(), Iopt::surface_smoothing) = 1, at(iopt.data(), Iopt::surface_adaptation) = 1;
    at(iopt.data(), Iopt::verbosity) = 1;
  }
  cavfix::Cube& c() { return *h->c; }
  // The older smoother, or the live one on the same switches; nface: the triangles it sees.
  void smooth(bool older, int nface = -1) {
    cavfix::Cube& cb = *h->c;
    SrfSmoothWork w(cb.mpoin);
    CavMesh m = cb.view();
    if (nface >= 0) m.nface = nface;
    const Vec1<const int> t(tags.data()), mp(map.data());
    out = capture::output_of([&] {
      if (older)
        am_optimsurf_korvane_(m, cb.mpoin, iopt.data(), h->back.b, 7, t, Vec1<int>(notsurf.data()), t, mp, w, qf, qe,
                              ierr);
      else
        am_optimsurf_(m, cb.mpoin, SrfSmoothOptions::from_iopt(iopt.data(), t, t, mp), h->back.b, w, qf, qe, ierr);
    });
    m.nface = cb.nf;
    cb.sync(m);
  }
  // The best and worst triangle qualities of the last pass summary.
  bool summary(double& best, double& worst) const {
    const std::size_t at = out.rfind(" moved     surface");
    if (at == std::string::npos) return false;
    const std::size_t line = out.rfind('\n', at);
    int moved = 0;
    return std::sscanf(out.c_str() + (line == std::string::npos ? 0 : line + 1), "%d moved surface %lf %lf", &moved,
                       &best, &worst) == 3;
  }
  // The points of the mesh that moved (the slot past them is the move's scratch).
  int moved() const {
    int n = 0;
    for (std::size_t q = 0; q < 3 * std::size_t(h->c->np); q += 3)
      n += h->c->coord[q] != x0[q] || h->c->coord[q + 1] != x0[q + 1] || h->c->coord[q + 2] != x0[q + 2];
    return n;
  }
};

// The projection plug-in of the smoother's tries: it records the positions asked and answers a
// the centre of the box, so that every move is refused.
struct FarPlugIn {
  static inline std::vector<std::array<double, 3>> asked;
  static int cadsurf(int, double* xyz, double*, double* xyzn, double* norn) {
    asked.push_back({xyz[0], xyz[1], xyz[2]});
    xyzn[0] = 2.0, xyzn[1] = 2.0, xyzn[2] = 2.0;
    norn[0] = 0.0, norn[1] = 0.0, norn[2] = -1.0;
    return 1;
  }
};

TEST(SurfOld, Smoother) {
  // the switches: slot 80 at -7 runs, slot 80 at 0 or slot 53 off skips
  {
    struct Case {
      int adapt, smoothing;
      bool runs;
    };
    for (const Case& cs : {Case{-7, 1, true}, Case{0, 1, false}, Case{1, 0, false}}) {
      SCOPED_TRACE(cs.adapt);
      Rough r;
      r.tags[5] = 0;  // surface 6 left alone
      at(r.iopt.data(), Iopt::surface_adaptation) = cs.adapt, at(r.iopt.data(), Iopt::surface_smoothing) = cs.smoothing;
      r.smooth(true);
      EXPECT_EQ(r.ierr, 0);
      EXPECT_EQ(r.qf, -1.0);
      EXPECT_EQ(r.qe, -1.0);
      EXPECT_EQ(capture::has(r.out, "  Frontal Surface Mesh optimisation skipped "), !cs.runs) << r.out;
      EXPECT_EQ(capture::has(r.out, " moved     surface"), cs.runs) << r.out;
      EXPECT_EQ(r.moved() > 0, cs.runs);
      if (cs.runs) {
        EXPECT_EQ(r.notsurf[5], 1);
        EXPECT_EQ(r.notsurf[0], 0);
      } else {
        EXPECT_EQ(r.notsurf[5], -1);
      }
    }
  }
  // the tries of a point go 0.0, 0.1, 0.2 and 0.4 of the way back from its goal: every try refused
  // (the plug-in answers the box's centre), each point is tried four times along one line
  {
    Rough r;
    at(r.iopt.data(), Iopt::projection_plugin) = 1;
    UCad rec;
    rec.cadsurf = &FarPlugIn::cadsurf;
    UCad* saved = ucad;
    ucad = &rec;
    FarPlugIn::asked.clear();
    r.smooth(true);
    ucad = saved;
    EXPECT_EQ(r.moved(), 0);
    ASSERT_GE(FarPlugIn::asked.size(), 4u) << r.out;
    ASSERT_EQ(FarPlugIn::asked.size() % 4, 0u);
    for (std::size_t g = 0; g + 3 < FarPlugIn::asked.size(); g += 4) {
      const auto& t = FarPlugIn::asked;
      // t_k = x + (1 - w_k)(a - x): t_2 - t_1 = -0.25 (t_1 - t_4), t_3 - t_1 = -0.5 (t_1 - t_4)
      for (int q = 0; q < 3; ++q) {
        const double d = t[g][std::size_t(q)] - t[g + 3][std::size_t(q)];
        EXPECT_NEAR(t[g + 1][std::size_t(q)] - t[g][std::size_t(q)], -0.25 * d, 1e-12) << g;
        EXPECT_NEAR(t[g + 2][std::size_t(q)] - t[g][std::size_t(q)], -0.5 * d, 1e-12) << g;
      }
    }
    EXPECT_TRUE(capture::has(r.out, "         0 moved     surface")) << r.out;
  }
  // the summary: no triangle gives 1.0 for both; a worst above 10000 prints 10000.0
  {
    Rough r;
    r.smooth(true, 0);
    double best = 0, worst = 0;
    ASSERT_TRUE(r.summary(best, worst)) << r.out;
    EXPECT_EQ(best, 1.0);
    EXPECT_EQ(worst, 1.0);
    Rough bad;
    bad.tags.assign(8, 0);  // nothing moves, so the quality stays as set
    bad.c().facqua[0] = 1e9;
    bad.smooth(true);
    ASSERT_TRUE(bad.summary(best, worst)) << bad.out;
    EXPECT_EQ(worst, 10000.0) << bad.out;
  }
  // on the pushed box: every surface point stays in its side's plane, corners and line points stay,
  // every tetrahedron keeps a positive volume; the older and the live smoother side by side
  for (const bool older : {true, false}) {
    Rough r;
    r.smooth(older);
    cavfix::Cube& c = r.c();
    EXPECT_EQ(r.ierr, 0);
    EXPECT_GT(r.moved(), 0);
    EXPECT_EQ(srfharness::faults(c), "");
    srfops::expect_valid(c);
    for (int v = 1; v <= c.np; ++v) {
      const int ib = c.lpoib[std::size_t(v - 1)];
      if (ib <= 0) continue;
      const double* x = &c.coord[3 * std::size_t(v - 1)];
      const double* y = &r.x0[3 * std::size_t(v - 1)];
      if (c.bconi[6 * std::size_t(ib - 1) + 3] < 2) {
        EXPECT_TRUE(x[0] == y[0] && x[1] == y[1] && x[2] == y[2]) << v;
        continue;
      }
      // its side: the coordinate at 0 or 4 it kept
      int on = 0;
      for (int q = 0; q < 3; ++q) on += (y[q] == 0.0 || y[q] == 4.0) && x[q] == y[q];
      EXPECT_EQ(on, 1) << v;
    }
    double best = 0, worst = 0;
    ASSERT_TRUE(r.summary(best, worst)) << r.out;
    std::printf("%-6s smoother: %d points moved, surface quality best %.1f worst %.1f\n", older ? "older" : "live",
                r.moved(), best, worst);
  }
}

}  // namespace
