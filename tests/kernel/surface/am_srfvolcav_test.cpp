/*
 * Checks how a list of surface triangles is turned into the tetrahedra around it, along with the
 * routines that append a shell or a ball to a list. Expected results come from plain scans over
 * the whole mesh, which use vertex numbers and not the tetrahedron neighbour links that the tested
 * walks are given. A Walker supplies the counter and the stamp arrays for triangles and
 * tetrahedra; taking a fresh counter value makes older stamps stale without clearing them. Results
 * are compared as sets, and the set size is compared with the returned count so that a duplicate
 * cannot hide.
 */
#include "kernel/surface/am_srfvolcav.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "fixtures/patches.hpp"
#include "fixtures/walker.hpp"
#include "support/fatal.hpp"

using fixtures::Walker;
using fixtures::patch::PatchMesh;

namespace {

// Positions of the two vertices on side k, the side facing vertex k, as in the links: side 1 joins
// the second and third vertices.
constexpr int kE[3][2] = {{2, 3}, {3, 1}, {1, 2}};

// Both k and f count from 1, while the array holds four values per triangle from index 0: vertex 2
// of triangle 3 is at 2 * 4 + 1 = 9.
int tri(const PatchMesh& m, int k, int f) { return m.bface[std::size_t(f - 1) * 4 + std::size_t(k - 1)]; }
int link(const PatchMesh& m, int k, int f) { return m.fsufa[std::size_t(f - 1) * 4 + std::size_t(k - 1)]; }
int ref(const PatchMesh& m, int f) { return m.lfasu[std::size_t(f - 1)]; }
bool has(const PatchMesh& m, int f, int v) { return tri(m, 1, f) == v || tri(m, 2, f) == v || tri(m, 3, f) == v; }

// The shell of edge (a, b), found by testing every tetrahedron for both ends, so a wrong neighbour
// link cannot affect it.
std::set<int> tets_with_edge(const PatchMesh& m, int a, int b) {
  std::set<int> s;
  for (int e = 1; e <= m.ne; ++e) {
    bool ha = false, hb = false;
    for (int k = 1; k <= 4; ++k) {
      ha = ha || m.tet(k, e) == a;
      hb = hb || m.tet(k, e) == b;
    }
    if (ha && hb) s.insert(e);
  }
  return s;
}

// The reference filter matters at a vertex where several surfaces meet: only the part of its ball
// lying on surface r is kept.
std::vector<int> tris_with(const PatchMesh& m, int v, int r) {
  std::vector<int> l;
  for (int f = 1; f <= m.nf; ++f)
    if (has(m, f, v) && ref(m, f) == r) l.push_back(f);
  return l;
}

// The tetrahedra around the edges shared by two triangles of the list.
std::set<int> expected_cavity(const PatchMesh& m, const std::vector<int>& l) {
  // A list of one triangle forms no pair and gives the empty set, although am_srf2volcav_ returns
  // the tetrahedra on the sides of that triangle. Use this only for lists of two or more.
  std::set<int> s;
  for (std::size_t i = 0; i < l.size(); ++i)
    for (std::size_t j = i + 1; j < l.size(); ++j) {
      std::vector<int> common;
      for (int k = 1; k <= 3; ++k)
        if (has(m, l[j], tri(m, k, l[i]))) common.push_back(tri(m, k, l[i]));
      // Triangles (1, 2, 3) and (2, 3, 4) share 2 and 3, so the shell of edge 2-3 is added; (1, 2,
      // 3) and (3, 4, 5) share only vertex 3 and add nothing.
      if (common.size() == 2) {
        const auto sh = tets_with_edge(m, common[0], common[1]);
        s.insert(sh.begin(), sh.end());
      }
    }
  return s;
}

// Two triangles of reference r that share an edge.
std::vector<int> adjacent_pair(const PatchMesh& m, int r) {
  // Returns the first pair in triangle order, or an empty list when there is none, so callers that
  // index the result rely on the pair existing.
  for (int f = 1; f <= m.nf; ++f) {
    if (ref(m, f) != r) continue;
    for (int k = 1; k <= 3; ++k) {
      const int g = link(m, k, f);
      // A link that is not positive names no single neighbour and cannot be used as a triangle
      // number.
      if (g > 0 && ref(m, g) == r) return {f, g};
    }
  }
  return {};
}

// Two triangles of reference r with exactly one common vertex.
std::vector<int> vertex_pair(const PatchMesh& m, int r) {
  for (int f = 1; f <= m.nf; ++f)
    for (int g = f + 1; g <= m.nf; ++g) {
      if (ref(m, f) != r || ref(m, g) != r) continue;
      // Counts the vertices of f found in g: 2 would be a shared edge and 0 no contact, so only 1
      // qualifies.
      int c = 0;
      for (int k = 1; k <= 3; ++k) c += has(m, g, tri(m, k, f)) ? 1 : 0;
      if (c == 1) return {f, g};
    }
  return {};
}

// Only the first nesup entries of esup are results. The counts start at -1, a value no test
// accepts, so a call that leaves them unset is noticed.
struct VolCav {
  std::vector<int> esup;
  int nesup = -1, ierr = -1;
};

// Stamps the list first, because am_srf2volcav_ is handed the counter and the triangle stamps and
// expects the cavity to be marked with the current value. Nothing may advance the counter between
// the two calls. A negative nelem means the real number of tetrahedra; 0 plays a surface-only
// mesh.
VolCav srf2vol(const PatchMesh& m, Walker& w, const std::vector<int>& l, int mesup = 50000, int nelem = -1) {
  am_marksrfcav_(w.counter, w.fs(), int(l.size()), Vec1<const int>(l.data()));
  VolCav c;
  c.esup.assign(std::size_t(mesup) + 1, 0);
  am_srf2volcav_(m.nf, nelem < 0 ? m.ne : nelem, m.tris(), m.links(), m.tets(), m.neigh(), w.counter, w.fs(), w.ts(),
                 int(l.size()), Vec1<const int>(l.data()), mesup, c.nesup, Vec1<int>(c.esup.data()), c.ierr);
  return c;
}

// Needs nesup to be valid, and drops repeats, so a caller looking for duplicates must also compare
// the sizes.
std::set<int> as_set(const VolCav& c) { return std::set<int>(c.esup.begin(), c.esup.begin() + c.nesup); }

}  // namespace

TEST(SrfVolCav, OneTriangleGivesTheTetrahedraOnItsSides) {
  const PatchMesh m = fixtures::patch::structured_cube(2, true);
  struct Case {
    const char* what;
    int ref;
    std::size_t ntet;
  };
  // A boundary triangle has a tetrahedron on one side only, an internal one on both, hence 1, 1
  // and 2.
  for (const Case c : {Case{"outer boundary", 1, 1}, Case{"outer boundary", 6, 1}, Case{"internal surface", 7, 2}}) {
    Walker w(m);
    int f = 0;
    for (int t = 1; t <= m.nf && f == 0; ++t)
      if (ref(m, t) == c.ref) f = t;
    ASSERT_GT(f, 0) << c.what;
    const VolCav v = srf2vol(m, w, {f});
    EXPECT_EQ(v.ierr, 0) << c.what;
    const auto s = as_set(v);
    ASSERT_EQ(std::size_t(v.nesup), c.ntet) << c.what;
    EXPECT_EQ(s.size(), c.ntet) << c.what;
    for (int e : s) {
      std::set<int> vert;
      for (int k = 1; k <= 4; ++k) vert.insert(m.tet(k, e));
      // Holding the three vertices of f means that f is a face of the tetrahedron, not merely near
      // it.
      for (int k = 1; k <= 3; ++k) EXPECT_TRUE(vert.count(tri(m, k, f))) << c.what << " tet " << e;
    }
  }
}

TEST(SrfVolCav, SeveralTrianglesGiveTheShellsOfTheirInteriorEdgesOnce) {
  const PatchMesh m = fixtures::patch::structured_cube(2, true);
  const int face_centre = PatchMesh::node(2, 1, 1, 0), inner_centre = PatchMesh::node(2, 1, 1, 1);
  struct Case {
    const char* what;
    std::vector<int> list;
  };
  const Case cases[] = {
      {"two outer triangles sharing an edge", adjacent_pair(m, 3)},
      {"two internal triangles sharing an edge", adjacent_pair(m, 7)},
      {"outer surface ball", tris_with(m, face_centre, 5)},
      {"internal surface ball", tris_with(m, inner_centre, 7)},
      {"two triangles sharing one vertex", vertex_pair(m, 5)},
  };
  for (const auto& c : cases) {
    // Guards against a search that found nothing, which would let an empty list pass as a valid
    // case.
    ASSERT_GE(c.list.size(), 2u) << c.what;
    Walker w(m);
    const VolCav v = srf2vol(m, w, c.list);
    EXPECT_EQ(v.ierr, 0) << c.what;
    const auto s = as_set(v);
    EXPECT_EQ(s.size(), std::size_t(v.nesup)) << c.what << ": a tetrahedron listed twice";
    EXPECT_EQ(s, expected_cavity(m, c.list)) << c.what;
  }
  // The shells of two triangles sharing an edge are the shell of that edge, on both sides of an
  // internal surface.
  const auto pair = adjacent_pair(m, 7);
  Walker w(m);
  const auto s = as_set(srf2vol(m, w, pair));
  std::set<int> doms;
  for (int e : s) doms.insert(m.coltet[std::size_t(e - 1)]);
  // Seeing both domain colours shows that the walk around the edge went through the internal
  // surface instead of stopping at it.
  EXPECT_EQ(doms, (std::set<int>{1, 2}));
  // Confirms that the one-vertex case above really expects an empty cavity, since no edge is
  // interior to it.
  EXPECT_TRUE(expected_cavity(m, vertex_pair(m, 5)).empty());
}

TEST(SrfVolCav, SurfaceOnlyMeshOrEmptyCavityGivesNoTetrahedron) {
  const PatchMesh m = fixtures::patch::structured_cube(2, true);
  const std::vector<std::vector<int>> lists = {{}, {1}, adjacent_pair(m, 7), tris_with(m, PatchMesh::node(2, 1, 1, 0), 5)};
  for (const auto& l : lists) {
    Walker w(m);
    // The mesh does hold tetrahedra, but the count passed is 0, and that alone must give an empty
    // result without error.
    const VolCav v = srf2vol(m, w, l, 50000, 0);
    EXPECT_EQ(v.nesup, 0);
    EXPECT_EQ(v.ierr, 0);
  }
  Walker w(m);
  // Here the tetrahedra are present and the triangle list is empty, the other way to get nothing.
  const VolCav e = srf2vol(m, w, std::vector<int>());
  EXPECT_EQ(e.nesup, 0);
  EXPECT_EQ(e.ierr, 0);
}

TEST(SrfVolCav, FullVolumeCavityEndsTheRunWithTheInternalCode) {
  const PatchMesh m = fixtures::patch::structured_cube(2, true);
  struct Case {
    const char* what;
    std::vector<int> list;
    int mesup;
  };
  // The two cases overflow in different branches: shells of interior edges with room for 3, and
  // the sides of a single triangle, where an internal one needs 2 places and gets 1.
  const Case cases[] = {{"shells", tris_with(m, PatchMesh::node(2, 1, 1, 0), 5), 3},
                        {"one internal triangle", {adjacent_pair(m, 7)[0]}, 1}};
  for (const auto& c : cases) {
    Walker w(m);
    try {
      // An overflow here does not come back through ierr but as a FatalExit, so a normal return is
      // the failure.
      srf2vol(m, w, c.list, c.mesup);
      ADD_FAILURE() << c.what << ": no stop";
    } catch (const FatalExit& e) {
      EXPECT_EQ(e.code, 13) << c.what;
    }
  }
}

TEST(SrfVolCav, ShellAndBallAppendWithoutDuplicates) {
  const PatchMesh m = fixtures::patch::structured_cube(2, true);
  const int a = PatchMesh::node(2, 1, 1, 1), b = PatchMesh::node(2, 1, 1, 0);
  const auto shell = tets_with_edge(m, a, b);
  std::set<int> ball;
  for (int e = 1; e <= m.ne; ++e)
    for (int k = 1; k <= 4; ++k)
      if (m.tet(k, e) == a) ball.insert(e);
  // The germ must hold the edge, since the walk starts from it; the shell lies inside the ball of
  // a, so it serves addball_ as well.
  const int germ = *shell.begin();
  // Start from a cavity that already holds one tetrahedron of the shell and one outside the ball.
  int outside = 0;
  for (int e = 1; e <= m.ne && outside == 0; ++e)
    if (!ball.count(e)) outside = e;
  {
    Walker w(m);
    std::vector<int> esup(200, 0);
    // These two entries are in the list but have not been stamped in w, so the routine has to
    // recognise them from the list itself to avoid adding the germ again.
    esup[0] = germ;
    esup[1] = outside;
    int n = 2, ierr = -1;
    addshell_(a, b, germ, m.nf, m.ne, m.tris(), m.links(), m.tets(), m.neigh(), w.counter, w.ts(), 200, n,
              Vec1<int>(esup.data()), ierr);
    EXPECT_EQ(ierr, 0);
    std::set<int> want = shell;
    want.insert(outside);
    EXPECT_EQ(std::set<int>(esup.begin(), esup.begin() + n), want);
    EXPECT_EQ(std::size_t(n), want.size());
    // Continues with the n and esup left by addshell_, so the shell is already listed and only the
    // rest of the ball may be added.
    addball_(a, germ, m.nf, m.ne, m.tris(), m.links(), m.tets(), m.neigh(), w.counter, w.fs(), w.ts(), 200, n,
             Vec1<int>(esup.data()), ierr);
    EXPECT_EQ(ierr, 0);
    want.insert(ball.begin(), ball.end());
    EXPECT_EQ(std::set<int>(esup.begin(), esup.begin() + n), want);
    EXPECT_EQ(std::size_t(n), want.size());
  }
  {
    // A ball that does not fit is refused with error 1 and the run goes on.
    Walker w(m);
    std::vector<int> esup(4, 0);
    int n = 0, ierr = -1;
    addball_(a, germ, m.nf, m.ne, m.tris(), m.links(), m.tets(), m.neigh(), w.counter, w.fs(), w.ts(), 4, n,
             Vec1<int>(esup.data()), ierr);
    EXPECT_EQ(ierr, 1);
    // The count stops at the capacity, so the list is full but holds only part of the ball.
    EXPECT_EQ(n, 4);
    // No germ, no tetrahedra: nothing to do.
    n = 0;
    addball_(a, 0, m.nf, m.ne, m.tris(), m.links(), m.tets(), m.neigh(), w.counter, w.fs(), w.ts(), 4, n,
             Vec1<int>(esup.data()), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(n, 0);
  }
  {
    // A germ without the edge is a failed walk, reported by its code.
    Walker w(m);
    std::vector<int> esup(200, 0);
    int n = 0, ierr = 0;
    // The tetrahedron outside does not contain a, hence not the edge either, and the list must
    // stay empty.
    addshell_(a, b, outside, m.nf, m.ne, m.tris(), m.links(), m.tets(), m.neigh(), w.counter, w.ts(), 200, n,
              Vec1<int>(esup.data()), ierr);
    EXPECT_NE(ierr, 0);
    EXPECT_EQ(n, 0);
  }
}

TEST(SrfVolCav, ShellCavVolMatchesOnAManifoldCavity) {
  const PatchMesh m = fixtures::patch::structured_cube(2);
  const auto l = tris_with(m, PatchMesh::node(2, 1, 1, 0), 5);
  Walker w(m);
  std::vector<int> esup(500, 0);
  int n = 0, ierr = -1;
  // The triangles need not be stamped by the caller.
  am_shellcavvol_(m.nf, m.ne, m.tris(), m.links(), m.tets(), m.neigh(), w.counter, w.fs(), w.ts(), int(l.size()),
                  Vec1<const int>(l.data()), 500, n, Vec1<int>(esup.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::set<int>(esup.begin(), esup.begin() + n), expected_cavity(m, l));
  EXPECT_EQ(std::size_t(n), expected_cavity(m, l).size());
}

TEST(SrfVolCav, SurfaceBallAndEdgeTrianglesCheckTheirCapacity) {
  const PatchMesh m = fixtures::patch::structured_cube(2);
  const int v = PatchMesh::node(2, 1, 1, 0);
  const auto ball = tris_with(m, v, 5);
  // With at least three triangles, the capacity of 2 used below is sure to overflow.
  ASSERT_GE(ball.size(), 3u);
  {
    Walker w(m);
    const int mark = w.counter.fresh();
    std::vector<int> lfac(20, 0);
    lfac[0] = ball[0];
    // An entry already in the list must carry the mark, which is how the routine tells it is
    // present. ball[0] is preloaded this way and the walk starts from ball[1], so it meets ball[0]
    // on the way round and must not list it twice.
    w.fs()[ball[0]] = mark;
    int n = 1, ierr = -1;
    addballfr_(v, ball[1], m.tris(), m.links(), mark, w.fs(), 20, n, Vec1<int>(lfac.data()), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(std::set<int>(lfac.begin(), lfac.begin() + n), std::set<int>(ball.begin(), ball.end()));
    EXPECT_EQ(std::size_t(n), ball.size());
    // Triangles added by the walk carry the mark too, so a further call with the same mark can
    // extend the list.
    for (int j = 0; j < n; ++j) EXPECT_EQ(w.fs()[lfac[std::size_t(j)]], mark);
  }
  {
    Walker w(m);
    const int mark = w.counter.fresh();
    std::vector<int> lfac(2, 0);
    int n = 0, ierr = -1;
    addballfr_(v, ball[0], m.tris(), m.links(), mark, w.fs(), 2, n, Vec1<int>(lfac.data()), ierr);
    // The triangle routines report a full list with 2, whereas addball_ reports it with 1.
    EXPECT_EQ(ierr, 2) << "a full triangle list is an error";
    EXPECT_EQ(n, 2);
  }
  {
    // The triangles around the edge (v, w) are the two that hold both.
    const int other = tri(m, kE[0][0], ball[0]) == v ? tri(m, kE[0][1], ball[0]) : tri(m, kE[0][0], ball[0]);
    std::set<int> want;
    for (int f : ball)
      if (has(m, f, other)) want.insert(f);
    Walker w(m);
    const int mark = w.counter.fresh();
    std::vector<int> lfac(20, 0);
    int n = 0, ierr = -1;
    addshellfr_(v, other, ball[0], m.tris(), m.links(), mark, w.fs(), 20, n, Vec1<int>(lfac.data()), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(std::set<int>(lfac.begin(), lfac.begin() + n), want);
    n = 0;
    // The triangles still carry the first mark and would count as already listed, so the second
    // call needs a new one.
    const int mark2 = w.counter.fresh();
    addshellfr_(v, other, ball[0], m.tris(), m.links(), mark2, w.fs(), 1, n, Vec1<int>(lfac.data()), ierr);
    EXPECT_EQ(ierr, 2);
    EXPECT_EQ(n, 1);
  }
}

TEST(SrfVolCav, MarkSurfaceCavityStampsThePositiveEntriesWithAFreshValue) {
  const PatchMesh m = fixtures::patch::structured_cube(1);
  Walker w(m);
  // Entries of 0 and -2 are not triangle numbers and must be passed over; only 3 and 5 get the
  // stamp.
  const std::vector<int> l = {3, 0, 5, -2};
  const int before = w.counter.value;
  am_marksrfcav_(w.counter, w.fs(), int(l.size()), Vec1<const int>(l.data()));
  // One value serves the whole list, so the counter moves by one and not once per triangle.
  EXPECT_EQ(w.counter.value, before + 1);
  for (int f = 1; f <= m.nf; ++f) EXPECT_EQ(w.fs()[f] == w.counter.value, f == 3 || f == 5) << f;
}
