/*
 * Checks the walks and list builders of the mesh topology on small meshes by comparing their
 * results with sets gathered by plain scans over the elements, which use no neighbour link. A
 * typical test builds a PatchMesh, wraps it in a Walker holding the stamp arrays and one shared
 * counter, runs a routine, and compares the first n entries of its output as a set. Stamps mean
 * something only against the current counter value, so a test that reads them does so before the
 * next walk. Element, triangle and vertex numbers start at 1 while the vectors start at 0, hence
 * the many "- 1". Calls expected to print run between CaptureStdout and GetCapturedStdout, so
 * their messages can be searched.
 */
#include "kernel/topo/am_toponm.hpp"
#include "kernel/topo/am_mesh0_ring.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <climits>
#include <set>
#include <vector>

#include "support/vardoa_msh.hpp"
#include "fixtures/patches.hpp"
#include "fixtures/walker.hpp"
#include "support/fatal.hpp"

using fixtures::Walker;
using fixtures::patch::PatchMesh;

namespace {

// Reads the corners alone and never the neighbour links, so a wrong link cannot spoil the
// reference set. The set is sorted, so *begin() is the smallest element number, and callers use
// that as a reproducible germ. A vertex that no tetrahedron holds gives an empty set.
std::set<int> tets_with(const PatchMesh& m, int ip) {
  std::set<int> s;
  for (int e = 1; e <= m.ne; ++e)
    for (int k = 1; k <= 4; ++k)
      if (m.tet(k, e) == ip) s.insert(e);
  return s;
}

// Narrows the ball of a to the tetrahedra that also hold b, which is the whole shell on both sides
// of any internal surface. With a equal to b it would return the full ball of a.
std::set<int> tets_with_edge(const PatchMesh& m, int a, int b) {
  std::set<int> s;
  for (int e : tets_with(m, a))
    for (int k = 1; k <= 4; ++k)
      if (m.tet(k, e) == b) s.insert(e);
  return s;
}

// Triangles are stored four entries apart, of which the callers here read k = 1 to 3, the
// vertices. Thus tri(m, 2, 3) reads bface[(3 - 1) * 4 + 1], that is bface[9].
int tri(const PatchMesh& m, int k, int f) { return m.bface[std::size_t(f - 1) * 4 + std::size_t(k - 1)]; }

std::set<int> tris_with(const PatchMesh& m, int ip) {
  std::set<int> s;
  for (int f = 1; f <= m.nf; ++f)
    for (int k = 1; k <= 3; ++k)
      if (tri(m, k, f) == ip) s.insert(f);
  return s;
}

// The size of the result tells what kind of edge it is: two triangles on an ordinary surface edge,
// three on the rim where the internal surface meets the outer boundary, none for an edge inside
// the volume.
std::set<int> tris_with_edge(const PatchMesh& m, int a, int b) {
  std::set<int> s;
  for (int f : tris_with(m, a))
    for (int k = 1; k <= 3; ++k)
      if (tri(m, k, f) == b) s.insert(f);
  return s;
}

// Needs an edge that exists in the mesh: the first entry of the set is read without a test, so an
// empty shell has nothing to give.
int germ_with(const PatchMesh& m, int a, int b) { return *tets_with_edge(m, a, b).begin(); }

// Owner-side tetrahedron domain of an internal-surface vertex's germ.
int dom(const PatchMesh& m, int e) { return m.coltet[std::size_t(e - 1)]; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Ball of a vertex and the visit stamps.

TEST(Ball3, MatchesTheVertexBallAtInteriorCornerRidgeAndFaceVertices) {
  // With two cells a side the grid has 3 * 3 * 3 = 27 vertices, and (1, 1, 1) is the only one off
  // the boundary. That one mesh therefore offers a full ball as well as balls cut by one, two or
  // three cube faces.
  const PatchMesh m = fixtures::patch::structured_cube(2);
  Walker w(m);
  struct Case { const char* what; int ip; };
  const Case cases[] = {{"interior", PatchMesh::node(2, 1, 1, 1)}, {"corner", PatchMesh::node(2, 0, 0, 0)},
                        {"ridge", PatchMesh::node(2, 1, 0, 0)},    {"face", PatchMesh::node(2, 1, 1, 0)},
                        {"opposite corner", PatchMesh::node(2, 2, 2, 2)}};
  for (const auto& c : cases) {
    // Starting ierr at -1 makes the later check for 0 prove that the routine wrote its status,
    // rather than left the variable as it was.
    std::vector<int> esup(100), ipos(100);
    int n = 0, ierr = -1;
    // Kept so that the test can show one ball walk takes exactly one stamp. Other tests count on
    // this cost when they predict the counter.
    const int before = w.counter.value;
    ball3_(m.tets(), m.neigh(), w.ts(), w.counter, c.ip, m.base[std::size_t(c.ip - 1)], 100, n,
           Vec1<int>(esup.data()), Vec1<int>(ipos.data()), ierr);
    ASSERT_EQ(ierr, 0) << c.what;
    EXPECT_EQ(w.counter.value, before + 1);
    const std::set<int> got(esup.begin(), esup.begin() + n);
    // A set drops repeated numbers, so its size equals n only if no tetrahedron was listed twice.
    // Without this check the set comparison that follows would hide duplicates.
    EXPECT_EQ(int(got.size()), n) << c.what << ": a tetrahedron listed twice";
    EXPECT_EQ(got, tets_with(m, c.ip)) << c.what;
    EXPECT_EQ(esup[0], m.base[std::size_t(c.ip - 1)]);
    // ipos runs in step with esup and gives the local place, 1 to 4, of the vertex in each listed
    // tetrahedron, so reading that corner back must return the vertex itself.
    for (int j = 0; j < n; ++j) EXPECT_EQ(m.tet(ipos[std::size_t(j)], esup[std::size_t(j)]), c.ip);
    // Exactly the listed tetrahedra carry the walk's stamp.
    std::set<int> stamped;
    // Scans the whole stamp array, not just the listed elements, so a tetrahedron that was marked
    // but left out of the list would show up as well.
    for (int e = 1; e <= m.ne; ++e)
      if (w.tst[std::size_t(e - 1)] == w.counter.value) stamped.insert(e);
    EXPECT_EQ(stamped, got) << c.what;
  }
  std::vector<int> esup(100), ipos(100);
  int n = 0, ierr = 0;
  const int center = PatchMesh::node(2, 1, 1, 1);
  ball3_(m.tets(), m.neigh(), w.ts(), w.counter, center, m.base[std::size_t(center - 1)], 100, n,
         Vec1<int>(esup.data()), Vec1<int>(ipos.data()), ierr);
  EXPECT_EQ(n, 24);  // an interior vertex of the six-tetrahedra cube split
}

TEST(Ball3, InternalSurfaceStopsTheWalkOnTheGermSide) {
  // The second argument adds an internal surface between two domains. ball3_ goes from tetrahedron
  // to tetrahedron through their neighbour links and must not pass that surface, so it returns the
  // part of the ball in the germ's domain.
  const PatchMesh m = fixtures::patch::structured_cube(2, true);
  Walker w(m);
  const int ip = PatchMesh::node(2, 1, 1, 1);  // on the internal surface x = 1/2
  const int germ = m.base[std::size_t(ip - 1)];
  std::vector<int> esup(100), ipos(100);
  int n = 0, ierr = 0;
  ball3_(m.tets(), m.neigh(), w.ts(), w.counter, ip, germ, 100, n, Vec1<int>(esup.data()),
         Vec1<int>(ipos.data()), ierr);
  ASSERT_EQ(ierr, 0);
  std::set<int> side;
  // The reference is the full ball filtered by domain number: only tetrahedra with the same coltet
  // value as the germ are expected.
  for (int e : tets_with(m, ip))
    if (dom(m, e) == dom(m, germ)) side.insert(e);
  EXPECT_EQ(std::set<int>(esup.begin(), esup.begin() + n), side);
  // The strict inequality shows that the surface really cuts this ball. If both domains had the
  // same number, the set comparison above would pass without testing anything.
  EXPECT_LT(n, int(tets_with(m, ip).size()));
}

TEST(Ball3, CapacityAndBadGerms) {
  const PatchMesh m = fixtures::patch::structured_cube(2);
  Walker w(m);
  const int ip = PatchMesh::node(2, 1, 1, 1);
  const int germ = m.base[std::size_t(ip - 1)];
  // The buffers hold 30 entries while the capacities passed are 24, 23, 0 and 30, so the limit in
  // force is the argument and not the size of the vectors.
  std::vector<int> esup(30), ipos(30);
  int n = 0, ierr = 0;
  ball3_(m.tets(), m.neigh(), w.ts(), w.counter, ip, germ, 24, n, Vec1<int>(esup.data()),
         Vec1<int>(ipos.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(n, 24);
  // Copied now because the next call reuses esup. The walk order is the same for the same germ, so
  // full[23] is the very tetrahedron that a capacity of 23 has no room for.
  const std::vector<int> full(esup.begin(), esup.begin() + 24);
  ball3_(m.tets(), m.neigh(), w.ts(), w.counter, ip, germ, 23, n, Vec1<int>(esup.data()),
         Vec1<int>(ipos.data()), ierr);
  EXPECT_EQ(ierr, 1);
  // On overflow ball3_ leaves n at the capacity, so the 23 entries written can still be read by
  // that count. shell3_ differs: its count goes one past the capacity.
  EXPECT_EQ(n, 23);
  EXPECT_NE(w.tst[std::size_t(full[23] - 1)], w.counter.value) << "the tetrahedron left out stays unmarked";

  // The counter is read after the overflowing walk, which did take a stamp. The three refused
  // calls that follow (no capacity, germ 0, germ without the vertex) must leave it at this value.
  const int before = w.counter.value;
  ball3_(m.tets(), m.neigh(), w.ts(), w.counter, ip, germ, 0, n, Vec1<int>(esup.data()),
         Vec1<int>(ipos.data()), ierr);
  EXPECT_EQ(ierr, 1) << "no room even for the germ";
  EXPECT_EQ(n, 0);
  EXPECT_EQ(w.counter.value, before);
  // A germ of 0 is refused without a message, unlike a germ that exists but does not hold the
  // vertex, which is reported on the standard output. The empty captured string checks that
  // silence.
  testing::internal::CaptureStdout();
  ball3_(m.tets(), m.neigh(), w.ts(), w.counter, ip, 0, 30, n, Vec1<int>(esup.data()),
         Vec1<int>(ipos.data()), ierr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n, 0);
  // Finds the lowest numbered tetrahedron that does not hold the vertex. The search ends because
  // the ball has 24 members and the mesh has more tetrahedra than that.
  int bad = 1;
  while (tets_with(m, ip).count(bad)) ++bad;
  testing::internal::CaptureStdout();
  ball3_(m.tets(), m.neigh(), w.ts(), w.counter, ip, bad, 30, n, Vec1<int>(esup.data()),
         Vec1<int>(ipos.data()), ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  // The message is searched in pieces, so the numbers printed between them are not fixed by the
  // test, only the wording and its spacing.
  EXPECT_NE(out.find("  ## ERROR: BALL3: ELEMENT "), std::string::npos);
  EXPECT_NE(out.find(" TEMPORARY STOP BUT MAY CONTINUE BALL3 (AM_TOPO)"), std::string::npos);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(w.counter.value, before);
}

TEST(Ball3, StampsAreNeverClearedAndNeverConfuseTwoWalks) {
  const PatchMesh m = fixtures::patch::structured_cube(3);
  // One Walker serves all the walks, so the stamps left by earlier balls stay in the array. A walk
  // is right only if it treats a tetrahedron as visited when its stamp equals the current value,
  // not merely when it is nonzero.
  Walker w(m);
  // Walk every vertex twice in a row, in two orders; every ball must match the brute-force one
  // although nothing is cleared in between.
  for (int round = 0; round < 2; ++round)
    for (int i = 1; i <= m.np; ++i) {
      // The second round goes backwards, so the last vertex of the first round is walked again at
      // once. Two balls around the same vertex in a row would collide on every tetrahedron if they
      // shared a stamp.
      const int ip = round == 0 ? i : m.np + 1 - i;
      std::vector<int> esup(100), ipos(100);
      int n = 0, ierr = 0;
      ball3_(m.tets(), m.neigh(), w.ts(), w.counter, ip, m.base[std::size_t(ip - 1)], 100, n,
             Vec1<int>(esup.data()), Vec1<int>(ipos.data()), ierr);
      ASSERT_EQ(ierr, 0);
      ASSERT_EQ(std::set<int>(esup.begin(), esup.begin() + n), tets_with(m, ip)) << ip;
    }
  // One stamp for each walk and two rounds over the vertices: with four vertices a side, np is 64
  // and the counter ends at 128.
  EXPECT_EQ(w.counter.value, 2 * m.np);
}

// Old stamps are compared with new counter values, so after the counter starts again from a low
// value a mark left from before could look current. The attached arrays therefore have to be
// cleared at the wrap, and this test drives walks across it.
TEST(Ball3, CounterWrapClearsTheAttachedArraysAndKeepsWalksRight) {
  const PatchMesh m = fixtures::patch::structured_cube(2);
  Walker w(m);
  // Leave marks of a walk at the largest values, then cross the wrap.
  w.counter.value = INT_MAX - 3;
  // From INT_MAX - 3 there are at most three values left to hand out, so eight walks must cross
  // the wrap.
  for (int round = 0; round < 8; ++round) {
    // Steps by 7 to reach vertices spread over the mesh. With np = 27 the eight rounds visit 1, 8,
    // 15, 22, 2, 9, 16 and 23.
    const int ip = 1 + (round * 7) % m.np;
    std::vector<int> esup(100), ipos(100);
    int n = 0, ierr = 0;
    ball3_(m.tets(), m.neigh(), w.ts(), w.counter, ip, m.base[std::size_t(ip - 1)], 100, n,
           Vec1<int>(esup.data()), Vec1<int>(ipos.data()), ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(std::set<int>(esup.begin(), esup.begin() + n), tets_with(m, ip));
    // No stamp may be larger than the counter. A mark left near INT_MAX would break this rule
    // after the wrap, and a later walk could reach that value and take the element for visited.
    for (int e = 1; e <= m.ne; ++e) EXPECT_LE(w.tst[std::size_t(e - 1)], w.counter.value);
  }
  // Shows that the wrap took place and that numbering began again low: the few walks after it
  // cannot bring the counter near 100.
  EXPECT_LT(w.counter.value, 100);
  // The vertex stamps of the edge routines take two values in one call across the wrap too.
  w.counter.value = INT_MAX - 1;
  // edge3_ needs two stamp values in one call and only one remains below INT_MAX. Both must come
  // from the same side of the wrap, otherwise clearing the arrays between them would lose the
  // marks of the first.
  const int ip = PatchMesh::node(2, 1, 1, 1);
  std::vector<int> esup(100), ipos(100), nei(100), flg(100), tet(100);
  int nesup = 0, n2 = 0, nb = 0, n = 0, ierr = 0;
  edge3_(m.tets(), m.neigh(), w.ps(), w.ts(), w.counter, ip, m.base[std::size_t(ip - 1)], 100, nesup,
         Vec1<int>(esup.data()), Vec1<int>(ipos.data()), n2, nb, 100, n, Vec1<int>(nei.data()),
         Vec1<int>(flg.data()), Vec1<int>(tet.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(n, 14);
}

TEST(Ball3, WrapWithoutAttachedArraysIsAnInternalError) {
  // A counter made on its own has no stamp arrays to clear. Asked for one more value at INT_MAX,
  // it cannot wrap without leaving stale marks somewhere, so take() has to end in the fatal exit
  // with code 13.
  StampCounter c(INT_MAX);
  testing::internal::CaptureStdout();
  try {
    c.take(1);
    FAIL() << "no exit";
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 13);
  }
  // The text is not checked, but the capture must still be closed: googletest allows one stdout
  // capture at a time, and the next test that opens one would fail.
  testing::internal::GetCapturedStdout();
}

// ball3nm_ receives neither a stamp array nor a counter and uses the caller's link array for its
// lookup instead. It can thus run in the middle of another walk without disturbing the marks of
// that walk.
TEST(Ball3, HashedVariantGivesTheSameBallAndTouchesNoStamp) {
  const PatchMesh m = fixtures::patch::structured_cube(2, true);
  Walker w(m);
  for (int ip : {PatchMesh::node(2, 1, 1, 1), PatchMesh::node(2, 0, 0, 0), PatchMesh::node(2, 2, 1, 1)}) {
    const int germ = m.base[std::size_t(ip - 1)];
    std::vector<int> a(100), pa(100), b(100), link(100);
    int na = 0, nb = 0, ea = 0, eb = 0;
    ball3_(m.tets(), m.neigh(), w.ts(), w.counter, ip, germ, 100, na, Vec1<int>(a.data()),
           Vec1<int>(pa.data()), ea);
    const std::vector<int> before = w.tst;
    ball3nm_(m.tets(), m.neigh(), ip, germ, 100, nb, Vec1<int>(b.data()), Vec1<int>(link.data()), eb);
    EXPECT_EQ(ea, 0);
    EXPECT_EQ(eb, 0);
    // Compares vectors and not sets: the two variants must agree on the order of the tetrahedra
    // too, so one can replace the other where the order matters.
    EXPECT_EQ(std::vector<int>(a.begin(), a.begin() + na), std::vector<int>(b.begin(), b.begin() + nb));
    EXPECT_EQ(w.tst, before);
  }
  const int t[4] = {7, 3, 9, 1};
  // The answer is a place counted from 1: the value 9 is the third entry. That leaves 0 free to
  // mean that the value is absent.
  EXPECT_EQ(findintmatpos_(t, 9), 3);
  EXPECT_EQ(findintmatpos_(t, 5), 0);
}

// ---------------------------------------------------------------------------------------------
// Shell of an edge.

TEST(Shell3, ClosedShellOfThreeTetrahedra) {
  const PatchMesh m = fixtures::patch::three_tet_shell();
  Walker w(m);
  std::vector<int> esue(10), ledg(10);
  // The end arrays start at 9, a value the checks do not expect, so the zeros found later must
  // have been written by the call. For a closed shell there are no end faces to report, and zero
  // says so.
  int n = 0, ierr = 0, open = 0, st[2] = {9, 9}, sf[2] = {9, 9};
  shell3_(m.tets(), m.neigh(), w.ts(), w.counter, 1, 2, 2, 10, n, Vec1<int>(esue.data()),
          Vec1<int>(ledg.data()), ierr, 1, open, st, sf);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(esue[0], 2);
  EXPECT_EQ(std::set<int>(esue.begin(), esue.begin() + 3), (std::set<int>{1, 2, 3}));
  EXPECT_EQ(st[0], 0);
  EXPECT_EQ(sf[1], 0);
  // ledg holds the local number of the edge in each listed tetrahedron. Recomputing it with
  // numedge_ from the four corners must give the same number.
  for (int j = 0; j < 3; ++j) EXPECT_EQ(numedge_(&m.intmat[std::size_t(esue[std::size_t(j)] - 1) * 4], 1, 2), ledg[std::size_t(j)]);
  // A capacity one below the shell size.
  shell3_(m.tets(), m.neigh(), w.ts(), w.counter, 1, 2, 2, 2, n, Vec1<int>(esue.data()),
          Vec1<int>(ledg.data()), ierr, 0, open, st, sf);
  EXPECT_EQ(ierr, 1);
  // With room for 2 and a shell of 3, the count comes back as 3, one past the capacity. After an
  // error n is therefore not the number of entries that can be read from esue.
  EXPECT_EQ(n, 3);
}

TEST(Shell3, BoundaryEdgesInteriorEdgesAndInternalSurfaces) {
  const PatchMesh m = fixtures::patch::structured_cube(2, true);
  Walker w(m);
  struct Case { const char* what; int a, b; int open; };
  const int c111 = PatchMesh::node(2, 1, 1, 1);
  const Case cases[] = {
      {"cube ridge", PatchMesh::node(2, 0, 0, 0), PatchMesh::node(2, 1, 0, 0), 1},
      {"cube face", PatchMesh::node(2, 0, 0, 0), PatchMesh::node(2, 1, 1, 0), 1},
      {"interior", PatchMesh::node(2, 0, 1, 1), PatchMesh::node(2, 1, 1, 1), 0},
  };
  for (const auto& c : cases) {
    // The scan supplies both the expected set and the germ, so the walk starts from a tetrahedron
    // that is known to hold the edge.
    const auto want = tets_with_edge(m, c.a, c.b);
    ASSERT_FALSE(want.empty()) << c.what;
    std::vector<int> esue(50), ledg(50);
    int n = 0, ierr = 0, open = 0, st[2], sf[2];
    shell3_(m.tets(), m.neigh(), w.ts(), w.counter, c.a, c.b, *want.begin(), 50, n,
            Vec1<int>(esue.data()), Vec1<int>(ledg.data()), ierr, 1, open, st, sf);
    EXPECT_EQ(ierr, 0) << c.what;
    EXPECT_EQ(open, c.open) << c.what;
    EXPECT_EQ(std::set<int>(esue.begin(), esue.begin() + n), want) << c.what;
    if (c.open == 1)
      for (int s = 0; s < 2; ++s) {
        // For an open shell, st and sf name the last tetrahedron and its face at both ends. The
        // neighbour entry of such a face is the negated number of a boundary triangle, so changing
        // its sign gives a triangle that must hold the edge.
        const int f = -m.esuel[std::size_t(st[s] - 1) * 4 + std::size_t(sf[s] - 1)];
        ASSERT_GT(f, 0);
        EXPECT_TRUE(tris_with_edge(m, c.a, c.b).count(f)) << c.what;
      }
  }
  // Edges inside the internal surface x = 1/2: shell3_ sees the germ's side only, shell3nmmc_ the
  // whole shell with four sides.
  std::vector<int> esue(50), ledg(50);
  int n = 0, ierr = 0, open = 0, st[2], sf[2];
  const int a2 = PatchMesh::node(2, 1, 0, 1), b2 = c111;
  const int a3 = PatchMesh::node(2, 1, 1, 1), b3 = PatchMesh::node(2, 1, 2, 2);
  for (auto [p, q] : {std::pair{a2, b2}, std::pair{a3, b3}}) {
    const auto shell = tets_with_edge(m, p, q);
    ASSERT_FALSE(shell.empty());
    const int g = *shell.begin();
    // Confirms from the coordinates that both ends lie in the plane of the internal surface. The
    // exact comparison with 0.5 works because one half has an exact binary form.
    const bool inside = m.coord[std::size_t(p - 1) * 3] == 0.5 && m.coord[std::size_t(q - 1) * 3] == 0.5;
    ASSERT_TRUE(inside);
    shell3_(m.tets(), m.neigh(), w.ts(), w.counter, p, q, g, 50, n, Vec1<int>(esue.data()),
            Vec1<int>(ledg.data()), ierr, 1, open, st, sf);
    EXPECT_EQ(ierr, 0);
    // The edge lies inside the volume, yet shell3_ calls its shell open: the internal surface
    // stops the turn around the edge just as an outer boundary would.
    EXPECT_EQ(open, 1);
    for (int j = 0; j < n; ++j) EXPECT_EQ(dom(m, esue[std::size_t(j)]), dom(m, g));
    int nside = 0;
    shell3nmmc_(m.tris(), m.links(), m.tets(), m.neigh(), w.ts(), w.counter, p, q, g, 50, n,
                Vec1<int>(esue.data()), Vec1<int>(ledg.data()), ierr, 1, nside);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(std::set<int>(esue.begin(), esue.begin() + n), shell);
    // The internal surface has two triangles at this edge and each is seen from both of its
    // domains, which gives 2 * 2 = 4 sides.
    EXPECT_EQ(nside, 4);
  }
}

TEST(Shell3, GermWithoutTheEdgeAndNonPositiveGerm) {
  const PatchMesh m = fixtures::patch::structured_cube(1);
  Walker w(m);
  std::vector<int> esue(10), ledg(10);
  // The count starts at 7 to tell the two refusals apart. A germ that is not positive leaves n as
  // it was, while a germ without the edge sets it to 0, so after the first kind n says nothing
  // about the list.
  int n = 7, ierr = 0, open = 0, st[2], sf[2];
  shell3_(m.tets(), m.neigh(), w.ts(), w.counter, 1, 2, 0, 10, n, Vec1<int>(esue.data()),
          Vec1<int>(ledg.data()), ierr, 1, open, st, sf);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n, 7);
  int e = 1;
  while (tets_with_edge(m, 1, 2).count(e)) ++e;
  const int before = w.counter.value;
  testing::internal::CaptureStdout();
  shell3_(m.tets(), m.neigh(), w.ts(), w.counter, 1, 2, e, 10, n, Vec1<int>(esue.data()),
          Vec1<int>(ledg.data()), ierr, 1, open, st, sf);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  ## ERROR: SHELL3: EDGE=["), std::string::npos);
  EXPECT_NE(out.find("  NOT CONTAINED IN ELEM "), std::string::npos);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(w.counter.value, before);
}

TEST(Shell3, IsBoundaryEdge) {
  const PatchMesh m = fixtures::patch::structured_cube(3);
  Walker w(m);
  struct Case { int a, b, want; };
  const Case cases[] = {
      {PatchMesh::node(3, 0, 0, 0), PatchMesh::node(3, 1, 0, 0), 1},  // on a ridge
      {PatchMesh::node(3, 0, 1, 1), PatchMesh::node(3, 0, 2, 2), 1},  // inside the face x = 0
      {PatchMesh::node(3, 0, 1, 1), PatchMesh::node(3, 1, 1, 1), 0},  // from the boundary inwards
      {PatchMesh::node(3, 1, 1, 1), PatchMesh::node(3, 2, 2, 2), 0},  // interior
  };
  for (const auto& c : cases) {
    const auto shell = tets_with_edge(m, c.a, c.b);
    ASSERT_FALSE(shell.empty());
    // Every tetrahedron of the shell serves as germ in turn. For a boundary edge the shell is a
    // fan with two ends, and the answer must not depend on where in the fan the walk begins.
    for (int g : shell) {
      int ib = -1, f = -1, ierr = -1;
      isbdryed_(m.tets(), m.neigh(), w.ts(), w.counter, c.a, c.b, g, ib, f, ierr);
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(ib, c.want) << c.a << "-" << c.b;
      if (c.want == 1) EXPECT_TRUE(tris_with_edge(m, c.a, c.b).count(f));
      else EXPECT_EQ(f, 0);
    }
  }
  int ib = -1, f = -1, ierr = -1;
  // Vertices 1 and m.np are the first and last of the grid, and tetrahedron 1 does not hold both.
  // The flag comes back as 0 together with ierr = 1, so a caller must look at ierr before reading
  // 0 as "interior edge".
  isbdryed_(m.tets(), m.neigh(), w.ts(), w.counter, 1, m.np, 1, ib, f, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(ib, 0);
}

// ---------------------------------------------------------------------------------------------
// Surface balls.

TEST(Ballfr, SurfaceBallAtCornersRidgesAndNonManifoldRims) {
  const PatchMesh m = fixtures::patch::structured_cube(2, true);
  Walker w(m);
  // Corner, ridge, face point, and a point of the rim where the internal surface meets the outer
  // boundary (its edges there carry three triangles).
  for (int ip : {PatchMesh::node(2, 0, 0, 0), PatchMesh::node(2, 1, 0, 0) /* rim, on a ridge */,
                 PatchMesh::node(2, 0, 1, 1), PatchMesh::node(2, 1, 1, 0) /* rim */,
                 PatchMesh::node(2, 2, 1, 1)}) {
    const int germ = *tris_with(m, ip).begin();
    std::vector<int> fs(200), fp(200);
    int n = 0, ierr = 0;
    ballfr_(m.tris(), m.links(), w.fs(), w.counter, ip, germ, 200, n, Vec1<int>(fs.data()),
            Vec1<int>(fp.data()), ierr);
    ASSERT_EQ(ierr, 0) << ip;
    const std::set<int> got(fs.begin(), fs.begin() + n);
    EXPECT_EQ(int(got.size()), n);
    EXPECT_EQ(got, tris_with(m, ip)) << ip;
    for (int j = 0; j < n; ++j) EXPECT_EQ(tri(m, fp[std::size_t(j)], fs[std::size_t(j)]), ip);
    // Triangle walks mark their own array, fst, but draw values from the same counter as the
    // tetrahedron walks. Marks of the two kinds therefore never share a value unless the counter
    // wraps.
    std::set<int> stamped;
    for (int f = 1; f <= m.nf; ++f)
      if (w.fst[std::size_t(f - 1)] == w.counter.value) stamped.insert(f);
    EXPECT_EQ(stamped, got);
  }
  // ballfri_ stops at non-manifold edges: at a rim point it sees fewer triangles.
  const int rim = PatchMesh::node(2, 1, 1, 0);
  const int germ = *tris_with(m, rim).begin();
  std::vector<int> fs(200), fp(200);
  int n = 0, ierr = 0;
  ballfri_(m.tris(), m.links(), w.fs(), w.counter, rim, germ, 200, n, Vec1<int>(fs.data()),
           Vec1<int>(fp.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_LT(n, int(tris_with(m, rim).size()));
  // Capacity: the ball size succeeds, one less fails.
  const int ip = PatchMesh::node(2, 0, 1, 1);
  // The capacity tests use the ball size found by the scan, so they keep testing the exact limit
  // and one below it if the mesh fixture changes.
  const int sz = int(tris_with(m, ip).size());
  const int g2 = *tris_with(m, ip).begin();
  ballfr_(m.tris(), m.links(), w.fs(), w.counter, ip, g2, sz, n, Vec1<int>(fs.data()),
          Vec1<int>(fp.data()), ierr);
  EXPECT_EQ(ierr, 0);
  testing::internal::CaptureStdout();
  ballfr_(m.tris(), m.links(), w.fs(), w.counter, ip, g2, sz - 1, n, Vec1<int>(fs.data()),
          Vec1<int>(fp.data()), ierr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  INCREASE MFSUP, CURRENT VALUE "), std::string::npos);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n, sz - 1);
  testing::internal::CaptureStdout();
  ballfri_(m.tris(), m.links(), w.fs(), w.counter, ip, g2, sz - 1, n, Vec1<int>(fs.data()),
           Vec1<int>(fp.data()), ierr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(n, sz) << "ballfri_ reports mfsup + 1";
  // The hashed variant gives the same list.
  std::vector<int> hs(200), link(200);
  int nh = 0;
  // The capacity calls above have overwritten fs, so the ball of the rim vertex is walked again
  // before it is compared. The comparison includes the order, as for the hashed ball of
  // tetrahedra.
  ballfr_(m.tris(), m.links(), w.fs(), w.counter, rim, germ, 200, n, Vec1<int>(fs.data()),
          Vec1<int>(fp.data()), ierr);
  ballfr_nm_(m.tris(), m.links(), rim, germ, 200, nh, Vec1<int>(hs.data()), Vec1<int>(link.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::vector<int>(fs.begin(), fs.begin() + n), std::vector<int>(hs.begin(), hs.begin() + nh));
}

// Both halves damage the triangle links on purpose, and ballfr_ must stop with a message and ierr
// = 1 rather than return a partial ball as if it were whole.
TEST(Ballfr, BrokenChainAndDeletedNeighbour) {
  PatchMesh m = fixtures::patch::structured_cube(2, true);
  const int rim = PatchMesh::node(2, 1, 1, 0);
  // Break one chain link: a negative entry turned positive.
  bool broken = false;
  // Both loops test the flag, so exactly one entry is changed. Negative entries link the triangles
  // of a non-manifold edge in a cycle; with one made positive the cycle no longer closes.
  for (int f = 1; f <= m.nf && !broken; ++f)
    for (int k = 1; k <= 3 && !broken; ++k) {
      int& v = m.fsufa[std::size_t(f - 1) * 4 + std::size_t(k - 1)];
      if (v < 0 && tris_with(m, rim).count(f)) {
        v = -v;
        broken = true;
      }
    }
  ASSERT_TRUE(broken);
  Walker w(m);
  std::vector<int> fs(200), fp(200);
  int n = 0, ierr = 0;
  // Start from a triangle whose own chain entry is intact.
  int start = 0;
  // Keeps the last triangle around the vertex that still has a negative entry, so the walk enters
  // the chain correctly and meets the damaged link later.
  for (int f : tris_with(m, rim))
    for (int k = 1; k <= 3; ++k)
      if (m.fsufa[std::size_t(f - 1) * 4 + std::size_t(k - 1)] < 0) start = f;
  ASSERT_GT(start, 0);
  testing::internal::CaptureStdout();
  ballfr_(m.tris(), m.links(), w.fs(), w.counter, rim, start, 200, n, Vec1<int>(fs.data()),
          Vec1<int>(fp.data()), ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("  ## ERROR: BALLFR: NON-MANIFOLD EDGE FAILS "), std::string::npos);

  PatchMesh d = fixtures::patch::structured_cube(1);
  Walker wd(d);
  const int ip = 1;
  const int germ = *tris_with(d, ip).begin();
  // Link k of a triangle belongs to the edge opposite corner k. Any corner other than ip thus
  // names an edge through ip: if ip is corner 1, kk becomes 2, and the edge opposite corner 2
  // joins corners 3 and 1.
  int kk = 1;
  while (tri(d, kk, germ) == ip) ++kk;  // an edge through the vertex
  const int nb = d.fsufa[std::size_t(germ - 1) * 4 + std::size_t(kk - 1)];
  ASSERT_GT(nb, 0);
  // A zero first vertex marks a triangle as deleted. The link from the germ still points to it,
  // which is the state the walk has to detect.
  d.bface[std::size_t(nb - 1) * 4] = 0;
  testing::internal::CaptureStdout();
  ballfr_(d.tris(), d.links(), wd.fs(), wd.counter, ip, germ, 200, n, Vec1<int>(fs.data()),
          Vec1<int>(fp.data()), ierr);
  const std::string out2 = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out2.find(" POINTER TO A DELETED FACE"), std::string::npos);
  // A germ that is not positive: an empty ball, whatever the count held before.
  n = 7;
  ballfr_(d.tris(), d.links(), wd.fs(), wd.counter, ip, 0, 200, n, Vec1<int>(fs.data()), Vec1<int>(fp.data()), ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n, 0);
}

TEST(Ballfr, SurfaceReferencesAroundPointsAndEdges) {
  const PatchMesh m = fixtures::patch::structured_cube(2);
  Walker w(m);
  std::vector<int> ref(10), fac(10);
  int n = 0, ierr = 0;
  const int corner = PatchMesh::node(2, 0, 0, 0);
  srfspoin_(m.tris(), m.links(), Vec1<const int>(m.lfasu.data()), corner, *tris_with(m, corner).begin(),
            10, n, Vec1<int>(ref.data()), Vec1<int>(fac.data()), ierr);
  EXPECT_EQ(ierr, 0);
  // The three cube faces at the corner carry different references. The edge checks below tell
  // which is which: 5 for z = 0 and 3 for y = 0, which leaves 1 for x = 0.
  EXPECT_EQ(std::set<int>(ref.begin(), ref.begin() + n), (std::set<int>{1, 3, 5}));
  for (int j = 0; j < n; ++j) EXPECT_EQ(m.lfasu[std::size_t(fac[std::size_t(j)] - 1)], ref[std::size_t(j)]);
  srfspoin_(m.tris(), m.links(), Vec1<const int>(m.lfasu.data()), corner, *tris_with(m, corner).begin(),
            2, n, Vec1<int>(ref.data()), Vec1<int>(fac.data()), ierr);
  // Running out of places for references gives status 2, distinct from the 1 used elsewhere here
  // for bad input, and the count stays at the capacity.
  EXPECT_EQ(ierr, 2);
  EXPECT_EQ(n, 2);
  // Edges: on a ridge two references, inside a face one; more references than places is an error.
  const int a = corner, b = PatchMesh::node(2, 1, 0, 0), c = PatchMesh::node(2, 1, 1, 0);
  // The germ is a triangle of the first end a and need not hold b. The routine has to find the
  // edge by itself among the triangles around a.
  srfsedge_(m.tris(), m.links(), Vec1<const int>(m.lfasu.data()), w.counter, w.fs(), a, b,
            *tris_with(m, a).begin(), 10, n, Vec1<int>(ref.data()), Vec1<int>(fac.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::set<int>(ref.begin(), ref.begin() + n), (std::set<int>{3, 5}));
  srfsedge_(m.tris(), m.links(), Vec1<const int>(m.lfasu.data()), w.counter, w.fs(), a, c,
            *tris_with(m, a).begin(), 10, n, Vec1<int>(ref.data()), Vec1<int>(fac.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(n, 1);
  // Vertices (0, 0, 0) and (1, 1, 0) share only z = 0 among the cube faces, so the edge lies
  // inside one face and has that face's reference alone.
  EXPECT_EQ(ref[0], 5);
  srfsedge_(m.tris(), m.links(), Vec1<const int>(m.lfasu.data()), w.counter, w.fs(), a, b,
            *tris_with(m, a).begin(), 1, n, Vec1<int>(ref.data()), Vec1<int>(fac.data()), ierr);
  EXPECT_EQ(ierr, 2);
  EXPECT_EQ(n, 1);
  const int t[3] = {4, 8, 2};
  EXPECT_EQ(getpoinface_(t, 8, ierr), 2);
  EXPECT_EQ(ierr, 0);
  // A missing value is reported twice, as place 0 and as ierr = 1, while findintmatpos_ has only
  // the 0 to tell it.
  EXPECT_EQ(getpoinface_(t, 5, ierr), 0);
  EXPECT_EQ(ierr, 1);
}

// ---------------------------------------------------------------------------------------------
// Triangle rings and chains.

TEST(Shellhe, OpenManifoldAndNonManifoldEdges) {
  const PatchMesh m = fixtures::patch::structured_cube(2, true);
  std::vector<int> l(10);
  int n = 0, st = -1;
  // A rim edge: three triangles in a cycle, the given one first.
  const int a = PatchMesh::node(2, 1, 0, 0), b = PatchMesh::node(2, 1, 1, 0);
  const auto around = tris_with_edge(m, a, b);
  ASSERT_EQ(around.size(), 3u);
  const int f = *around.begin();
  int k = 0;
  for (int kk = 1; kk <= 3; ++kk) {
    // Edge kk is the one opposite corner kk: for kk = 1 the places are 2 and 3, for 2 they are 3
    // and 1, for 3 they are 1 and 2. Both directions are tried because the triangle may run along
    // the edge either way.
    const int u = tri(m, kk % 3 + 1, f), v = tri(m, (kk + 1) % 3 + 1, f);
    if ((u == a && v == b) || (u == b && v == a)) k = kk;
  }
  ASSERT_GT(k, 0);
  shellhe_(m.tris(), m.links(), f, k, 10, n, Vec1<int>(l.data()), st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(l[0], f);
  EXPECT_EQ(std::set<int>(l.begin(), l.begin() + 3), around);
  shellhe_(m.tris(), m.links(), f, k, 2, n, Vec1<int>(l.data()), st);
  EXPECT_EQ(st, 2);
  EXPECT_EQ(n, 2);
  // A manifold edge on the outer boundary: the triangle and its neighbour; an open edge alone.
  PatchMesh u = fixtures::patch::structured_cube(2);
  shellhe_(u.tris(), u.links(), 1, 1, 10, n, Vec1<int>(l.data()), st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(l[1], u.fsufa[0]);
  // A link of 0 means that nothing lies across the edge. The list then holds the given triangle
  // alone, and this counts as a valid result, not an error.
  u.fsufa[0] = 0;
  shellhe_(u.tris(), u.links(), 1, 1, 10, n, Vec1<int>(l.data()), st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(n, 1);
}

TEST(Ballnvoi, RingsOfAClosedSurface) {
  const PatchMesh m = fixtures::patch::structured_cube(2);
  Walker w(m);
  std::vector<int> l(200), r(200);
  int n = 0, st = -1;
  // Asking for 0 rings gives the same answer as asking for 1: the triangle itself as ring 0 and
  // its three edge neighbours as ring 1, so 1 + 3 = 4 entries.
  for (int rings : {0, 1}) {
    ballnvoi_(m.tris(), m.links(), w.fs(), w.counter, 5, rings, 200, n, Vec1<int>(l.data()),
              Vec1<int>(r.data()), st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(l[0], 5);
    EXPECT_EQ(r[0], 0);
    for (int j = 1; j < 4; ++j) EXPECT_EQ(r[std::size_t(j)], 1);
  }
  // One hundred rings are far more than this surface has, so the walk must end because no new
  // triangle is found and not because the ring limit is reached.
  ballnvoi_(m.tris(), m.links(), w.fs(), w.counter, 5, 100, 200, n, Vec1<int>(l.data()),
            Vec1<int>(r.data()), st);
  EXPECT_EQ(n, m.nf) << "enough rings reach the whole closed surface";
  EXPECT_EQ(int(std::set<int>(l.begin(), l.begin() + n).size()), n);
  ballnvoi_(m.tris(), m.links(), w.fs(), w.counter, 5, 100, 10, n, Vec1<int>(l.data()),
            Vec1<int>(r.data()), st);
  EXPECT_EQ(st, 2);
  EXPECT_EQ(n, 10);
}

// ---------------------------------------------------------------------------------------------
// Multi-component patches.

TEST(Ball3mc, BallAndShellAcrossAnInternalSurface) {
  const PatchMesh m = fixtures::patch::structured_cube(2, true);
  Walker w(m);
  const int ip = PatchMesh::node(2, 1, 1, 1);  // inside the internal surface
  const int germf = *tris_with(m, ip).begin();
  std::vector<int> esup(100), ipos(100), lfac(100), fpos(100);
  int ne = 0, nf = 0, ierr = -1;
  // The germ may be a triangle or a tetrahedron, and the other argument is 0. Since the triangles
  // are walked too, the ball continues through the internal surface and holds both domains, where
  // ball3_ would stop.
  ball3mc_(m.tris(), m.links(), m.tets(), m.neigh(), w.fs(), w.ts(), w.counter, ip, germf, 0, 100,
           ne, Vec1<int>(esup.data()), Vec1<int>(ipos.data()), 100, nf, Vec1<int>(lfac.data()),
           Vec1<int>(fpos.data()), ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(std::set<int>(esup.begin(), esup.begin() + ne), tets_with(m, ip));
  EXPECT_EQ(std::set<int>(lfac.begin(), lfac.begin() + nf), tris_with(m, ip));
  for (int j = 0; j < ne; ++j) EXPECT_EQ(m.tet(ipos[std::size_t(j)], esup[std::size_t(j)]), ip);
  // From a tetrahedron: the same sets.
  ball3mc_(m.tris(), m.links(), m.tets(), m.neigh(), w.fs(), w.ts(), w.counter, ip, 0,
           m.base[std::size_t(ip - 1)], 100, ne, Vec1<int>(esup.data()), Vec1<int>(ipos.data()), 100,
           nf, Vec1<int>(lfac.data()), Vec1<int>(fpos.data()), ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(std::set<int>(esup.begin(), esup.begin() + ne), tets_with(m, ip));
  EXPECT_EQ(std::set<int>(lfac.begin(), lfac.begin() + nf), tris_with(m, ip));
  // A rim vertex (internal surface meets the boundary): every tetrahedron and triangle around it.
  const int rim = PatchMesh::node(2, 1, 1, 0);
  ball3mc_(m.tris(), m.links(), m.tets(), m.neigh(), w.fs(), w.ts(), w.counter, rim,
           *tris_with(m, rim).begin(), 0, 100, ne, Vec1<int>(esup.data()), Vec1<int>(ipos.data()), 100,
           nf, Vec1<int>(lfac.data()), Vec1<int>(fpos.data()), ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(std::set<int>(esup.begin(), esup.begin() + ne), tets_with(m, rim));
  EXPECT_EQ(std::set<int>(lfac.begin(), lfac.begin() + nf), tris_with(m, rim));

  // Shell of an edge inside the internal surface, from a triangle and from a tetrahedron.
  const int a = PatchMesh::node(2, 1, 0, 1), b = ip;
  const auto shell = tets_with_edge(m, a, b);
  const auto tris = tris_with_edge(m, a, b);
  ASSERT_EQ(tris.size(), 2u);
  std::vector<int> esue(100), ledg(100);
  int isurf = -1;
  // The same shell is asked for from a triangle and then from a tetrahedron. Both starts must give
  // equal sets and the same surface flag, since the edge has not changed.
  for (int from_tri : {1, 0}) {
    shell3mc_(m.tris(), m.links(), m.tets(), m.neigh(), w.fs(), w.ts(), w.counter, a, b,
              from_tri ? *tris.begin() : 0, from_tri ? 0 : *shell.begin(), 100, ne,
              Vec1<int>(esue.data()), Vec1<int>(ledg.data()), 100, nf, Vec1<int>(lfac.data()), ierr,
              isurf);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(isurf, 1);
    EXPECT_EQ(std::set<int>(esue.begin(), esue.begin() + ne), shell);
    EXPECT_EQ(std::set<int>(lfac.begin(), lfac.begin() + nf), tris);
  }
  // Shell capacity 0 from a triangle: triangles only.
  shell3mc_(m.tris(), m.links(), m.tets(), m.neigh(), w.fs(), w.ts(), w.counter, a, b, *tris.begin(),
            0, 0, ne, Vec1<int>(esue.data()), Vec1<int>(ledg.data()), 100, nf, Vec1<int>(lfac.data()),
            ierr, isurf);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ne, 0);
  EXPECT_EQ(nf, 2);
  // A rim edge: a non-manifold chain of three triangles, tetrahedra of both domains.
  const int r1 = PatchMesh::node(2, 1, 0, 0), r2 = rim;
  shell3mc_(m.tris(), m.links(), m.tets(), m.neigh(), w.fs(), w.ts(), w.counter, r1, r2,
            *tris_with_edge(m, r1, r2).begin(), 0, 100, ne, Vec1<int>(esue.data()),
            Vec1<int>(ledg.data()), 100, nf, Vec1<int>(lfac.data()), ierr, isurf);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(std::set<int>(esue.begin(), esue.begin() + ne), tets_with_edge(m, r1, r2));
  EXPECT_EQ(std::set<int>(lfac.begin(), lfac.begin() + nf), tris_with_edge(m, r1, r2));
  // Interior edge from a tetrahedron: no triangle, surface flag 0.
  const PatchMesh m3 = fixtures::patch::structured_cube(3);
  Walker w3(m3);
  const int p = PatchMesh::node(3, 1, 1, 1), q = PatchMesh::node(3, 2, 2, 2);
  // No triangle holds this edge, so only a tetrahedron can be the germ. isurf = 0 then tells the
  // caller that the edge lies on no surface, and that the empty triangle list is the full answer.
  shell3mc_(m3.tris(), m3.links(), m3.tets(), m3.neigh(), w3.fs(), w3.ts(), w3.counter, p, q, 0,
            germ_with(m3, p, q), 100, ne, Vec1<int>(esue.data()), Vec1<int>(ledg.data()), 100, nf,
            Vec1<int>(lfac.data()), ierr, isurf);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(isurf, 0);
  EXPECT_EQ(nf, 0);
  EXPECT_EQ(std::set<int>(esue.begin(), esue.begin() + ne), tets_with_edge(m3, p, q));
  // Border edges at a rim vertex.
  std::vector<int> led(40);
  int nl = 0;
  const auto around = tris_with(m, rim);
  // line3mc_ does not walk by itself: it works on the list of triangles around the vertex, which
  // the caller must supply complete.
  std::vector<int> lst(around.begin(), around.end());
  line3mc_(rim, m.tris(), m.links(), int(lst.size()), Vec1<const int>(lst.data()), 20, nl,
           Cols<int>(led.data(), 2), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nl, 2) << "the rim runs through the vertex: two non-manifold edges";
}

// ---------------------------------------------------------------------------------------------
// Edges around a vertex.

TEST(Edge3, EdgesAtInteriorAndBoundaryVertices) {
  const PatchMesh m = fixtures::patch::structured_cube(2);
  Walker w(m);
  std::vector<int> esup(100), ipos(100), nei(100), flg(100), tet(100);
  int nesup = 0, n2 = 0, nb = 0, n = 0, ierr = 0;
  // Captures by reference, so each run overwrites the lists, the counts and ierr. The checks for
  // one run must come before the next.
  auto run_edge3 = [&](int ip, int mhash) {
    edge3_(m.tets(), m.neigh(), w.ps(), w.ts(), w.counter, ip, m.base[std::size_t(ip - 1)], 100,
           nesup, Vec1<int>(esup.data()), Vec1<int>(ipos.data()), n2, nb, mhash, n,
           Vec1<int>(nei.data()), Vec1<int>(flg.data()), Vec1<int>(tet.data()), ierr);
  };
  const int c = PatchMesh::node(2, 1, 1, 1);
  const int before = w.counter.value;
  run_edge3(c, 100);
  EXPECT_EQ(ierr, 0);
  // The 24 tetrahedra around the vertex show 24 triangles on the sphere that encloses it. Such a
  // sphere has 24 / 2 + 2 = 14 vertices, one for each edge leaving the centre.
  EXPECT_EQ(n, 14);
  EXPECT_EQ(n2, 14);
  EXPECT_EQ(nb, 0);
  // Two stamps are taken: the call finds the ball first and then marks the vertices already met,
  // so that a neighbour seen from several tetrahedra is listed once.
  EXPECT_EQ(w.counter.value, before + 2);
  EXPECT_EQ(int(std::set<int>(nei.begin(), nei.begin() + n).size()), n);
  for (int j = 0; j < n; ++j) EXPECT_TRUE(tets_with_edge(m, c, nei[std::size_t(j)]).count(tet[std::size_t(j)]));
  // A capacity equal to the number of edges is enough for edge3_, and one less fails. edgefr_
  // below treats the equal case as full already, so its callers must leave one spare place.
  run_edge3(c, 14);
  EXPECT_EQ(ierr, 0);
  testing::internal::CaptureStdout();
  run_edge3(c, 13);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  ## ERROR: EDGE3: INCREASE MHASH "), std::string::npos);
  EXPECT_EQ(ierr, 1);
  // A corner: boundary edges by edgefr_ (exactly the edges on boundary triangles), degree by degre3_.
  const int corner = PatchMesh::node(2, 0, 0, 0);
  std::set<int> want;
  for (int f : tris_with(m, corner))
    for (int k = 1; k <= 3; ++k)
      if (tri(m, k, f) != corner) want.insert(tri(m, k, f));
  edgefr_(m.tets(), m.neigh(), w.ps(), w.ts(), w.counter, corner, m.base[std::size_t(corner - 1)], 100,
          nesup, Vec1<int>(esup.data()), Vec1<int>(ipos.data()), nb, 100, n, Vec1<int>(nei.data()),
          Vec1<int>(tet.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::set<int>(nei.begin(), nei.begin() + n), want);
  EXPECT_EQ(nb, n);
  testing::internal::CaptureStdout();
  edgefr_(m.tets(), m.neigh(), w.ps(), w.ts(), w.counter, corner, m.base[std::size_t(corner - 1)], 100,
          nesup, Vec1<int>(esup.data()), Vec1<int>(ipos.data()), nb, int(want.size()), n,
          Vec1<int>(nei.data()), Vec1<int>(tet.data()), ierr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 1) << "MBEDG equal to the number of boundary edges is full";
  int deg = 0, nbd = 0;
  degre3_(m.tets(), m.neigh(), w.ts(), w.counter, corner, m.base[std::size_t(corner - 1)], 100, nesup,
          Vec1<int>(esup.data()), Vec1<int>(ipos.data()), deg, nbd, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nbd, int(want.size()));
  // This form returns only the counts and takes no list arrays. It is run at the interior vertex,
  // where the edges on the boundary must come to 0.
  degre3s_(m.tets(), m.neigh(), w.ts(), w.counter, c, m.base[std::size_t(c - 1)], deg, nbd, ierr);
  EXPECT_EQ(deg, 14);
  EXPECT_EQ(nbd, 0);
  // Surface edges from the surface ball.
  std::vector<int> fs(100), fp(100), lf(100);
  int nfs = 0;
  edgefr2_(m.tris(), m.links(), w.ps(), w.fs(), w.counter, corner, *tris_with(m, corner).begin(), 100,
           nfs, Vec1<int>(fs.data()), Vec1<int>(fp.data()), n2, 100, n, Vec1<int>(nei.data()),
           Vec1<int>(lf.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::set<int>(nei.begin(), nei.begin() + n), want);
  // Incomplete list: capacity + 1 reported, no error.
  int inc = -1;
  edge3incomplete_(m.tets(), m.neigh(), w.ps(), w.ts(), w.counter, c, m.base[std::size_t(c - 1)], 100,
                   nesup, Vec1<int>(esup.data()), Vec1<int>(ipos.data()), n2, nb, 5, n,
                   Vec1<int>(nei.data()), Vec1<int>(flg.data()), Vec1<int>(tet.data()), inc, ierr);
  EXPECT_EQ(inc, 1);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(n, 6);
}

TEST(Edge3, NonManifoldSurfaceEdgesAndLineEdges) {
  const PatchMesh m = fixtures::patch::structured_cube(2, true);
  Walker w(m);
  const int rim = PatchMesh::node(2, 1, 1, 0);
  std::set<int> want;
  for (int f : tris_with(m, rim))
    for (int k = 1; k <= 3; ++k)
      if (tri(m, k, f) != rim) want.insert(tri(m, k, f));
  std::vector<int> fs(100), fp(100), nei(100), lf(100), esup(100), ipos(100);
  int nfs = 0, n2 = 0, n = 0, ierr = 0, nes = 0;
  edgefr2_(m.tris(), m.links(), w.ps(), w.fs(), w.counter, rim, *tris_with(m, rim).begin(), 100, nfs,
           Vec1<int>(fs.data()), Vec1<int>(fp.data()), n2, 100, n, Vec1<int>(nei.data()),
           Vec1<int>(lf.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::set<int>(nei.begin(), nei.begin() + n), want);
  // Beyond the edges, this routine also hands back the tetrahedra around the vertex, in both
  // domains, which is why it needs the volume links and the tetrahedron stamps as well.
  edgefr2nm_(m.tris(), m.links(), m.tets(), m.neigh(), w.ps(), w.fs(), w.ts(), w.counter, rim,
             *tris_with(m, rim).begin(), 100, nfs, Vec1<int>(fs.data()), Vec1<int>(fp.data()), n2, 100,
             nes, Vec1<int>(esup.data()), Vec1<int>(ipos.data()), 100, n, Vec1<int>(nei.data()),
             Vec1<int>(lf.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::set<int>(nei.begin(), nei.begin() + n), want);
  EXPECT_EQ(std::set<int>(esup.begin(), esup.begin() + nes), tets_with(m, rim));
  for (int j = 0; j < nfs; ++j) EXPECT_EQ(tri(m, fp[std::size_t(j)], fs[std::size_t(j)]), rim);
  // A capacity equal to the number of edges is full: each routine says so under its own name.
  const int full = int(want.size());
  struct Full {
    const char* line;
    bool nm;
  };
  // The two lines differ right after "EDGEFR2", by a colon or by "NM", so neither can be found
  // inside the other, and a routine printing its sibling's name would fail the test.
  for (const Full& f :
       {Full{"  ## ERROR: EDGEFR2: INCREASE MBEDG", false}, Full{"  ## ERROR: EDGEFR2NM: INCREASE MBEDG", true}}) {
    testing::internal::CaptureStdout();
    if (f.nm)
      edgefr2nm_(m.tris(), m.links(), m.tets(), m.neigh(), w.ps(), w.fs(), w.ts(), w.counter, rim,
                 *tris_with(m, rim).begin(), 100, nfs, Vec1<int>(fs.data()), Vec1<int>(fp.data()), n2, 100, nes,
                 Vec1<int>(esup.data()), Vec1<int>(ipos.data()), full, n, Vec1<int>(nei.data()), Vec1<int>(lf.data()),
                 ierr);
    else
      edgefr2_(m.tris(), m.links(), w.ps(), w.fs(), w.counter, rim, *tris_with(m, rim).begin(), 100, nfs,
               Vec1<int>(fs.data()), Vec1<int>(fp.data()), n2, full, n, Vec1<int>(nei.data()), Vec1<int>(lf.data()),
               ierr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(f.line), std::string::npos) << out;
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(n, full);
    EXPECT_EQ(n2, full);
  }

  // Line edges: (1,2) (2,3) (2,4) (2,5) meet at 2 in a cyclic list; 1 and 3 are line ends.
  // The ring at 2: 1 -> 3 -> 4 -> 2 -> 1.
  std::vector<int> le = {1, 2, 0, -3, 2, 3, -1, 0, 2, 4, -4, 0, 5, 2, 0, -2};
  // Each row has the two ends followed by one link for either end: the third entry goes with the
  // first end, the fourth with the second. Row 1 is the edge (1, 2) with links 0 and -3, so at
  // vertex 2 it leads to edge 3, whose first end is 2 and whose third entry leads on to edge 4.
  Cols<const int> led(le.data(), 4);
  std::vector<int> l(10);
  int nl = 0;
  edgehe_(led, 1, 2, 10, nl, Vec1<int>(l.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::vector<int>(l.begin(), l.begin() + nl), (std::vector<int>{1, 3, 4, 2}));
  // Asked at its first end, vertex 1, the edge has link 0: the line ends there and the list holds
  // the edge alone.
  edgehe_(led, 1, 1, 10, nl, Vec1<int>(l.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nl, 1);
  edgehe_(led, 1, 2, 2, nl, Vec1<int>(l.data()), ierr);
  EXPECT_EQ(ierr, 2);
  EXPECT_EQ(nl, 2);
}

// ---------------------------------------------------------------------------------------------
// Rotational walks.

TEST(Ballfri_nm, FansAndOpenLines) {
  const PatchMesh m = fixtures::patch::structured_cube(2, true);
  const int face_pt = PatchMesh::node(2, 0, 1, 1);
  std::vector<int> fs(100), fp(100);
  int n = 0, ierr = 0;
  const int germ = *tris_with(m, face_pt).begin();
  ballfri_nm_(m.tris(), m.links(), face_pt, germ, 100, n, Vec1<int>(fs.data()), Vec1<int>(fp.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::set<int>(fs.begin(), fs.begin() + n), tris_with(m, face_pt));
  EXPECT_EQ(int(std::set<int>(fs.begin(), fs.begin() + n).size()), n) << "the germ is listed once";
  // Consecutive fan triangles share an edge through the vertex.
  for (int j = 0; j + 1 < n; ++j) {
    int shared = 0;
    for (int k = 1; k <= 3; ++k)
      if (m.fsufa[std::size_t(fs[std::size_t(j)] - 1) * 4 + std::size_t(k - 1)] == fs[std::size_t(j + 1)]) shared = 1;
    EXPECT_EQ(shared, 1);
  }
  // The fan has more than three triangles, so this capacity cuts it, and the count stays at the
  // three places filled.
  ballfri_nm_(m.tris(), m.links(), face_pt, germ, 3, n, Vec1<int>(fs.data()), Vec1<int>(fp.data()), ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n, 3);
  // A rim point: the germ's sheet only, up to the non-manifold edges.
  const int rim = PatchMesh::node(2, 1, 1, 0);
  ballfri_nm_(m.tris(), m.links(), rim, *tris_with(m, rim).begin(), 100, n, Vec1<int>(fs.data()),
              Vec1<int>(fp.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_LT(n, int(tris_with(m, rim).size()));
  // Open lines: across a non-manifold edge true, across an ordinary edge false.
  const int r1 = PatchMesh::node(2, 1, 0, 0);
  int g = 0;
  // Keeps the last triangle around the edge. On a rim edge any of the three serves as a start,
  // since all of them meet the same non-manifold edge.
  for (int f : tris_with_edge(m, rim, r1)) g = f;
  EXPECT_TRUE(isopenline_(m.tris(), m.links(), m.nf, rim, r1, g, ierr));
  EXPECT_EQ(ierr, 0);
  const int nbr = PatchMesh::node(2, 0, 1, 0);
  g = *tris_with_edge(m, rim, nbr).begin();
  EXPECT_FALSE(isopenline_(m.tris(), m.links(), m.nf, rim, nbr, g, ierr));
  EXPECT_EQ(ierr, 0);
  // The second vertex does not belong to the triangle. The answer false comes with ierr = 1 and
  // must not be read as "the line is closed".
  EXPECT_FALSE(isopenline_(m.tris(), m.links(), m.nf, rim, PatchMesh::node(2, 2, 2, 2), g, ierr));
  EXPECT_EQ(ierr, 1);
  // The same ordinary edge that gave false now gives true, because the triangle count passed is 0:
  // the answer depends on that count as well as on the links.
  EXPECT_TRUE(isopenline_(m.tris(), m.links(), 0, rim, nbr, g, ierr));
}

// ---------------------------------------------------------------------------------------------
// Edge lists of the mesh.

TEST(EdgeLists, SingleTetrahedronGoldenOrders) {
  const PatchMesh m = fixtures::patch::build_patch_mesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3, 4}, {});
  std::vector<int> le(40), el(20), head(5);
  int n = 0, ierr = -1;
  getedge3_elf_(4, m.nf, 1, 20, n, m.tris(), m.tets(), Cols<int>(le.data(), 2), Vec1<int>(el.data()),
                Vec1<int>(head.data()), ierr);
  EXPECT_EQ(ierr, 0);
  // The order is that of the scan over the corner pairs 12, 23, 31, 14, 24, 34, with the smaller
  // vertex written first, so the third pair 31 appears as 1, 3.
  EXPECT_EQ(std::vector<int>(le.begin(), le.begin() + 12), (std::vector<int>{1, 2, 2, 3, 1, 3, 1, 4, 2, 4, 3, 4}));
  // All six edges lie on the four boundary triangles, and there the negated triangle number takes
  // the place of the tetrahedron number.
  for (int i = 0; i < 6; ++i) EXPECT_LT(el[std::size_t(i)], 0);
  getedgfr_fa_(4, m.nf, 20, n, m.tris(), Cols<int>(le.data(), 2), Vec1<int>(head.data()), ierr);
  EXPECT_EQ(n, 6);
  std::vector<int> base = {1, 1, 1, 1}, ps(5), ts(2);
  StampCounter c;
  getedg3_(4, 20, n, m.tets(), m.neigh(), Vec1<const int>(base.data()), Vec1<int>(ps.data()),
           Vec1<int>(ts.data()), c, Cols<int>(le.data(), 2), ierr);
  EXPECT_EQ(ierr, 0);
  // Walking vertex by vertex gives another order: the edges of vertex 1 come first, then those of
  // vertex 2 to higher vertices, then those of vertex 3. An edge is listed at its lower end, so it
  // is not repeated at the other.
  EXPECT_EQ(std::vector<int>(le.begin(), le.begin() + 12), (std::vector<int>{1, 2, 1, 3, 1, 4, 2, 3, 2, 4, 3, 4}));
  std::vector<int> lt(20);
  getedg32_(4, 20, n, m.tets(), m.neigh(), Vec1<const int>(base.data()), Vec1<int>(ps.data()),
            Vec1<int>(ts.data()), c, Cols<int>(le.data(), 2), Vec1<int>(lt.data()), ierr);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(lt[std::size_t(i)], 1);
  // Full lists.
  testing::internal::CaptureStdout();
  getedge3_elf_(4, m.nf, 1, 0, n, m.tris(), m.tets(), Cols<int>(le.data(), 2), Vec1<int>(el.data()),
                Vec1<int>(head.data()), ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  // With no room at all the count still reads 1, one past the capacity. getedg3_ below keeps its
  // count at the capacity instead, so the two cannot be handled alike after a failure.
  EXPECT_EQ(n, 1);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("  ## ERROR: GETEDGE3_EL: INCREASE MEDGE "), std::string::npos);
  testing::internal::CaptureStdout();
  getedg3_(4, 3, n, m.tets(), m.neigh(), Vec1<const int>(base.data()), Vec1<int>(ps.data()),
           Vec1<int>(ts.data()), c, Cols<int>(le.data(), 2), ierr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  ## WARNING: GETEDG3:INCREASE MEDGE "), std::string::npos);
  EXPECT_EQ(ierr, 1) << "a full list is an error the caller sees";
  EXPECT_EQ(n, 3) << "the count stays within the capacity";
  // The numbering helpers.
  const int t[4] = {5, 6, 7, 8};
  // The values 8 and 6 are corners 4 and 2, and the pair (2, 4) is fifth in the order 12, 23, 31,
  // 14, 24, 34. The order in which the ends are given does not matter. Equal ends or a missing
  // value give 0.
  EXPECT_EQ(numedge_(t, 8, 6), 5);
  EXPECT_EQ(numedge_(t, 5, 5), 0);
  EXPECT_EQ(numedge_(t, 5, 9), 0);
  // In a triangle an edge has the number of the corner facing it: 7 and 5 are corners 3 and 1, so
  // the answer is 2.
  EXPECT_EQ(numedgf_(t, 7, 5), 2);
}

TEST(EdgeLists, EveryBuilderListsEachEdgeOnce) {
  PatchMesh m = fixtures::patch::structured_cube(3, true);
  // Delete one tetrahedron: its edges only seen there disappear from the element scans.
  const int np = m.np;
  // Both reference sets store a pair with its smaller vertex first, so an edge met from several
  // elements is kept once whatever way the element runs along it.
  std::set<std::pair<int, int>> all, surf;
  for (int e = 1; e <= m.ne; ++e)
    for (int i = 1; i <= 4; ++i)
      for (int j = i + 1; j <= 4; ++j)
        all.insert({std::min(m.tet(i, e), m.tet(j, e)), std::max(m.tet(i, e), m.tet(j, e))});
  for (int f = 1; f <= m.nf; ++f)
    for (int i = 1; i <= 3; ++i) {
      const int a = tri(m, i, f), b = tri(m, i % 3 + 1, f);
      surf.insert({std::min(a, b), std::max(a, b)});
    }
  // With sorted_pairs true the pair goes in just as the builder stored it, so a pair with the
  // larger vertex first would fail the comparison. Only getedge3_el_ is read with false: it
  // chooses the first end by valence and not by number.
  auto as_set = [](const std::vector<int>& le, int n, bool sorted_pairs) {
    std::set<std::pair<int, int>> s;
    for (int i = 0; i < n; ++i) {
      int a = le[std::size_t(2 * i)], b = le[std::size_t(2 * i + 1)];
      if (!sorted_pairs && a > b) std::swap(a, b);
      s.insert({a, b});
    }
    return s;
  };
  const int medge = 2000;
  std::vector<int> le(2 * medge), el(medge), head(std::size_t(np) + 1), cnt(std::size_t(np) + 1);
  int n = 0, ierr = 0;
  getedge3_elf_(np, m.nf, m.ne, medge, n, m.tris(), m.tets(), Cols<int>(le.data(), 2), Vec1<int>(el.data()),
                Vec1<int>(head.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(n, int(all.size()));
  EXPECT_EQ(as_set(le, n, true), all);
  for (int i = 0; i < n; ++i) {
    const auto e = std::make_pair(le[std::size_t(2 * i)], le[std::size_t(2 * i + 1)]);
    // The sign of the element entry must separate the edges exactly: negative for those on a
    // triangle, the internal surface included, and not negative for the others.
    EXPECT_EQ(el[std::size_t(i)] < 0, surf.count(e) == 1);
  }
  getedge3_el_(np, m.nf, m.ne, medge, n, m.tris(), m.tets(), Cols<int>(le.data(), 2), Vec1<int>(head.data()),
               Vec1<int>(cnt.data()), ierr);
  EXPECT_EQ(n, int(all.size()));
  EXPECT_EQ(as_set(le, n, false), all);
  getedgfr_fa_(np, m.nf, medge, n, m.tris(), Cols<int>(le.data(), 2), Vec1<int>(head.data()), ierr);
  EXPECT_EQ(as_set(le, n, true), surf);
  std::vector<int> mark(std::size_t(m.ne), 1);
  // The marks are all 1 and the value asked for is 1, so the marked scan must find the same edges
  // as a scan without marks.
  getedge3_elvomrk_(np, m.ne, medge, n, m.tets(), Vec1<const int>(mark.data()), 1, Cols<int>(le.data(), 2),
                    Vec1<int>(head.data()), ierr);
  EXPECT_EQ(as_set(le, n, true), all);
  // Interior edges of the volume: edges that touch no boundary triangle.
  Walker w(m);
  getedge3_elvo_(np, m.ne, medge, n, Vec1<const int>(m.lpoib.data()), m.tets(), m.neigh(), w.ts(), w.counter,
                 Cols<int>(le.data(), 2), Vec1<int>(head.data()), ierr);
  std::set<std::pair<int, int>> interior;
  for (const auto& e : all)
    if (!surf.count(e)) {
      bool touches = false;
      for (int t : tets_with_edge(m, e.first, e.second))
        for (int k = 1; k <= 4; ++k) {
          // The neighbour entry k belongs to the face opposite corner k. That face holds the edge
          // only if the corner is neither of its ends, and a negative entry says that the face is
          // on a surface.
          const int v = m.esuel[std::size_t(t - 1) * 4 + std::size_t(k - 1)];
          const int opp = m.tet(k, t);
          if (v < 0 && opp != e.first && opp != e.second) touches = true;
        }
      if (!touches) interior.insert(e);
    }
  EXPECT_EQ(as_set(le, n, true), interior);
  // By vertex walks: the same edges, sorted by first vertex.
  Vec1<const int> base(m.base.data());
  getedg3_(np, medge, n, m.tets(), m.neigh(), base, w.ps(), w.ts(), w.counter, Cols<int>(le.data(), 2), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(n, int(all.size()));
  EXPECT_EQ(as_set(le, n, true), all);
  // Neighbouring entries may be equal but never fall, which means that the edges of one first
  // vertex stand together in the list.
  for (int i = 1; i < n; ++i) EXPECT_LE(le[std::size_t(2 * (i - 1))], le[std::size_t(2 * i)]);
  // Boundary edges by vertex walks: exactly the edges on boundary triangles.
  getedgfr_(np, medge, n, m.tets(), m.neigh(), Vec1<const int>(m.lpoib.data()), base, w.ps(), w.ts(),
            w.counter, Cols<int>(le.data(), 2), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(as_set(le, n, true), surf);
  // With every tetrahedron flagged nothing is listed.
  std::vector<int> bl(std::size_t(m.ne), 1);
  // Every tetrahedron is flagged, so no walk has an element to take edges from, and the empty list
  // is a result rather than a failure.
  getedg3nobl_(np, medge, n, m.tets(), m.neigh(), Vec1<const int>(bl.data()), base, w.ps(), w.ts(),
               w.counter, Cols<int>(le.data(), 2), ierr);
  EXPECT_EQ(n, 0);
  // A vertex without germ: getedg3_ skips it, getedg32_ fails.
  std::vector<int> base2 = m.base;
  // Takes the starting tetrahedron away from vertex 1. One builder passes over such a vertex, the
  // other gives up with an empty list, so they cannot be exchanged on a mesh with unused vertices.
  base2[0] = 0;
  std::vector<int> lt(medge);
  getedg3_(np, medge, n, m.tets(), m.neigh(), Vec1<const int>(base2.data()), w.ps(), w.ts(), w.counter,
           Cols<int>(le.data(), 2), ierr);
  EXPECT_EQ(ierr, 0);
  testing::internal::CaptureStdout();
  getedg32_(np, medge, n, m.tets(), m.neigh(), Vec1<const int>(base2.data()), w.ps(), w.ts(), w.counter,
            Cols<int>(le.data(), 2), Vec1<int>(lt.data()), ierr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  ## ERROR: GETEDG32: AN ERROR OCCURED IN : "),
            std::string::npos);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n, 0);
}

// Tetrahedra (1, 2, r, r') of a closed ring of n vertices around the edge (1, 2), numbered from
// vertex v0 and tetrahedron e0: the faces through (1, 2) link the ring, the others are boundary.
void ring_around_edge(int n, int v0, int e0, std::vector<int>& tets, std::vector<int>& links) {
  const int a = v0, b = v0 + 1;
  for (int i = 0; i < n; ++i) {
    // With n = 3, v0 = 1 and e0 = 1 the tetrahedra are (1, 2, 3, 4), (1, 2, 4, 5) and (1, 2, 5,
    // 3). The remainder brings the last one back to the first ring vertex. The links of the first
    // are -1, -1, 2 and 3.
    const int r = v0 + 2 + i, s = v0 + 2 + (i + 1) % n;
    tets.insert(tets.end(), {a, b, r, s});
    // opposite a and b: boundary; opposite r: (a, b, s), the next tetrahedron; opposite s: the previous
    links.insert(links.end(), {-1, -1, e0 + (i + 1) % n, e0 + (i + n - 1) % n});
  }
}

TEST(EdgeLists, CutShellWalkStaysReportedAfterLaterWalks) {
  // A ring of 1,002 tetrahedra, whose walk outgrows its 1,000, before a ring of 3 walked whole; every
  // vertex on the boundary, so both inner edges are walked.
  for (const int big : {1002, 12}) {
    // The two sizes stand on either side of the walk's limit of 1,000. The small one is the
    // control: the same mesh layout must give no error when both walks are complete.
    std::vector<int> tets, links;
    ring_around_edge(big, 1, 1, tets, links);
    // The second ring starts right after the first in both numberings. For big = 12 the first uses
    // vertices 1 to 14 and tetrahedra 1 to 12, so the second begins at vertex 15 and tetrahedron
    // 13.
    ring_around_edge(3, big + 3, big + 1, tets, links);
    const int np = big + 2 + 5, ne = big + 3;
    std::vector<int> lpoib(std::size_t(np), 1), stamp(std::size_t(ne), 0), head(std::size_t(np) + 1);
    StampCounter counter;  // a few walks: no wrap to clear stamps for
    // A tetrahedron has six edges, so eight places for each cannot run out. An error in the result
    // can then only come from the cut walk and not from a full list.
    const int medge = 8 * ne;
    std::vector<int> le(2 * std::size_t(medge));
    int n = 0, ierr = 0;
    getedge3_elvo_(np, ne, medge, n, Vec1<const int>(lpoib.data()), Cols<const int>(tets.data(), 4),
                   Cols<const int>(links.data(), 4), Vec1<int>(stamp.data()), counter, Cols<int>(le.data(), 2),
                   Vec1<int>(head.data()), ierr);
    // Both axes are listed (the long one for want of a whole walk); nothing else is interior.
    ASSERT_EQ(n, 2) << big;
    EXPECT_EQ(std::make_pair(le[0], le[1]), std::make_pair(1, 2));
    EXPECT_EQ(std::make_pair(le[2], le[3]), std::make_pair(big + 3, big + 4));
    // The short ring is walked after the long one and succeeds, but its good status must not
    // replace the earlier error.
    EXPECT_EQ(ierr, big > 1000 ? 1 : 0) << big;
  }
}

TEST(EdgeLists, OpenEdgeReport) {
  PatchMesh m = fixtures::patch::structured_cube(1);
  testing::internal::CaptureStdout();
  am_closesurf_(m.nf, m.tris(), m.links(), Vec1<const int>(m.lfasu.data()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Clears the link of the first triangle across its first edge. The closed surface was silent
  // just before, so any text now comes from this one opening.
  m.fsufa[0] = 0;
  testing::internal::CaptureStdout();
  am_closesurf_(m.nf, m.tris(), m.links(), Vec1<const int>(m.lfasu.data()));
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" opened here "), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Point-to-point adjacency.

TEST(Psupoin, CompressedRowsGolden) {
  // The edges (1, 2) and (2, 3) give each vertex a row of neighbours. Row i runs from r[i] to r[i
  // + 1] - 1: vertex 2 has r = 2 and the next row starts at 4, so entries 2 and 3 hold its
  // neighbours 1 and 3.
  std::vector<int> le = {1, 2, 2, 3}, r(4), l(5), work(3);
  int tot = 0, ierr = -1;
  am_psupoin_(4, 3, 2, 5, tot, Cols<const int>(le.data(), 2), Vec1<int>(r.data()), Vec1<int>(l.data()),
              Vec1<int>(work.data()), ierr);
  EXPECT_EQ(ierr, 0);
  // The total is one more than the entries: two edges seen from both ends make 4, plus 1. The
  // capacity is held against this total, so 4 places are refused below though 4 numbers would fit.
  EXPECT_EQ(tot, 5);
  EXPECT_EQ(r, (std::vector<int>{1, 2, 4, 5}));
  EXPECT_EQ(std::vector<int>(l.begin(), l.begin() + 4), (std::vector<int>{2, 1, 3, 2}));
  // work ends holding the place after the last entry of each row, which is where the next row
  // starts.
  EXPECT_EQ(work, (std::vector<int>{2, 4, 5}));
  // The nines show that the size is checked before anything is written: a refused call leaves the
  // row starts as they were.
  std::vector<int> r0 = {9, 9, 9, 9};
  am_psupoin_(4, 3, 2, 4, tot, Cols<const int>(le.data(), 2), Vec1<int>(r0.data()), Vec1<int>(l.data()),
              Vec1<int>(work.data()), ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(tot, 0);
  EXPECT_EQ(r0, (std::vector<int>{9, 9, 9, 9}));
  am_psupoin_(4, 3, 0, 1, tot, Cols<const int>(le.data(), 2), Vec1<int>(r.data()), Vec1<int>(l.data()),
              Vec1<int>(work.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(tot, 1);
  EXPECT_EQ(r, (std::vector<int>{1, 1, 1, 1}));
  std::vector<int> e12 = {1, 2}, flag = {0, 1}, r2(3), l2(3), w2(2);
  am_psupoin_unsym_(3, 2, 1, 3, tot, Cols<const int>(e12.data(), 2), Vec1<int>(r2.data()), Vec1<int>(l2.data()),
                    Vec1<int>(w2.data()), Vec1<const int>(flag.data()), ierr);
  EXPECT_EQ(ierr, 0);
  // Only the second vertex is flagged, and only it receives a row: the starts 1, 1, 2 give vertex
  // 1 nothing and vertex 2 one entry, its neighbour 1.
  EXPECT_EQ(r2, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(l2[0], 1);
  // Distinct values around vertices: two triangles of values 5 and 7 sharing the edge (2, 3).
  std::vector<int> tr = {1, 2, 3, 2, 3, 4}, map = {1, 2, 3, 4}, val = {5, 7}, head(4), nv(10), nn(10);
  int nnode = 0;
  am_psurfpoin_(Cols<const int>(tr.data(), 3), 3, 4, 2, Vec1<const int>(map.data()), Vec1<const int>(val.data()),
                Vec1<int>(head.data()), 10, nnode, Vec1<int>(nv.data()), Vec1<int>(nn.data()), ierr);
  EXPECT_EQ(ierr, 0);
  // Vertices 1 and 4 each see one value and the two shared vertices see both, so 1 + 2 + 2 + 1 = 6
  // nodes are used.
  EXPECT_EQ(nnode, 6);
  // Each vertex has a chain of nodes: head gives the first, nn the next, nv the value. New values
  // go in front, so at vertex 2 the 7 of the second triangle comes before the 5 of the first.
  EXPECT_EQ(nv[std::size_t(head[1] - 1)], 7);
  EXPECT_EQ(nv[std::size_t(nn[std::size_t(head[1] - 1)] - 1)], 5);
  am_psurfpoin_(Cols<const int>(tr.data(), 3), 3, 4, 2, Vec1<const int>(map.data()), Vec1<const int>(val.data()),
                Vec1<int>(head.data()), 4, nnode, Vec1<int>(nv.data()), Vec1<int>(nn.data()), ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(nnode, 4);
}

// ---------------------------------------------------------------------------------------------
// Edge ring.


namespace {

// Tetrahedra (1, 2, r_i, r_i+1) around the edge (1, 2) along z with n ring vertices 3.. on a
// circle; closed when `closed`.
PatchMesh edge_fan(int n, bool closed) {
  std::vector<double> xyz = {0, 0, -1, 0, 0, 1};
  for (int i = 0; i < n; ++i) {
    // The factor 0.6 keeps the open fan from coming round to its start. With n = 4 the ring
    // vertices stand at 0, 54, 108 and 162 degrees, so no tetrahedron is folded onto another.
    const double a = 2 * M_PI * i / n * (closed ? 1.0 : 0.6);
    xyz.insert(xyz.end(), {std::cos(a), std::sin(a), 0});
  }
  std::vector<int> tets;
  // An open fan has one tetrahedron fewer than ring vertices, because nothing joins the last
  // vertex to the first. The remainder has an effect only when the fan is closed.
  for (int i = 0; i < (closed ? n : n - 1); ++i) tets.insert(tets.end(), {1, 2, 3 + i, 3 + (i + 1) % n});
  return fixtures::patch::build_patch_mesh(xyz, tets, {});
}

struct RingOut {
  int ntet = 0, npair = 0, nface = 0, e2 = -1, e1 = -1, open = -1, ierr = -1;
  std::vector<int> tets = std::vector<int>(20), pairs = std::vector<int>(40), faces = std::vector<int>(100);
  // c and d are passed on by reference, so ring_ can change the caller's variables. The results
  // stay in the struct until the next run overwrites them.
  void run(const PatchMesh& m, int ie, int& c, int& d, int cap = 20) {
    ring_(ie, 1, 2, c, d, m.tets(), m.neigh(), cap, cap, 2 * cap, ntet, npair, nface, Vec1<int>(tets.data()),
          Cols<int>(pairs.data(), 2), Cols<int>(faces.data(), 5), e2, e1, open, ierr);
  }
};

void other_two(const PatchMesh& m, int ie, int& c, int& d) {
  // Zero marks a variable as still free, which works because vertex numbers start at 1. The first
  // remaining corner goes to c and the second to d. The tetrahedron must hold both 1 and 2, as all
  // those of edge_fan do.
  c = d = 0;
  for (int k = 1; k <= 4; ++k) {
    const int v = m.tet(k, ie);
    if (v == 1 || v == 2) continue;
    (c == 0 ? c : d) = v;
  }
}

}  // namespace

TEST(Ring, ClosedRingOfFive) {
  const PatchMesh m = edge_fan(5, true);
  int c, d;
  other_two(m, 1, c, d);
  // ring_ receives c by reference, so its first value is kept to check that a closed ring comes
  // back to where it began.
  const int c0 = c;
  RingOut r;
  r.run(m, 1, c, d);
  EXPECT_EQ(r.ierr, 0);
  EXPECT_EQ(r.ntet, 5);
  EXPECT_EQ(r.npair, 5);
  // Each tetrahedron of the ring has two faces that do not hold the edge, so five of them give
  // ten.
  EXPECT_EQ(r.nface, 10);
  EXPECT_EQ(r.open, 0);
  EXPECT_EQ(r.e1, 0);
  EXPECT_EQ(r.e2, 0);
  EXPECT_EQ(c, c0);
  EXPECT_EQ(r.pairs[0], c0);
  // The second vertex of one pair is the first of the next, and the remainder joins pair 5 to pair
  // 1. This is what makes the list a ring and not a mere set of pairs.
  for (int j = 0; j < 5; ++j) EXPECT_EQ(r.pairs[std::size_t(2 * j + 1)], r.pairs[std::size_t(2 * ((j + 1) % 5))]);
  EXPECT_EQ(r.pairs[9], c0) << "the last pair ends on c";
  EXPECT_EQ(std::set<int>(r.tets.begin(), r.tets.begin() + 5), (std::set<int>{1, 2, 3, 4, 5}));
  for (int j = 0; j < 10; ++j) {
    const int* f = &r.faces[std::size_t(5 * j)];
    // The faces come two for each tetrahedron in ring order, so faces 0 and 1 belong to the first
    // and j / 2 finds the owner. The fourth entry holds that owner, the fifth what lies across the
    // face.
    EXPECT_EQ(f[3], r.tets[std::size_t(j / 2)]);
    EXPECT_LT(f[4], 0) << "every outer face is a boundary triangle here";
  }
  // Capacity 3 on a ring of 4.
  const PatchMesh m4 = edge_fan(4, true);
  other_two(m4, 1, c, d);
  r.run(m4, 1, c, d, 3);
  EXPECT_EQ(r.ierr, 1);
}

TEST(Ring, OpenRingFromTheMiddle) {
  const PatchMesh m = edge_fan(4, false);  // three tetrahedra, the edge on the boundary
  int c, d;
  // Starting from tetrahedron 2 of 3 forces a walk in both directions. Starting at an end would
  // leave one of them untested.
  other_two(m, 2, c, d);
  RingOut r;
  r.run(m, 2, c, d);
  EXPECT_EQ(r.ierr, 0);
  EXPECT_EQ(r.ntet, 3);
  EXPECT_EQ(r.open, 1);
  EXPECT_EQ(r.tets[1], 2) << "backward part (one tetrahedron) first, then the start";
  const auto bt = tris_with_edge(m, 1, 2);
  // The two ends of the open ring are the boundary triangles through the edge, one at each end.
  // The order is left free because it depends on which way the walk goes first.
  EXPECT_EQ(std::set<int>({r.e1, r.e2}), bt);
  EXPECT_NE(r.e1, r.e2);
  // Broken ring: the neighbour across the face opposite c does not hold the current vertex.
  PatchMesh b = edge_fan(5, true);
  other_two(b, 1, c, d);
  int pc = 0;
  for (int k = 1; k <= 4; ++k)
    if (b.tet(k, 1) == c) pc = k;
  // The face opposite c holds the edge and d, so the true neighbour there also holds d. This is
  // the link that the test then redirects.
  const int nb = b.esuel[std::size_t(pc - 1)];
  int far = 1;
  for (int e = 2; e <= b.ne; ++e) {
    bool has_d = false;
    for (int k = 1; k <= 4; ++k) has_d = has_d || b.tet(k, e) == d;
    // Picks a tetrahedron that lacks d and is not the true neighbour. If c = 3 and d = 4,
    // tetrahedra 1 and 2 hold d and the loop ends with 5. The walk carries d across the face and
    // must notice that it is missing there.
    if (!has_d && e != nb) far = e;
  }
  b.esuel[std::size_t(pc - 1)] = far;
  testing::internal::CaptureStdout();
  r.run(b, 1, c, d);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" error in ring:"), std::string::npos);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(r.open, 0);
}

// ---------------------------------------------------------------------------------------------
// Feature edges around a boundary vertex.

TEST(Ballfrcon, PatchWalkStopsAtFeatureEdgesAndOtherSurfaces) {
  PatchMesh m = fixtures::patch::structured_cube(2);
  Walker w(m);
  const int p0 = PatchMesh::node(2, 0, 1, 0), p1 = PatchMesh::node(2, 0, 1, 1), p2 = PatchMesh::node(2, 0, 1, 2);
  // A line on the face x = 0 through its centre p1.
  for (int v : {p0, p1, p2}) m.bconi[std::size_t(m.lpoib[std::size_t(v - 1)] - 1) * 6 + 3] = 1;
  // The line edges are typed in the mesh record's global edge table (freed with the record).
  msh rec;
  rec.self = &rec;
  rec.efr = vardoa_newHash3Table(64, 64);
  msh* efr = &rec;
  // The table is keyed by both vertices with the smaller one first, as in the next call. Marking
  // the points alone is not enough: an edge between two line points counts as a line edge through
  // its entry here.
  vardoa_addHash3Table(rec.efr, std::min(p0, p1), std::max(p0, p1), 1, 1);
  vardoa_addHash3Table(rec.efr, std::min(p1, p2), std::max(p1, p2), 1, 1);
  Vec1<const int> lpoib(m.lpoib.data()), lfasu(m.lfasu.data());
  Cols<const int> bconi(m.bconi.data(), 6);
  std::vector<int> fs(100), fp(100);
  int n = 0, ierr = 0;
  const int g = *tris_with(m, p1).begin();
  ballfrcon_(efr, lpoib, bconi, lfasu, m.tris(), m.links(), w.fs(), w.counter, p1, g, 100, n, Vec1<int>(fs.data()),
             Vec1<int>(fp.data()), ierr);
  EXPECT_EQ(ierr, 0);
  const int all = int(tris_with(m, p1).size());
  EXPECT_GT(n, 0);
  EXPECT_LT(n, all) << "the line cuts the fan";
  int n2 = 0;
  // Must be found before the next call, which writes over fs. It is a triangle around p1 that the
  // first walk did not reach, hence on the other side of the line.
  int g2 = 0;
  for (int f : tris_with(m, p1))
    if (std::find(fs.begin(), fs.begin() + n, f) == fs.begin() + n) g2 = f;
  ballfrcon_(efr, lpoib, bconi, lfasu, m.tris(), m.links(), w.fs(), w.counter, p1, g2, 100, n2, Vec1<int>(fs.data()),
             Vec1<int>(fp.data()), ierr);
  // Together the two walks must account for the whole ball: the line separates the fan into two
  // parts that neither overlap nor leave a triangle out.
  EXPECT_EQ(n + n2, all) << "the two sides of the line";
  // At a cube corner only the germ's surface.
  const int c = PatchMesh::node(2, 0, 0, 0);
  const int gc = *tris_with(m, c).begin();
  ballfrcon_(efr, lpoib, bconi, lfasu, m.tris(), m.links(), w.fs(), w.counter, c, gc, 100, n, Vec1<int>(fs.data()),
             Vec1<int>(fp.data()), ierr);
  // Three surfaces meet at the corner, and no line edge has been entered there. The walk must stop
  // on the change of surface reference alone.
  for (int j = 0; j < n; ++j) EXPECT_EQ(m.lfasu[std::size_t(fs[std::size_t(j)] - 1)], m.lfasu[std::size_t(gc - 1)]);
  // Line edges at p1 from its surface ball: the two line edges, each once.
  ballfr_(m.tris(), m.links(), w.fs(), w.counter, p1, g, 100, n, Vec1<int>(fs.data()), Vec1<int>(fp.data()), ierr);
  std::vector<int> le(20);
  int nl = 0;
  lineedge_(efr, bconi, lpoib, m.tris(), p1, n, Vec1<const int>(fs.data()), 10, nl, Cols<int>(le.data(), 2), ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(nl, 2);
  // Two numbers are stored for each edge, so entries 0 and 2 are the first of each pair: the far
  // ends p0 and p2, in either order.
  EXPECT_EQ(std::set<int>({le[0], le[2]}), std::set<int>({p0, p2}));
  lineedge_(efr, bconi, lpoib, m.tris(), p1, n, Vec1<const int>(fs.data()), 1, nl, Cols<int>(le.data(), 2), ierr);
  EXPECT_EQ(ierr, 1);
  // With one place for two edges the count reads 2, so after the error it exceeds what was stored.
  EXPECT_EQ(nl, 2);
  // A line point next to p1 whose edge is missing from the table: reported, the scan goes on.
  const int q = PatchMesh::node(2, 0, 2, 1);
  // Makes q a line point while no edge between it and p1 is entered in the table. The two markings
  // now disagree, which is the case that the routine must report.
  m.bconi[std::size_t(m.lpoib[std::size_t(q - 1)] - 1) * 6 + 3] = 1;
  testing::internal::CaptureStdout();
  lineedge_(efr, bconi, lpoib, m.tris(), p1, n, Vec1<const int>(fs.data()), 10, nl, Cols<int>(le.data(), 2), ierr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  GLOBAL HASH TAB IS INCOMPLETE "), std::string::npos);
  EXPECT_EQ(ierr, 1);
  // The edge missing from the table is not added to the list, and the two proper line edges are
  // still found, so the error does not end the scan.
  EXPECT_EQ(nl, 2);
}
