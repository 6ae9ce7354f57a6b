#include "kernel/topo/am_elsup.hpp"

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_mesh0_init.hpp"
#include "support/fatal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

using capture::captured;
using capture::has;
using fixtures::TetMesh;

namespace {

// The elements around every point, as a reference: for p, the elements in increasing order, once per
// occurrence of p (entries below 1 left out).
std::vector<std::vector<int>> reference_lists(int nvert, int ld, int nelem, int npoin, const std::vector<int>& el) {
  std::vector<std::vector<int>> r(std::size_t(npoin) + 1);
  for (int e = 1; e <= nelem; ++e)
    for (int k = 1; k <= nvert; ++k) {
      const int v = el[std::size_t(e - 1) * std::size_t(ld) + std::size_t(k - 1)];
      if (v >= 1) r[std::size_t(v)].push_back(e);
    }
  return r;
}

std::vector<int> list_of(const std::vector<int>& esup1, const std::vector<int>& esup2, int p) {
  return std::vector<int>(esup1.begin() + esup2[std::size_t(p - 1)], esup1.begin() + esup2[std::size_t(p)]);
}

// A small triangle soup: 5 points, leading dimension 4 (entry 4 a reference the builders must not read).
struct Soup {
  int np = 6, ne = 4, ld = 4;
  // Triangle 2 names point 3 twice; triangle 3 has a 0 entry; point 6 is used by nobody.
  std::vector<int> el = {1, 2, 3, 9, 3, 2, 3, 9, 4, 0, 5, 9, 5, 4, 1, 9};
};

// Brute-force tetrahedron neighbours (face j opposite vertex j), 0 on the boundary.
std::vector<int> brute_neighbours(const TetMesh& m) {
  std::map<std::array<int, 3>, std::vector<std::pair<int, int>>> faces;
  for (int e = 1; e <= m.ne; ++e)
    for (int j = 1; j <= 4; ++j) {
      std::array<int, 3> f;
      for (int i = 0; i < 3; ++i) f[std::size_t(i)] = m.intmat[std::size_t(e - 1) * 4 + std::size_t(kTetFace[j - 1][i] - 1)];
      std::sort(f.begin(), f.end());
      faces[f].push_back({e, j});
    }
  std::vector<int> nb(4 * std::size_t(m.ne), 0);
  for (const auto& [f, users] : faces)
    if (users.size() == 2) {
      nb[std::size_t(users[0].first - 1) * 4 + std::size_t(users[0].second - 1)] = users[1].first;
      nb[std::size_t(users[1].first - 1) * 4 + std::size_t(users[1].second - 1)] = users[0].first;
    }
  return nb;
}

TetMesh bundled_cube() {
  const std::string name = std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh";
  const auto v = readers::read_kwd(name, GmfVertices), t = readers::read_kwd(name, GmfTetrahedra),
             f = readers::read_kwd(name, GmfTriangles);
  TetMesh m;
  for (const auto& r : v.reals) m.add_vertex(r[0], r[1], r[2]);
  for (const auto& r : t.ints) {
    m.intmat.insert(m.intmat.end(), {int(r[0]), int(r[1]), int(r[2]), int(r[3])});
    m.coltet.push_back(int(r[4]));
    ++m.ne;
  }
  for (const auto& r : f.ints) m.add_tri(int(r[0]), int(r[1]), int(r[2]), int(r[3]));
  return m;
}

}  // namespace

TEST(ElementLists, CountsAndListsOfEveryBuilder) {
  Soup s;
  const int n = s.np + 1;
  // The counts: every entry counts.
  std::vector<int> c2(std::size_t(n), -1);
  int ncnt = -1;
  std::vector<int> el_all = s.el;
  el_all[9] = 2;  // fcntsup1_ and fielsup1_ take every entry: give triangle 3 a real vertex
  fcntsup1_(3, s.ld, s.ne, 0, n, el_all.data(), c2.data(), ncnt);
  EXPECT_EQ(ncnt, 12);

  std::vector<int> e1(12, -1), e2(std::size_t(n), -1);
  int nesup = -1;
  fielsup1_(3, s.ld, s.ne, 0, n, 12, el_all.data(), e1.data(), e2.data(), nesup);
  EXPECT_EQ(nesup, 12);
  EXPECT_EQ(e2, c2);
  const auto ref1 = reference_lists(3, s.ld, s.ne, s.np, el_all);
  for (int p = 1; p <= s.np; ++p) EXPECT_EQ(list_of(e1, e2, p), ref1[std::size_t(p)]) << p;
  EXPECT_EQ(list_of(e1, e2, 3), (std::vector<int>{1, 2, 2}));  // named twice, listed twice
  EXPECT_EQ(e2[5], e2[6]);                                      // point 6: an empty list

  // fielsup_ reads nvert entries a column (ld = nvert) and skips the 0 entry.
  std::vector<int> packed;
  for (int e = 0; e < s.ne; ++e) packed.insert(packed.end(), s.el.begin() + 4 * e, s.el.begin() + 4 * e + 3);
  std::vector<int> f1(11, -1), f2(std::size_t(n), -1);
  fielsup_(3, s.ne, 0, n, 11, packed.data(), f1.data(), f2.data(), nesup);
  EXPECT_EQ(nesup, 11);
  const auto ref0 = reference_lists(3, 3, s.ne, s.np, packed);
  for (int p = 1; p <= s.np; ++p) EXPECT_EQ(list_of(f1, f2, p), ref0[std::size_t(p)]) << p;
  EXPECT_EQ(list_of(f1, f2, 4), (std::vector<int>{3, 4}));  // triangle 3 still under its other vertices
  EXPECT_EQ(list_of(f1, f2, 5), (std::vector<int>{3, 4}));
}

TEST(ElementLists, EmptyArrayGivesZeroPointers) {
  std::vector<int> el = {1, 2, 3};
  for (int which = 0; which < 4; ++which) {
    std::vector<int> e1(1, -1), e2(5, -1), lp(8, -1);
    int nesup = -1;
    auto [out, code] = captured([&] {
      if (which == 0) fcntsup1_(3, 3, 0, 0, 5, el.data(), e2.data(), nesup);
      if (which == 1) fielsup_(3, 0, 0, 5, 0, el.data(), e1.data(), e2.data(), nesup);
      if (which == 2) fielsup1_(3, 3, 0, 0, 5, 0, el.data(), e1.data(), e2.data(), nesup);
      if (which == 3) fielsup1p_(3, 3, 0, 4, 5, 8, 0, el.data(), e1.data(), e2.data(), lp.data(), nesup, 1);
    });
    EXPECT_EQ(code, -1) << which << out;
    EXPECT_EQ(nesup, 0) << which;
    EXPECT_EQ(e2, std::vector<int>(5, 0)) << which;
    EXPECT_EQ(e1[0], -1) << which;
  }
}

TEST(ElementLists, CapacityEqualPassesOneMoreStops) {
  Soup s;
  const int n = s.np + 1;
  std::vector<int> el_all = s.el;
  el_all[9] = 2;
  struct Case {
    int which, cap;
    int code;
    std::string lines;
  } cases[] = {
      {0, 11, -1, ""},
      {0, 10, 13, " please increase mxsto in sub fielsup\n needed:        11 current:        10\n"},
      {1, 12, -1, ""},
      {1, 11, 13, " please increase mesup in sub fielsup1\n needed:        12 current:        11\n"},
      {2, 12, -1, ""},
      {2, 11, 13, " please increase mesup in sub fielsup1p\n needed:        12 current:        11\n  ==> stopped\n"},
  };
  std::vector<int> packed;
  for (int e = 0; e < s.ne; ++e) packed.insert(packed.end(), s.el.begin() + 4 * e, s.el.begin() + 4 * e + 3);
  for (const auto& c : cases) {
    // One spare slot beyond the capacity shows that nothing is written to esup1 before the test.
    std::vector<int> e1(std::size_t(c.cap) + 1, -7), e2(std::size_t(n), -1), lp(std::size_t(s.np), 0);
    int nesup = -1;
    auto [out, code] = captured([&] {
      if (c.which == 0) fielsup_(3, s.ne, 0, n, c.cap, packed.data(), e1.data(), e2.data(), nesup);
      if (c.which == 1) fielsup1_(3, s.ld, s.ne, 0, n, c.cap, el_all.data(), e1.data(), e2.data(), nesup);
      if (c.which == 2)
        fielsup1p_(3, s.ld, s.ne, s.np, n, s.np, c.cap, el_all.data(), e1.data(), e2.data(), lp.data(), nesup, 1);
    });
    EXPECT_EQ(code, c.code) << c.which << " " << c.cap;
    if (c.code == -1) {
      EXPECT_EQ(nesup, c.cap);
      EXPECT_EQ(e1[std::size_t(c.cap)], -7);
    } else {
      // The blocked form prints its block line first.
      const std::string tail = out.substr(out.size() >= c.lines.size() ? out.size() - c.lines.size() : 0);
      EXPECT_EQ(tail, c.lines) << out;
      EXPECT_EQ(std::count(e1.begin(), e1.end(), -7), int(e1.size()));
    }
  }
}

TEST(ElementLists, BlockedListsOrderAndStops) {
  TetMesh m = fixtures::cube(2);
  const int n = m.np + 1;
  std::vector<int> r1(4 * std::size_t(m.ne)), r2(static_cast<std::size_t>(n));
  int nref = 0;
  fielsup1_(4, 4, m.ne, 0, n, int(r1.size()), m.intmat.data(), r1.data(), r2.data(), nref);
  for (int nprol : {1, 2, 3}) {
    std::vector<int> e1(r1.size(), 0), e2(std::size_t(n), 0), lp(3 * std::size_t(m.np), 0);
    int nesup = 0;
    auto [out, code] = captured([&] {
      fielsup1p_(4, 4, m.ne, m.np, n, int(lp.size()), int(e1.size()), m.intmat.data(), e1.data(), e2.data(),
                 lp.data(), nesup, nprol);
    });
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(e2, r2) << nprol;
    EXPECT_EQ(nesup, nref);
    const int kproc = std::min(3, nprol);
    EXPECT_TRUE(has(out, " in sub fielsup1p: kproc,nprol= ")) << out;
    // Each block's elements together, blocks in order, each block in decreasing order.
    const int bsize = m.ne / kproc + 1;
    for (int p = 1; p <= m.np; ++p) {
      const auto l = list_of(e1, e2, p);
      auto sorted = list_of(r1, r2, p);
      std::vector<int> expect;
      for (int k = 1; k <= kproc; ++k)
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
          if ((*it - 1) / bsize + 1 == k) expect.push_back(*it);
      EXPECT_EQ(l, expect) << nprol << " point " << p;
    }
  }
  // mstor below npoin stops, even for an empty element array.
  std::vector<int> e1(1), e2(static_cast<std::size_t>(n)), lp(std::size_t(m.np));
  int nesup = 0;
  auto [out, code] = captured(
      [&] { fielsup1p_(4, 4, 0, m.np, n, m.np - 1, 1, m.intmat.data(), e1.data(), e2.data(), lp.data(), nesup, 1); });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(has(out, " error in sub fielsup1p: please increase mstor,")) << out;
  EXPECT_TRUE(has(out, " ==> stopped")) << out;
}

TEST(ElementLists, PrefixStageMatchesPlainSumAndBoundsItsBlocks) {
  std::vector<int> a = {0, 3, 1, 4, 1, 5, 9, 2, 6};
  std::vector<int> plain = a;
  for (std::size_t i = 1; i < plain.size(); ++i) plain[i] += plain[i - 1];
  for (int nprol : {1, 2, 4, 9, 12}) {
    std::vector<int> b = a;
    elsuploop2_(int(b.size()), b.data(), nprol);
    EXPECT_EQ(b, plain) << nprol;
  }
  std::vector<int> b = a;
  auto [out, code] = captured([&] { elsuploop2_(int(b.size()), b.data(), 513); });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(has(out, " please increase mprol in elsuploop2,")) << out;
  std::vector<int> v(4, 1);
  ifilvc_s_(3, v.data(), 8);
  EXPECT_EQ(v, (std::vector<int>{8, 8, 8, 1}));
  ifilvc_s_(0, v.data(), 5);
  EXPECT_EQ(v[0], 8);
}

TEST(ElementNeighbours, TetrahedraMatchBruteForceInEveryBlockCount) {
  for (TetMesh m : {fixtures::cube(3), fixtures::irregular_cube(2, 1, 7), fixtures::one_tet()}) {
    const int n = m.np + 1;
    std::vector<int> e1(4 * std::size_t(m.ne)), e2(static_cast<std::size_t>(n));
    int nesup = 0;
    fielsup1_(4, 4, m.ne, 0, n, int(e1.size()), m.intmat.data(), e1.data(), e2.data(), nesup);
    const auto ref = brute_neighbours(m);
    for (int nprol : {1, 2, 5}) {
      std::vector<int> nb(4 * std::size_t(m.ne), -3);
      fielsuep_(4, m.ne, 0, 0, 0, m.intmat.data(), e1.data(), e2.data(), nb.data(), nprol);
      EXPECT_EQ(nb, ref) << nprol;  // boundary faces keep 0
    }
  }
}

TEST(ElementNeighbours, TrianglesFirstMatchAndOrientedMatch) {
  // Triangles 1 (1,2,3) and 2 (1,2,4) share edge (1,2) in the same direction; triangle 3 (2,1,5)
  // runs it the other way; triangle 4 (3,2,6) shares (2,3) with triangle 1, oppositely; edge (3,1)
  // of triangle 1 is open.
  std::vector<int> el = {1, 2, 3, 1, 2, 4, 2, 1, 5, 3, 2, 6};
  const int ne = 4, np = 6, n = np + 1;
  std::vector<int> e1(12), e2(static_cast<std::size_t>(n));
  int nesup = 0;
  fielsup1_(3, 3, ne, 0, n, 12, el.data(), e1.data(), e2.data(), nesup);
  std::vector<int> cnt(static_cast<std::size_t>(np)), mk(static_cast<std::size_t>(np));
  std::vector<int> first(12, -1), oriented(12, -1);
  fiese2b_(3, 3, ne, np, 0, 0, el.data(), e1.data(), e2.data(), first.data(), cnt.data(), mk.data());
  auto [out, code] = captured(
      [&] { fiesue2_(3, 3, ne, np, 0, 0, el.data(), e1.data(), e2.data(), oriented.data(), cnt.data(), mk.data()); });
  EXPECT_EQ(code, -1);
  // Edge 3 of triangle 1 is (1,2); edge 1 is (2,3); edge 2 is (3,1).
  EXPECT_EQ(first[2], 2);  // the first partner in the list, with the same orientation
  EXPECT_EQ(first[0], 4);
  EXPECT_EQ(first[1], 0);  // open
  EXPECT_EQ(oriented[2], 3);  // only the opposite direction is linked
  EXPECT_EQ(oriented[0], 4);
  EXPECT_EQ(oriented[1], 0);
  EXPECT_EQ(oriented[3 * 2 + 2], 2);  // triangle 3's edge (2,1): the last link made, from triangle 2
  EXPECT_EQ(oriented[3 + 2], 3);      // triangle 2 runs (1,2) as triangle 1 does: its partner is 3 too
  EXPECT_FALSE(has(out, "multiple"));
  // A fourth triangle (2,1,7) on the edge: two qualifying partners, counted in the warning line.
  el.insert(el.end(), {2, 1, 7});
  std::vector<int> e1b(15), e2b(8), cntb(7), mkb(7), nb(15, -1);
  fielsup1_(3, 3, 5, 0, 8, 15, el.data(), e1b.data(), e2b.data(), nesup);
  auto [out2, code2] = captured(
      [&] { fiesue2_(3, 3, 5, 7, 0, 0, el.data(), e1b.data(), e2b.data(), nb.data(), cntb.data(), mkb.data()); });
  EXPECT_TRUE(nb[2] == 3 || nb[2] == 5) << nb[2];  // an oppositely oriented partner
  EXPECT_TRUE(has(out2, " warning: faces with multiple neighbours= ")) << out2;
}

TEST(ElementNeighbours, BundledCubeKeepsItsNeighboursThroughTheVertexListLinks) {
  TetMesh m = bundled_cube();
  ASSERT_GT(m.ne, 0);
  const auto ref = brute_neighbours(m);
  std::vector<int> esuel(4 * std::size_t(m.ne)), fsufa(4 * std::size_t(m.nf)), et(4 * std::size_t(m.ne)),
      ef(3 * std::size_t(m.nf)), ptr(std::size_t(m.np) + 1), visit(std::size_t(m.nf));
  int ierr = -1;
  auto [out, code] = captured([&] {
    invois3_(m.np, m.ne, m.nf, int(et.size()), int(ef.size()), m.tets(), Cols<int>(esuel.data(), 4), m.tris(),
             Cols<int>(fsufa.data(), 4), Vec1<const int>(m.lfasu.data()), Vec1<int>(et.data()), Vec1<int>(ef.data()),
             Vec1<int>(ptr.data()), Vec1<int>(visit.data()), ierr);
  });
  ASSERT_EQ(code, -1) << out;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    if (ref[i] > 0)
      EXPECT_EQ(esuel[i], ref[i]) << i;
    else
      EXPECT_LT(esuel[i], 0) << i;  // a boundary triangle there
  }
}
