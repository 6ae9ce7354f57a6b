// Edge lists by element scans around vertices of very high valence (the meshes of strong anisotropy):
// numbering, chains, heads, element links and full-list behaviour must be those of the plain walk
// down each vertex's chain, whatever lookup the builders use to find an edge again.
#include "kernel/topo/am_toponm.hpp"

#include "fixtures/meshes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kUnset = -7;  // what the arrays hold before a call: entries never written keep it

// A fan of n ring vertices around a hub, closed by two apexes: the tetrahedra (hub, r_i, r_i+1, top)
// and (hub, r_i+1, r_i, bottom) and the triangles (top, r_i, r_i+1) and (bottom, r_i+1, r_i), each
// list shuffled by the seed (seed 0 keeps the order). Vertices are numbered 1 .. n + 3: the hub and
// the apexes take the numbers given, the ring the others in turn.
struct Fan {
  int np = 0, ne = 0, nf = 0;
  std::vector<int> tets, tris;  // 4 entries a tetrahedron; 4 a triangle (3 vertices and a reference)
};

Fan make_fan(int n, int hub, int top, int bottom, unsigned seed) {
  Fan f;
  f.np = n + 3;
  std::vector<int> ring;
  for (int v = 1; v <= f.np; ++v)
    if (v != hub && v != top && v != bottom) ring.push_back(v);
  std::vector<std::vector<int>> t, s;
  for (int i = 0; i < n; ++i) {
    const int a = ring[std::size_t(i)], b = ring[std::size_t((i + 1) % n)];
    t.push_back({hub, a, b, top});
    t.push_back({hub, b, a, bottom});
    s.push_back({top, a, b, 1});
    s.push_back({bottom, b, a, 1});
  }
  if (seed != 0) {
    std::mt19937 rng(seed);
    std::shuffle(t.begin(), t.end(), rng);
    std::shuffle(s.begin(), s.end(), rng);
  }
  for (const auto& e : t) f.tets.insert(f.tets.end(), e.begin(), e.end());
  for (const auto& e : s) f.tris.insert(f.tris.end(), e.begin(), e.end());
  f.ne = int(t.size());
  f.nf = int(s.size());
  return f;
}

// What a builder leaves: the list, the heads, the element links (getedge3_elf_), the status and
// whether it printed its full-list message.
struct Lists {
  std::vector<int> ledge, head, lelem;
  int nedge = 0, ierr = 0;
  bool message = false;
  Lists(int np, int medge)
      : ledge(2 * std::size_t(medge) + 2, kUnset), head(std::size_t(np), kUnset), lelem(std::size_t(medge) + 1, kUnset) {}
};

// The built lists against the expected ones: status, count, message, heads and links, and the
// element of each edge when the builder gives one.
void expect_same_lists(const Lists& got, const Lists& want, bool with_elements) {
  EXPECT_EQ(got.ierr, want.ierr);
  EXPECT_EQ(got.nedge, want.nedge);
  EXPECT_EQ(got.message, want.message);
  EXPECT_EQ(got.head, want.head);
  EXPECT_EQ(got.ledge, want.ledge);
  if (with_elements) {
    EXPECT_EQ(got.lelem, want.lelem);
  }
}

// The plain builder: every offer walks the whole chain of its first vertex.
struct PlainChains {
  Lists& l;
  int medge;
  bool full = false;
  int& link(int e) { return l.ledge[2 * std::size_t(e - 1)]; }
  int& other(int e) { return l.ledge[2 * std::size_t(e - 1) + 1]; }
  int offer(int c, int o, bool& added) {
    added = false;
    for (int e = l.head[std::size_t(c - 1)]; e != 0; e = link(e))
      if (other(e) == o) return e;
    if (++l.nedge > medge) {
      full = true;
      l.ierr = 1;
      l.message = true;
      return 0;
    }
    link(l.nedge) = l.head[std::size_t(c - 1)];
    other(l.nedge) = o;
    l.head[std::size_t(c - 1)] = l.nedge;
    added = true;
    return l.nedge;
  }
  void finish() {
    for (int v = 1; v <= int(l.head.size()); ++v)
      for (int e = l.head[std::size_t(v - 1)]; e != 0;) {
        const int nx = link(e);
        link(e) = v;
        e = nx;
      }
  }
};

enum class Builder { elvomrk, elf, el, fa };

constexpr int kScan[6][2] = {{1, 2}, {2, 3}, {3, 1}, {1, 4}, {2, 4}, {3, 4}};
constexpr int kTri[3][2] = {{2, 3}, {3, 1}, {1, 2}};

// What the builder should leave, by the plain walk over the scan's offers.
Lists expected(const Fan& f, Builder b, int medge, const std::vector<int>& mark) {
  Lists l(f.np, medge);
  std::fill(l.head.begin(), l.head.end(), 0);
  PlainChains ch{l, medge};
  std::vector<int> count(std::size_t(f.np) + 1, 0);
  for (std::size_t i = 0; i < f.tets.size(); i += 4)
    if (f.tets[i] > 0)
      for (std::size_t k = i; k < i + 4; ++k) ++count[std::size_t(f.tets[k])];
  for (std::size_t i = 0; i < f.tris.size(); ++i)
    if (i % 4 != 3) ++count[std::size_t(f.tris[i])];
  auto ends = [&](int x, int y) {
    const bool first = b == Builder::el ? (count[std::size_t(x)] != count[std::size_t(y)]
                                               ? count[std::size_t(x)] < count[std::size_t(y)]
                                               : x < y)
                                        : x < y;
    return first ? std::make_pair(x, y) : std::make_pair(y, x);
  };
  bool added = false;
  if (b != Builder::fa)
    for (int e = 1; e <= f.ne; ++e) {
      if (b == Builder::elvomrk && mark[std::size_t(e - 1)] != 1) continue;
      const int* t = &f.tets[4 * std::size_t(e - 1)];
      if (t[0] <= 0) continue;
      for (const auto& k : kScan) {
        const auto [c, o] = ends(t[k[0] - 1], t[k[1] - 1]);
        const int r = ch.offer(c, o, added);
        if (r == 0) return l;
        if (added) l.lelem[std::size_t(r - 1)] = e;
      }
    }
  if (b != Builder::elvomrk)
    for (int s = 1; s <= f.nf; ++s) {
      const int* t = &f.tris[4 * std::size_t(s - 1)];
      for (const auto& k : kTri) {
        const auto [c, o] = ends(t[k[0] - 1], t[k[1] - 1]);
        const int r = ch.offer(c, o, added);
        if (r == 0) return l;
        if (added || l.lelem[std::size_t(r - 1)] >= 0) l.lelem[std::size_t(r - 1)] = -s;
      }
    }
  ch.finish();
  return l;
}

Lists built(const Fan& f, Builder b, int medge, const std::vector<int>& mark) {
  Lists l(f.np, medge);
  const Cols<const int> tets(f.tets.data(), 4), tris(f.tris.data(), 4);
  const Cols<int> ledge(l.ledge.data(), 2);
  const Vec1<int> head(l.head.data());
  std::vector<int> count(std::size_t(f.np), kUnset);
  testing::internal::CaptureStdout();
  switch (b) {
    case Builder::elvomrk:
      getedge3_elvomrk_(f.np, f.ne, medge, l.nedge, tets, Vec1<const int>(mark.data()), 1, ledge, head, l.ierr);
      break;
    case Builder::elf:
      getedge3_elf_(f.np, f.nf, f.ne, medge, l.nedge, tris, tets, ledge, Vec1<int>(l.lelem.data()), head, l.ierr);
      break;
    case Builder::el:
      getedge3_el_(f.np, f.nf, f.ne, medge, l.nedge, tris, tets, ledge, head, Vec1<int>(count.data()), l.ierr);
      break;
    case Builder::fa:
      getedgfr_fa_(f.np, f.nf, medge, l.nedge, tris, ledge, head, l.ierr);
      break;
  }
  l.message = testing::internal::GetCapturedStdout().find("INCREASE MEDGE") != std::string::npos;
  return l;
}

}  // namespace

TEST(EdgeChains, HighValenceListsAreThoseOfThePlainChainWalk) {
  struct FanCase {
    int n, hub, top, bottom;
    unsigned seed;
  };
  // Long chains at the hub and the apexes (numbered first), at the apexes only (the hub numbered last),
  // at a hub in the middle of the numbering, in scan order and shuffled; 1500 ring vertices make the
  // lookup of the long chains grow several times.
  const FanCase fans[] = {{40, 1, 2, 3, 0},     {40, 1, 2, 3, 7},       {300, 303, 1, 2, 11},
                          {300, 150, 1, 303, 5}, {1500, 1, 2, 3, 0},    {1500, 2, 1500, 1, 3},
                          {12, 1, 2, 3, 0}};
  const Builder builders[] = {Builder::elvomrk, Builder::elf, Builder::el, Builder::fa};
  for (const FanCase& fc : fans) {
    const Fan f = make_fan(fc.n, fc.hub, fc.top, fc.bottom, fc.seed);
    // All, two in three, and one in twenty (few enough that the marked scan keeps to the chains).
    std::vector<int> all(std::size_t(f.ne), 1), some(std::size_t(f.ne), 1), few(std::size_t(f.ne), 0);
    for (std::size_t e = 0; e < some.size(); e += 3) some[e] = 0;
    for (std::size_t e = 0; e < few.size(); e += 20) few[e] = 1;
    for (Builder b : builders)
      for (const auto* mark : {&all, &some, &few}) {
        if (b != Builder::elvomrk && mark != &all) continue;
        const int medge0 = 20 * f.np;
        const int nedge = expected(f, b, medge0, *mark).nedge;
        // Ample, exact and one short; full before, at and just past the first long chain; half way.
        for (int medge : {medge0, nedge, nedge - 1, 15, 16, 17, 18, nedge / 2}) {
          SCOPED_TRACE("fan n " + std::to_string(fc.n) + " hub " + std::to_string(fc.hub) + " seed " +
                       std::to_string(fc.seed) + " builder " + std::to_string(int(b)) + " medge " +
                       std::to_string(medge) + (mark == &some ? " marked" : mark == &few ? " few" : ""));
          const Lists want = expected(f, b, medge, *mark), got = built(f, b, medge, *mark);
          expect_same_lists(got, want, b == Builder::elf);
        }
      }
  }
}

// The scans of an unstructured mesh with its boundary triangles, its vertices, tetrahedra and
// triangles numbered at random (the chain ends then fall anywhere in the list) and a few dead
// tetrahedra: the list, heads and full-list state of the marked scan (every mark) and of the scan
// chained by valence must be those of the plain walk, for every capacity.
TEST(EdgeChains, ScansOfAnUnstructuredMeshAreThePlainWalk) {
  for (unsigned seed : {3u, 8u}) {
    const fixtures::TetMesh m = fixtures::irregular_cube(3, 1, seed);
    std::mt19937 rng(seed);
    std::vector<int> perm(std::size_t(m.np)), order(std::size_t(m.ne));
    for (int v = 0; v < m.np; ++v) perm[std::size_t(v)] = v + 1;
    for (int e = 0; e < m.ne; ++e) order[std::size_t(e)] = e;
    std::shuffle(perm.begin(), perm.end(), rng);
    std::shuffle(order.begin(), order.end(), rng);
    Fan f;
    f.np = m.np;
    f.ne = m.ne;
    for (int e : order)
      for (int k = 0; k < 4; ++k) f.tets.push_back(perm[std::size_t(m.intmat[4 * std::size_t(e) + k] - 1)]);
    // The boundary: the faces of one tetrahedron only, in a shuffled order.
    std::map<std::array<int, 3>, std::array<int, 3>> faces;
    for (int e = 0; e < f.ne; ++e) {
      const int* t = &f.tets[4 * std::size_t(e)];
      for (int k = 0; k < 4; ++k) {
        std::array<int, 3> tri{t[(k + 1) % 4], t[(k + 2) % 4], t[(k + 3) % 4]}, key = tri;
        std::sort(key.begin(), key.end());
        if (!faces.erase(key)) faces.emplace(key, tri);
      }
    }
    std::vector<std::array<int, 3>> tris;
    for (const auto& [key, tri] : faces) tris.push_back(tri);
    std::shuffle(tris.begin(), tris.end(), rng);
    for (const auto& tri : tris) f.tris.insert(f.tris.end(), {tri[0], tri[1], tri[2], 1});
    f.nf = int(tris.size());
    ASSERT_GT(f.nf, 0);
    for (int e = 5; e < f.ne; e += 97) f.tets[4 * std::size_t(e)] = -f.tets[4 * std::size_t(e)];
    std::vector<int> all(std::size_t(f.ne), 1), half(std::size_t(f.ne)), few(std::size_t(f.ne), 0);
    for (int& k : half) k = int(rng() % 2);
    for (std::size_t e = 0; e < few.size(); e += 50) few[e] = 1;
    const std::pair<Builder, const std::vector<int>*> runs[] = {
        {Builder::elvomrk, &all}, {Builder::elvomrk, &half}, {Builder::elvomrk, &few}, {Builder::el, &all}};
    for (const auto& [b, mark] : runs) {
      const int nedge = expected(f, b, 20 * f.np, *mark).nedge;
      ASSERT_GT(nedge, 0);
      for (int medge : {20 * f.np, nedge, nedge - 1, nedge / 2, 1}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " builder " + std::to_string(int(b)) + " medge " +
                     std::to_string(medge) + (mark == &half ? " half" : mark == &few ? " few" : " all"));
        const Lists want = expected(f, b, medge, *mark), got = built(f, b, medge, *mark);
        expect_same_lists(got, want, false);
      }
    }
  }
}

namespace {

// The fan with each triangle's fourth entry its owner: the tetrahedron of the hub on the same ring
// edge and apex. A dead slot (first vertex negated, as the operators leave one) follows the
// tetrahedra when `dead` is set.
Fan owned_fan(int n, int hub, int top, int bottom, unsigned seed, bool dead) {
  Fan f = make_fan(n, hub, top, bottom, seed);
  for (int s = 0; s < f.nf; ++s) {
    int* t = &f.tris[4 * std::size_t(s)];
    t[3] = 0;
    for (int e = 0; e < f.ne && t[3] == 0; ++e) {
      const int* q = &f.tets[4 * std::size_t(e)];
      int hits = 0;
      for (int k = 0; k < 3; ++k) hits += std::count(q, q + 4, t[k]) > 0;
      if (hits == 3) t[3] = e + 1;
    }
  }
  if (dead) {
    std::vector<int> slot(f.tets.begin(), f.tets.begin() + 4);
    slot[0] = -slot[0];
    f.tets.insert(f.tets.end(), slot.begin(), slot.end());
    ++f.ne;
  }
  return f;
}

}  // namespace

// The closing table takes up the optimisation's list of the tetrahedra's edges: turned by the
// valences, it must be the very list getedge3_el_ makes of the mesh (same numbers, same first
// ends), so that its table prints the same edges; a triangle off its owner refuses the list.
TEST(EdgeChains, TetListTurnedByValenceIsTheElementScanList) {
  struct FanCase {
    int n, hub, top, bottom;
    unsigned seed;
    bool dead;
  };
  const FanCase fans[] = {{12, 1, 2, 3, 0, false}, {40, 1, 2, 3, 7, true}, {300, 150, 1, 303, 5, false},
                          {300, 303, 1, 2, 11, true}};
  for (const FanCase& fc : fans) {
    SCOPED_TRACE("fan n " + std::to_string(fc.n) + " seed " + std::to_string(fc.seed));
    Fan f = owned_fan(fc.n, fc.hub, fc.top, fc.bottom, fc.seed, fc.dead);
    const int medge = 20 * f.np;
    const std::vector<int> all(std::size_t(f.ne), 1);
    const Lists want = built(f, Builder::el, medge, all);
    Lists got = built(f, Builder::elvomrk, medge, all);
    ASSERT_EQ(got.ierr, 0);
    ASSERT_EQ(got.nedge, want.nedge);
    std::vector<int> count(std::size_t(f.np), kUnset);
    EXPECT_TRUE(getedge3_el_from_tets_(f.np, f.nf, f.ne, got.nedge, Cols<const int>(f.tris.data(), 4),
                                       Cols<const int>(f.tets.data(), 4), Cols<int>(got.ledge.data(), 2),
                                       Vec1<int>(count.data())));
    EXPECT_EQ(got.ledge, want.ledge);

    // A triangle whose owner does not hold it (a triangle the tetrahedra do not see): refused,
    // the list untouched.
    Lists again = built(f, Builder::elvomrk, medge, all);
    const std::vector<int> before = again.ledge;
    f.tris[4 * std::size_t(f.nf - 1) + 3] = f.tris[3] == 1 ? 2 : 1;
    int& owner = f.tris[4 * std::size_t(f.nf - 1) + 3];
    const int* q = &f.tets[4 * std::size_t(owner - 1)];
    const int* t = &f.tris[4 * std::size_t(f.nf - 1)];
    int hits = 0;
    for (int k = 0; k < 3; ++k) hits += std::count(q, q + 4, t[k]) > 0;
    if (hits == 3) owner = owner == 1 ? 3 : owner - 1;
    EXPECT_FALSE(getedge3_el_from_tets_(f.np, f.nf, f.ne, again.nedge, Cols<const int>(f.tris.data(), 4),
                                        Cols<const int>(f.tets.data(), 4), Cols<int>(again.ledge.data(), 2),
                                        Vec1<int>(count.data())));
    EXPECT_EQ(again.ledge, before);
  }
}
