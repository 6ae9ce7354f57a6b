/*
 * Checks the vertex ball and edge shell walks of geo_topo against brute-force searches on small
 * lines, squares and cubes. Each expected set comes from scanning the element rows, so it doesn't
 * depend on the neighbour table the walks follow. Walks record visited elements by writing a stamp
 * into a marks array, so independent walks over the same marks need different stamps. The tests
 * also fix what happens at the limits: a plain walk short of room returns 0, a dynamic one doubles
 * its arrays, and inconsistent input gives Geo_WalkError with a message on stderr.
 */
#include "parallel/geo_topo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "fixtures/capture.hpp"
#include "smp_meshes.hpp"

namespace {

using smptest::PMesh;

// Elements, neighbours and a walk of one dimension on plain arrays.
struct WalkMesh {
  // `width` is the row stride and `nodes` the number of vertices in a row: triangles have 3
  // vertices in rows of 4, line edges 2 in rows of 3. Elements count from 1, so element e starts
  // at width * e and row 0 is unused.
  int dim = 3, width = 4, nodes = 4, ne = 0;
  std::vector<int32_t> elem, neigh;
  // Per element, the stamp of the walk that last visited it. The array has ne + 1 entries, indexed
  // directly by element number.
  std::vector<int64_t> marks;
  int ball(int v, int germ, int64_t stamp, int cap, int32_t* b, int32_t* p) {
    switch (dim) {
      case 1:
        return Geo_GetVertexBall1d(v, germ, stamp, elem.data(), neigh.data(), marks.data(), cap, b, p);
      case 2:
        return Geo_GetVertexBall2d(v, germ, stamp, elem.data(), neigh.data(), marks.data(), cap, b, p);
      default:
        return Geo_GetVertexBall3d(v, germ, stamp, elem.data(), neigh.data(), marks.data(), cap, b, p);
    }
  }
  // Capacity and arrays go by address because the walk can enlarge them; the caller must free the
  // pointers it gets back, not copies taken before.
  int dynamic_ball(int v, int germ, int64_t stamp, int* cap, int32_t** b, int32_t** p) {
    switch (dim) {
      case 1:
        return Geo_GetVertexBallDynamic1d(v, germ, stamp, elem.data(), neigh.data(), marks.data(), cap, b, p);
      case 2:
        return Geo_GetVertexBallDynamic2d(v, germ, stamp, elem.data(), neigh.data(), marks.data(), cap, b, p);
      default:
        return Geo_GetVertexBallDynamic3d(v, germ, stamp, elem.data(), neigh.data(), marks.data(), cap, b, p);
    }
  }
  // Reads only the element rows, never the neighbours, and returns the elements in ascending
  // order, so a walk's result must be sorted before comparing.
  std::vector<int> containing(int v) const {
    std::vector<int> r;
    for (int e = 1; e <= ne; ++e)
      for (int j = 0; j < nodes; ++j)
        if (elem[std::size_t(width * e + j)] == v) r.push_back(e);
    return r;
  }
};

// `width` keeps its default 4 in two dimensions too; only `nodes` changes.
WalkMesh from(const PMesh& m, int dim) {
  WalkMesh w;
  w.dim = dim;
  w.nodes = dim == 3 ? 4 : 3;
  w.ne = m.ne;
  w.elem = m.elem;
  w.neigh = m.neigh;
  w.marks.assign(std::size_t(m.ne) + 1, 0);
  return w;
}

// A line of n edges [i, i + 1], rows of three.
WalkMesh line(int n) {
  WalkMesh w;
  w.dim = 1;
  w.width = 3;
  w.nodes = 2;
  w.ne = n;
  w.elem.assign(3 * std::size_t(n + 1), 0);
  w.neigh.assign(3 * std::size_t(n + 1), 0);
  for (int e = 1; e <= n; ++e) {
    w.elem[3 * std::size_t(e)] = e;
    w.elem[3 * std::size_t(e) + 1] = e + 1;
    w.neigh[3 * std::size_t(e)] = e < n ? e + 1 : 0;  // opposite vertex e: at vertex e + 1
    w.neigh[3 * std::size_t(e) + 1] = e - 1;          // at vertex e
  }
  w.marks.assign(std::size_t(n) + 1, 0);
  return w;
}

TEST(VertexBall, EqualsTheElementsThatContainTheVertex) {
  struct Case {
    std::string name;
    WalkMesh mesh;
    int v;
  };
  std::vector<Case> cases = {
      {"1d interior", line(5), 3},
      {"1d boundary", line(5), 1},
      {"2d interior", from(smptest::square(3), 2), 6},
      {"2d boundary", from(smptest::square(3), 2), 2},
      {"3d interior", from(smptest::cube(2), 3), 14},
      {"3d boundary", from(smptest::cube(2), 3), 5},
  };
  // The marks start at 0, so the first walk must use 1: with stamp 0 every element would look
  // visited.
  int64_t stamp = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    WalkMesh& w = c.mesh;
    const std::vector<int> want = w.containing(c.v);
    ASSERT_FALSE(want.empty());
    // The last element rather than the first, so the check that the germ opens the ball doesn't
    // rest on ascending order.
    const int germ = want.back();
    std::vector<int32_t> b(64), p(64);
    const int n = w.ball(c.v, germ, ++stamp, 64, b.data(), p.data());
    ASSERT_EQ(n, int(want.size()));
    EXPECT_EQ(b[0], germ);
    std::vector<int> got(b.begin(), b.begin() + n);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(w.elem[std::size_t(w.width * b[std::size_t(i)] + p[std::size_t(i)])], c.v);
      EXPECT_EQ(w.marks[std::size_t(b[std::size_t(i)])], stamp);
    }
    // The same stamp again: the first walk's elements count as visited.
    EXPECT_EQ(w.ball(c.v, germ, stamp, 64, b.data(), p.data()), 1);

    // A capacity of exactly the ball size plus the spare room makes the plain walk give up.
    const int spare = c.mesh.dim == 1 ? 2 : c.mesh.dim == 2 ? 3 : 4;
    // With n = 2 on a line, tight is 2 + 2 = 4 and the walk gives up. At the end of a line n = 1
    // gives 3, raised to the minimum 4, which leaves enough room: the plain walk isn't tried and
    // the dynamic one keeps its capacity.
    const int tight = std::max(4, n + spare);
    ++stamp;
    if (n + spare >= 4) {
      EXPECT_EQ(w.ball(c.v, germ, stamp, tight, b.data(), p.data()), 0);
      // Giving up must also take back the marks already set, or a retry with this stamp would skip
      // those elements.
      for (int e = 1; e <= w.ne; ++e) EXPECT_NE(w.marks[std::size_t(e)], stamp);
    }
    int cap = tight;
    auto* db = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * std::size_t(cap)));
    auto* dp = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * std::size_t(cap)));
    EXPECT_EQ(w.dynamic_ball(c.v, germ, ++stamp, &cap, &db, &dp), n);
    EXPECT_EQ(cap, n + spare >= 4 ? 2 * tight : tight);
    std::free(db);
    std::free(dp);
  }
}

TEST(VertexBall, InconsistentCallsAreReported) {
  WalkMesh w = from(smptest::cube(2), 3);
  std::vector<int32_t> b(64), p(64);
  struct Case {
    int v, germ, cap;
    bool arrays;
    std::string message;
  };
  const Case cases[] = {
      {14, 1, 64, false, "  ## ERROR Geo_GetVertexBall3d: ball and position arrays are not provided !!!!\n"},
      {14, 1, 3, true, "  ## ERROR Geo_GetVertexBall3d: initial ball array size must be greater than 4 !!!!\n"},
      {14, 0, 64, true, "  ## ERROR Geo_GetVertexBall3d: vertex 14 germ is not privided: Grm = 0 !!!!\n"},
      {27, 1, 64, true, "  ## ERROR Geo_GetVertexBall3d: the germ does not contain the vertex !!!!\n  Vertex 27 has for germ tetra 1 = ["},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(w.ball(c.v, c.germ, 1, c.cap, c.arrays ? b.data() : nullptr, p.data()), Geo_WalkError);
    const std::string err = testing::internal::GetCapturedStderr();
    // Compares only the start of the output, since the last message goes on with the vertices of
    // the tetrahedron.
    EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
  }
  WalkMesh l = line(3);
  testing::internal::CaptureStderr();
  EXPECT_EQ(l.ball(4, 1, 1, 8, b.data(), p.data()), Geo_WalkError);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "  ## ERROR Geo_GetVertexBall1d: the germ does not contain the vertex !!!!\n"
            "  Vertex 4 has for germ bdry edge 1 = [1 2]\n");
  // A neighbour entry naming an element without the vertex: edge 2 = [2 3] names edge 5 at vertex 3.
  WalkMesh bad = line(5);
  // Slot 0 of edge 2 is the neighbour across vertex 3, properly edge 3.
  bad.neigh[3 * 2] = 5;
  testing::internal::CaptureStderr();
  EXPECT_EQ(bad.ball(3, 2, 1, 8, b.data(), p.data()), Geo_WalkError);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "  ## ERROR Geo_GetVertexBall1d: the valid neighbor does not contain the vertex !!!!\n"
            "  Vertex 3 has for valid neighbor edge 5 = [5 6]\n");
  // The germ had been accepted before the bad neighbour was met, yet its mark is back to 0 as
  // well.
  for (int e = 1; e <= bad.ne; ++e) EXPECT_EQ(bad.marks[std::size_t(e)], 0);
}

TEST(EdgeShell, BoundaryAndInteriorEdges) {
  PMesh m = smptest::cube(2);
  smptest::tet_neighbours(m, true);  // boundary faces numbered -1, -2, ...
  WalkMesh w = from(m, 3);
  auto shell_of = [&](int a, int b) {
    std::vector<int> r;
    for (int e = 1; e <= m.ne; ++e) {
      int in = 0;
      for (int j = 0; j < 4; ++j) in += m.row(e)[j] == a || m.row(e)[j] == b;
      if (in == 2) r.push_back(e);
    }
    return r;
  };
  // A boundary edge: two vertices of a boundary face; an interior edge: from the centre vertex 14.
  int bt = 0, bf = 0;
  // The inner break leaves only the loop over faces; the test on bt ends the outer one.
  for (int e = 1; e <= m.ne && bt == 0; ++e)
    for (int j = 0; j < 4; ++j)
      if (m.nb(e, j) < 0) {
        bt = e;
        bf = j;
        break;
      }
  // Face bf lies opposite vertex bf, so the next two slots, modulo 4, are on it: bf = 3 gives
  // slots 0 and 1.
  const int a = m.row(bt)[(bf + 1) % 4], b = m.row(bt)[(bf + 2) % 4];
  struct Case {
    int a, b;
    bool boundary;
  };
  int64_t stamp = 10;
  for (const Case& c : {Case{a, b, true}, Case{14, 1, false}, Case{14, 27, false}}) {
    const std::vector<int> want = shell_of(c.a, c.b);
    ASSERT_FALSE(want.empty());
    std::vector<int32_t> s(64), le(64);
    int32_t btet[2] = {0, 0}, bfac[2] = {0, 0};
    const int n = Geo_GetEdgeShell3d(c.a, c.b, want[0], ++stamp, m.elem.data(), m.neigh.data(), w.marks.data(), 64,
                                     s.data(), le.data(), btet, bfac);
    // The sign tells an open shell from a closed one: three tetrahedra round a boundary edge give
    // -3, round an interior edge 3.
    EXPECT_EQ(n, c.boundary ? -int(want.size()) : int(want.size()));
    const int count = std::abs(n);
    std::vector<int> got(s.begin(), s.begin() + count);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    // Vertex slots of the six local edges; `le` holds an index into this table for each shell
    // tetrahedron.
    static const int ev[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (int i = 0; i < count; ++i) {
      const int32_t* t = m.row(s[std::size_t(i)]);
      const std::set<int> e = {t[ev[le[std::size_t(i)]][0]], t[ev[le[std::size_t(i)]][1]]};
      EXPECT_EQ(e, (std::set<int>{c.a, c.b}));
    }
    if (c.boundary) {
      for (int i = 0; i < 2; ++i) {
        // Returned face numbers are positive while the neighbour table stores them negated: face 5
        // is found as entry -5.
        EXPECT_GT(bfac[i], 0);
        int j = 0;
        while (j < 4 && m.nb(btet[i], j) != -bfac[i]) ++j;
        ASSERT_LT(j, 4);
        EXPECT_TRUE(m.row(btet[i])[j] != c.a && m.row(btet[i])[j] != c.b);  // the face holds the edge
      }
    } else {
      EXPECT_EQ(bfac[0], 0);
    }
    // The shell from the ball of one end.
    std::vector<int32_t> ball(64), pos(64), s2(64), le2(64);
    // A fresh stamp is needed, as the shell walk has just marked these tetrahedra in the same
    // array.
    const int nb = Geo_GetVertexBall3d(c.a, want[0], ++stamp, m.elem.data(), m.neigh.data(), w.marks.data(), 64,
                                       ball.data(), pos.data());
    const int n2 = Geo_GetEdgeShellFromBall3d(m.elem.data(), c.a, c.b, nb, ball.data(), 64, s2.data(), le2.data());
    // Selecting from the ball gives a plain count, without the minus sign for boundary edges.
    EXPECT_EQ(n2, count);
    // The tight capacity: the plain walk gives up, the dynamic one doubles.
    const int tight = std::max(4, count + 2);
    // A shell of 4 gets capacity 6 and the walk returns 0; a single tetrahedron gets the minimum
    // 4, which is enough, so the usual signed result comes back.
    EXPECT_EQ(Geo_GetEdgeShell3d(c.a, c.b, want[0], ++stamp, m.elem.data(), m.neigh.data(), w.marks.data(), tight,
                                 s.data(), le.data(), btet, bfac),
              count + 2 >= 4 ? 0 : n);
    int cap = tight;
    auto* ds = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * std::size_t(cap)));
    auto* dl = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * std::size_t(cap)));
    EXPECT_EQ(Geo_GetEdgeShellDynamic3d(c.a, c.b, want[0], ++stamp, m.elem.data(), m.neigh.data(), w.marks.data(),
                                        &cap, &ds, &dl, btet, bfac),
              n);
    std::free(ds);
    std::free(dl);
  }
  // `ball` is two entries, both tetrahedron 1, for the capacity check at the end.
  std::vector<int32_t> s(64), le(64), ball(2, 1);
  int32_t btet[2], bfac[2];
  const std::vector<int> around = shell_of(14, 1);
  // The lowest tetrahedron not holding edge 14-1. Its number depends on the mesh, so the expected
  // message stops just before it.
  int germ = 1;
  while (std::find(around.begin(), around.end(), germ) != around.end()) ++germ;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Geo_GetEdgeShell3d(14, 1, germ, 99, m.elem.data(), m.neigh.data(), w.marks.data(), 64, s.data(),
                               le.data(), btet, bfac),
            Geo_WalkError);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("  ## ERROR Geo_GetEdgeShell3d: the germ does not contain the edge !!!!\n"
                      "  Edge [14 1] has for germ tetra ",
                      0),
            0u)
      << err;
  testing::internal::CaptureStderr();
  // Room for 1 against a ball of 2 is refused, whatever the shell's real size.
  EXPECT_EQ(Geo_GetEdgeShellFromBall3d(m.elem.data(), 14, 1, 2, ball.data(), 1, s.data(), le.data()), Geo_WalkError);
  EXPECT_TRUE(capture::has(testing::internal::GetCapturedStderr(),
                           "  ## ERROR Geo_GetEdgeShellFromBall3d: the shell size 1 should be at least of the same of "
                           "the given ball 2 !!!"));
}

}  // namespace
