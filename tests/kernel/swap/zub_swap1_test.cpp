#include "kernel/swap/zub_swap1.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kernel/quality/am_qual.hpp"
#include "kernel/swap/am_swaptab.hpp"
#include "swap_fixture.hpp"

namespace {

// The shell of the edge (1, 2) alone: vertex 1 at height h above the ring of n vertices 3..n+2 (a
// slightly irregular polygon of radius about 1 in z = 0, turning clockwise seen from vertex 1),
// vertex 2 at depth h below it, tetrahedra p = (1, 2, ring p, ring p + 1), all positive, in
// domain `dom`. Every other edge lies on the boundary, so only the edge (1, 2) can be swapped.
std::unique_ptr<cavfix::Cube> shell(int n, double h, bool closed = true, int dom = 3) {
  std::vector<cavfix::FixPoint> pts = {{0.02, -0.01, h, -1, 0, 0, 0}, {-0.01, 0.03, -h, -1, 0, 0, 0}};
  const double pi = std::acos(-1.0);
  for (int p = 1; p <= n; ++p) {
    const double r = 1.0 + 0.07 * std::sin(3.1 * p + 0.4), t = -2.0 * pi * (p - 1) / n + 0.05 * std::cos(1.7 * p);
    pts.push_back({r * std::cos(t), r * std::sin(t), 0.03 * std::sin(2.3 * p), -1, 0, 0, 0});
  }
  auto ring = [n](int p) { return 3 + (p - 1) % n; };
  std::vector<std::array<int, 4>> tets;
  std::vector<std::array<int, 4>> tris;
  for (int p = 1; p <= (closed ? n : n - 1); ++p) {
    tets.push_back({1, 2, ring(p), ring(p + 1)});
    tris.push_back({1, ring(p), ring(p + 1), 1});
    tris.push_back({2, ring(p), ring(p + 1), 1});
  }
  if (!closed) {
    tris.push_back({1, 2, ring(1), 2});
    tris.push_back({1, 2, ring(n), 2});
  }
  auto c = cavfix::make_mesh(pts, tets, tris, 24);
  for (int e = 0; e < c->ne; ++e) {
    c->coltet[std::size_t(e)] = dom;
    if (!(c->velem[std::size_t(e)] > 0.0)) ADD_FAILURE() << "fixture tet " << e + 1 << " is not positive";
  }
  swapfix::measure_all(*c);
  return c;
}

int worst_tet(const cavfix::Cube& c) {
  int w = 1;
  for (int e = 1; e <= c.ne; ++e)
    if (c.vele1[std::size_t(e - 1)] > c.vele1[std::size_t(w - 1)]) w = e;
  return w;
}

double quality(const cavfix::Cube& c, const int* v) {
  double vol = 0, q = 0, h = 0;
  int flag = 0;
  qualtet0_(v[0], v[1], v[2], v[3], Cols<const double>(c.coord.data(), 3), Cols<const double>(c.met.data(), 6), vol,
            q, h, flag, 1, -1.0);
  return vol > 0.0 && flag == 0 ? q : 1e300;
}

// Every tabulated triangulation of the ring of the edge (1, 2) seen from tetrahedron t: the worst
// new quality of each, in table order, and the tetrahedra (as vertex sets) of the first best one.
struct Scores {
  std::vector<double> worst;
  std::vector<std::set<std::set<int>>> triangles;  // of each combination, as vertex sets
  int best = 0;
  std::set<std::set<int>> tets;
};
Scores score(const cavfix::Cube& c, int t) {
  const int n = c.ne;
  std::vector<int> ring(std::size_t(n) + 1);
  for (int p = 1; p <= n; ++p) ring[std::size_t(p)] = 3 + (t - 1 + p - 1) % n;
  Scores s;
  const int b = n - 2;
  for (int k = 1; k <= LNCOMB[b - 1]; ++k) {
    double w = 0.0;
    std::set<std::set<int>> tris;
    for (int tr = 1; tr <= n - 2; ++tr) {
      const int r1 = ring[std::size_t(lctria(3 * tr - 2, k, b))], r2 = ring[std::size_t(lctria(3 * tr - 1, k, b))],
                r3 = ring[std::size_t(lctria(3 * tr, k, b))];
      const int A[4] = {r1, r3, r2, 1}, B[4] = {r1, r2, r3, 2};
      w = std::max({w, quality(c, A), quality(c, B)});
      tris.insert({r1, r2, r3});
    }
    s.worst.push_back(w);
    s.triangles.push_back(tris);
    if (s.best == 0 || w < s.worst[std::size_t(s.best - 1)]) s.best = k;
  }
  for (int tr = 1; tr <= n - 2; ++tr) {
    std::set<int> tri;
    for (int q = 0; q < 3; ++q) tri.insert(ring[std::size_t(lctria(3 * tr - 2 + q, s.best, b))]);
    auto A = tri, B = tri;
    A.insert(1);
    B.insert(2);
    s.tets.insert(A);
    s.tets.insert(B);
  }
  return s;
}

// The same choice made without the quality routine: every triangulation of the ring 3..n+2 (a
// convex polygon in ring order), enumerated by the triangle on each chord, each triangle joined to
// both apexes; a tetrahedron is measured from its coordinates as S^(3/2) / |6V| (S the sum of its
// squared edge lengths: the quality in the unit metric of the fixture), and a triangulation is
// usable when every triangle separates the two apexes (its worst quality is 1e300 otherwise).
struct Triangulation {
  std::set<std::set<int>> triangles;
  double worst = 0.0;
};
std::vector<Triangulation> enumerate(const cavfix::Cube& c, int n) {
  auto x = [&](int v) { return &c.coord[3 * std::size_t(v - 1)]; };
  auto measure = [&](const std::array<int, 3>& t, int apex, double& v6) {
    const int p[4] = {t[0], t[1], t[2], apex};
    double s = 0.0;
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j)
        for (int k = 0; k < 3; ++k) s += (x(p[j])[k] - x(p[i])[k]) * (x(p[j])[k] - x(p[i])[k]);
    double e[3][3];
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) e[r][k] = x(p[r + 1])[k] - x(p[0])[k];
    v6 = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
         e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
    return s * std::sqrt(s) / std::fabs(v6);
  };
  // All triangulations of the sub-polygon of ring positions i..j.
  using Tris = std::vector<std::array<int, 3>>;
  std::function<std::vector<Tris>(int, int)> all = [&](int i, int j) {
    if (j - i < 2) return std::vector<Tris>{{}};
    std::vector<Tris> out;
    for (int k = i + 1; k < j; ++k)
      for (const Tris& l : all(i, k))
        for (const Tris& r : all(k, j)) {
          Tris t = l;
          t.insert(t.end(), r.begin(), r.end());
          t.push_back({2 + i, 2 + k, 2 + j});
          out.push_back(t);
        }
    return out;
  };
  std::vector<Triangulation> out;
  for (const Tris& tris : all(1, n)) {
    Triangulation t;
    for (const auto& tri : tris) {
      double v1 = 0.0, v2 = 0.0;
      t.worst = std::max({t.worst, measure(tri, 1, v1), measure(tri, 2, v2)});
      if (!(v1 * v2 < 0.0)) t.worst = 1e300;
      t.triangles.insert({tri[0], tri[1], tri[2]});
    }
    out.push_back(t);
  }
  return out;
}

struct Result {
  int iswap = -1, nfree = -1, ifull = -1, ierr = -1;
  std::vector<int> freed = std::vector<int>(kSwapShell, 0);
};
Result swap(cavfix::Cube& c, const std::vector<int>& mark, int t, int mshell = kSwapShell) {
  Result r;
  CavMesh m = c.view();
  swapallbest2_(m, Vec1<const int>(mark.data()), t, r.iswap, mshell, r.nfree, r.freed.data(), 1, -1.0, r.ifull,
                r.ierr);
  c.sync(m);
  return r;
}

// Everything a refused swap must leave as it was (the slots past the tetrahedron count are free).
struct Snapshot {
  int ne;
  std::vector<int> intmat, esuel, bface, fsufa;
  explicit Snapshot(const cavfix::Cube& c)
      : ne(c.ne), intmat(c.intmat.begin(), c.intmat.begin() + 4 * c.ne),
        esuel(c.esuel.begin(), c.esuel.begin() + 4 * c.ne), bface(c.bface), fsufa(c.fsufa) {}
  void expect_same(const cavfix::Cube& c) const {
    ASSERT_EQ(c.ne, ne);
    EXPECT_EQ(std::vector<int>(c.intmat.begin(), c.intmat.begin() + 4 * ne), intmat);
    EXPECT_EQ(std::vector<int>(c.esuel.begin(), c.esuel.begin() + 4 * ne), esuel);
    EXPECT_EQ(c.bface, bface);
    EXPECT_EQ(c.fsufa, fsufa);
  }
};

// Shells of 3 to 7 tetrahedra: the worst of them is replaced by the first tabulated triangulation of
// best worst quality, 2 (n - 2) new tetrahedra at the end of the arrays with the domain of the
// shell, the old ones deleted and listed; the mesh stays valid and keeps its volume.
TEST(TabulatedSwap, ReplacesTheShellByItsBestTriangulation) {
  struct Case {
    int n;
    double h;
  };
  for (const Case& k : {Case{3, 1.5}, Case{4, 1.5}, Case{5, 2.0}, Case{6, 2.0}, Case{7, 2.0}}) {
    SCOPED_TRACE(testing::Message() << "ring of " << k.n);
    auto c = shell(k.n, k.h);
    swapfix::expect_valid(*c);
    const double vol = swapfix::volume(*c);
    const int t = worst_tet(*c);
    const double q0 = c->vele1[std::size_t(t - 1)];
    const Scores s = score(*c, t);
    ASSERT_LT(s.worst[std::size_t(s.best - 1)], q0) << "the fixture leaves nothing to gain";
    const std::vector<int> mark(std::size_t(c->melem), 0);
    const int nold = c->ne;
    const Result r = swap(*c, mark, t);
    ASSERT_EQ(r.ierr, 0);
    EXPECT_EQ(r.iswap, 2);
    EXPECT_EQ(r.ifull, 0);
    EXPECT_EQ(c->ne, nold + 2 * (k.n - 2));
    ASSERT_EQ(r.nfree, k.n);
    std::set<int> freed(r.freed.begin(), r.freed.begin() + k.n), all;
    for (int e = 1; e <= nold; ++e) all.insert(e);
    EXPECT_EQ(freed, all);
    for (int e = 1; e <= nold; ++e) EXPECT_EQ(c->intmat[std::size_t(e - 1) * 4], 0) << "old tet " << e;
    std::set<std::set<int>> made;
    double qnew = 0.0;
    for (int e = nold + 1; e <= c->ne; ++e) {
      made.insert(std::set<int>(c->intmat.begin() + (e - 1) * 4, c->intmat.begin() + e * 4));
      EXPECT_EQ(c->coltet[std::size_t(e - 1)], 3);
      qnew = std::max(qnew, c->vele1[std::size_t(e - 1)]);
    }
    EXPECT_EQ(made, s.tets);
    EXPECT_DOUBLE_EQ(qnew, s.worst[std::size_t(s.best - 1)]);
    // Against the enumeration: the tables hold distinct triangulations of the ring (all of them up
    // to 5 vertices), and the one made is the best of those, as measured directly.
    const std::vector<Triangulation> every = enumerate(*c, k.n);
    const std::set<std::set<std::set<int>>> tabulated(s.triangles.begin(), s.triangles.end());
    EXPECT_EQ(tabulated.size(), s.triangles.size());
    if (k.n <= 5) {
      EXPECT_EQ(tabulated.size(), every.size());
    }
    const Triangulation* best = nullptr;
    for (const Triangulation& t : every) {
      if (tabulated.count(t.triangles) == 0) continue;
      if (!best || t.worst < best->worst) best = &t;
    }
    int found = 0;
    for (const Triangulation& t : every) found += int(tabulated.count(t.triangles));
    EXPECT_EQ(found, int(tabulated.size()));
    ASSERT_NE(best, nullptr);
    std::set<std::set<int>> want;
    for (std::set<int> tri : best->triangles) {
      for (int apex : {1, 2}) {
        std::set<int> tet = tri;
        tet.insert(apex);
        want.insert(tet);
      }
    }
    EXPECT_EQ(made, want);
    EXPECT_NEAR(qnew, best->worst, 1e-9 * best->worst);
    EXPECT_LT(qnew, q0);
    EXPECT_NEAR(swapfix::volume(*c), vol, 1e-12 * vol);
    swapfix::expect_valid(*c);
    // the stored measures are those of the new tetrahedra
    const std::vector<double> q(c->vele1.begin() + nold, c->vele1.begin() + c->ne);
    swapfix::measure_all(*c);
    for (int e = nold + 1; e <= c->ne; ++e) EXPECT_DOUBLE_EQ(q[std::size_t(e - nold - 1)], c->vele1[std::size_t(e - 1)]);
  }
}

// Only a strict gain counts: with the quality of the treated tetrahedron set to exactly the worst
// new quality of the best triangulation nothing is done; a hair above it, the swap is made.
TEST(TabulatedSwap, AnEqualWorstQualityIsNotAGain) {
  for (int n : {4, 6}) {
    auto c = shell(n, 1.1);
    const int t = worst_tet(*c);
    const Scores s = score(*c, t);
    const double target = s.worst[std::size_t(s.best - 1)];
    for (int e = 0; e < c->ne; ++e) c->vele1[std::size_t(e)] = 0.5 * target;
    c->vele1[std::size_t(t - 1)] = target;
    const std::vector<int> mark(std::size_t(c->melem), 0);
    const Snapshot before(*c);
    Result r = swap(*c, mark, t);
    EXPECT_EQ(r.ierr, 1) << n;
    EXPECT_EQ(r.iswap, 0);
    before.expect_same(*c);
    c->vele1[std::size_t(t - 1)] = std::nextafter(target, 1e300);
    r = swap(*c, mark, t);
    EXPECT_EQ(r.ierr, 0) << n;
    EXPECT_EQ(c->ne, n + 2 * (n - 2));
    swapfix::expect_valid(*c);
  }
}

// Shells the swap leaves alone, each otherwise swappable: nothing is written.
TEST(TabulatedSwap, RefusedShells) {
  struct Case {
    const char* name;
    int n;
    bool closed;
    int change;  // 1 another domain, 2 a negative mark, 3 a worse tetrahedron than the one treated
  };
  for (const Case& k : {Case{"open shell", 5, false, 0}, Case{"shell of 8", 8, true, 0},
                        Case{"shell of 9", 9, true, 0}, Case{"another domain", 5, true, 1},
                        Case{"negative mark", 5, true, 2}, Case{"worse tetrahedron", 5, true, 3}}) {
    SCOPED_TRACE(k.name);
    auto c = shell(k.n, 2.0, k.closed);
    int t = worst_tet(*c);
    std::vector<int> mark(std::size_t(c->melem), 0);
    const int other = t % c->ne + 1;
    if (k.change == 1) c->coltet[std::size_t(other - 1)] = 4;
    if (k.change == 2) mark[std::size_t(other - 1)] = -2;
    if (k.change == 3) t = other;
    const Snapshot before(*c);
    const Result r = swap(*c, mark, t);
    EXPECT_EQ(r.ierr, 1);
    EXPECT_EQ(r.iswap, 0);
    EXPECT_EQ(r.nfree, 0);
    before.expect_same(*c);
  }
  // the unchanged shell of 5 is swapped
  auto c = shell(5, 2.0);
  const std::vector<int> mark(std::size_t(c->melem), 0);
  EXPECT_EQ(swap(*c, mark, worst_tet(*c)).ierr, 0);
}

// Without room for the new tetrahedra: the message, the stop flag, nothing changed.
TEST(TabulatedSwap, NoRoomRaisesTheStopFlag) {
  auto c = shell(5, 2.0);
  c->melem = c->ne + 5;  // six are needed
  const std::vector<int> mark(std::size_t(c->intmat.size() / 4), 0);
  const Snapshot before(*c);
  testing::internal::CaptureStdout();
  const Result r = swap(*c, mark, worst_tet(*c));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.ifull, 1);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_NE(out.find("  ## ERROR: ZUB_DOSWAPEDGE : NOT ENOUGH MEMORY TO CREATE NEW ELEMENTS "), std::string::npos);
  before.expect_same(*c);
}

// Neighbour data that do not fit the shell: the INVALID TOPO line, and the shell as it was, whether
// the fault is found before writing (a boundary triangle owned by another tetrahedron, or not
// carrying the face) or by the check of the new tetrahedra (a triangle edge link out of place).
TEST(TabulatedSwap, InconsistentNeighboursLeaveTheShellAsItWas) {
  struct Case {
    const char* name;
    int fault;
    const char* line;
  };
  for (const Case& k : {Case{"owner", 1, "INVALID TOPO (2) "}, Case{"owner b-side", 2, "INVALID TOPO (5)"},
                        Case{"vertices", 3, "INVALID TOPO (3) "}, Case{"edge link", 4, "INVALID TOPO => SHOULD STOP "}}) {
    SCOPED_TRACE(k.name);
    auto c = shell(4, 1.2);
    const int t = worst_tet(*c);
    Cols<int> bf(c->bface.data(), 4), fs(c->fsufa.data(), 4);
    // the triangles on t: one holding vertex 1 (a side), one holding vertex 2 (b side)
    int fa = 0, fb = 0;
    for (int f = 1; f <= c->nf; ++f)
      if (bf(4, f) == t) (bf(1, f) == 1 || bf(2, f) == 1 || bf(3, f) == 1 ? fa : fb) = f;
    ASSERT_TRUE(fa != 0 && fb != 0);
    if (k.fault == 1) bf(4, fa) = t % c->ne + 1;
    if (k.fault == 2) bf(4, fb) = t % c->ne + 1;
    for (int i = 1; i <= 3; ++i) {
      if (k.fault == 3 && bf(i, fa) == 1) bf(i, fa) = 2;
      // an edge through vertex 1 (opposite a ring vertex) made to point at the b-side triangle
      if (k.fault == 4 && bf(i, fa) != 1) fs(i, fa) = fb;
    }
    const std::vector<int> mark(std::size_t(c->melem), 0);
    const Snapshot before(*c);
    testing::internal::CaptureStdout();
    const Result r = swap(*c, mark, t);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.ierr, 1);
    EXPECT_EQ(r.iswap, 0);
    EXPECT_NE(out.find(k.line), std::string::npos) << out;
    before.expect_same(*c);
  }
}

}  // namespace
