#include "kernel/legacy/am_locsurf_korvane.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/locate/am_filpoi.hpp"
#include "kernel/surface/am_srffront.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/am_bbox.hpp"
#include "tests/fixtures/capture.hpp"
#include "tests/kernel/surface/srfedge_fixture.hpp"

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
  std::vector<int> germ, gen, origin, front, hpts, created, locta, iopt = std::vector<int>(501, 0);
  std::vector<double> bak, heap, keys, bocta, dirs;
  int ncreated = -1, ierr = -1, np0 = 0;
  std::string out;
  explicit Placement(std::vector<std::array<int, 3>> at, int extra = 200) {
    h->c = cavfix::make_cube(4, extra, 4000, 4000);
    cavfix::Cube& c = *h->c;
    for (int v = 1; v <= c.np; ++v) srfops::set_size(c, v, 1.0);
    h->prepare();
    o = std::make_unique<srfedgefix::Ops>(*h);
    std::copy(o->m.iopt, o->m.iopt + 501, iopt.begin());
    o->m.iopt = iopt.data();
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

}  // namespace
