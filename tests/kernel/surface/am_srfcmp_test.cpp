// The fast compaction of the boundary triangles after surface insertions (cmpresfacfast_), on small
// triangle strips made here: every triangle owned by one tetrahedron whose esuel names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/surface/am_srfcompact.hpp"

namespace {

// A strip of triangles over the points 1..2(m+1) (bottom row odd, top row even), with their
// neighbours across edges (local edge k opposite vertex k), owner tetrahedra t = f (esuel(1, t) =
// -f), germs and per-triangle reals r1 = f, r2 = 10 f, references lfasu = f.
struct CmpStrip {
  int nf = 0;
  std::vector<int> bface, fsufa, esuel, lfasu, fint, base;
  std::vector<double> r1, r2;

  explicit CmpStrip(int ncell) {
    for (int c = 0; c < ncell; ++c) {
      const int b0 = 2 * c + 1, t0 = 2 * c + 2, b1 = 2 * c + 3, t1 = 2 * c + 4;
      add({b0, b1, t1});
      add({b0, t1, t0});
    }
    link();
  }
  void add(std::array<int, 3> v) {
    ++nf;
    bface.insert(bface.end(), {v[0], v[1], v[2], nf});
    fsufa.insert(fsufa.end(), {0, 0, 0, 0});
    esuel.insert(esuel.end(), {-nf, 0, 0, 0});
    lfasu.push_back(nf);
    fint.push_back(7);
    r1.push_back(nf);
    r2.push_back(10.0 * nf);
  }
  int& tri(int k, int f) { return bface[std::size_t(f - 1) * 4 + std::size_t(k - 1)]; }
  int& nb(int k, int f) { return fsufa[std::size_t(f - 1) * 4 + std::size_t(k - 1)]; }
  std::pair<int, int> edge(int k, int f) {
    const int a = tri(k % 3 + 1, f), b = tri((k + 1) % 3 + 1, f);
    return {std::min(a, b), std::max(a, b)};
  }
  // Manifold edges: the other triangle; an edge of three or more triangles: the cyclic list -g.
  void link() {
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> at;
    for (int f = 1; f <= nf; ++f)
      for (int k = 1; k <= 3; ++k) at[edge(k, f)].push_back({f, k});
    for (auto& [e, l] : at) {
      if (l.size() == 2) {
        nb(l[0].second, l[0].first) = l[1].first;
        nb(l[1].second, l[1].first) = l[0].first;
      } else if (l.size() > 2) {
        for (std::size_t i = 0; i < l.size(); ++i) nb(l[i].second, l[i].first) = -l[(i + 1) % l.size()].first;
      }
    }
    base.assign(std::size_t(2 * nf + 8), 0);
    for (int f = 1; f <= nf; ++f)
      for (int k = 1; k <= 3; ++k) base[std::size_t(tri(k, f) - 1)] = f;
  }
  // Deletes triangle f as an insertion does: its first vertex not positive, its manifold
  // neighbours open towards it, the germs of the vertices on live triangles again.
  void kill(int f) {
    for (int k = 1; k <= 3; ++k) {
      const int g = nb(k, f);
      if (g > 0)
        for (int j = 1; j <= 3; ++j)
          if (nb(j, g) == f) nb(j, g) = 0;
      if (g >= 0) nb(k, f) = 0;
    }
    tri(1, f) = -tri(1, f);
    for (int t = 1; t <= nf; ++t)
      for (int k = 1; k <= 3 && tri(1, t) > 0; ++k) base[std::size_t(tri(k, t) - 1)] = t;
  }

  void compact(int& n, std::vector<int> holes, std::vector<int>& list, int* memspace) {
    int nfree = int(holes.size()), nlist = int(list.size());
    list.resize(list.size() + 1);
    cmpresfacfast_(nullptr, n, Cols<int>(esuel.data(), 4), Cols<int>(bface.data(), 4), Cols<int>(fsufa.data(), 4),
                   Vec1<int>(lfasu.data()), Vec1<int>(fint.data()), Vec1<int>(base.data()), Vec1<double>(r1.data()),
                   Vec1<double>(r2.data()), nfree, Vec1<const int>(holes.data()), nlist, Vec1<int>(list.data()),
                   memspace);
    EXPECT_EQ(nfree, 0);
    list.resize(std::size_t(nlist));
  }

  // The live triangles 1..n as vertex triples; each one's links symmetric (manifold) or cyclic
  // (non-manifold) within 1..n, its owner pointing back, its reals and reference those of its
  // original number (its reference), and the germs of its vertices live triangles holding them.
  std::set<std::array<int, 3>> check(int n) {
    std::set<std::array<int, 3>> out;
    for (int f = 1; f <= n; ++f) {
      EXPECT_GT(tri(1, f), 0) << "hole at " << f;
      out.insert({tri(1, f), tri(2, f), tri(3, f)});
      const int orig = lfasu[std::size_t(f - 1)];
      EXPECT_EQ(r1[std::size_t(f - 1)], orig);
      EXPECT_EQ(r2[std::size_t(f - 1)], 10.0 * orig);
      EXPECT_EQ(esuel[std::size_t(tri(4, f) - 1) * 4], -f);
      for (int k = 1; k <= 3; ++k) {
        const int g = nb(k, f);
        const int v = tri(k, f), gv = base[std::size_t(v - 1)];
        EXPECT_TRUE(gv >= 1 && gv <= n && (tri(1, gv) == v || tri(2, gv) == v || tri(3, gv) == v)) << v;
        if (g == 0) continue;
        const int h = g > 0 ? g : -g;
        EXPECT_TRUE(h >= 1 && h <= n) << f << " " << k;
        bool back = false;
        for (int j = 1; j <= 3; ++j)
          if (edge(j, h) == edge(k, f)) back = g > 0 ? nb(j, h) == f : nb(j, h) < 0;
        EXPECT_TRUE(back) << f << " " << k;
      }
    }
    return out;
  }
  std::set<std::array<int, 3>> live(int n) {
    std::set<std::array<int, 3>> out;
    for (int f = 1; f <= n; ++f)
      if (tri(1, f) > 0) out.insert({tri(1, f), tri(2, f), tri(3, f)});
    return out;
  }
  std::array<int, 3> vertices(int f) { return {tri(1, f), tri(2, f), tri(3, f)}; }
};

// The cases of the hole-closing compaction: which triangles die, which slots are given
// as free, which triangles the caller lists; the live triangles end compacted in 1..n with every
// reference right, and each listed triangle is found again by its vertices.
TEST(FastTriangleCompaction, ClosesTheHolesAndFollowsEveryMovedTriangle) {
  struct Case {
    const char* what;
    int ncell;
    std::vector<int> dead, free, listed;
  };
  const std::vector<Case> cases = {
      {"holes at the end are dropped without a move", 3, {5, 6}, {5, 6}, {1, 4}},
      {"one hole filled by the last triangle", 3, {2}, {2}, {6, 3, 2}},
      // 6 goes to 3, then 3 (the last live one, 4 and 5 being dead without slots) goes to 1
      {"a triangle moved twice is followed through both marks", 3, {1, 3, 4, 5}, {1, 3}, {6, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CmpStrip s(c.ncell);
    std::map<int, std::array<int, 3>> listed;
    for (int f : c.listed)
      if (std::find(c.dead.begin(), c.dead.end(), f) == c.dead.end()) listed[f] = s.vertices(f);
    for (int f : c.dead) s.kill(f);
    const auto before = s.live(s.nf);
    std::vector<int> list = c.listed;
    int memspace[8] = {0, 0, 0, 0, 0, 0, 3, 100};
    int n = s.nf;
    s.compact(n, c.free, list, memspace);
    EXPECT_EQ(n, s.nf - int(c.dead.size()));
    EXPECT_EQ(memspace[6], std::max(0, 3 - int(c.free.size())));
    EXPECT_EQ(s.check(n), before);
    int moved = 0, zeroed = 0;
    for (int f = 1; f <= n; ++f) {
      moved += s.lfasu[std::size_t(f - 1)] != f;
      zeroed += s.fint[std::size_t(f - 1)] == 0;
    }
    EXPECT_EQ(zeroed, moved);
    ASSERT_EQ(list.size(), listed.size());
    std::set<std::array<int, 3>> want, got;
    for (auto& [f, v] : listed) want.insert(v);
    for (int f : list) {
      ASSERT_TRUE(f >= 1 && f <= n);
      got.insert(s.vertices(f));
    }
    EXPECT_EQ(got, want);
  }
}

// With no free slot nothing is touched: not the caller's list (dead entries stay), not the count,
// not the budget.
TEST(FastTriangleCompaction, WithoutFreeSlotsTouchesNothing) {
  CmpStrip s(2);
  s.kill(4);
  std::vector<int> list = {4, 1, 4};
  int memspace[8] = {0, 0, 0, 0, 0, 0, 5, 100};
  int n = s.nf;
  s.compact(n, {}, list, memspace);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(list, (std::vector<int>{4, 1, 4}));
  EXPECT_EQ(memspace[6], 5);
  EXPECT_LT(s.tri(1, 4), 0);
}

// A triangle on a non-manifold edge (three triangles around the edge) moves with its place in the
// cyclic list of that edge: the run goes on and the list stays a cycle over the live triangles.
TEST(FastTriangleCompaction, MovesTrianglesOnNonManifoldEdges) {
  CmpStrip s(2);         // triangles 1..4; the edge (3, 4) is shared by 1 and 4
  s.add({3, 4, 9});   // 5: a fin on the edge (3, 4)
  s.add({4, 3, 10});  // 6: a second fin, the one that moves
  s.link();
  ASSERT_LT(s.nb(3, 6), 0);
  s.kill(2);
  std::vector<int> list = {6, 5};
  int memspace[8] = {};
  int n = s.nf;
  const auto before = s.live(s.nf);
  const auto [out, code] = capture::captured([&] { s.compact(n, {2}, list, memspace); });
  EXPECT_EQ(code, -1) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(n, 5);
  EXPECT_EQ(s.check(n), before);
  // the ring around (3, 4) visits three live triangles and comes back
  int f = 1, k = 0;
  for (int j = 1; j <= 3; ++j)
    if (s.edge(j, f) == std::pair<int, int>{3, 4}) k = j;
  ASSERT_GT(k, 0);
  std::set<int> ring;
  for (int step = 0; step < 5 && ring.insert(f).second; ++step) {
    const int g = -s.nb(k, f);
    ASSERT_TRUE(g >= 1 && g <= n);
    f = g;
    k = 0;
    for (int j = 1; j <= 3; ++j)
      if (s.edge(j, f) == std::pair<int, int>{3, 4}) k = j;
    ASSERT_GT(k, 0);
  }
  EXPECT_EQ(ring.size(), 4u);
  EXPECT_EQ(list, (std::vector<int>{2, 5}));
}

// A free slot that holds a live triangle is a broken data base: the run ends with the message.
TEST(FastTriangleCompaction, OccupiedFreeSlotEndsTheRun) {
  CmpStrip s(2);
  std::vector<int> list;
  int n = s.nf;
  const auto [out, code] = capture::captured([&] { s.compact(n, {2}, list, nullptr); });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  *** internal error replacing an existing tet ")) << out;
  EXPECT_TRUE(capture::has(out, "  ## ERROR: CMPRESFACFAST : WRONG DATA BASE, PLEASE REPORT ")) << out;
}

}  // namespace
