#include "kernel/surface/am_srfsplit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cad/vardoa_ucad.hpp"
#include "fixtures/capture.hpp"
#include "kernel/surface/am_srfcoll.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "tests/kernel/surface/srfedge_fixture.hpp"

namespace {

using srfedgefix::Ops;

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The distance from x to triangle (a, b, c).
double point_triangle(const double* x, const double* a, const double* b, const double* c) {
  const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double ax[3] = {x[0] - a[0], x[1] - a[1], x[2] - a[2]};
  const double d00 = dot3(ab, ab), d01 = dot3(ab, ac), d11 = dot3(ac, ac), d20 = dot3(ax, ab), d21 = dot3(ax, ac);
  const double den = d00 * d11 - d01 * d01;
  double v = (d11 * d20 - d01 * d21) / den, w = (d00 * d21 - d01 * d20) / den;
  auto seg = [&](const double* p, const double* q) {
    const double pq[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, px[3] = {x[0] - p[0], x[1] - p[1], x[2] - p[2]};
    const double t = std::clamp(dot3(px, pq) / dot3(pq, pq), 0.0, 1.0);
    const double d[3] = {px[0] - t * pq[0], px[1] - t * pq[1], px[2] - t * pq[2]};
    return std::sqrt(dot3(d, d));
  };
  if (v >= 0 && w >= 0 && v + w <= 1) {
    const double d[3] = {ax[0] - v * ab[0] - w * ac[0], ax[1] - v * ab[1] - w * ac[1], ax[2] - v * ab[2] - w * ac[2]};
    return std::sqrt(dot3(d, d));
  }
  return std::min({seg(a, b), seg(b, c), seg(c, a)});
}

// The distance from x to the background triangles of surface ref.
double to_background(const SrfBackground& b, int ref, const double* x) {
  double best = 1e30;
  for (int t = 1; t <= b.nfacb; ++t)
    if (b.lfasb[t] == ref)
      best = std::min(
          best, point_triangle(x, b.coorb.col(b.bfasb(1, t)), b.coorb.col(b.bfasb(2, t)), b.coorb.col(b.bfasb(3, t))));
  return best;
}

std::string split(Ops& o) {
  return capture::output_of([&] { inssrfedge_(o.m, o.insiopt, o.insropt, o.el, o.front, o.cnt, *o.w, o.ierr); });
}

int sphere_plugin(int isurf, double* xyz, double*, double* xyzn, double* norn) {
  if (isurf != 7) return 0;
  double d[3] = {xyz[0] - 4.0, xyz[1] - 4.0, xyz[2] - 4.0};
  const double r = std::sqrt(dot3(d, d));
  for (int c = 0; c < 3; ++c) xyzn[c] = 4.0 + 2.0 * d[c] / r, norn[c] = -d[c] / r;
  return 1;
}

// The box with a spherical hole, a metric twice as fine as its edges, only the sphere adapted.
std::unique_ptr<srfharness::Harness> sphere(double h) {
  auto hh = std::make_unique<srfharness::Harness>();
  hh->c = srfharness::sphere_in_box(8, 2, 6, 4000);
  srfedgefix::uniform_size(*hh->c, h);
  srfedgefix::own_background(*hh->c);
  hh->prepare();
  return hh;
}

}  // namespace

// The long edges of the sphere split: every new vertex lies on the background surface (the
// discrete sphere) or, through the projection plug-in, on the exact sphere; the mesh stays valid,
// no boundary triangle turns against the background, and the volume of the domain barely moves.
TEST(SurfaceSplit, NewVerticesOfTheSphereLieOnTheBackgroundSurface) {
  for (bool plugin : {false, true}) {
    SCOPED_TRACE(plugin ? "plug-in" : "background surface");
    auto h = sphere(0.5);
    cavfix::Cube& c = *h->c;
    Ops o(*h);
    for (int s = 0; s < 6; ++s) o.srfadap[std::size_t(s)] = 0;
    if (plugin) {
      at(o.iopt.data(), Iopt::projection_plugin) = 1;
      am_ucadclose_();
      ucad = vardoa_newUCad();
      ucad->cadsurf = sphere_plugin;
    }
    o.list();
    ASSERT_GT(o.el.nlong, 10);
    const int np0 = c.np;
    const double vol0 = h->volume();
    const std::string out = split(o);
    o.sync();
    if (plugin) am_ucadclose_();
    EXPECT_EQ(o.ierr, 0) << out;
    EXPECT_GT(o.cnt.done, 10) << out;
    EXPECT_EQ(c.np, np0 + o.cnt.done);
    EXPECT_EQ(srfharness::faults(c), "") << out;
    srfops::expect_valid(c);
    EXPECT_GT(h->geoapp(), 0.0);
    EXPECT_NEAR(h->volume(), vol0, 0.02 * vol0);
    for (int v = np0 + 1; v <= c.np; ++v) {
      const double* x = srfops::xyz(c, v);
      const int ib = c.lpoib[std::size_t(v - 1)];
      ASSERT_GE(ib, 1);
      EXPECT_EQ(c.bconi[std::size_t(ib - 1) * 6 + 3], 2);
      EXPECT_EQ(c.bconi[std::size_t(ib - 1) * 6 + 4], 7);
      if (plugin) {
        const double d[3] = {x[0] - 4.0, x[1] - 4.0, x[2] - 4.0};
        EXPECT_NEAR(std::sqrt(dot3(d, d)), 2.0, 1e-12) << v;
      } else {
        EXPECT_LT(to_background(h->back.b, 7, x), 1e-10) << v;
      }
    }
  }
}

// Passes of splits of the long edges of the cube, the lines of the cube's edges given as background
// lines: the new vertices of the sides stay on their side, those of the edges on their edge (as line
// points), and the cube keeps its volume, its corners and its ridges.
TEST(SurfaceSplit, CubeSidesAndRidges) {
  auto h = std::make_unique<srfharness::Harness>();
  h->c = cavfix::make_cube(3, 4000, 40000, 8000);
  cavfix::Cube& c = *h->c;
  srfedgefix::uniform_size(c, 0.6);
  srfedgefix::BoxLines lines(c, 3.0);
  srfedgefix::own_background(c);
  h->prepare();
  Ops o(*h);
  lines.attach(o.m.place, h->back);
  o.list();
  const int np0 = c.np;
  std::string out;
  // passes of splits, the lists rebuilt from the triangles each pass created
  for (int pass = 0; pass < 3; ++pass) {
    out = split(o);
    o.sync();
    ASSERT_EQ(o.ierr, 0) << out;
    EXPECT_EQ(srfharness::faults(c), "") << out;
    srfops::expect_valid(c);
    EXPECT_NEAR(h->volume(), 27.0, 1e-9);
    srfedgefix::expect_box_kept(c, 3.0, true);
    o.list(true);
  }
  int on_lines = 0;
  for (int v = np0 + 1; v <= c.np; ++v) {
    const int ib = c.lpoib[std::size_t(v - 1)];
    ASSERT_GE(ib, 1);
    const int type = c.bconi[std::size_t(ib - 1) * 6 + 3];
    const int s = srfedgefix::sides_of(srfops::xyz(c, v), 3.0);
    EXPECT_EQ(s, type == 1 ? 2 : 1) << v;
    on_lines += type == 1;
  }
  EXPECT_GT(on_lines, 0);
  EXPECT_GT(o.cnt.done, on_lines);
}

// Which edges are split: a plain edge never with "lines only" (iopt slot 89), a line edge never
// without line adaptation (slot 87).
TEST(SurfaceSplit, EdgesLeftByTheOptions) {
  struct Case {
    const char* name;
    int lines_only, line_adaptation;
    bool plain, line;
  };
  for (const Case& cs : {Case{"lines only", 1, 1, false, true}, Case{"no line adaptation", 0, 0, true, false}}) {
    SCOPED_TRACE(cs.name);
    auto h = std::make_unique<srfharness::Harness>();
    h->c = cavfix::make_cube(2, 4000, 40000, 8000);
    cavfix::Cube& c = *h->c;
    srfedgefix::uniform_size(c, 0.6);
    srfedgefix::BoxLines lines(c, 2.0);
    srfedgefix::own_background(c);
    h->prepare();
    Ops o(*h);
    lines.attach(o.m.place, h->back);
    at(o.iopt.data(), Iopt::lines_only) = cs.lines_only;
    at(o.iopt.data(), Iopt::line_adaptation) = cs.line_adaptation;
    o.list();
    const int np0 = c.np;
    const std::string out = split(o);
    o.sync();
    EXPECT_EQ(srfharness::faults(c), "") << out;
    int plain = 0, line = 0;
    for (int v = np0 + 1; v <= c.np; ++v) {
      const int ib = c.lpoib[std::size_t(v - 1)];
      (c.bconi[std::size_t(ib - 1) * 6 + 3] == 1 ? line : plain) += 1;
    }
    EXPECT_EQ(plain > 0, cs.plain);
    EXPECT_EQ(line > 0, cs.line);
  }
}

// No room for the new point or its boundary point (and nothing freed to compact): the pass ends
// with the shared error flag and its lines, the mesh unchanged; as first written the placement wrote
// past the capacity.
TEST(SurfaceSplit, CapacityOverrunStopsThePass) {
  for (bool boundary_point : {false, true}) {
    SCOPED_TRACE(boundary_point ? "boundary points" : "points");
    auto h = sphere(0.5);
    cavfix::Cube& c = *h->c;
    Ops o(*h);
    if (boundary_point)
      o.m.mboun = c.nbp;
    else
      o.m.mpoin = c.np;
    o.list();
    const std::vector<int> intmat(c.intmat), bface(c.bface), lpoib(c.lpoib);
    const int np0 = c.np, nbp0 = c.nbp;
    const std::string out = split(o);
    o.sync();
    EXPECT_EQ(o.ierr, 1);
    EXPECT_TRUE(capture::has(out, "  ## ERROR: AM_ADAPSURF: INSSRFEDGE: ")) << out;
    EXPECT_TRUE(capture::has(out, "  CANNOT INSERT NEW POINT ")) << out;
    EXPECT_EQ(o.cnt.done, 0);
    EXPECT_EQ(c.np, np0);
    EXPECT_EQ(c.nbp, nbp0);
    EXPECT_TRUE(c.intmat == intmat && c.bface == bface && c.lpoib == lpoib);
  }
}

// Whether a line edge is left to its line: by the adaptation flag of its line reference; a
// reference outside 1..nline is adapted; an edge missing from the table is rejected and said so.
TEST(SurfaceSplit, RejectLine) {
  auto c = cavfix::make_cube(2, 10, 10, 10);
  const int a = c->vid(0, 0, 0), b = c->vid(1, 0, 0), x = c->vid(1, 1, 1);
  struct Case {
    const char* name;
    int ref, flag;
    int p, q;
    int reject, missing;
  };
  const std::vector<Case> cases = {
      {"adapted line", 2, 1, a, b, 0, 0},
      {"line not adapted", 2, 0, b, a, 1, 0},
      {"reference beyond the lines", 9, 0, a, b, 0, 0},
      {"reference 0", 0, 0, a, b, 0, 0},
      {"edge not in the table", 2, 1, a, x, 1, 1},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    int rec[4] = {0, 0, 0, 0}, ierr = 0;
    gloremhashefr_(c->mesh.get(), std::min(a, b), std::max(a, b), rec, ierr);
    const int add[4] = {a, b, 1, cs.ref};
    glovaddhashefr_(c->mesh.get(), add, ierr);
    ASSERT_EQ(ierr, 0);
    const std::vector<int> flags = {1, cs.flag, 1, 1};
    int reject = -1, missing = -1;
    am_rejectline_(c->mesh.get(), 4, Vec1<const int>(flags.data()), cs.p, cs.q, reject, missing);
    EXPECT_EQ(reject, cs.reject);
    EXPECT_EQ(missing, cs.missing);
  }
}

// Cycles of the edge-based surface adaptation on the sphere and the box sides: collapses of the short
// edges, splits of the long ones, the lists rebuilt from the triangles the cycle created, in a mesh
// with little room so that both operators compact on the way. After every cycle the mesh is valid,
// every boundary vertex lies on a side of the box or on the background sphere, and no boundary
// triangle turns against the background.
TEST(SurfaceSplit, CyclesOfCollapsesAndSplits) {
  auto h = std::make_unique<srfharness::Harness>();
  h->c = srfharness::sphere_in_box(8, 2, 6, 3000);
  cavfix::Cube& c = *h->c;
  // fine near the sphere, coarse towards the box
  for (int v = 1; v <= c.mpoin; ++v) {
    const double* x = srfops::xyz(c, v);
    const double r = std::sqrt((x[0] - 4) * (x[0] - 4) + (x[1] - 4) * (x[1] - 4) + (x[2] - 4) * (x[2] - 4));
    const double s = v <= c.np ? std::clamp(0.4 + 0.6 * (r - 2.0), 0.4, 2.5) : 1.0;
    double* m = &c.met[std::size_t(v - 1) * 6];
    m[0] = m[3] = m[5] = 1.0 / (s * s);
    m[1] = m[2] = m[4] = 0.0;
  }
  srfedgefix::own_background(c);
  h->prepare();
  Ops o(*h);
  o.list();
  int removed = 0, inserted = 0;
  for (int cycle = 0; cycle < 6; ++cycle) {
    SCOPED_TRACE(cycle);
    SrfOpCounts rem, ins;
    const std::string out1 =
        capture::output_of([&] { remsrfedge_(o.m, o.insiopt, o.insropt, o.el, o.front, rem, *o.w, o.qworst, o.ierr); });
    ASSERT_EQ(o.ierr, 0) << out1;
    const std::string out2 =
        capture::output_of([&] { inssrfedge_(o.m, o.insiopt, o.insropt, o.el, o.front, ins, *o.w, o.ierr); });
    ASSERT_EQ(o.ierr, 0) << out2;
    o.sync();
    ASSERT_EQ(srfharness::faults(c), "") << out1 << out2;
    srfops::expect_valid(c);
    EXPECT_GT(h->geoapp(), 0.0);
    for (int v : srfedgefix::boundary_vertices(c)) {
      const double* x = srfops::xyz(c, v);
      if (srfedgefix::sides_of(x, 8.0) == 0) {
        EXPECT_LT(to_background(h->back.b, 7, x), 1e-10) << v;
      }
    }
    removed += rem.done, inserted += ins.done;
    if (rem.changes + ins.changes == 0) break;
    o.list(true);
  }
  EXPECT_GT(removed, 0);
  EXPECT_GT(inserted, 0);
}
