#include "kernel/swap/am_swaptab.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Tri = std::array<int, 3>;
using Comb = std::vector<Tri>;

Comb stored(int n, int c) {
  Comb out;
  for (int s = 1; s <= n - 2; ++s)
    out.push_back({lctria(3 * s - 2, c, n - 2), lctria(3 * s - 1, c, n - 2), lctria(3 * s, c, n - 2)});
  return out;
}

std::string text(const Comb& comb) {
  std::ostringstream o;
  for (std::size_t i = 0; i < comb.size(); ++i) o << (i ? " " : "") << comb[i][0] << comb[i][1] << comb[i][2];
  return o.str();
}

std::set<std::set<int>> as_set(const Comb& comb) {
  std::set<std::set<int>> s;
  for (const Tri& t : comb) s.insert({t[0], t[1], t[2]});
  return s;
}

bool is_ring_edge(int n, int u, int v) { return (v - u + n) % n == 1 || (u - v + n) % n == 1; }

// Every triangulation of the convex n-gon, as sets of triangles.
void all_triangulations(const std::vector<int>& poly, std::set<std::set<int>> acc,
                        std::vector<std::set<std::set<int>>>& out) {
  if (poly.size() < 3) {
    out.push_back(acc);
    return;
  }
  // the triangle on the edge (first, last) with each apex in turn
  const int a = poly.front(), b = poly.back();
  for (std::size_t k = 1; k + 1 < poly.size(); ++k) {
    auto next = acc;
    next.insert({a, poly[k], b});
    std::vector<std::set<std::set<int>>> left;
    all_triangulations(std::vector<int>(poly.begin(), poly.begin() + long(k) + 1), next, left);
    for (auto& l : left) all_triangulations(std::vector<int>(poly.begin() + long(k), poly.end()), l, out);
  }
}

TEST(SwapTables, CountsAndTheTetrahedronVertexPermutation) {
  EXPECT_EQ(std::vector<int>(LNCOMB, LNCOMB + 5), (std::vector<int>{1, 2, 5, 9, 35}));
  EXPECT_EQ(std::vector<int>(LNOLO, LNOLO + 3), (std::vector<int>{1, 3, 2}));
}

TEST(SwapTables, TriangulationsOfRingsUpToSixAsListed) {
  const std::vector<std::vector<std::string>> listed = {
      {"123"},
      {"123 134", "124 234"},
      {"123 134 145", "123 135 345", "124 234 145", "125 234 245", "125 235 345"},
      {"123 134 145 156", "123 134 146 456", "124 234 145 156", "124 234 146 456", "125 234 245 156",
       "125 235 345 156", "126 234 245 256", "126 234 246 456", "126 235 345 256"}};
  for (int n = 3; n <= 6; ++n)
    for (int c = 1; c <= LNCOMB[n - 3]; ++c) EXPECT_EQ(text(stored(n, c)), listed[std::size_t(n - 3)][std::size_t(c - 1)]) << n << "." << c;
}

// The ring of 7 follows from the hexagon table: for i = 1..7 the ear (i, i+1, i+2) after each
// hexagon triangulation relabelled onto (i, i+2, ..., i-1), when not produced for a smaller i.
TEST(SwapTables, RingOfSevenFollowsFromTheHexagonTable) {
  std::vector<Comb> built;
  std::vector<std::set<std::set<int>>> seen;
  for (int i = 1; i <= 7; ++i) {
    const Tri ear = {i, i % 7 + 1, (i + 1) % 7 + 1};
    int hex[6] = {i};
    for (int k = 2; k <= 6; ++k) hex[k - 1] = (i - 1 + k) % 7 + 1;
    for (int c = 1; c <= LNCOMB[3]; ++c) {
      Comb comb;
      for (const Tri& t : stored(6, c)) comb.push_back({hex[t[0] - 1], hex[t[1] - 1], hex[t[2] - 1]});
      comb.push_back(ear);
      const auto key = as_set(comb);
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(key);
      built.push_back(comb);
    }
  }
  ASSERT_EQ(int(built.size()), LNCOMB[4]);
  for (int c = 1; c <= LNCOMB[4]; ++c) EXPECT_EQ(text(stored(7, c)), text(built[std::size_t(c - 1)])) << "7." << c;
}

// Every entry is a triangulation of the ring with triangles in ring orientation; rings of 3 to 5
// hold all their triangulations, the ring of 6 all but those with the diagonal 3-6 and the one
// with the inner triangle 1-3-5, the ring of 7 distinct ones; unused entries are 0.
TEST(SwapTables, EveryEntryIsATriangulationOfTheRing) {
  for (int n = 3; n <= 7; ++n) {
    const int b = n - 2;
    std::vector<int> poly;
    for (int v = 1; v <= n; ++v) poly.push_back(v);
    std::vector<std::set<std::set<int>>> every;
    all_triangulations(poly, {}, every);
    std::set<std::set<std::set<int>>> expected(every.begin(), every.end()), got;
    if (n == 6)
      for (auto it = expected.begin(); it != expected.end();) {
        bool drop = it->count({1, 3, 5}) != 0;
        for (const auto& t : *it) drop = drop || (t.count(3) && t.count(6));
        it = drop ? expected.erase(it) : std::next(it);
      }
    for (int c = 1; c <= 35; ++c)
      for (int k = 1; k <= 15; ++k) {
        const bool used = c <= LNCOMB[b - 1] && k <= 3 * (n - 2);
        if (!used) {
          EXPECT_EQ(lctria(k, c, b), 0) << n << "." << c << " entry " << k;
        }
      }
    for (int c = 1; c <= LNCOMB[b - 1]; ++c) {
      const Comb comb = stored(n, c);
      for (const Tri& t : comb) {
        // increasing cyclic order: the three steps around the ring add up to one turn
        const int turn = (t[1] - t[0] + n) % n + (t[2] - t[1] + n) % n + (t[0] - t[2] + n) % n;
        EXPECT_EQ(turn, n) << n << "." << c;
      }
      got.insert(as_set(comb));
    }
    EXPECT_EQ(int(got.size()), LNCOMB[b - 1]) << "ring " << n << " lists a triangulation twice";
    if (n < 7) {
      EXPECT_EQ(got, expected) << "ring " << n;
    } else {
      EXPECT_TRUE(std::includes(expected.begin(), expected.end(), got.begin(), got.end())) << "ring 7";
    }
  }
}

// LNTRIA and LTRISI rebuilt from LCTRIA by their definitions, over the whole arrays.
TEST(SwapTables, NeighbourAndRingEdgeTablesFollowFromTheTriangles) {
  for (int b = 1; b <= 5; ++b) {
    const int n = b + 2;
    for (int c = 1; c <= 35; ++c) {
      int nt[15] = {}, rs[7] = {};
      if (c <= LNCOMB[b - 1])
        for (int s = 1; s <= n - 2; ++s)
          for (int k = 1; k <= 3; ++k) {
            const int u = lctria(3 * (s - 1) + 1 + k % 3, c, b), v = lctria(3 * (s - 1) + 1 + (k + 1) % 3, c, b);
            int code = 0;
            if (is_ring_edge(n, u, v)) {
              code = (v - u + n) % n == 1 ? u : v;
              rs[code - 1] = s;
            } else {
              for (int s2 = 1; s2 <= n - 2; ++s2) {
                if (s2 == s) continue;
                int hit = 0;
                for (int q = 1; q <= 3; ++q) hit += lctria(3 * (s2 - 1) + q, c, b) == u || lctria(3 * (s2 - 1) + q, c, b) == v;
                if (hit == 2) code = -s2;
              }
            }
            nt[3 * (s - 1) + k - 1] = code;
          }
      for (int k = 1; k <= 15; ++k) EXPECT_EQ(lntria(k, c, b), nt[k - 1]) << "ring " << n << " comb " << c << " entry " << k;
      for (int i = 1; i <= 7; ++i) EXPECT_EQ(ltrisi(i, c, b), rs[i - 1]) << "ring " << n << " comb " << c << " edge " << i;
    }
  }
  // the worked example: ring of 4, triangles 123 and 134
  EXPECT_EQ(std::vector<int>(LNTRIA[1][0], LNTRIA[1][0] + 6), (std::vector<int>{2, -2, 1, 3, 4, -1}));
  EXPECT_EQ(std::vector<int>(LTRISI[1][0], LTRISI[1][0] + 4), (std::vector<int>{1, 1, 2, 2}));
}

}  // namespace
