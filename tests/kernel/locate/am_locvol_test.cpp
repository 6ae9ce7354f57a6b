/*
 * Checks the routines that locate a point in a tetrahedral mesh: walks from a start tetrahedron
 * through the neighbour table, walks with restarts, a stack search, and a grid that supplies
 * starts. Each case builds a small mesh, wraps it in a Walker and passes the Walker's views, stamp
 * array and counter to the search together with a seeded random generator. Found points go to
 * expect_found, which rebuilds the point from the returned weights instead of comparing with
 * stored tetrahedron numbers. Several cases edit the mesh arrays after the Walker is built; the
 * searches see the edits because the views point into those same arrays.
 */
#include "kernel/locate/am_locvol.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fixtures/patches.hpp"
#include "fixtures/readers.hpp"
#include "support/fatal.hpp"

using fixtures::patch::PatchMesh;

namespace {

// Owns one mesh with the work arrays the searches need, and the views over them. wm holds pointers
// into m's vectors, so values in m may be changed in place, but resizing a vector of m would leave
// wm dangling, and a copied Walker would still look at the source's arrays.
struct Walker {
  PatchMesh m;
  // Stamps of the tetrahedra and of the boundary triangles. They start at 0 and are kept from one
  // search to the next; the counter tells old marks from new ones.
  std::vector<int> tst, fst;
  StampCounter counter;
  WalkMesh wm;
  // The mesh is moved into m before the views are taken in the body, so they point at the member's
  // storage and not at the parameter's.
  explicit Walker(PatchMesh mesh) : m(std::move(mesh)) {
    tst.assign(std::size_t(m.ne), 0);
    // At least one entry, so fs() has real storage behind it even for a mesh without boundary
    // triangles.
    fst.assign(std::size_t(std::max(m.nf, 1)), 0);
    wm.npoin = m.np;
    wm.nface = m.nf;
    wm.nelem = m.ne;
    wm.coord = Cols<const double>(m.coord.data(), 3);
    wm.intmat = m.tets();
    wm.esuel = Cols<const int>(m.esuel.data(), 4);
    wm.bface = m.tris();
    wm.fsufa = m.links();
  }
  Vec1<int> ts() { return Vec1<int>(tst.data()); }
  Vec1<int> fs() { return Vec1<int>(fst.data()); }
  // The four weights are six times the volumes of the parts the point cuts off, so their sum is
  // six times the tetrahedron's volume wherever the point lies. That is why one fixed point serves
  // for each t. The sum is negative for an inverted tetrahedron.
  double six_vol(int t) const {
    double w[4];
    int n = 0, neg[4];
    const double c[3] = {0.25, 0.25, 0.25};
    isinbaktet_(c, wm.coord, wm.intmat.col(t), w, n, neg);
    return w[0] + w[1] + w[2] + w[3];
  }
};

using Search = void (*)(int, const double*, int, const WalkMesh&, Vec1<int>, StampCounter&, WalkRandom&, int&,
                        double*, int&, int&);

// The weights of a found point: all >= 0 to rounding, summing to six times the volume of the
// tetrahedron found, and mixing its vertices back into the point.
void expect_found(const Walker& w, const double* p, int ielem, const double* b) {
  // A failed ASSERT here leaves only this helper; the calling test goes on with its next
  // statement.
  ASSERT_GE(ielem, 1);
  const double v6 = w.six_vol(ielem);
  ASSERT_GT(v6, 0.0);
  double s = 0.0, x[3] = {0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    // The tolerance scales with the volume, because the weights do: a point on a face may get a
    // weight a rounding error below zero.
    EXPECT_GE(b[k], -1e-12 * v6);
    s += b[k];
    // b is indexed from 0, while the mesh views count coordinates, local vertices and vertex
    // numbers from 1.
    for (int a = 0; a < 3; ++a) x[a] += b[k] * w.wm.coord(a + 1, w.wm.intmat(k + 1, ielem));
  }
  EXPECT_NEAR(s, v6, 1e-12);
  // The weights are not normalised, so the mixed point must be divided by their sum before it is
  // compared.
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(x[a] / s, p[a], 1e-12);
}

}  // namespace

TEST(TetWalk, BarycentricTestOnVerticesFacesAndCentroid) {
  Walker w(fixtures::patch::structured_cube(1));
  const int* v = w.wm.intmat.col(1);
  const double* P[4] = {w.wm.coord.col(v[0]), w.wm.coord.col(v[1]), w.wm.coord.col(v[2]), w.wm.coord.col(v[3])};
  const double v6 = w.six_vol(1);
  double c[3], wt[4];
  int n = 0, neg[4];
  // The centroid has four equal weights, a quarter of the sum each.
  for (int a = 0; a < 3; ++a) c[a] = 0.25 * (P[0][a] + P[1][a] + P[2][a] + P[3][a]);
  isinbaktet_(c, w.wm.coord, v, wt, n, neg);
  EXPECT_EQ(n, 0);
  for (double x : wt) EXPECT_NEAR(x, 0.25 * v6, 1e-14);  // 1.5 times the volume each
  // At vertex 2: weight 2 carries the whole sum, the others are 0 and count as inside.
  isinbaktet_(P[1], w.wm.coord, v, wt, n, neg);
  EXPECT_EQ(n, 0);
  EXPECT_NEAR(wt[1], v6, 1e-14);
  // Beyond face 3 (opposite vertex 3): only face 3 is listed.
  double q[3];
  // Starts at the centroid of the face opposite P[2] and steps away from P[2]. In units of v6 the
  // weights there are 1/3, 1/3, 0, 1/3, and the step adds 0.025, 0.025, -0.075, 0.025. Only the
  // third weight becomes negative, so neg holds the single entry 3, counted from 1.
  for (int a = 0; a < 3; ++a) q[a] = (P[0][a] + P[1][a] + P[3][a]) / 3.0 - 0.1 * (P[2][a] - c[a]);
  isinbaktet_(q, w.wm.coord, v, wt, n, neg);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(neg[0], 3);
}

TEST(TetWalk, InsidePointsAreFoundFromAFarStart) {
  Walker w(fixtures::patch::structured_cube(4));
  // Besides interior points, the list has a mesh vertex in the middle, a point on the face z = 0
  // and a corner of the cube. Those belong to more than one tetrahedron or lie on the boundary,
  // and must still count as found.
  const double pts[][3] = {{0.93, 0.11, 0.87}, {0.5, 0.5, 0.5}, {0.25, 0.75, 0.0}, {1.0, 1.0, 1.0}, {0.01, 0.02, 0.99}};
  const Search walks[] = {am_search1_, am_search2_, am_search0_};
  WalkRandom rng(3);
  for (Search s : walks)
    for (const auto& p : pts) {
      // iface and ierr start at -1, so the zeros expected below must have been written by the
      // search.
      int ielem = 0, iface = -1, ierr = -1;
      double b[4];
      const int before = w.counter.value;
      s(1, p, 1, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr);
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(iface, 0);
      // A search must take a new stamp value. Otherwise the marks the previous search left in tst
      // would count as visits of this one.
      EXPECT_GT(w.counter.value, before);
      expect_found(w, p, ielem, b);
    }
  // The same check for q0search_, which also takes the triangle stamps and returns no triangle. It
  // starts from the last tetrahedron instead of the first.
  int start = w.m.ne, ielem = 0, ierr = -1;
  double b[4];
  q0search_(1, pts[0], start, w.wm, w.fs(), w.ts(), w.counter, rng, ielem, b, ierr);
  EXPECT_EQ(ierr, 0);
  expect_found(w, pts[0], ielem, b);
}

TEST(TetWalk, OutsidePointReturnsTheBoundaryTriangleLeft) {
  Walker w(fixtures::patch::structured_cube(3));
  // Only x is outside the unit cube; y and z lie between 0 and 1. The plane x = 1 is therefore the
  // only side of the cube that separates the point from it, whichever way the random choices lead.
  const double p[3] = {1.6, 0.4, 0.55};
  WalkRandom rng(5);
  for (Search s : {Search(am_search1_), Search(am_search2_), Search(am_search0_)}) {
    int ielem = 0, iface = 0, ierr = 0;
    double b[4];
    s(1, p, 1, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr);
    EXPECT_EQ(ierr, 1);
    ASSERT_GE(iface, 1);
    EXPECT_EQ(w.m.lfasu[std::size_t(iface - 1)], 2);  // the face x = 1
    // A bface record has four entries: three vertices, then the tetrahedron behind the triangle.
    // The walk must end in that tetrahedron.
    EXPECT_EQ(ielem, w.m.bface[std::size_t(iface - 1) * 4 + 3]);
  }
  int start = 1, ielem = 0, ierr = 0;
  double b[4];
  q0search_(1, p, start, w.wm, w.fs(), w.ts(), w.counter, rng, ielem, b, ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(TetWalk, InternalSurfaceStopsOneWalkAndNotTheOther) {
  // The second argument adds an internal surface, whose triangles carry the label 7. The point
  // lies in the half beyond it.
  Walker w(fixtures::patch::structured_cube(4, true));
  const double p[3] = {0.9, 0.6, 0.3};
  // A start in the domain x < 1/2.
  int start = 0;
  for (int t = 1; t <= w.m.ne && start == 0; ++t)
    if (w.m.coltet[std::size_t(t - 1)] == 1) start = t;
  WalkRandom rng(11);
  int ielem = 0, iface = 0, ierr = 0;
  double b[4];
  // am_search1_ treats the surface as a wall and returns the triangle it met, as it does on the
  // outer boundary. am_search2_, given the same start, crosses it and finds the host.
  am_search1_(1, p, start, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr);
  EXPECT_EQ(ierr, 1);
  ASSERT_GE(iface, 1);
  EXPECT_EQ(w.m.lfasu[std::size_t(iface - 1)], 7);
  am_search2_(1, p, start, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr);
  EXPECT_EQ(ierr, 0);
  expect_found(w, p, ielem, b);
}

TEST(TetWalk, BadStartsAreRefused) {
  Walker w(fixtures::patch::structured_cube(2));
  const double p[3] = {0.5, 0.5, 0.5};
  WalkRandom rng;
  // The outputs start with values no search would produce here, which shows what a refused start
  // writes: start 0 clears the weights but leaves ielem at 77, while the deleted start further
  // down sets ielem to 0.
  int ielem = 77, iface = 0, ierr = 0;
  double b[4] = {9, 9, 9, 9};
  am_search1_(1, p, 0, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(ielem, 77);
  EXPECT_EQ(b[0], 0.0);
  // A negative first vertex marks a deleted tetrahedron. The change reaches the walk because
  // wm.intmat reads the same array.
  w.m.intmat[0] = -w.m.intmat[0];  // tetrahedron 1 deleted
  am_search2_(1, p, 1, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(ielem, 0);
  am_search2_(1, p, w.m.ne + 1, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(TetWalk, SameSeedSameWalk) {
  // Two separate Walkers, since a search changes its stamps and counter. Sharing one would give
  // the second walk a different starting state.
  Walker a(fixtures::patch::structured_cube(5)), c(fixtures::patch::structured_cube(5));
  const double p[3] = {0.97, 0.88, 0.91};
  WalkRandom ra(42), rc(42);
  int ea = 0, ec = 0, fa = 0, fc = 0, ia = 1, ic = 1;
  double ba[4], bc[4];
  am_search1_(1, p, 1, a.wm, a.ts(), a.counter, ra, ea, ba, fa, ia);
  am_search1_(1, p, 1, c.wm, c.ts(), c.counter, rc, ec, bc, fc, ic);
  EXPECT_EQ(ia, 0);
  EXPECT_EQ(ea, ec);
  EXPECT_EQ(a.tst, c.tst);  // the same tetrahedra were left
  // Equal next draws show that both walks also used the same number of random values, which equal
  // results alone would not prove.
  EXPECT_EQ(ra.uniform(), rc.uniform());
}

TEST(TetWalk, CorruptedNeighbourTableEndsTheWalk) {
  const double p[3] = {0.95, 0.95, 0.95};
  WalkRandom rng(2);
  // Every neighbour entry pointing back at one tetrahedron, then every entry out of range.
  for (int mode = 0; mode < 3; ++mode) {
    Walker w(fixtures::patch::structured_cube(3));
    // In mode 0, i / 4 is the tetrahedron counted from 0, so odd-numbered tetrahedra get neighbour
    // 2 and even-numbered ones get 1: tetrahedra 1 and 2 send the walk back and forth. Mode 1
    // points past the end of the table. In mode 2 all entries are 1, so tetrahedron 1 is its own
    // neighbour.
    for (std::size_t i = 0; i < w.m.esuel.size(); ++i)
      w.m.esuel[i] = mode == 0 ? 1 + int(i / 4 + 1) % 2 : (mode == 1 ? w.m.ne + 9 : 1);
    for (Search s : {Search(am_search1_), Search(am_search2_), Search(am_search0_)}) {
      int ielem = 0, iface = 0, ierr = 0;
      double b[4];
      s(1, p, 1, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr);
      EXPECT_EQ(ierr, 1) << mode;
      // Even after a failure ielem must stay a valid number, so that a caller can index the mesh
      // with it.
      EXPECT_GE(ielem, 1);
      EXPECT_LE(ielem, w.m.ne);
    }
  }
}

TEST(TetWalk, FourNegativeFacesIsAStrangeConfiguration) {
  Walker w(fixtures::patch::structured_cube(1));
  const double p[3] = {0.2, 0.3, 0.1};
  int t = 0;
  double b[4];
  int n = 0, neg[4];
  // Finds the host by testing the tetrahedra one after another, without using the walks under
  // test.
  for (int e = 1; e <= w.m.ne && t == 0; ++e) {
    isinbaktet_(p, w.wm.coord, w.wm.intmat.col(e), b, n, neg);
    if (n == 0) t = e;
  }
  ASSERT_GT(t, 0);
  // Exchanging two vertices reverses the orientation and flips the sign of all four weights. A
  // point strictly inside, with four positive weights, then appears to be beyond all four faces.
  std::swap(w.m.intmat[std::size_t(t - 1) * 4], w.m.intmat[std::size_t(t - 1) * 4 + 1]);  // inverted
  // Inverted, p gives four negative weights only if it is the single host: start there.
  isinbaktet_(p, w.wm.coord, w.wm.intmat.col(t), b, n, neg);
  ASSERT_EQ(n, 4);
  WalkRandom rng;
  int ielem = -5, iface = 0, ierr = 0;
  // Every walk stops the run on it: a caller that retried would report it again and again.
  testing::internal::CaptureStdout();
  EXPECT_THROW(am_search1_(1, p, t, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr), FatalExit);
  const std::string out = testing::internal::GetCapturedStdout();
  // The exception leaves before ielem is written, so the caller's value survives.
  EXPECT_EQ(ielem, -5);
  EXPECT_NE(out.find("  ## ERROR: NEXTTET: STRANGE CONFIGURATION"), std::string::npos);
  EXPECT_NE(out.find("  ## ERROR: UNKNOWN CONFIGURATION, PLEASE REPORT "), std::string::npos);
  EXPECT_THROW(am_search2_(1, p, t, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr), FatalExit);
}

TEST(TetWalk, TraceAndPathFileWhenNotQuiet) {
  Walker w(fixtures::patch::structured_cube(3));
  const double p[3] = {0.9, 0.8, 0.7};
  // Removes a file left by an earlier run, which could otherwise satisfy the checks below.
  std::remove("path.meshb");
  WalkRandom rng;
  int ielem = 0, iface = 0, ierr = 1;
  double b[4];
  testing::internal::CaptureStdout();
  // The first argument is 0 here and 1 in the other tests; with 0 the walk prints its trace and
  // writes path.meshb to the working directory.
  am_search1_(0, p, 1, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
  for (const char* line : {"  am_search : ielem  ", "  am_search : iele0  ", "  am_search : nvisit ", "  % path.meshb CREATED "})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  // The path: the tetrahedra tested, the point as last vertex and as corner, no edge.
  const readers::Kwd v = readers::read_kwd("path.meshb", GmfVertices);
  // All vertices of the mesh are written, not just those of the path, so the point gets the number
  // np + 1. The corner record must refer to that number.
  ASSERT_EQ(v.count, w.m.np + 1);
  for (int a = 0; a < 3; ++a) EXPECT_DOUBLE_EQ(v.reals.back()[std::size_t(a)], p[a]);
  EXPECT_GT(readers::read_kwd("path.meshb", GmfTetrahedra).count, 0);
  const readers::Kwd c = readers::read_kwd("path.meshb", GmfCorners);
  ASSERT_EQ(c.count, 1);
  EXPECT_EQ(c.ints[0][0], w.m.np + 1);
  EXPECT_FALSE(readers::has_kwd("path.meshb", GmfEdges));
}

TEST(TetWalk, RestartWalksGetAroundANotch) {
  // An L-shaped block: the cube of 4^3 cells without its cells at x > 1/2, y > 1/2. Points in one
  // arm, walks started at the far end of the other: the walks with restarts find every point.
  const PatchMesh cube = fixtures::patch::structured_cube(4);
  std::vector<int> tets;
  for (int e = 1; e <= cube.ne; ++e) {
    double c[2] = {0, 0};
    for (int k = 1; k <= 4; ++k)
      for (int a = 0; a < 2; ++a) c[a] += 0.25 * cube.coord[std::size_t(cube.tet(k, e) - 1) * 3 + std::size_t(a)];
    // A tetrahedron lies within one cell, and x = 1/2 and y = 1/2 are cell borders, so its
    // centroid tells on which side the whole cell is. z plays no part because the notch runs
    // through the full height.
    if (c[0] > 0.5 && c[1] > 0.5) continue;
    for (int k = 1; k <= 4; ++k) tets.push_back(cube.tet(k, e));
  }
  Walker w(fixtures::patch::build_patch_mesh(cube.coord, tets, {}));
  const double pts[][3] = {{0.95, 0.45, 0.5}, {0.9, 0.4, 0.1}, {0.8, 0.45, 0.9}};
  // Starts at the far end of the other arm (x < 1/4, y > 3/4).
  std::vector<int> starts;
  for (int e = 1; e <= w.m.ne; ++e) {
    double c[2] = {0, 0};
    for (int k = 1; k <= 4; ++k)
      for (int a = 0; a < 2; ++a) c[a] += 0.25 * w.m.coord[std::size_t(w.m.tet(k, e) - 1) * 3 + std::size_t(a)];
    if (c[0] < 0.25 && c[1] > 0.75) starts.push_back(e);
  }
  WalkRandom rng(9);
  for (int start : starts)
    for (const auto& q : pts) {
      int ielem = 0, iface = 0, ierr = 0;
      double b[4];
      am_search1_(1, q, start, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr);
      // The block is not convex, so a walk heading for the point can run into the notch. Such a
      // failure is accepted here, provided a boundary triangle comes back with it.
      if (ierr != 0) {
        EXPECT_GE(iface, 1);  // a plain walk may only stop at the notch
      }
      am_search0_(1, q, start, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr);
      EXPECT_EQ(ierr, 0) << start;
      if (ierr == 0) expect_found(w, q, ielem, b);
      // The start is passed through a variable of its own, so the loop's start still names the
      // failing case in the message whatever the call does with s.
      int s = start;
      q0search_(1, q, s, w.wm, w.fs(), w.ts(), w.counter, rng, ielem, b, ierr);
      EXPECT_EQ(ierr, 0) << start;
      if (ierr == 0) expect_found(w, q, ielem, b);
    }
}

// The grid's start for a point lies within two cells of the point (clamped into the box), and the
// walk from it finds the same tetrahedron and weights, to the last bit, as the walk from a far start
// for points off the mesh's faces; on a cube and on one flattened a million times along z.
TEST(TetWalk, GridStartsLieNearThePointAndWalksFromThemFindIt) {
  for (double zscale : {1.0, 1e-6}) {
    SCOPED_TRACE(zscale);
    PatchMesh cube = fixtures::patch::structured_cube(6);
    // Only z is scaled, both here and in the query points, so the grid has to choose its cell size
    // for each axis separately.
    for (int v = 0; v < cube.np; ++v) cube.coord[std::size_t(3 * v + 2)] *= zscale;
    Walker w(std::move(cube));
    WalkGrid g;
    // A grid that has not been built matches no mesh.
    EXPECT_FALSE(g.matches(w.wm));
    walk_grid_build(w.wm, g);
    ASSERT_TRUE(g.matches(w.wm));
    const std::size_t cells = std::size_t(g.n[0]) * std::size_t(g.n[1]) * std::size_t(g.n[2]);
    ASSERT_EQ(g.cell.size(), cells);
    EXPECT_GE(cells, 1u);
    // The number of cells is bounded by the number of tetrahedra, which keeps the grid's memory in
    // proportion to the mesh.
    EXPECT_LE(cells, std::size_t(w.m.ne));
    struct Row {
      double x[3];
      bool off_faces;  // strictly inside one tetrahedron
    };
    const Row rows[] = {
        {{0.93, 0.11, 0.87}, true}, {{0.52, 0.47, 0.31}, true}, {{0.07, 0.96, 0.03}, true},
        {{0.5, 0.5, 0.5}, false},   {{1.0, 1.0, 1.0}, false},   {{0.0, 0.25, 0.6}, false},
        {{1.4, 0.2, 0.5}, false},   {{-3.0, -3.0, 9.0}, false},
    };
    WalkRandom rng(11);
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << r.x[0] << " " << r.x[1] << " " << r.x[2]);
      const double p[3] = {r.x[0], r.x[1], r.x[2] * zscale};
      const int s = walk_grid_start(g, p);
      ASSERT_GE(s, 1);
      ASSERT_LE(s, w.m.ne);
      for (int a = 0; a < 3; ++a) {
        double c = 0.0;
        for (int k = 1; k <= 4; ++k) c += 0.25 * w.wm.coord(a + 1, w.wm.intmat(k, s));
        // inv holds the inverse of the cell side. A point outside is measured from the nearest
        // place in the box: x = -3 is compared as g.lo[0]. The two-cell limit applies to the
        // start's centroid on each axis, with a hair of slack for rounding.
        const double side = 1.0 / g.inv[a], at = std::clamp(p[a], g.lo[a], g.lo[a] + double(g.n[a]) * side);
        EXPECT_LE(std::fabs(c - at), 2.0 * side * (1.0 + 1e-12));
      }
      // Testing x is enough, because both outside rows are outside in x (1.4 and -3). Points on x
      // = 0 or x = 1 belong to the mesh and go on.
      if (p[0] > 1.0 || p[0] < 0.0) continue;  // outside the mesh
      int near = 0, far = 0, iface = 0, ierr = -1;
      double bn[4], bf[4];
      am_search1_(1, p, s, w.wm, w.ts(), w.counter, rng, near, bn, iface, ierr);
      ASSERT_EQ(ierr, 0);
      expect_found(w, p, near, bn);
      am_search1_(1, p, w.m.ne, w.wm, w.ts(), w.counter, rng, far, bf, iface, ierr);
      ASSERT_EQ(ierr, 0);
      // A point on a face, edge or vertex has several valid hosts, and the one found may depend on
      // the direction of approach. Only a point strictly inside one tetrahedron must give the same
      // number and identical bits from both starts.
      if (r.off_faces) {
        EXPECT_EQ(near, far);
        EXPECT_EQ(std::memcmp(bn, bf, sizeof bn), 0);
      }
    }
  }
  // No tetrahedra: no cells and no start.
  WalkMesh none;
  WalkGrid g;
  walk_grid_build(none, g);
  EXPECT_TRUE(g.cell.empty());
  const double p[3] = {0, 0, 0};
  // 0 is not a tetrahedron number, and the walks refuse it as a start, so an empty grid leads to
  // an ordinary failure.
  EXPECT_EQ(walk_grid_start(g, p), 0);
  // Another mesh (or the same one grown) is not the grid's.
  Walker a(fixtures::patch::structured_cube(2)), b(fixtures::patch::structured_cube(3));
  walk_grid_build(a.wm, g);
  EXPECT_TRUE(g.matches(a.wm));
  EXPECT_FALSE(g.matches(b.wm));
  // The copy shares a's arrays and differs in the element count alone, which must be enough to
  // break the match.
  WalkMesh grown = a.wm;
  grown.nelem -= 1;
  EXPECT_FALSE(g.matches(grown));
}

TEST(TetWalkOlderForms, EarlierWalkAndStackSearchFindInsidePoints) {
  Walker w(fixtures::patch::structured_cube(4));
  const double pts[][3] = {{0.93, 0.11, 0.87}, {0.5, 0.5, 0.5}, {0.25, 0.75, 0.0}, {1.0, 1.0, 1.0}, {0.01, 0.02, 0.99}};
  WalkRandom rng(4);
  for (const auto& p : pts) {
    int ielem = 0, iface = -1, ierr = -1;
    double b[4];
    am_search_(1, p, 1, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(iface, 0);
    expect_found(w, p, ielem, b);
    int nvisit = 0;
    // Reset, so that the 0 from the walk above cannot pass for the stack search's result.
    ierr = -1;
    // Starts from the last tetrahedron, whereas the walk started from the first. The search keeps
    // no random state and reports how many tetrahedra it visited, at most each one once.
    am_searchstack_(w.wm, w.ts(), w.counter, p, w.m.ne, ielem, b, nvisit, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_GE(nvisit, 1);
    EXPECT_LE(nvisit, w.m.ne);
    expect_found(w, p, ielem, b);
  }
  // No start: a failure, nothing read.
  int ielem = 0, iface = 0, ierr = 0;
  double b[4];
  am_search_(1, pts[0], 0, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(TetWalkOlderForms, StackSearchErrorCodes) {
  Walker w(fixtures::patch::structured_cube(3));
  const double inside[3] = {0.8, 0.2, 0.6}, outside[3] = {1.4, 0.5, 0.5};
  // One row for each outcome: 0 found, 1 unusable start, 2 a boundary face number above the given
  // face count, 3 all tetrahedra tried without success.
  struct Case {
    const char* name;
    const double* p;
    int start;
    int nface;  // the face bound the search is given
    int ierr;
  };
  const Case cases[] = {
      {"found", inside, 1, w.m.nf, 0},
      {"start 0", inside, 0, w.m.nf, 1},
      {"start beyond the table", inside, w.m.ne + 1, w.m.nf, 1},
      {"outside: every tetrahedron tried", outside, 1, w.m.nf, 3},
      {"boundary face beyond the face count", outside, 1, 0, 2},
  };
  for (const Case& c : cases) {
    // The copy reads the same arrays but has its own face count. With 0, the first boundary face
    // the search meets is already beyond the count, and the outside point gives 2 instead of 3.
    WalkMesh m = w.wm;
    m.nface = c.nface;
    int ielem = 0, nvisit = -1, ierr = -1;
    double b[4];
    am_searchstack_(m, w.ts(), w.counter, c.p, c.start, ielem, b, nvisit, ierr);
    EXPECT_EQ(ierr, c.ierr) << c.name;
    EXPECT_LE(nvisit, w.m.ne) << c.name;
  }
  // A deleted start.
  w.m.intmat[0] = -w.m.intmat[0];
  int ielem = 0, nvisit = 0, ierr = 0;
  double b[4];
  am_searchstack_(w.wm, w.ts(), w.counter, inside, 1, ielem, b, nvisit, ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(TetWalkOlderForms, SurfaceRestartsFromAGivenTriangle) {
  Walker w(fixtures::patch::structured_cube(4));
  // The point near the face x = 1; a triangle of that face in its far corner.
  const double p[3] = {0.95, 0.9, 0.85};
  int far = 0;
  // Takes the first triangle labelled 2 whose centroid has y and z below 1/4. The point has y =
  // 0.9 and z = 0.85, so the search has to cross most of the cube from there.
  for (int f = 1; f <= w.m.nf && far == 0; ++f) {
    if (w.m.lfasu[std::size_t(f - 1)] != 2) continue;
    double c[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a) c[a] += w.m.coord[std::size_t(w.m.bface[std::size_t(f - 1) * 4 + std::size_t(k)] - 1) * 3 + std::size_t(a)] / 3;
    if (c[1] < 0.25 && c[2] < 0.25) far = f;
  }
  ASSERT_GT(far, 0);
  WalkRandom rng(6);
  int ielem = 0, ierr = -1;
  double b[4];
  q2search_(1, p, far, w.wm, w.fs(), w.ts(), w.counter, rng, ielem, b, ierr);
  EXPECT_EQ(ierr, 0);
  expect_found(w, p, ielem, b);
  const double out[3] = {1.5, 0.5, 0.5};
  q2search_(1, out, far, w.wm, w.fs(), w.ts(), w.counter, rng, ielem, b, ierr);
  EXPECT_EQ(ierr, 1);
  // Values just outside the range 1 to nf at both ends, and a negative one. Each must be refused
  // before it is used as an index.
  for (int bad : {0, -3, w.m.nf + 1}) {
    ierr = 0;
    q2search_(1, p, bad, w.wm, w.fs(), w.ts(), w.counter, rng, ielem, b, ierr);
    EXPECT_EQ(ierr, 1) << bad;
  }
}

TEST(TetWalkOlderForms, OlderStepTakesTheSameChoicesAndReportsWithoutCount) {
  Walker w(fixtures::patch::structured_cube(2));
  // The step of every tetrahedron toward a far point, with two generators in the same state.
  const double p[3] = {0.99, 0.97, 0.02};
  // Both generators are used side by side through the whole loop. If one form drew more often than
  // the other, the later steps would drift apart and show it.
  WalkRandom ra(8), rb(8);
  std::vector<int> stamp(std::size_t(w.m.ne), 0);
  // 5 is also the stamp passed to both steps, so tetrahedron 1 counts as visited and the others,
  // at 0, do not.
  stamp[0] = 5;  // one neighbour visited
  for (int e = 1; e <= w.m.ne; ++e) {
    double b[4];
    int n = 0, neg[4];
    isinbaktet_(p, w.wm.coord, w.wm.intmat.col(e), b, n, neg);
    // The point is inside this tetrahedron, so there is no face to cross and no step to compare.
    if (n == 0) continue;
    int ea = -1, eb = -1;
    const int na = nexttet2_(e, n, neg, w.wm.esuel, w.m.ne, Vec1<const int>(stamp.data()), 5, ra, ea);
    const int nb = nexttet_(e, n, neg, w.wm.esuel, w.m.ne, Vec1<const int>(stamp.data()), 5, rb, eb);
    EXPECT_EQ(na, nb) << e;
    EXPECT_EQ(ea, eb);
  }
  const int neg[4] = {1, 2, 3, 4};
  int ierr = 0;
  testing::internal::CaptureStdout();
  // The older step reports four negative faces by its message, ierr = 1 and a return value of 0.
  // It does not throw, so the decision to stop is left to its caller.
  EXPECT_EQ(nexttet_(1, 4, neg, w.wm.esuel, w.m.ne, Vec1<const int>(stamp.data()), 5, ra, ierr), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(out, "   ## ERROR: NEXTTET: STRANGE CONFIGURATION\n   PLEASE REPORT \n");
}

TEST(TetWalkOlderForms, EarlierWalkStopsTheRunOnAStrangeConfiguration) {
  Walker w(fixtures::patch::structured_cube(1));
  const double p[3] = {0.2, 0.3, 0.1};
  int t = 0;
  double b[4];
  int n = 0, neg[4];
  for (int e = 1; e <= w.m.ne && t == 0; ++e) {
    isinbaktet_(p, w.wm.coord, w.wm.intmat.col(e), b, n, neg);
    if (n == 0) t = e;
  }
  ASSERT_GT(t, 0);
  // Inverts the host as in the test of the newer walks, so the walk meets four negative weights in
  // its very first tetrahedron.
  std::swap(w.m.intmat[std::size_t(t - 1) * 4], w.m.intmat[std::size_t(t - 1) * 4 + 1]);
  WalkRandom rng;
  int ielem = 0, iface = 0, ierr = 0;
  testing::internal::CaptureStdout();
  EXPECT_THROW(am_search_(1, p, t, w.wm, w.ts(), w.counter, rng, ielem, b, iface, ierr), FatalExit);
  const std::string out = testing::internal::GetCapturedStdout();
  // The weights are printed even though the first argument asks for a quiet run.
  EXPECT_NE(out.find("  bary   "), std::string::npos);
}

TEST(TetWalkOlderForms, StackSearchGetsAroundANotch) {
  // The L-shaped block of the restart test: the exhaustive search needs no restart.
  const PatchMesh cube = fixtures::patch::structured_cube(4);
  std::vector<int> tets;
  for (int e = 1; e <= cube.ne; ++e) {
    double c[2] = {0, 0};
    for (int k = 1; k <= 4; ++k)
      for (int a = 0; a < 2; ++a) c[a] += 0.25 * cube.coord[std::size_t(cube.tet(k, e) - 1) * 3 + std::size_t(a)];
    if (c[0] > 0.5 && c[1] > 0.5) continue;
    for (int k = 1; k <= 4; ++k) tets.push_back(cube.tet(k, e));
  }
  Walker w(fixtures::patch::build_patch_mesh(cube.coord, tets, {}));
  // Two points lie in the arm along x and one in the arm along y, so for many starts the way to a
  // point leads round the notch.
  const double pts[][3] = {{0.95, 0.45, 0.5}, {0.9, 0.4, 0.1}, {0.45, 0.95, 0.9}};
  // Takes a sample of the starts: 1, 38, 75 and so on. The result must not depend on which one is
  // used, because the search goes on through the neighbours until the host turns up.
  for (int start = 1; start <= w.m.ne; start += 37)
    for (const auto& q : pts) {
      int ielem = 0, nvisit = 0, ierr = -1;
      double b[4];
      am_searchstack_(w.wm, w.ts(), w.counter, q, start, ielem, b, nvisit, ierr);
      EXPECT_EQ(ierr, 0) << start;
      if (ierr == 0) expect_found(w, q, ielem, b);
    }
}
