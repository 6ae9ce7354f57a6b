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

TEST(SurfaceCavityInsertion, Family) {
  // The bucket count of the new edges' hash.
  for (auto [n, want] : {std::pair{1, 1}, {2, 2}, {4, 4}, {5, 8}, {256, 256}, {257, 512}, {512, 512}, {0, 1}})
    EXPECT_EQ(srfcav_hash_buckets(n), want) << n;
  // The cavity builders.
  {
    Srf s = srfcav::grid(2, 4, 16);
    const int centre = 5;  // (1,1), inner vertex of the 2 x 2 grid
    int germ = 0;
    for (int f = 1; f <= s.nf && germ == 0; ++f)
      for (int k = 1; k <= 3; ++k)
        if (s.v(f, k) == centre) germ = f;
    int ncav = 0, st = -1, lcav[16], lpos[16];
    inisrfcav0_(s.faces(), s.links(), centre, germ, s.counter, s.stamps(), 16, ncav, lcav, lpos, st);
    EXPECT_EQ(st, 0);
    int around = 0;
    for (int f = 1; f <= s.nf; ++f)
      for (int k = 1; k <= 3; ++k) around += s.v(f, k) == centre;
    EXPECT_EQ(ncav, around);
    for (int i = 0; i < ncav; ++i) EXPECT_EQ(s.v(lcav[i], lpos[i]), centre);
    const auto [out, code] = captured([&] {
      inisrfcav0_(s.faces(), s.links(), centre, germ, s.counter, s.stamps(), 2, ncav, lcav, lpos, st);
    });
    EXPECT_NE(st, 0);
    EXPECT_TRUE(has(out, "  ## ERROR: INISRFCAV0: BALLFR FAILS ")) << out;
    // The shell of the diagonal of triangle 1 (its edge 2 joins (1,1) and (0,0)).
    inisrfcav1_(s.faces(), s.links(), 1, s.local_edge(1, s.v(1, 1), s.v(1, 3)), 16, ncav, lcav, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(ncav, 2);
    inisrfcav2_(3, ncav, lcav, st);
    EXPECT_EQ(ncav, 1);
    EXPECT_EQ(lcav[0], 3);
    EXPECT_EQ(st, 0);
  }
  // The boundary edges alone, with a capacity of the caller.
  {
    Srf s = srfcav::grid(2, 4, 16);
    const int lcav[2] = {1, 2};
    int edges[4 * 8], nedge = 0, st = 0;
    srfcavedg_(s.faces(), s.links(), 99, 0, nullptr, 2, lcav, s.counter, s.stamps(), 8, nedge, Cols<int>(edges, 4), st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(nedge, 4);  // the square's four sides, the shared diagonal is inside
    for (int r = 0; r < nedge; ++r) {
      const int K = lcav[edges[4 * r + 2] - 1], k = edges[4 * r + 3];
      EXPECT_EQ(edges[4 * r], s.v(K, kTriEdge[k - 1][0]));
      EXPECT_EQ(edges[4 * r + 1], s.v(K, kTriEdge[k - 1][1]));
    }
    int few[4 * 3];
    srfcavedg_(s.faces(), s.links(), 99, 0, nullptr, 2, lcav, s.counter, s.stamps(), 3, nedge, Cols<int>(few, 4), st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(nedge, 3);  // the count stays within the capacity
    // An excluded open side is no boundary edge.
    const int excl[2] = {s.v(1, 2), s.v(1, 1)};
    st = 0;
    srfcavedg_(s.faces(), s.links(), 99, 1, excl, 2, lcav, s.counter, s.stamps(), 8, nedge, Cols<int>(edges, 4), st);
    EXPECT_EQ(nedge, 3);
  }
  // Insertions on the planar grid: the outer neighbours name the new triangles, the surface keeps its
  // area and links, and the new triangles on each side of a split edge see each other.
  // On the 3 x 3 grid triangle 9 (1,1)-(2,1)-(2,2) has three manifold neighbours; triangle 1 has an
  // open side on y = 0.
  struct Case {
    const char* what;
    double p[3];
    int face, created, open_sides;
  } cases[] = {{"inside", {1.7, 1.3, 0}, 9, 3, 0},
               {"interior edge", {1.5, 1.5, 0}, 9, 4, 0},
               {"open edge", {0.5, 0, 0}, 1, 2, 0},
               {"inside, one open side", {0.7, 0.3, 0}, 1, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Srf s = srfcav::grid(3, 4, 16);
    const int nf0 = s.nf;
    const double area = s.area_sum();
    const CavIns r = insert_point(s, c.p, c.face);
    ASSERT_EQ(r.cavst, 0);
    ASSERT_EQ(r.st, 0);
    ASSERT_EQ(s.nf, nf0 + c.created);
    int open_sides = 0;
    EXPECT_NEAR(s.area_sum(), area, 1e-12);
    s.expect_consistent();
    const int ip = s.np;
    for (int f = nf0 + 1; f <= s.nf; ++f) {
      const int out = s.link(f, 1);  // edge 1 is the old cavity-boundary edge
      if (out > 0) {
        EXPECT_EQ(s.link(out, s.local_edge(out, s.v(f, 2), s.v(f, 3))), f);
      } else {
        EXPECT_EQ(out, 0);
        ++open_sides;
      }
      // The two sides through the point: shared with another new triangle or open (the split open edge).
      for (int k = 2; k <= 3; ++k) {
        const int g = s.link(f, k);
        if (g == 0) {
          EXPECT_EQ(std::string(c.what), "open edge");
          const int a = s.v(f, kTriEdge[k - 1][0]) == ip ? s.v(f, kTriEdge[k - 1][1]) : s.v(f, kTriEdge[k - 1][0]);
          EXPECT_EQ(s.p(a)[1], 0.0);  // the open side lies on the old open edge y = 0
        } else {
          EXPECT_GT(g, nf0);
        }
      }
    }
    EXPECT_EQ(open_sides, c.open_sides);
  }
  // The normal deviation of a fan: 1 on a plane, lower with a tilted vertex normal, -1 for a
  // degenerate triangle.
  {
    Srf s = srfcav::grid(2, 4, 16);
    const int ip = s.add_point(0.7, 0.3, 0);
    s.coord.resize(std::size_t(s.mpoin) * 3);
    s.coord[std::size_t(3 * (ip - 1))] = 0.7;
    s.coord[std::size_t(3 * (ip - 1) + 1)] = 0.3;
    const int lcav[1] = {1};
    int edges[4 * 8], nedge = 0, st = 0;
    srfcavedg_(s.faces(), s.links(), ip, 0, nullptr, 1, lcav, s.counter, s.stamps(), 8, nedge, Cols<int>(edges, 4), st);
    ASSERT_EQ(nedge, 3);
    std::vector<int> lpoib(std::size_t(s.mpoin), 0), bconi(8 * 2, 0);
    std::vector<double> bconr(6 * 2, 0.0);
    double cosr[3], cmin = 0;
    srfcavgeo_(s.xyz(), Vec1<const int>(lpoib.data()), Cols<const int>(bconi.data(), 8),
               Cols<const double>(bconr.data(), 6), s.faces(), ip, nedge, lcav, Cols<const int>(edges, 4), cosr, cmin);
    EXPECT_DOUBLE_EQ(cmin, 1.0);
    const int v = s.v(1, 2);  // a surface point with a tilted normal
    lpoib[std::size_t(v - 1)] = 1;
    bconi[3] = 2;
    bconr[2] = 0.6;
    bconr[4] = 0.8;
    srfcavgeo_(s.xyz(), Vec1<const int>(lpoib.data()), Cols<const int>(bconi.data(), 8),
               Cols<const double>(bconr.data(), 6), s.faces(), ip, nedge, lcav, Cols<const int>(edges, 4), cosr, cmin);
    EXPECT_NEAR(cmin, 0.8, 1e-12);
    int with_v = 0;
    for (int r = 0; r < 3; ++r) {
      if (edges[4 * r] != v && edges[4 * r + 1] != v) continue;
      EXPECT_NEAR(cosr[r], 0.8, 1e-12);
      ++with_v;
    }
    EXPECT_EQ(with_v, 2);
    // The point on the line of a cavity edge: that triangle has no normal.
    s.coord[std::size_t(3 * (ip - 1))] = 2.0;
    s.coord[std::size_t(3 * (ip - 1) + 1)] = 0.0;
    srfcavgeo_(s.xyz(), Vec1<const int>(lpoib.data()), Cols<const int>(bconi.data(), 8),
               Cols<const double>(bconr.data(), 6), s.faces(), ip, nedge, lcav, Cols<const int>(edges, 4), cosr, cmin);
    EXPECT_EQ(cmin, -1.0);
  }
  // Refusals that change nothing: a folded fan (3), no room by one (100), more than 512 edges (1).
  {
    Srf s = srfcav::grid(2, 4, 16);
    const std::vector<int> faces = s.bface, links = s.fsufa;
    const int nf0 = s.nf;
    const int ip = s.np + 1;
    s.coord[std::size_t(3 * (ip - 1))] = 1.5;
    s.coord[std::size_t(3 * (ip - 1) + 1)] = 0.5;
    s.np = ip;
    const int lcav[1] = {1};
    int icap = -1, st = -1;
    srfcavins_(s.np, s.mface, s.nf, ip, s.xyz(), s.faces(), s.links(), s.refs(), s.counter, s.stamps(), 0, nullptr,
               1, lcav, icap, st);
    EXPECT_EQ(st, 3);
    EXPECT_EQ(s.nf, nf0);
    EXPECT_EQ(s.bface, faces);
    EXPECT_EQ(s.fsufa, links);
  }
  for (int extra : {3, 2}) {
    Srf s = srfcav::grid(2, 4, extra);
    const std::vector<int> faces = s.bface, links = s.fsufa;
    const int nf0 = s.nf;
    const double p[3] = {0.7, 0.3, 0};
    const CavIns r = insert_point(s, p, 1);
    EXPECT_EQ(r.st, extra == 3 ? 0 : 100);
    EXPECT_EQ(r.icap, extra == 3 ? 0 : 1);
    if (extra == 2) {
      EXPECT_EQ(s.nf, nf0);
      EXPECT_EQ(s.bface, faces);
      EXPECT_EQ(s.fsufa, links);
    }
  }
  {
    Srf s;
    std::vector<int> lcav;
    for (int t = 0; t < 171; ++t) {
      const int a = s.add_point(3.0 * t, 0, 0), b = s.add_point(3.0 * t + 1, 0, 0), c = s.add_point(3.0 * t, 1, 0);
      lcav.push_back(s.add_tri(a, b, c));
    }
    s.finish(1, 600);
    const std::vector<int> faces = s.bface;
    const int ip = ++s.np;
    int icap = -1, st = -1, nf = s.nf;
    srfcavins_(s.np, s.mface, nf, ip, s.xyz(), s.faces(), s.links(), s.refs(), s.counter, s.stamps(), 0, nullptr,
               int(lcav.size()), lcav.data(), icap, st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(icap, 0);
    EXPECT_EQ(nf, s.nf);
    EXPECT_EQ(s.bface, faces);
  }
  // A folded patch around a non-manifold edge: points inserted one after the other, inside, on a
  // manifold edge and next to the non-manifold edge, the links checked after each.
  {
    Srf s;
    const int a = s.add_point(0, 0, 0), b = s.add_point(1, 0, 0);
    const int c1 = s.add_point(0.5, 1, 0), d1 = s.add_point(1.5, 1, 0);
    const int c2 = s.add_point(0.5, -0.6, 0.8), c3 = s.add_point(0.5, -0.6, -0.8);
    s.add_tri(a, b, c1, 1);
    s.add_tri(b, d1, c1, 1);
    s.add_tri(b, a, c2, 2);
    s.add_tri(a, b, c3, 3);
    s.finish(4, 32);
    const double pts[][3] = {{0.5, 0.3, 0}, {1.0, 0.5, 0}, {0.5, -0.3, 0.4}, {0.3, -0.3, -0.4}};
    for (const auto& p : pts) {
      const int nf0 = s.nf;
      int f = 0;
      for (int g = 1; g <= s.nf && f == 0; ++g) {
        if (!s.live(g)) continue;
        // the live triangle whose plane holds p and whose barycentric coordinates are all >= 0
        double n[3];
        s.cross(g, n);
        const double* x = s.p(s.v(g, 1));
        const double off = n[0] * (p[0] - x[0]) + n[1] * (p[1] - x[1]) + n[2] * (p[2] - x[2]);
        if (std::fabs(off) > 1e-12) continue;
        bool in = true;
        for (int k = 1; k <= 3 && in; ++k) {
          const double* u = s.p(s.v(g, kTriEdge[k - 1][0]));
          const double* w = s.p(s.v(g, kTriEdge[k - 1][1]));
          const double e[3] = {w[0] - u[0], w[1] - u[1], w[2] - u[2]}, q[3] = {p[0] - u[0], p[1] - u[1], p[2] - u[2]};
          const double cr[3] = {e[1] * q[2] - e[2] * q[1], e[2] * q[0] - e[0] * q[2], e[0] * q[1] - e[1] * q[0]};
          in = cr[0] * n[0] + cr[1] * n[1] + cr[2] * n[2] >= -1e-12;
        }
        if (in) f = g;
      }
      ASSERT_GT(f, 0);
      const CavIns r = insert_point(s, p, f);
      ASSERT_EQ(r.cavst, 0);
      ASSERT_EQ(r.st, 0);
      EXPECT_GT(s.nf, nf0);
      s.expect_consistent();
    }
    // Every live triangle on (a, b) is in the one cycle of that edge.
    int on_ab = 0, first = 0;
    for (int g = 1; g <= s.nf; ++g)
      if (s.live(g) && s.local_edge(g, a, b) != 0) {
        ++on_ab;
        first = g;
      }
    EXPECT_EQ(on_ab, 3);
    int n = 1;
    for (int x = -s.link(first, s.local_edge(first, a, b)); x != first && n < 10; ++n)
      x = -s.link(x, s.local_edge(x, a, b));
    EXPECT_EQ(n, 3);
  }
}
