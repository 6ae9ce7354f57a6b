// Ridge lines traced on a flat grid made here (n x n cells, two triangles a cell split along the
// diagonal (i, j) - (i+1, j+1)), the edges of the chosen lines given tag 5 by hand.
#include "kernel/layers/am_getline5.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/layers/am_blcad.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace getline5_test {

struct Grid {
  int n, np, nf, nedge = 0;
  std::vector<int> bface, fsufa, edgvx, faedg, edgtg, done, vstamp, fstamp, linpt, linedg;
  StampCounter counter;
  int p(int i, int j) const { return 1 + i + (n + 1) * j; }
  explicit Grid(int n_) : n(n_), np((n_ + 1) * (n_ + 1)), nf(2 * n_ * n_) {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        bface.insert(bface.end(), {p(i, j), p(i + 1, j), p(i + 1, j + 1), 0});
        bface.insert(bface.end(), {p(i, j), p(i + 1, j + 1), p(i, j + 1), 0});
      }
    std::map<std::pair<int, int>, std::pair<int, int>> open;
    fsufa.assign(4 * std::size_t(nf), 0);
    for (int f = 1; f <= nf; ++f)
      for (int k = 1; k <= 3; ++k) {
        const int a = bface[4 * std::size_t(f - 1) + std::size_t(k % 3)], b = bface[4 * std::size_t(f - 1) + std::size_t((k + 1) % 3)];
        auto it = open.find({b, a});
        if (it == open.end()) {
          open[{a, b}] = {f, k};
          continue;
        }
        fsufa[4 * std::size_t(f - 1) + std::size_t(k - 1)] = it->second.first;
        fsufa[4 * std::size_t(it->second.first - 1) + std::size_t(it->second.second - 1)] = f;
      }
    edgvx.assign(6 * std::size_t(nf), 0);
    faedg.assign(4 * std::size_t(nf), 0);
    std::vector<int> list(static_cast<std::size_t>(nf));
    for (int f = 1; f <= nf; ++f) list[std::size_t(f - 1)] = f;
    capture::output_of([&] {  // the border edges are open: reported
      bledg_(nf, Cols<const int>(bface.data(), 4), Cols<const int>(fsufa.data(), 4), 3 * nf, nedge,
             Cols<int>(edgvx.data(), 2), Cols<int>(faedg.data(), 4), nf, Vec1<const int>(list.data()));
    });
    edgtg.assign(std::size_t(nedge), 0);
    done.assign(std::size_t(nedge), 0);
    vstamp.assign(std::size_t(np), 0);
    fstamp.assign(std::size_t(nf), 0);
  }
  int edge(int a, int b) const {
    for (int e = 1; e <= nedge; ++e)
      if ((edgvx[2 * std::size_t(e - 1)] == a && edgvx[2 * std::size_t(e - 1) + 1] == b) ||
          (edgvx[2 * std::size_t(e - 1)] == b && edgvx[2 * std::size_t(e - 1) + 1] == a))
        return e;
    return 0;
  }
  void ridge(const std::vector<std::pair<int, int>>& pts) {
    for (std::size_t k = 0; k + 1 < pts.size(); ++k)
      edgtg[std::size_t(edge(p(pts[k].first, pts[k].second), p(pts[k + 1].first, pts[k + 1].second)) - 1)] = 5;
  }
  int tri_of(int e) const {
    for (int f = 1; f <= nf; ++f)
      for (int k = 0; k < 3; ++k)
        if (faedg[4 * std::size_t(f - 1) + std::size_t(k)] == e) return f;
    return 0;
  }
  // Traces from the edge (a, b), from a to b (reverse: from b to a); returns the exit code (-1 on
  // return) and leaves the line.
  int trace(int a, int b, int reverse, int mline, int& nline, int& cur) {
    cur = edge(a, b);
    const int dir = (edgvx[2 * std::size_t(cur - 1)] == a) != (reverse == 1) ? 1 : 0;
    int tri = tri_of(cur);
    linpt.assign(std::size_t(mline) + 1, 0);
    linedg.assign(std::size_t(mline) + 1, 0);
    return capture::captured([&] {
             getline5_(Cols<const int>(bface.data(), 4), Cols<const int>(fsufa.data(), 4),
                       Cols<const int>(faedg.data(), 4), Cols<const int>(edgvx.data(), 2),
                       Vec1<const int>(edgtg.data()), Vec1<const int>(done.data()), counter,
                       Vec1<int>(vstamp.data()), Vec1<int>(fstamp.data()), tri, cur, dir, mline, nline,
                       Vec1<int>(linpt.data()), Vec1<int>(linedg.data()));
           })
        .second;
  }
};

TEST(GetLine5, TracesStopsAndLoops) {
  // a straight ridge (1,2) - (2,2) - (3,2) with a branch (2,2) - (2,3) - ...: three tag-5 edges at (2,2)
  Grid g(4);
  g.ridge({{1, 2}, {2, 2}, {3, 2}});
  g.ridge({{2, 2}, {2, 3}});
  int nline = 0, cur = -1;
  ASSERT_EQ(g.trace(g.p(1, 2), g.p(2, 2), 0, 10, nline, cur), -1);
  EXPECT_EQ(nline, 2);  // the start edge ends at the branch point
  EXPECT_EQ(cur, 0);
  EXPECT_EQ(g.linpt[1], g.p(2, 2));

  // without the branch the line runs to its end at (3, 2)
  Grid s(4);
  s.ridge({{1, 2}, {2, 2}, {3, 2}});
  ASSERT_EQ(s.trace(s.p(1, 2), s.p(2, 2), 0, 10, nline, cur), -1);
  EXPECT_EQ(nline, 3);
  EXPECT_EQ(s.linpt[2], s.p(3, 2));
  EXPECT_EQ(cur, 0);
  // the other way from the same edge
  ASSERT_EQ(s.trace(s.p(1, 2), s.p(2, 2), 1, 10, nline, cur), -1);
  EXPECT_EQ(nline, 2);
  EXPECT_EQ(s.linpt[0], s.p(2, 2));
  // mline = 2 with a continuation: the third point overflows
  EXPECT_EQ(s.trace(s.p(1, 2), s.p(2, 2), 0, 2, nline, cur), 13);

  // a loop of 8 edges around the middle: back to the start, stored again
  Grid l(4);
  l.ridge({{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}});
  ASSERT_EQ(l.trace(l.p(1, 1), l.p(2, 1), 0, 20, nline, cur), -1);
  EXPECT_EQ(nline, 9);
  EXPECT_EQ(l.linpt[8], l.linpt[0]);
  EXPECT_NE(cur, 0);
  // a continuation already done stops the walk
  l.done[std::size_t(l.edge(l.p(3, 1), l.p(3, 2)) - 1)] = 1;
  ASSERT_EQ(l.trace(l.p(1, 1), l.p(2, 1), 0, 20, nline, cur), -1);
  EXPECT_EQ(nline, 3);
  EXPECT_EQ(cur, 0);
}

TEST(GetLine5, MergesHalves) {
  const std::vector<int> a = {10, 11, 12, 13, 14}, ea = {1, 1, 2, 3, 4}, b = {11, 10, 20, 21}, eb = {1, 1, 5, 6};
  std::vector<int> done(8, 0), pts(12, 0);
  int n = 0;
  mergline5_(12, 5, 4, Vec1<const int>(a.data()), Vec1<const int>(b.data()), Vec1<const int>(ea.data()),
             Vec1<const int>(eb.data()), Vec1<int>(done.data()), n, Vec1<int>(pts.data()));
  ASSERT_EQ(n, 7);
  EXPECT_EQ(std::vector<int>(pts.begin(), pts.begin() + 7), (std::vector<int>{21, 20, 10, 11, 12, 13, 14}));
  EXPECT_EQ(done, (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 0}));
  // a closed first half alone
  const std::vector<int> c = {1, 2, 3, 1}, ec = {7, 7, 8, 2};
  std::vector<int> d2(8, 0);
  mergline5_(12, 4, 4, Vec1<const int>(c.data()), Vec1<const int>(b.data()), Vec1<const int>(ec.data()),
             Vec1<const int>(eb.data()), Vec1<int>(d2.data()), n, Vec1<int>(pts.data()));
  EXPECT_EQ(n, 4);
  EXPECT_EQ(d2, (std::vector<int>{0, 1, 0, 0, 0, 0, 1, 1}));
  const auto [out, code] = capture::captured([&] {
    mergline5_(8, 5, 4, Vec1<const int>(a.data()), Vec1<const int>(b.data()), Vec1<const int>(ea.data()),
               Vec1<const int>(eb.data()), Vec1<int>(done.data()), n, Vec1<int>(pts.data()));
  });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: MEERGLINE5: INCREASE MLINE "));
}

}  // namespace getline5_test
