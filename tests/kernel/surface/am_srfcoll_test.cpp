#include "kernel/surface/am_srfcoll.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "tests/kernel/surface/srfedge_fixture.hpp"

namespace {

using srfedgefix::Ops;

// The cube [0,4]^3 with room to grow; every boundary point knows its background vertex.
std::unique_ptr<srfharness::Harness> cube(double h, int extra_tets = 40000) {
  auto hh = std::make_unique<srfharness::Harness>();
  hh->c = cavfix::make_cube(4, 400, extra_tets, 4000);
  srfedgefix::uniform_size(*hh->c, h);
  hh->prepare();
  return hh;
}

struct Snapshot {
  std::vector<int> intmat, bface;
  int ne, nf;
  explicit Snapshot(const cavfix::Cube& c)
      : intmat(c.intmat.begin(), c.intmat.begin() + 4 * c.ne),
        bface(c.bface.begin(), c.bface.begin() + 4 * c.nf),
        ne(c.ne),
        nf(c.nf) {}
  bool operator==(const Snapshot&) const = default;
};

std::string collapse(Ops& o) {
  return capture::output_of(
      [&] { remsrfedge_(o.m, o.insiopt, o.insropt, o.el, o.front, o.cnt, *o.w, o.qworst, o.ierr); });
}

// Every collapse: the mesh valid, the volume of the cube, the cube's sides, edges and corners kept;
// the new triangles listed in both front lists.
void expect_sound(Ops& o, const std::string& out) {
  cavfix::Cube& c = *o.h.c;
  EXPECT_EQ(srfharness::faults(c), "") << out;
  srfops::expect_valid(c);
  EXPECT_NEAR(o.h.volume(), 64.0, 1e-9);
  srfedgefix::expect_box_kept(c, 4.0, true);
  for (int f : std::vector<int>(o.front.l1, o.front.l1 + o.front.n1))
    if (f <= c.nf && srfops::tri_alive(c, f)) {
      for (int k = 1; k <= 3; ++k) EXPECT_GE(o.h.base[std::size_t(srfops::fv(c, f, k) - 1)], 1);
    }
}

}  // namespace

// One short edge on a side of the cube (a surface point moved near its neighbour): it collapses,
// one point less on the boundary, the rest as it was.
TEST(SurfaceCollapse, OneShortEdgeOnACubeSide) {
  auto h = cube(1.0);
  cavfix::Cube& c = *h->c;
  const int p = c.vid(2, 2, 4), q = c.vid(3, 2, 4);
  c.coord[std::size_t(p - 1) * 3] = 2.7;  // p at (2.7, 2, 4): the edge p-q is 0.3 long
  h->measure();
  h->back.take(c.np, c.nf, c.nbp, Cols<const double>(c.coord.data(), 3), Cols<const int>(c.bface.data(), 4),
               Cols<const int>(c.fsufa.data(), 4), Vec1<const int>(c.lfasu.data()), Vec1<const int>(c.lpoib.data()),
               Cols<const int>(c.bconi.data(), 6), Cols<const double>(c.bconr.data(), 5));
  Ops o(*h);
  o.list();
  ASSERT_GE(o.el.nshort, 1);
  const int nb0 = int(srfedgefix::boundary_vertices(c).size());
  const std::string out = collapse(o);
  o.sync();
  EXPECT_EQ(o.ierr, 0);
  EXPECT_EQ(o.cnt.done, 1) << out;
  EXPECT_EQ(o.cnt.changes, 1);
  EXPECT_EQ(int(srfedgefix::boundary_vertices(c).size()), nb0 - 1);
  const auto bv = srfedgefix::boundary_vertices(c);
  EXPECT_TRUE(std::find(bv.begin(), bv.end(), p) == bv.end() || std::find(bv.begin(), bv.end(), q) == bv.end());
  EXPECT_GE(o.front.n1, 1);
  expect_sound(o, out);
}

// A metric three times coarser than the cube: every boundary edge is short. Passes of collapses
// over the whole boundary, the lists rebuilt from the front between them, with too few spare
// tetrahedra so that the budget makes the pass compact on the way: the mesh stays valid and keeps
// the shape of the cube, and the corners, ridges and line points are kept where they are.
TEST(SurfaceCollapse, CoarseMetricCollapsesManyEdgesAndKeepsTheCube) {
  int done_roomy = 0, ne_roomy = 0;
  for (int extra : {40000, 600}) {
    SCOPED_TRACE(extra);
    auto h = cube(3.0, extra);
    cavfix::Cube& c = *h->c;
    Ops o(*h);
    o.list();
    int total = 0;
    for (int pass = 0; pass < 4 && o.ierr == 0; ++pass) {
      const int before = o.cnt.done;
      const std::string out = collapse(o);
      o.sync();
      ASSERT_EQ(o.ierr, 0) << out;
      expect_sound(o, out);
      total = o.cnt.done;
      if (o.cnt.done == before) break;
      o.list(true);
    }
    EXPECT_GT(total, 10);
    if (extra == 40000) {
      done_roomy = total, ne_roomy = c.ne;
    } else {
      // the tight mesh needed more tetrahedron slots than it has: the pass compacted on the way, and
      // made the same collapses
      EXPECT_GT(ne_roomy, c.melem);
      EXPECT_EQ(total, done_roomy);
    }
  }
}

// Edges that are never collapsed: line edges with line adaptation off (the surface points still go),
// and every edge whose balls touch a domain that is not adapted or a locked surface.
TEST(SurfaceCollapse, EdgesThatStay) {
  struct Case {
    const char* name;
    bool lines_off, frozen_domain, locked;
  };
  for (const Case& cs :
       {Case{"line adaptation off: the ridges stay", true, false, false},
        Case{"domain not adapted", false, true, false}, Case{"every surface locked", false, false, true}}) {
    SCOPED_TRACE(cs.name);
    auto h = cube(3.0);
    cavfix::Cube& c = *h->c;
    Ops o(*h);
    const auto typed0 = srfops::edge_set(c);
    std::vector<int> locked(7, 1);
    if (cs.lines_off) at(o.iopt.data(), Iopt::line_adaptation) = 0;
    if (cs.frozen_domain) o.tagvol[0] = 0;
    if (cs.locked) o.m.cav.srfflag = locked.data();
    o.list();
    const Snapshot before(c);
    const std::string out = collapse(o);
    o.sync();
    EXPECT_EQ(o.ierr, 0);
    if (cs.lines_off) {
      // surface points go; every typed edge of the table stays
      EXPECT_GT(o.cnt.done, 0);
      std::vector<srfops::Key> typed, typed_now;
      for (const auto& e : typed0)
        if (e.back() != 0) typed.push_back(e);
      for (const auto& e : srfops::edge_set(c))
        if (e.back() != 0) typed_now.push_back(e);
      EXPECT_EQ(typed_now, typed);
      expect_sound(o, out);
    } else {
      EXPECT_EQ(o.cnt.done, 0);
      EXPECT_TRUE(Snapshot(c) == before);
    }
  }
}

// Out of space: the cavity operator cannot append the new ball and nothing has been freed to make
// room: the pass stops with the shared error flag and its line, the mesh as it was.
TEST(SurfaceCollapse, NoMoreSpaceStopsThePass) {
  auto h = cube(3.0, 0);
  cavfix::Cube& c = *h->c;
  Ops o(*h);
  o.list();
  const Snapshot before(c);
  const std::string out = collapse(o);
  o.sync();
  EXPECT_EQ(o.ierr, 1);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: ADAPSURF: MERSRFEDGE: NO MORE AVAILABLE SPACE")) << out;
  EXPECT_EQ(o.cnt.done, 0);
  EXPECT_TRUE(Snapshot(c) == before);
}

// The sliver report lists the triangles whose normal cannot be normalised, and nothing else.
TEST(SurfaceCollapse, SliverReport) {
  auto h = cube(1.0);
  cavfix::Cube& c = *h->c;
  Ops o(*h);
  EXPECT_EQ(capture::output_of([&] { remsrfsliver_(o.m); }), " sliver done ! \n");
  // the first triangle made flat: its third vertex on its first
  const int v3 = c.bface[2], v1 = c.bface[0];
  for (int q = 0; q < 3; ++q) c.coord[std::size_t(v3 - 1) * 3 + q] = c.coord[std::size_t(v1 - 1) * 3 + q];
  const std::string out = capture::output_of([&] { remsrfsliver_(o.m); });
  // the two triangles on the edge (v1, v3) are flat now
  EXPECT_EQ(capture::count_of(out, " sliver face to removed .... ! "), 2) << out;
  EXPECT_TRUE(capture::has(out, " sliver done ! ")) << out;
}

// A cube of 9 cells a side in a metric three times coarser, the cube's edges given as background
// lines: each edge of the cube is a line of 27 edges of length 1/3. Removing a line point joins its
// two line edges, and removals one after the other along a line built edges of 1.67 to 3 before any
// split: a removal is now refused when the joined edge would be longer than sqrt(2), and where both
// ends of a short line edge are refused so, one end slides along the line to the metric middle of
// its two edges. After passes of collapses every line edge is in range, every line point on its
// edge of the cube, and the mesh valid with the cube's volume.
TEST(SurfaceCollapse, LineRemovalsLeaveTheLineEdgesInRange) {
  constexpr double n = 9.0, size = 3.0;
  auto h = std::make_unique<srfharness::Harness>();
  h->c = cavfix::make_cube(int(n), 4000, 60000, 8000);
  cavfix::Cube& c = *h->c;
  srfedgefix::uniform_size(c, size);
  srfedgefix::BoxLines lines(c, n);
  srfedgefix::own_background(c);
  h->prepare();
  Ops o(*h);
  lines.attach(o.m.place, h->back);
  o.list();
  for (int pass = 0; pass < 6 && o.ierr == 0; ++pass) {
    const int before = o.cnt.changes;
    const std::string out = collapse(o);
    o.sync();
    ASSERT_EQ(o.ierr, 0) << out;
    EXPECT_EQ(srfharness::faults(c), "") << out;
    srfops::expect_valid(c);
    EXPECT_NEAR(h->volume(), n * n * n, 1e-9);
    srfedgefix::expect_box_kept(c, n, true);
    if (o.cnt.changes == before) break;
    o.list(true);
  }
  int nline = 0;
  for (int f = 1; f <= c.nf; ++f) {
    if (!srfops::tri_alive(c, f)) continue;
    for (int k = 1; k <= 3; ++k) {
      const int a = srfops::fv(c, f, k), b = srfops::fv(c, f, k % 3 + 1);
      if (a > b || srfops::edge_type(c, a, b) <= 0) continue;
      const double* pa = srfops::xyz(c, a);
      const double* pb = srfops::xyz(c, b);
      const double len = std::hypot(pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]) / size;
      ++nline;
      EXPECT_LE(len, kSrfLongEdge + 1e-9) << a << " " << b;
      EXPECT_GE(len, kSrfShortEdge - 1e-9) << a << " " << b;
    }
  }
  EXPECT_LT(nline, 12 * 27);
  for (int v : srfedgefix::boundary_vertices(c)) {
    const int ib = c.lpoib[std::size_t(v - 1)];
    if (c.bconi[std::size_t(ib - 1) * 6 + 3] == 1) {
      EXPECT_EQ(srfedgefix::sides_of(srfops::xyz(c, v), n), 2) << v;
    }
  }
}
