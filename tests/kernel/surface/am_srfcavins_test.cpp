#include "kernel/surface/am_srfcavins.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "srfcav_fixture.hpp"

using capture::captured;
using capture::has;
using srfcav::Srf;

namespace {

struct CavIns {
  int ncav = -1, iopen = -1, icoin = -1, cavst = -1, icap = -1, st = -1;
  int open_edge[2] = {0, 0};
  int lcav[1024] = {};
};

// Places a new vertex at p and inserts it from triangle f.
CavIns insert_point(Srf& s, const double* p, int f) {
  CavIns r;
  const int ip = s.add_point(p[0], p[1], p[2]);
  s.coord.resize(std::size_t(s.mpoin) * 3);  // add_point appended past the room: keep the layout
  for (int i = 0; i < 3; ++i) s.coord[std::size_t(3 * (ip - 1) + i)] = p[i];
  inisrfcav_(s.xyz(), s.faces(), s.links(), ip, f, 1024, r.ncav, r.lcav, r.iopen, r.open_edge, r.icoin, r.cavst);
  if (r.cavst != 0) return r;
  srfcavins_(s.np, s.mface, s.nf, ip, s.xyz(), s.faces(), s.links(), s.refs(), s.counter, s.stamps(), r.iopen,
             r.open_edge, r.ncav, r.lcav, r.icap, r.st);
  return r;
}

}  // namespace

TEST(SurfaceCavityInsertion, FanReplacesTheCavityAndKeepsTheLinks) {
  struct Case {
    const char* what;
    double p[3];
    int ncav, created, iopen;
  };
  // On a 2 x 2 grid triangle 1 is (0,0)-(1,0)-(1,1) and triangle 2 (0,0)-(1,1)-(0,1).
  const Case cases[] = {
      {"inside a triangle", {0.7, 0.3, 0}, 1, 3, 0},
      {"on an interior edge", {0.5, 0.5, 0}, 2, 4, 0},
      {"on an open edge", {0.5, 0, 0}, 1, 2, 1},
      {"on an edge, 1e-5 from a vertex", {1e-5, 1e-5, 0}, 2, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Srf s = srfcav::grid(2, 4, 16);
    const int nf0 = s.nf, np0 = s.np;
    const double area = s.area_sum();
    const CavIns r = insert_point(s, c.p, 1);
    ASSERT_EQ(r.cavst, 0);
    ASSERT_EQ(r.st, 0);
    EXPECT_EQ(r.icap, 0);
    EXPECT_EQ(r.ncav, c.ncav);
    EXPECT_EQ(r.iopen, c.iopen);
    EXPECT_EQ(s.nf, nf0 + c.created);
    for (int k = 0; k < r.ncav; ++k) EXPECT_FALSE(s.live(r.lcav[k]));
    for (int f = nf0 + 1; f <= s.nf; ++f) {
      EXPECT_EQ(s.v(f, 1), np0 + 1);
      EXPECT_EQ(s.v(f, 4), 0);
      EXPECT_EQ(s.lfasu[std::size_t(f - 1)], 1);
      double n[3];
      s.cross(f, n);
      EXPECT_GT(n[2], 0.0);  // same orientation as the surface
    }
    EXPECT_NEAR(s.area_sum(), area, 1e-12);
    s.expect_consistent();
  }
}

TEST(SurfaceCavityInsertion, RefusalsLeaveTheSurfaceUnchanged) {
  // A point at 1e-7 from a vertex coincides with it.
  {
    Srf s = srfcav::grid(2, 4, 16);
    const double p[3] = {1e-7, 0, 0};
    const CavIns r = insert_point(s, p, 1);
    EXPECT_EQ(r.cavst, 2);
    EXPECT_EQ(r.icoin, s.v(1, 1));
  }
  // Room: three new triangles need three free slots.
  for (int room : {2, 3}) {
    Srf s = srfcav::grid(2, 4, room);
    const std::vector<int> faces = s.bface, links = s.fsufa;
    const double p[3] = {0.7, 0.3, 0};
    const CavIns r = insert_point(s, p, 1);
    ASSERT_EQ(r.cavst, 0);
    EXPECT_EQ(r.st, room == 2 ? 100 : 0) << room;
    EXPECT_EQ(r.icap, room == 2 ? 1 : 0) << room;
    if (room == 2) {
      EXPECT_EQ(s.bface, faces);
      EXPECT_EQ(s.fsufa, links);
    }
    s.expect_consistent();
  }
  // A cavity whose fan folds back (the point beyond one of its edges): status 3; a point on the line of
  // an edge of the cavity: status 2.
  struct Case {
    double p[3];
    int st;
  };
  for (const Case& c : {Case{{1.5, 0.5, 0}, 3}, Case{{1.0, 2.0, 0}, 2}}) {
    Srf s = srfcav::grid(2, 4, 16);
    const std::vector<int> faces = s.bface, links = s.fsufa;
    const int ip = s.np + 1;
    for (int i = 0; i < 3; ++i) s.coord[std::size_t(3 * (ip - 1) + i)] = c.p[i];
    s.np = ip;
    const int lcav[1] = {1};
    int icap = -1, st = -1;
    srfcavins_(s.np, s.mface, s.nf, ip, s.xyz(), s.faces(), s.links(), s.refs(), s.counter, s.stamps(), 0, nullptr,
               1, lcav, icap, st);
    EXPECT_EQ(st, c.st);
    EXPECT_EQ(s.bface, faces);
    EXPECT_EQ(s.fsufa, links);
  }
  // A deleted triangle has no cavity.
  Srf s = srfcav::grid(2, 4, 16);
  s.bface[0] = 0;
  const double p[3] = {0.7, 0.3, 0};
  EXPECT_EQ(insert_point(s, p, 1).cavst, 1);
}

TEST(SurfaceCavityInsertion, NonManifoldCavityEdgeKeepsItsCycle) {
  // Three pages around the edge (0,0,0)-(1,0,0), the first page split in two triangles so that the
  // point can lie inside a triangle touching the edge.
  Srf s;
  const int a = s.add_point(0, 0, 0), b = s.add_point(1, 0, 0);
  const int c1 = s.add_point(0.5, 1, 0), d1 = s.add_point(1.5, 1, 0);
  const int c2 = s.add_point(0.5, -0.6, 0.8), c3 = s.add_point(0.5, -0.6, -0.8);
  s.add_tri(a, b, c1, 1);
  s.add_tri(b, d1, c1, 1);
  s.add_tri(b, a, c2, 2);
  s.add_tri(a, b, c3, 3);
  s.finish(2, 8);
  ASSERT_LT(s.link(1, 3), 0);  // edge (a, b) of triangle 1 is non-manifold
  s.expect_consistent();
  const double p[3] = {0.5, 0.3, 0};
  const CavIns r = insert_point(s, p, 1);
  ASSERT_EQ(r.cavst, 0);
  ASSERT_EQ(r.st, 0);
  EXPECT_EQ(s.nf, 4 + 3);
  s.expect_consistent();
  // The new triangle on (a, b) is one of the three around that edge.
  int on_ab = 0;
  for (int f = 5; f <= s.nf; ++f)
    if (s.local_edge(f, a, b) != 0) on_ab = f;
  ASSERT_GT(on_ab, 0);
  EXPECT_LT(s.link(on_ab, s.local_edge(on_ab, a, b)), 0);
}

TEST(SurfaceCavityInsertion, BrokenLinksStopTheRun) {
  Srf s = srfcav::grid(2, 4, 16);
  // Triangle 1's neighbour across its edge (1,1)-(0,0) does not name it back.
  const int k = s.local_edge(1, s.v(1, 1), s.v(1, 3));
  const int g = s.link(1, k);
  ASSERT_GT(g, 0);
  s.fsufa[std::size_t(4 * (g - 1) + s.local_edge(g, s.v(1, 1), s.v(1, 3)) - 1)] = 0;
  const double p[3] = {0.7, 0.3, 0};
  const auto [out, code] = captured([&] { insert_point(s, p, 1); });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(has(out, "  ## ERROR : SRFCAVINS : INVALID TOPOLOGY ")) << out;
}
