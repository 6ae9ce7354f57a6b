// The reach of the split's last mend across the pieces, on a cube made in code.
#include "parallel/dzp_mend.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "dzp_pieces.hpp"
#include "fixtures/readers.hpp"
#include "kernel/quality/am_metric.hpp"
#include "parallel/dzp_zone.hpp"

namespace {

using splittest::FileMesh;
using splittest::Key;
using splittest::key;
using splittest::SplitMesh;

TEST(SplitMend, TheReachCrossesTheCutsThroughTheIds) {
  readers::InDir dir("split_mend_reach");
  ASSERT_TRUE(dir.ok());
  // Three slabs: the worst tetrahedra in the cube's metric and the layers round them cross the
  // cuts into the pieces beside, which the ids of the cut's vertices join.
  SplitMesh m(4, false);
  for (int e = 1; e <= m.t.ne; ++e) {
    const auto c = m.centre(e);
    m.piece[std::size_t(e - 1)] = c[2] < 1.3 ? 1 : c[2] < 2.6 ? 2 : 3;
  }
  int gid = 0;
  ASSERT_TRUE(m.write(gid, 100));
  const Cols<const double> x(m.t.coord.data(), 3), met(m.met.data(), 6);
  std::vector<double> q(std::size_t(m.t.ne) + 1);
  for (int e = 1; e <= m.t.ne; ++e) q[std::size_t(e)] = dzp_tetquality(x, met, &m.t.intmat[4 * std::size_t(e - 1)]);
  std::vector<double> sorted(q.begin() + 1, q.end());
  std::sort(sorted.begin(), sorted.end());
  // The bound between the 6th and the 7th worst, printed scale.
  const double limit = 0.5 * (sorted[sorted.size() - 6] + sorted[sorted.size() - 7]);
  ASSERT_LT(sorted[sorted.size() - 7], sorted[sorted.size() - 6]);
  std::set<int> poorPieces;
  std::vector<int> layer(std::size_t(m.t.np) + 1, -1), from;
  for (int e = 1; e <= m.t.ne; ++e)
    if (q[std::size_t(e)] > limit) {
      poorPieces.insert(m.piece[std::size_t(e - 1)]);
      for (int i = 1; i <= 4; ++i) from.push_back(m.t.tets()(i, e));
    }
  // The same layers on the whole mesh, by hand.
  const int kLayers = 2;
  std::vector<char> within(std::size_t(m.t.ne) + 1, 0);
  for (const int v : from) layer[std::size_t(v)] = 0;
  for (int l = 0; l < kLayers; ++l)
    for (int e = 1; e <= m.t.ne; ++e) {
      bool touches = false;
      for (int i = 1; i <= 4; ++i) touches = touches || layer[std::size_t(m.t.tets()(i, e))] == l;
      if (!touches || within[std::size_t(e)]) continue;
      within[std::size_t(e)] = 1;
      for (int i = 1; i <= 4; ++i)
        if (layer[std::size_t(m.t.tets()(i, e))] < 0) layer[std::size_t(m.t.tets()(i, e))] = l + 1;
    }
  std::set<int> reachedPieces;
  std::map<std::array<Key, 4>, char> wanted;
  for (int e = 1; e <= m.t.ne; ++e) {
    wanted[m.tet_key(e)] = within[std::size_t(e)];
    if (within[std::size_t(e)]) reachedPieces.insert(m.piece[std::size_t(e - 1)]);
  }
  ASSERT_GE(reachedPieces.size(), poorPieces.size() + 1) << "the layers cross no cut";
  std::set<Key> seeds, whole;
  for (int v = 1; v <= m.t.np; ++v) {
    const Key k = key({m.t.xyz()(1, v), m.t.xyz()(2, v), m.t.xyz()(3, v)});
    if (layer[std::size_t(v)] == 0) seeds.insert(k);
    if (layer[std::size_t(v)] >= 0 && layer[std::size_t(v)] < kLayers) whole.insert(k);
  }
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    MendReach reach;
    ASSERT_TRUE(dzp_mendreach("piece", {1, 2, 3}, std::vector<int>(poorPieces.begin(), poorPieces.end()),
                              limit * kQualScale, kLayers, threads, reach));
    std::set<int> got;
    for (const auto& [d, r] : reach.pieces) {
      got.insert(d);
      // The blocks are the piece as its file holds it.
      const FileMesh p("piece", d);
      ASSERT_EQ(r.blocks.tets.size(), 5 * p.t.ints.size());
      ASSERT_EQ(r.within.size(), p.t.ints.size());
      for (std::size_t t = 0; t < p.t.ints.size(); ++t) {
        std::array<Key, 4> k;
        for (int i = 0; i < 4; ++i) {
          EXPECT_EQ(r.blocks.tets[5 * t + std::size_t(i)], p.t.ints[t][std::size_t(i)]);
          k[std::size_t(i)] = p.at(p.t.ints[t][std::size_t(i)]);
        }
        std::sort(k.begin(), k.end());
        EXPECT_EQ(r.within[t], wanted.at(k)) << "piece " << d << " tetrahedron " << t + 1;
      }
      for (std::size_t v = 0; v < p.v.ints.size(); ++v) EXPECT_EQ(r.blocks.ref[v], p.v.ints[v][0]);
    }
    EXPECT_EQ(got, reachedPieces);
    auto keys = [](const std::vector<std::array<double, 3>>& at) {
      std::set<Key> s;
      for (const auto& a : at) s.insert(key({a[0], a[1], a[2]}));
      return s;
    };
    EXPECT_EQ(keys(reach.seeds), seeds);
    EXPECT_EQ(keys(reach.whole), whole);
  }
  // No tetrahedron worse than the bound: no seed.
  MendReach none;
  ASSERT_TRUE(dzp_mendreach("piece", {1, 2, 3}, {1, 2, 3}, 2 * sorted.back() * kQualScale, kLayers, 2, none));
  EXPECT_TRUE(none.seeds.empty());
  EXPECT_TRUE(none.pieces.empty());
  // A piece missing is named.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(dzp_mendreach("piece", {1, 2, 3, 4}, {1}, limit * kQualScale, kLayers, 2, none));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("piece.4.meshb"), std::string::npos);
}

}  // namespace
