// Imposed distances: the front over flagged triangles and the one over all triangles by walks, one
// point against one triangle, the surface gradient, and the distances to lines.
#include "metric/am_impdist.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/topo/am_elsup.hpp"
#include "metric/am_walldist.hpp"

using fixtures::patch::PatchMesh;

namespace {

// Only the z coordinate is read, so the tent's base triangle gets 5, and the tests pass 5 as
// `wall` to flag it.
int ref_by_height(const double* c) { return std::fabs(c[2]) < 1e-12 ? 5 : 1; }

// A tetrahedral mesh with its triangles' normals, flags (1 on reference `wall`), stamps and the
// outputs of the fronts.
struct Front {
  // Vertex, triangle and tetrahedron numbers start at 1, while the vectors start at 0. That is why
  // v - 1 and f - 1 appear wherever a number becomes an index.
  PatchMesh m;
  std::vector<double> nrm, dist, loc;
  std::vector<int> flag, pmark, fmark, closest, esup1, esup2;
  StampCounter counter;
  int nesup = 0;
  Front(PatchMesh mesh, int wall) : m(std::move(mesh)) {
    nrm.assign(3 * std::size_t(m.nf), 0.0);
    flag.assign(std::size_t(m.nf), 0);
    for (int f = 1; f <= m.nf; ++f) {
      // Each normal takes three doubles from 3 * (f - 1), so triangle 2 writes entries 3 to 5. The
      // distance calls later read them back in the same layout.
      gnorfa_(m.np, xyz(), m.tris().col(f), &nrm[3 * std::size_t(f - 1)]);
      flag[std::size_t(f - 1)] = m.lfasu[std::size_t(f - 1)] == wall ? 1 : 0;
    }
    pmark.assign(std::size_t(m.np), 0);
    fmark.assign(std::size_t(m.nf), 0);
    // The -1 in closest and dist is neither a triangle number, nor the 0 of an unreached point,
    // nor a distance, so an entry that a front fails to write shows up in the checks.
    closest.assign(std::size_t(m.np), -1);
    dist.assign(std::size_t(m.np), -1.0);
    loc.assign(3 * std::size_t(m.np), 0.0);
    counter.attach(pmark.data(), &m.np);
    counter.attach(fmark.data(), &m.nf);
    esup2.assign(std::size_t(m.np) + 2, 0);
    // The count has to run before the next line, because the nesup it returns sets the length of
    // esup1.
    fcntsup1_(4, 4, m.ne, 0, m.np + 1, m.intmat.data(), esup2.data(), nesup);
    esup1.assign(std::size_t(nesup) + 1, 0);
  }
  Cols<const double> xyz() const { return Cols<const double>(m.coord.data(), 3); }
  const double* x(int v) const { return &m.coord[3 * std::size_t(v - 1)]; }
  // The views are built on this object's own vectors, so the result is valid only until one of
  // them is resized. walks() therefore builds it anew on each call.
  LocSurface surface() const {
    LocSurface s;
    s.npoin = m.np, s.nface = m.nf, s.coord = xyz(), s.faces = m.tris(), s.fsufa = m.links();
    s.lfasu = Vec1<const int>(m.lfasu.data());
    s.rface = Cols<const double>(nrm.data(), 3);
    return s;
  }
  int flagged(std::string* out = nullptr) {
    // Starting at -1 keeps a status that was never set apart from the two values the tests expect,
    // 0 for success and 1 when nothing was seeded.
    int status = -1;
    const std::string o = capture::output_of([&] {
      // xyz() is passed twice, once with the tetrahedra and once with the triangles, because here
      // the surface uses the same vertices as the mesh it bounds.
      impdistsrf0_(3, 4, m.np, m.ne, nesup, nesup, xyz(), m.tets(), 0, 0, m.nf, xyz(), Vec1<const int>(m.base.data()),
                   m.tris(), 0, Cols<const double>(nrm.data(), 3), counter, Vec1<int>(pmark.data()),
                   Vec1<int>(fmark.data()), Vec1<const int>(flag.data()), Vec1<double>(dist.data()),
                   Cols<double>(loc.data(), 3), Vec1<int>(closest.data()), Vec1<int>(esup1.data()),
                   Vec1<int>(esup2.data()), status);
    });
    if (out) *out = o;
    return status;
  }
  int walks(std::string* out = nullptr) {
    int status = -1;
    const LocSurface s = surface();
    const std::string o = capture::output_of([&] {
      // No flags are passed, so every triangle can be the nearest. The marks and outputs are the
      // ones flagged() uses, and a second run overwrites the first one's results.
      impdistsrf_(m.np, m.ne, nesup, xyz(), m.tets(), s, Vec1<const int>(m.base.data()), counter,
                  Vec1<int>(pmark.data()), Vec1<int>(fmark.data()), Vec1<double>(dist.data()),
                  Cols<double>(loc.data(), 3), Vec1<int>(closest.data()), Vec1<int>(esup1.data()),
                  Vec1<int>(esup2.data()), status);
    });
    if (out) *out = o;
    return status;
  }
  // Measures vertex v against triangle f directly, without any front, as the reference for
  // expect_consistent. The weights, foot and case numbers are dropped.
  double to_face(int f, int v) const {
    double d = 0, w[3], q[3];
    int inside = 0, icase = 0;
    distface_(3, m.np, xyz(), m.tris().col(f), &nrm[3 * std::size_t(f - 1)], x(v), d, w, q, inside, icase);
    return d;
  }
  // Every reached point holds the distance to its own triangle, never below the distance to the
  // nearest triangle allowed (flag 1, or every triangle with `all`).
  void expect_consistent(bool all) const {
    for (int v = 1; v <= m.np; ++v) {
      const int f = closest[std::size_t(v - 1)];
      // Triangle 0 means the point was not reached, so there is no triangle to measure against.
      // Tests that expect such points check their distances separately.
      if (f == 0) continue;
      EXPECT_NEAR(dist[std::size_t(v - 1)], to_face(f, v), 1e-12) << "vertex " << v;
      // Stays at 1e300 if no triangle is allowed, which would make the check below fail for any
      // point claimed as reached.
      double best = 1e300;
      for (int g = 1; g <= m.nf; ++g)
        if (all || flag[std::size_t(g - 1)] == 1) best = std::min(best, to_face(g, v));
      // The bound is one-sided: a front may settle on a triangle that is not the nearest and still
      // pass. Tests that need the exact minimum compare against a known value.
      EXPECT_GE(dist[std::size_t(v - 1)], best - 1e-12) << "vertex " << v;
    }
  }
};

// Two tetrahedra on a large triangle of the plane z = 0, the first apex above its interior, and a
// third tetrahedron apart from them.
PatchMesh tent() {
  // The foot of vertex 4 is (0.5, 0.5, 0), inside the base since 0.5 + 0.5 < 3. Vertex 5 at (3, 3,
  // 1.5) has its foot outside, so its nearest base point is (1.5, 1.5, 0) on the slanted side,
  // about 2.6 away.
  std::vector<double> xyz = {0, 0, 0, 3, 0, 0, 0, 3, 0, 0.5, 0.5, 1, 3, 3, 1.5,
                             10, 10, 10, 11, 10, 10, 10, 11, 10, 10, 10, 11};
  // The second tetrahedron shares face 2, 3, 4 with the first, which connects vertex 5 to the
  // base. The third shares no vertex with them.
  std::vector<int> tets = {1, 2, 3, 4, 2, 3, 4, 5, 6, 7, 8, 9};
  return fixtures::patch::build_patch_mesh(xyz, tets, {1, 1, 1}, ref_by_height);
}

}  // namespace

TEST(ImposedDistance, OneFlaggedTriangleMeasuresTheTentAndLeavesTheRestFar) {
  Front fr(tent(), 5);
  // The expected distances below hold only if the base is the single flagged triangle, so the test
  // stops here otherwise.
  ASSERT_EQ(std::count(fr.flag.begin(), fr.flag.end(), 1), 1);
  // An extra vertex in no tetrahedron.
  fr.m.coord.insert(fr.m.coord.end(), {1, 1, 1});
  // Germ tetrahedron 0 says that no tetrahedron contains the new vertex.
  fr.m.base.push_back(0);
  fr.m.np += 1;
  fr.pmark.push_back(0), fr.closest.push_back(-1), fr.dist.push_back(-1);
  fr.loc.insert(fr.loc.end(), {0, 0, 0});
  // np has grown from 9 to 10, so the counts are taken again on a zeroed array of 12 entries, and
  // esup1 is sized from the new nesup.
  fr.esup2.assign(std::size_t(fr.m.np) + 2, 0);
  fcntsup1_(4, 4, fr.m.ne, 0, fr.m.np + 1, fr.m.intmat.data(), fr.esup2.data(), fr.nesup);
  fr.esup1.assign(std::size_t(fr.nesup) + 1, 0);
  std::string out;
  EXPECT_EQ(fr.flagged(&out), 0);
  EXPECT_TRUE(capture::has(out, " nhefa ")) << out;
  EXPECT_DOUBLE_EQ(fr.dist[3], 1.0);  // the apex above the triangle's interior
  fr.expect_consistent(false);
  for (int v = 6; v <= 9; ++v) {  // the separate tetrahedron is never reached
    EXPECT_EQ(fr.dist[std::size_t(v - 1)], kFarDistance);
    EXPECT_EQ(fr.closest[std::size_t(v - 1)], 0);
  }
  // The point (1, 1, 1) lies 1 above the flagged triangle, so this 0 is not a measured distance.
  // expect_consistent accepts it only because closest is 0 for this vertex.
  EXPECT_EQ(fr.dist[9], 0.0);  // in no tetrahedron
}

TEST(ImposedDistance, FrontsOverTheCubeStayConsistent) {
  // The flagged face z = 0: every reached point at its height; the walks over every triangle: at
  // the distance to the nearest face of the cube.
  Front fr(fixtures::patch::structured_cube(3), 5);
  EXPECT_EQ(fr.flagged(), 0);
  fr.expect_consistent(false);
  // The flagged face covers the whole unit square, so the foot of every vertex falls inside it and
  // the distance is simply z.
  for (int v = 1; v <= fr.m.np; ++v) EXPECT_NEAR(fr.dist[std::size_t(v - 1)], fr.x(v)[2], 1e-12) << v;

  std::string out;
  // The walks write into the same dist and closest, so the checks on the flagged front must come
  // before this call.
  EXPECT_EQ(fr.walks(&out), 0) << out;
  fr.expect_consistent(true);
  for (int v = 1; v <= fr.m.np; ++v) {
    const double* x = fr.x(v);
    // The nearest point of a box's surface, seen from inside, lies straight across to one of its
    // six faces. For (1/3, 1/3, 2/3) the minimum is 1/3.
    const double d = std::min({x[0], 1 - x[0], x[1], 1 - x[1], x[2], 1 - x[2]});
    EXPECT_NEAR(fr.dist[std::size_t(v - 1)], d, 1e-12) << v;
  }
}

TEST(ImposedDistance, NoSeedLeavesEveryDistanceFarWithAStatus) {
  // No triangle of the cube carries reference 99, so every flag stays 0 and the front has nothing
  // to start from.
  Front fr(fixtures::patch::structured_cube(1), 99);
  std::string out;
  EXPECT_EQ(fr.flagged(&out), 1);
  EXPECT_TRUE(capture::has(out, " no point found ! on backgroud mesh ! \n  please report \n")) << out;
  for (double d : fr.dist) EXPECT_EQ(d, kFarDistance);
  // Walks with no usable germ (every germ tetrahedron cleared) seed nothing either.
  std::fill(fr.m.base.begin(), fr.m.base.end(), 0);
  // walks() ignores the flags, so wall 99 alone would not stop it; clearing the germs is what
  // takes its seeds away.
  EXPECT_EQ(fr.walks(&out), 1);
  for (double d : fr.dist) EXPECT_EQ(d, kFarDistance);
}

TEST(ImposedDistance, OnePointAgainstOneTriangle) {
  Front fr(tent(), 5);
  // find gives a position from 0, and the + 1 turns it into a triangle number.
  const int f = int(std::find(fr.flag.begin(), fr.flag.end(), 1) - fr.flag.begin()) + 1;
  const double p[3] = {0.5, 0.5, 2.0};
  // The odd starting values let the first call, made with triangle 0, prove that it reports an
  // error and leaves d and found as they were.
  double d = 7, w[3] = {9, 9, 9}, q[3] = {9, 9, 9};
  int found = 4, ierr = 0;
  distsurf0_(fr.xyz(), fr.m.tris(), Cols<const double>(fr.nrm.data(), 3), fr.counter, Vec1<int>(fr.fmark.data()), 0,
             p, d, w, q, found, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(d, 7);
  EXPECT_EQ(found, 4);
  distsurf0_(fr.xyz(), fr.m.tris(), Cols<const double>(fr.nrm.data(), 3), fr.counter, Vec1<int>(fr.fmark.data()), f,
             p, d, w, q, found, ierr);
  // ierr still holds 1 from the call before, so this also shows that a valid triangle number
  // resets it.
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(found, f);
  EXPECT_NEAR(d, 2.0, 1e-14);
  EXPECT_NEAR(q[2], 0.0, 1e-14);
}

namespace {

// A planar grid [0, n]^2 of n^2 squares cut into triangles, with the chained line edges along y = 0.
struct Sheet {
  int n, np, nf, ne;
  std::vector<double> xyz;
  std::vector<int> tri, edges, eflag, germ, pmark, estamp, closest;
  std::vector<double> dist;
  StampCounter counter;
  explicit Sheet(int cells) : n(cells) {
    // Nodes run along x first: with n = 4, node(1, 2) = 1 + 1 + 5 * 2 = 12.
    auto node = [&](int i, int j) { return 1 + i + (n + 1) * j; };
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) xyz.insert(xyz.end(), {double(i), double(j), 0.0});
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and turn the same way.
        // The fourth entry only pads the row to the stride of 4 used by faces().
        tri.insert(tri.end(), {node(i, j), node(i + 1, j), node(i + 1, j + 1), 0});
        tri.insert(tri.end(), {node(i, j), node(i + 1, j + 1), node(i, j + 1), 0});
      }
    // A row holds two vertices, then the neighbour edge across the first and the one across the
    // second, with 0 at an open end. For n = 4 the first row is 1, 2, 0, 2 and the last is 4, 5,
    // 3, 0.
    for (int i = 0; i < n; ++i) edges.insert(edges.end(), {node(i, 0), node(i + 1, 0), i, i + 2 <= n ? i + 2 : 0});
    np = int(xyz.size() / 3), nf = int(tri.size() / 4), ne = n;
    eflag.assign(std::size_t(ne), 1);
    germ.assign(std::size_t(np), 0);
    pmark.assign(std::size_t(np), 0);
    estamp.assign(std::size_t(ne), 0);
    closest.assign(std::size_t(np), -1);
    dist.assign(std::size_t(np), -1);
    counter.attach(pmark.data(), &np);
    counter.attach(estamp.data(), &ne);
    // Needs np, nf and the triangles in place; it gives each vertex one triangle that contains it.
    impdist_gerlin_(np, nf, faces(), Vec1<int>(germ.data()));
  }
  Cols<const double> coord() const { return Cols<const double>(xyz.data(), 3); }
  Cols<const int> faces() const { return Cols<const int>(tri.data(), 4); }
  Cols<const int> ledge() const { return Cols<const int>(edges.data(), 4); }
  int flagged(std::string* out = nullptr) {
    int nesup = 0, status = -1;
    std::vector<int> esup2(std::size_t(np) + 2, 0);
    // Counts three vertices in each row of four, where Front counts all four of a tetrahedron.
    fcntsup1_(3, 4, nf, 0, np + 1, tri.data(), esup2.data(), nesup);
    std::vector<int> esup1(std::size_t(nesup) + 1);
    const std::string o = capture::output_of([&] {
      impdistlin0_(np, nf, nesup, coord(), faces(), coord(), Vec1<const int>(germ.data()), ne, ledge(),
                   Vec1<const int>(eflag.data()), counter, Vec1<int>(pmark.data()), Vec1<int>(estamp.data()),
                   Vec1<double>(dist.data()), Vec1<int>(closest.data()), Vec1<int>(esup1.data()),
                   Vec1<int>(esup2.data()), status);
    });
    if (out) *out = o;
    return status;
  }
};

}  // namespace

TEST(LineDistance, WalksAlongAChain) {
  Sheet s(10);  // vertices 1..11 on the x axis at x = 0..10
  struct Case {
    const char* what;
    double p[3];
    double dist;
    int edge, vert;
  };
  const std::vector<Case> cases = {
      {"foot inside edge [6, 7]", {5.5, 1, 0}, 1.0, 6, 7},  // a tie of the weights: vertex 2
      {"beyond the open end", {14, 3, 0}, 5.0, 10, 11},
      {"before the start", {-3, 4, 0}, 5.0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int edge = 0, vert = 0, ierr = -1;
    double w[2], q[3], d = 0;
    // The start edge lies away from the answer, so the walk must move: down from edge 3 to edge 1
    // for the negative x, and up from edge 1 to edge 6 or 10 for the others.
    const int germ = c.p[0] < 0 ? 3 : 1;
    distline0_(s.coord(), s.ledge(), s.counter, Vec1<int>(s.estamp.data()), c.p, germ, edge, vert, w, q, d, 0, ierr);
    EXPECT_EQ(ierr, 0);
    // Both end cases are 3-4-5 triangles: (14, 3) is 4 past and 3 above the end at x = 10, and
    // (-3, 4) is 3 before and 4 above the origin.
    EXPECT_NEAR(d, c.dist, 1e-12);
    EXPECT_EQ(edge, c.edge);
    EXPECT_EQ(vert, c.vert);
    // The weights still sum to 1 when the nearest point is an end of the chain and not a foot
    // inside an edge.
    EXPECT_NEAR(w[0] + w[1], 1.0, 1e-12);
  }
}

TEST(LineDistance, ClosedChainsAndZeroLengthEdges) {
  // Two edges on the same two vertices, each the other's neighbour across vertex 2: the walk
  // measures each once.
  std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};
  std::vector<int> loop = {1, 2, 2, 2, 1, 2, 1, 1};
  // One stamp per edge. The links of the loop never reach 0, so the walk cannot rely on an open
  // end to stop.
  std::vector<int> estamp(2, 0);
  StampCounter c;
  const int nl = 2;
  c.attach(estamp.data(), &nl);
  const double p[3] = {3, 0, 0};
  int edge = 0, vert = 0, ierr = 0;
  double w[2], q[3], d = 0;
  const std::string out = capture::output_of([&] {
    distline0_(Cols<const double>(xyz.data(), 3), Cols<const int>(loop.data(), 4), c, Vec1<int>(estamp.data()), p, 1,
               edge, vert, w, q, d, 1, ierr);
  });
  EXPECT_EQ(capture::count_of(out, " checking edge "), 2) << out;
  // Both edges span x = 0 to 1, so the point at x = 3 is 2 away from vertex 2.
  EXPECT_NEAR(d, 2.0, 1e-12);
  EXPECT_EQ(vert, 2);

  // A chain through a zero-length edge [3, 4]: the walk passes through it to the foot beyond.
  std::vector<int> chain = {1, 2, 0, 2, 2, 3, 1, 3, 3, 4, 2, 4, 4, 5, 3, 5, 5, 6, 4, 0};
  std::vector<int> st(5, 0);
  const int n5 = 5;
  StampCounter c5;
  c5.attach(st.data(), &n5);
  // Vertices 3 and 4 coincide at x = 2, so edge 3 has no direction to project on. The foot at x =
  // 3.5 lies on edge 5, between x = 3 and 4, and can be reached from edge 1 only across it.
  const double p2[3] = {3.5, 1, 0};
  distline0_(Cols<const double>(xyz.data(), 3), Cols<const int>(chain.data(), 4), c5, Vec1<int>(st.data()), p2, 1, edge,
             vert, w, q, d, 0, ierr);
  EXPECT_NEAR(d, 1.0, 1e-12);
  EXPECT_EQ(edge, 5);
}

TEST(LineDistance, TheSheetFrontGivesTheHeightAndItsGradient) {
  Sheet s(4);
  // A point on no triangle and an isolated triangle far away.
  s.xyz.insert(s.xyz.end(), {50, 50, 0, 60, 60, 0, 61, 60, 0, 60, 61, 0});
  // Uses the old np of 25, giving vertices 27, 28 and 29, so it must come before np is raised.
  // Vertex 26 is left out of every triangle.
  s.tri.insert(s.tri.end(), {s.np + 2, s.np + 3, s.np + 4, 0});
  s.np += 4, s.nf += 1;
  for (auto* v : {&s.germ, &s.pmark, &s.closest}) v->resize(std::size_t(s.np), 0);
  s.dist.resize(std::size_t(s.np), -1);
  // The constructor's germs cover only the first 25 vertices, so they are computed again with the
  // new counts.
  impdist_gerlin_(s.np, s.nf, s.faces(), Vec1<int>(s.germ.data()));
  std::string out;
  EXPECT_EQ(s.flagged(&out), 0) << out;
  const int nsheet = s.np - 4;
  for (int v = 1; v <= nsheet; ++v) {
    // The + 1 picks the y coordinate. The chain runs under the full width of the sheet, so every
    // foot lies on it and the distance equals y.
    EXPECT_NEAR(s.dist[std::size_t(v - 1)], s.xyz[3 * std::size_t(v - 1) + 1], 1e-12) << v;
    EXPECT_GE(s.closest[std::size_t(v - 1)], 1);
  }
  EXPECT_EQ(s.dist[std::size_t(nsheet)], 0.0);  // on no triangle
  for (int v = nsheet + 2; v <= s.np; ++v) {
    EXPECT_EQ(s.dist[std::size_t(v - 1)], kFarDistance);
    EXPECT_EQ(s.closest[std::size_t(v - 1)], 0);
  }

  // Every edge, with the gradient of the distance over its squared length: (0, 1, 0) on the sheet.
  std::fill(s.eflag.begin(), s.eflag.end(), 0);
  // Filled with 9 so that a sheet vertex whose gradient is never written fails the checks below.
  std::vector<double> grad(3 * std::size_t(s.np), 9.0);
  capture::output_of([&] {
    impdist_complin_(s.np, s.nf, s.coord(), s.faces(), s.coord(), Vec1<const int>(s.germ.data()), s.ne, s.ledge(),
                     Vec1<int>(s.eflag.data()), s.counter, Vec1<int>(s.pmark.data()), Vec1<int>(s.estamp.data()),
                     Vec1<double>(s.dist.data()), Cols<double>(grad.data(), 3), Vec1<int>(s.closest.data()));
  });
  // The flags were cleared above, so a full count shows that the routine itself flags every edge.
  EXPECT_EQ(std::count(s.eflag.begin(), s.eflag.end(), 1), s.ne);
  for (int v = 1; v <= nsheet; ++v) {
    EXPECT_NEAR(grad[3 * std::size_t(v - 1)], 0.0, 1e-12) << v;
    // This gradient has length 1, so dividing by the squared length changes nothing here; the
    // SurfaceGradient test uses length 2 to make the division visible.
    EXPECT_NEAR(grad[3 * std::size_t(v - 1) + 1], 1.0, 1e-12) << v;
  }
}

TEST(LineDistance, NoFlaggedEdgeWarnsAndKeepsTheInitialDistances) {
  Sheet s(2);
  std::fill(s.eflag.begin(), s.eflag.end(), 0);
  std::string out;
  EXPECT_EQ(s.flagged(&out), 1);
  EXPECT_TRUE(capture::has(out, "  ## WARNING: NO INTERNAL SURFACE POINTS \n   DISCARDING COMPUTING DISTANCE QUALITY  \n"))
      << out;
  // Sheet fills dist with -1, so the far value shows that the routine sets the distances even when
  // it finds no edge to start from.
  for (double d : s.dist) EXPECT_EQ(d, kFarDistance);
}

TEST(SurfaceGradient, ALinearFieldOnAPlaneAndItsInverseLength) {
  Sheet s(3);
  std::vector<double> f(std::size_t(s.np)), grad(3 * std::size_t(s.np)), weight(std::size_t(s.np));
  for (int v = 1; v <= s.np; ++v) f[std::size_t(v - 1)] = 2.0 * s.xyz[3 * std::size_t(v - 1)];
  gradrcvysurf_(s.np, s.nf, s.faces(), s.coord(), Vec1<const double>(f.data()), Cols<double>(grad.data(), 3),
                Vec1<double>(weight.data()));
  double area = 0;
  for (double w : weight) area += w;
  // The 3 by 3 sheet has 18 triangles of area 0.5, 9 in total, and each is added at three
  // vertices, giving 27.
  EXPECT_NEAR(area, 3.0 * 9.0, 1e-12);  // every triangle's area at each of its three vertices
  // Divides each gradient by its squared length: the field 2x has gradient (2, 0, 0), which
  // becomes (2 / 4, 0, 0) = (0.5, 0, 0), the inverse length in the same direction.
  impdist_invgrad_(s.np, Cols<double>(grad.data(), 3));
  for (int v = 1; v <= s.np; ++v) {
    EXPECT_NEAR(grad[3 * std::size_t(v - 1)], 0.5, 1e-12) << v;
    EXPECT_NEAR(grad[3 * std::size_t(v - 1) + 1], 0.0, 1e-12) << v;
    EXPECT_NEAR(grad[3 * std::size_t(v - 1) + 2], 0.0, 1e-12) << v;
  }
}

TEST(LineDistance, GermArrays) {
  // Vertex 1 in triangles 3 and 7 only: the last one wins.
  std::vector<int> tri = {2, 3, 4, 0, 2, 4, 5, 0, 1, 2, 3, 0, 3, 4, 5, 0, 2, 5, 6, 0, 0, 0, 0, 0, 1, 5, 6, 0};
  std::vector<int> germ(6, -1);
  // The sixth row is all zeros and stands for no triangle, so vertex numbers of 0 must not be used
  // as an index.
  impdist_gerlin_(6, 7, Cols<const int>(tri.data(), 4), Vec1<int>(germ.data()));
  EXPECT_EQ(germ[0], 7);
  // Vertex 3 is in triangles 1, 3 and 4, so 4 remains.
  EXPECT_EQ(germ[2], 4);
  std::vector<int> bconi = {4, 0, 0, 2, 1, 9, 2, 0, 0, 2, 1, 8};
  impdist_gerbklin_(6, 2, Cols<const int>(bconi.data(), 6), Vec1<int>(germ.data()));
  // Each row of six gives its last entry to the vertex in its first: 9 to vertex 4 and 8 to vertex
  // 2. The other entries become 0, so the 7 that vertex 1 held is gone.
  EXPECT_EQ(germ, (std::vector<int>{0, 8, 0, 9, 0, 0}));
}
