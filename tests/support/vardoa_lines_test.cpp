#include "support/vardoa_lines.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace {

using Rows = std::vector<int32_t>;

Rows topo(int npoin, std::vector<std::pair<int, int>> edges) {
  Rows r;
  for (auto [a, b] : edges) r.insert(r.end(), {a, b, 99, 99});
  EXPECT_EQ(vardoa_TopoLine(npoin, int32_t(edges.size()), Cols<int32_t>(r.data(), 4)), 1);
  return r;
}

// The codes by their definition, edge by edge.
Rows reference_codes(const Rows& in) {
  Rows r = in;
  const int n = int(in.size() / 4);
  for (int e = 0; e < n; ++e)
    for (int k = 0; k < 2; ++k) {
      const int v = in[4 * e + k];
      std::vector<std::pair<int, int>> at;  // (edge, end) at v, in list order
      for (int f = 0; f < n; ++f)
        for (int l = 0; l < 2; ++l)
          if (in[4 * f + l] == v) at.push_back({f, l});
      int code = 0;
      std::size_t me = 0;
      while (at[me] != std::make_pair(e, k)) ++me;
      if (at.size() == 2) code = at[1 - me].first + 1;
      if (at.size() > 2) code = -(at[(me + 1) % at.size()].first + 1);
      r[4 * e + 2 + k] = code;
    }
  return r;
}

}  // namespace

TEST(LineTopology, EndCodes) {
  EXPECT_EQ(topo(3, {{1, 2}, {2, 3}, {3, 1}}), (Rows{1, 2, 3, 2, 2, 3, 1, 3, 3, 1, 2, 1}));  // closed loop
  EXPECT_EQ(topo(2, {{1, 2}}), (Rows{1, 2, 0, 0}));                                       // one edge
  EXPECT_EQ(topo(4, {{1, 2}, {1, 3}, {1, 4}}), (Rows{1, 2, -2, 0, 1, 3, -3, 0, 1, 4, -1, 0}));  // T junction
  EXPECT_EQ(topo(5, {{2, 1}, {4, 5}, {3, 2}}), (Rows{2, 1, 3, 0, 4, 5, 0, 0, 3, 2, 0, 1}));     // open chains
  Rows none;
  EXPECT_EQ(vardoa_TopoLine(4, 0, Cols<int32_t>(none.data(), 4)), 1);
}

TEST(LineTopology, MatchesTheDefinitionOnRandomLines) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 20; ++trial) {
    const int npoin = 3 + trial, nedge = 2 + 2 * trial;
    std::uniform_int_distribution<int> v(1, npoin);
    Rows r;
    for (int e = 0; e < nedge; ++e) {
      int a = v(rng), b = v(rng);
      while (b == a) b = v(rng);
      r.insert(r.end(), {a, b, 7, 7});
    }
    const Rows expect = reference_codes(r);
    vardoa_TopoLine(npoin, nedge, Cols<int32_t>(r.data(), 4));
    EXPECT_EQ(r, expect) << "trial " << trial;
  }
}

namespace {

struct Surface {
  int npoin = 0;
  std::vector<int32_t> bface, fsufa, lfasu, lpoib, bconi;
  Rows lines;
  int32_t counts[3] = {-1, -1, -1};

  Surface(int n, std::vector<std::array<int32_t, 4>> tria) : npoin(n) {
    for (auto& t : tria) {
      bface.insert(bface.end(), {t[0], t[1], t[2], 0});
      fsufa.insert(fsufa.end(), {1, 1, 1, 0});  // closed unless a test opens an edge
      lfasu.push_back(t[3]);
    }
    // Boundary point p is vertex p; every point starts as a surface point with reference 77.
    for (int p = 1; p <= n; ++p) {
      lpoib.push_back(p);
      bconi.insert(bconi.end(), {p, -5, -5, 2, 77, 42});
    }
  }
  void run() {
    const int nface = int(lfasu.size()), nedge = int(lines.size() / 4);
    setbconi4(npoin, npoin, nface, nedge, Vec1<const int32_t>(lpoib.data()), Cols<const int32_t>(bface.data(), 4),
              Cols<const int32_t>(fsufa.data(), 4), Vec1<const int32_t>(lfasu.data()),
              Cols<const int32_t>(lines.data(), 4), Cols<int32_t>(bconi.data(), 6), counts);
  }
  std::vector<int32_t> entry(int k) const {
    std::vector<int32_t> r;
    for (int p = 0; p < npoin; ++p) r.push_back(bconi[6 * p + k - 1]);
    return r;
  }
};

// A tetrahedron's boundary with face (2, 3, 4) split at a centre point 5; references 1, 2, 3.
Surface split_tet() {
  return Surface(5, {{2, 3, 5, 1}, {3, 4, 5, 1}, {4, 2, 5, 1}, {1, 4, 3, 1}, {1, 2, 4, 2}, {1, 3, 2, 3}});
}

// A square of four triangles around its centre 5, open along its border.
Surface open_square(bool borderLines) {
  Surface s(5, {{1, 2, 5, 4}, {2, 3, 5, 4}, {3, 4, 5, 4}, {4, 1, 5, 4}});
  for (int t = 0; t < 4; ++t) s.fsufa[4 * t + 2] = 0;  // edge opposite the centre
  if (borderLines) s.lines = {1, 2, 0, 0, 2, 3, 0, 0, 3, 4, 0, 0, 4, 1, 0, 0};
  return s;
}

}  // namespace

TEST(BoundaryPoints, SurfacesTouchedAndTypes) {
  Surface s = split_tet();
  s.run();
  EXPECT_EQ(s.entry(2), (std::vector<int32_t>{1, 1, 1, 1, 1}));
  EXPECT_EQ(s.entry(3), (std::vector<int32_t>{2, 2, 3, 2, 1}));
  // Points 1 and 2 touch three surfaces: left as they are and not counted; 3 and 4 lie between two
  // surfaces: line points; 5 lies on one: a surface point.
  EXPECT_EQ(s.entry(4), (std::vector<int32_t>{2, 2, 1, 1, 2}));
  EXPECT_EQ(std::vector<int32_t>(s.counts, s.counts + 3), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(s.entry(1), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(s.entry(5), (std::vector<int32_t>(5, 77)));
  EXPECT_EQ(s.entry(6), (std::vector<int32_t>(5, 42)));

  // Line edges: three meet at point 1 (a corner), two at 2 and 3 (line points), one ends at 4.
  Surface l = split_tet();
  l.lines = {1, 2, 0, 0, 2, 3, 0, 0, 3, 1, 0, 0, 1, 4, 0, 0};
  l.run();
  EXPECT_EQ(l.entry(4), (std::vector<int32_t>{0, 1, 1, 0, 2}));
  EXPECT_EQ(std::vector<int32_t>(l.counts, l.counts + 3), (std::vector<int32_t>{1, 2, 2}));

  // A required corner stays a corner.
  Surface c = split_tet();
  c.bconi[6 * 4 + 3] = 0;
  c.run();
  EXPECT_EQ(c.entry(4)[4], 0);
  EXPECT_EQ(std::vector<int32_t>(c.counts, c.counts + 3), (std::vector<int32_t>{0, 2, 1}));
}

TEST(BoundaryPoints, OpenBorder) {
  Surface lined = open_square(true);
  lined.run();
  EXPECT_EQ(lined.entry(4), (std::vector<int32_t>{1, 1, 1, 1, 2}));
  EXPECT_EQ(std::vector<int32_t>(lined.counts, lined.counts + 3), (std::vector<int32_t>{1, 4, 0}));
  EXPECT_EQ(lined.entry(2), (std::vector<int32_t>(5, 4)));
  EXPECT_EQ(lined.entry(3), (std::vector<int32_t>(5, 4)));

  // Without line edges along the border its points cannot be walked as lines: corners.
  Surface bare = open_square(false);
  bare.run();
  EXPECT_EQ(bare.entry(4), (std::vector<int32_t>{0, 0, 0, 0, 2}));
  EXPECT_EQ(std::vector<int32_t>(bare.counts, bare.counts + 3), (std::vector<int32_t>{1, 0, 4}));

  // Deleted triangles and a point on no triangle.
  Surface d = open_square(false);
  for (int t = 0; t < 4; ++t) d.bface[4 * t] = -d.bface[4 * t];
  d.run();
  EXPECT_EQ(d.entry(2), (std::vector<int32_t>(5, 0)));
  EXPECT_EQ(d.entry(3), (std::vector<int32_t>(5, 0)));
  EXPECT_EQ(std::vector<int32_t>(d.counts, d.counts + 3), (std::vector<int32_t>{0, 0, 0}));
}
