/*
 * Checks how a cavity, the list of tetrahedra around a point, is started, grown and bounded on
 * small cube meshes. The expected tetrahedra come mostly from a plain scan of the element table
 * that does not use the neighbour links. Small helpers read the fixture's flat arrays with numbers
 * counted from 1, place points by their weights in a host and wrap the start routine. Calls within
 * a test share the fixture's lelem, pmark and imark, which carry over from one call to the next.
 */
#include "kernel/cavity/am_volcav.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

using cavfix::Cube;

// Vertex k of tetrahedron e, both counted from 1: e = 3, k = 2 reads entry 2 * 4 + 1 = 9. A first
// vertex of 0 or less marks a deleted tetrahedron.
int tv(const Cube& c, int e, int k) { return c.intmat[std::size_t(e - 1) * 4 + std::size_t(k - 1)]; }
// Link across face k, the one opposite vertex k. A positive value is the neighbouring tetrahedron,
// a negative one is minus the number of a boundary triangle.
int tn(const Cube& c, int e, int k) { return c.esuel[std::size_t(e - 1) * 4 + std::size_t(k - 1)]; }
Cols<const int> tets(const Cube& c) { return {c.intmat.data(), 4}; }
Cols<const int> vois(const Cube& c) { return {c.esuel.data(), 4}; }
Cols<const double> xyz(const Cube& c) { return {c.coord.data(), 3}; }

// Tetrahedra holding every vertex of `verts` (a brute-force scan).
std::set<int> holding(const Cube& c, std::initializer_list<int> verts) {
  std::set<int> s;
  for (int e = 1; e <= c.ne; ++e) {
    if (tv(c, e, 1) <= 0) continue;
    bool all = true;
    for (int v : verts) all = all && findintmatpos_(&c.intmat[std::size_t(e - 1) * 4], v) != 0;
    if (all) s.insert(e);
  }
  return s;
}

// The point a + u (b - a) + v (c - a) + w (d - a) of tetrahedron t, added as a vertex.
int point_in(Cube& c, int t, double u, double v, double w) {
  // Vertex 1 gets the remaining weight 1 - u - v - w, so u + v + w = 1 puts the point on the face
  // opposite it, and v = 0 on the face opposite vertex 3.
  double p[3];
  for (int q = 0; q < 3; ++q) {
    const double a = c.coord[std::size_t(tv(c, t, 1) - 1) * 3 + q];
    p[q] = a + u * (c.coord[std::size_t(tv(c, t, 2) - 1) * 3 + q] - a) +
           v * (c.coord[std::size_t(tv(c, t, 3) - 1) * 3 + q] - a) + w * (c.coord[std::size_t(tv(c, t, 4) - 1) * 3 + q] - a);
  }
  return c.add_point(p[0], p[1], p[2]);
}

// Both outputs begin at -1, so an ierr left unwritten fails its comparison.
struct Cav {
  std::vector<int> list, pos;
  int n = -1, ierr = -1;
};

// The lists get one entry more than the limit mesup. Data pointers are taken at each call, so a
// vertex added just before is seen even if the arrays moved.
Cav initial(Cube& c, int inear, int ip, int mesup = 500, int iverb = 0) {
  Cav r;
  r.list.assign(std::size_t(mesup) + 1, 0);
  r.pos.assign(std::size_t(mesup) + 1, 0);
  inivolcav_(xyz(c), tets(c), vois(c), Vec1<int>(c.lelem.data()), c.imark, mesup, r.n, Vec1<int>(r.list.data()),
             Vec1<int>(r.pos.data()), inear, ip, iverb, r.ierr);
  return r;
}

// A negative n would put the end before the beginning, hence the floor at 0. The set loses order
// and duplicates, so the length and the first entry need checks of their own.
std::set<int> as_set(const Cav& r) { return std::set<int>(r.list.begin(), r.list.begin() + std::max(r.n, 0)); }

// A tetrahedron whose four neighbours are tetrahedra.
int interior_tet(const Cube& c) {
  for (int e = 1; e <= c.ne; ++e) {
    bool in = true;
    for (int k = 1; k <= 4; ++k) in = in && tn(c, e, k) > 0;
    if (in) return e;
  }
  return 0;
}

}  // namespace

TEST(InitialCavity, PositionOfThePointInItsHost) {
  auto c = cavfix::make_cube(3, 16, 0, 0);
  const int h = interior_tet(*c);
  ASSERT_NE(h, 0);
  const int a = tv(*c, h, 1), b = tv(*c, h, 2);
  struct Case {
    double u, v, w;
    int ierr, n;  // n -1: compare with the expected set
    std::set<int> expect;
  };
  // The number of zero weights decides the cavity: one gives the two tetrahedra of a face, two the
  // shell of an edge, three the ball of a vertex. For u = 0.5, v = 1e-11, w = 0 the weights of
  // vertices 3 and 4 count as zero, which leaves the edge (1, 2). The limits differ by face: 5e-6
  // past the face opposite vertex 1 is accepted, while u = -1e-8 is refused.
  const Case cases[] = {
      {0.25, 0.25, 0.25, 0, 1, {h}},                       // inside
      {0.3, 0.3, 0.4, 0, 2, {h, tn(*c, h, 1)}},            // on the face opposite vertex 1
      {0.3, 0.3, 0.4 + 1e-7, 0, 2, {h, tn(*c, h, 1)}},     // slightly beyond it, counted on it
      {0.0, 0.4, 0.3, 0, 2, {h, tn(*c, h, 2)}},            // on the face opposite vertex 2
      {-1e-8, 0.4, 0.3, 6, 0, {}},                         // beyond that face by more than 1e-10
      {0.3, 0.3, 0.4 + 5e-6, 0, 2, {h, tn(*c, h, 1)}},     // 5e-6 beyond face 1: still on it
      {0.3, 0.3, 0.4 + 2e-5, 6, 0, {}},                    // 2e-5 beyond it: outside
      {0.5, 0.5, 0.4, 6, 0, {}},                           // far beyond it: outside
      {0.5, 1e-11, 0.0, 0, -1, holding(*c, {a, b})},       // on the edge (1, 2): its shell
      {1.0, 0.0, 1e-12, 0, -1, holding(*c, {b})},          // at vertex 2: its ball
      {0.0, 0.0, 0.0, 0, -1, holding(*c, {a})},            // at vertex 1
      {0.7, 0.7, 0.2, 6, 0, {}},                           // outside
  };
  for (const Case& k : cases) {
    const int ip = point_in(*c, h, k.u, k.v, k.w);
    const Cav r = initial(*c, h, ip);
    SCOPED_TRACE(testing::Message() << k.u << " " << k.v << " " << k.w);
    EXPECT_EQ(r.ierr, k.ierr);
    if (k.n >= 0) {
      EXPECT_EQ(r.n, k.n);
    }
    EXPECT_EQ(as_set(r), k.expect);
    if (r.n > 0) {
      EXPECT_EQ(r.list[0], h);
    }
  }
}

TEST(InitialCavity, BoundaryFaceInvalidHostsAndFlatHost) {
  auto c = cavfix::make_cube(2, 8, 0, 0);
  // A tetrahedron with a boundary face k: the point on that face.
  int h = 0, k = 0;
  for (int e = 1; e <= c->ne && h == 0; ++e)
    for (int q = 1; q <= 4 && h == 0; ++q)
      if (tn(*c, e, q) < 0) h = e, k = q;
  // One weight per vertex; clearing entry k moves the point to face k. With k = 3 the weights are
  // 1/3, 1/3, 0, 1/3, and point_in gets the last three as u, v, w.
  double bary[4] = {1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3};
  bary[k - 1] = 0.0;
  const int ip = point_in(*c, h, bary[1], bary[2], bary[3]);
  const Cav r = initial(*c, h, ip);
  // Code 12 still comes with a filled list: the host, then a value of 0 or less where the
  // neighbour would stand.
  EXPECT_EQ(r.ierr, 12);
  EXPECT_EQ(r.n, 2);
  EXPECT_EQ(r.list[0], h);
  EXPECT_LE(r.list[1], 0);
  // A point number or a host below 1, a deleted host, a list too small.
  EXPECT_EQ(initial(*c, h, 0).ierr, 1);
  EXPECT_EQ(initial(*c, 0, ip).ierr, 1);
  EXPECT_EQ(initial(*c, -3, ip).ierr, 1);
  // The same point needs two entries, so a limit of 1 gives code 3 instead of 12.
  EXPECT_EQ(initial(*c, h, ip, 1).ierr, 3);
  // This point has to be made before the host is deleted: point_in reads the host's first vertex,
  // and a 0 there would index before the coordinates.
  const int in = point_in(*c, h, 0.2, 0.2, 0.2);
  c->intmat[std::size_t(h - 1) * 4] = 0;
  EXPECT_EQ(initial(*c, h, in).ierr, 2);
  // With a live host, point 0 gave code 1; here the deleted host takes precedence.
  EXPECT_EQ(initial(*c, h, 0).ierr, 2);
  // A flat host.
  const double flat[15] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0.2, 0.2, 0};
  // All four vertices have z = 0, so the edges (1,0,0), (0,1,0) and (1,1,0) are dependent and the
  // determinant is 0.
  const int ft[4] = {1, 2, 3, 4}, fv[4] = {-1, -1, -1, -1};
  std::vector<int> lelem(2, 0), list(4), pos(4);
  // n starts at 9, so the 0 checked below must have been written by the failing call.
  int imark = 0, n = 9, ierr = 0;
  testing::internal::CaptureStdout();
  inivolcav_(Cols<const double>(flat, 3), Cols<const int>(ft, 4), Cols<const int>(fv, 4), Vec1<int>(lelem.data()),
             imark, 3, n, Vec1<int>(list.data()), Vec1<int>(pos.data()), 1, 5, 1, ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 5);
  EXPECT_EQ(n, 0);
  EXPECT_NE(out.find("---------- COULD NOT INVERT MATRIX inivolcav"), std::string::npos);
}

TEST(InitialCavity, VerbosePointOutsideTheHostWritesItsMesh) {
  auto c = cavfix::make_cube(1, 2, 0, 0);
  // A file left by an earlier run would satisfy the check for a written mesh.
  std::remove("inear.meshb");
  const int ip = point_in(*c, 1, 0.9, 0.9, 0.9);
  testing::internal::CaptureStdout();
  const Cav r = initial(*c, 1, ip, 50, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.ierr, 6);
  EXPECT_EQ(r.n, 0);
  for (const char* line : {"POINT DOES NOT SEEM TO BE IN INEAR !!!", " ipins, inear", " intmat:",
                           " u(1->2),v(1->3),w(1->4)", " det, zero, one", " u+v+w, det - ()", " det 2, det 3"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  std::FILE* f = std::fopen("inear.meshb", "rb");
  EXPECT_NE(f, nullptr);
  if (f != nullptr) std::fclose(f);
  // Quiet by default.
  testing::internal::CaptureStdout();
  initial(*c, 1, ip);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(InitialCavity, BallAndShellAsCavities) {
  auto c = cavfix::make_cube(2, 0, 0, 0);
  const int centre = c->vid(1, 1, 1), corner = c->vid(2, 2, 2);
  int germ = *holding(*c, {centre}).begin();
  std::vector<int> list(100), pos(100);
  int n = 0, ierr = -1;
  // The germ must hold the vertex, and for the edge in the next call both of its ends; the rest of
  // the ball or shell is gathered from there.
  inivolcav0_(tets(*c), vois(*c), Vec1<int>(c->lelem.data()), c->imark, centre, germ, 100, n, Vec1<int>(list.data()),
              Vec1<int>(pos.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::set<int>(list.begin(), list.begin() + n), holding(*c, {centre}));
  germ = *holding(*c, {centre, corner}).begin();
  inivolcav1_(tets(*c), vois(*c), Vec1<int>(c->lelem.data()), c->imark, centre, corner, germ, 100, n,
              Vec1<int>(list.data()), Vec1<int>(pos.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::set<int>(list.begin(), list.begin() + n), holding(*c, {centre, corner}));
  // A germ without the vertex.
  const int away = *holding(*c, {c->vid(0, 0, 0)}).begin();
  testing::internal::CaptureStdout();
  inivolcav0_(tets(*c), vois(*c), Vec1<int>(c->lelem.data()), c->imark, c->vid(2, 2, 2), away, 100, n,
              Vec1<int>(list.data()), Vec1<int>(pos.data()), ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(ierr, 0);
  EXPECT_NE(out.find("  ## ERROR: INIVOLCAV0: BALL3 FAILS "), std::string::npos);
}

TEST(CavityGrowth, FlaggedNeighboursJoinTheCavity) {
  auto c = cavfix::make_cube(2, 0, 0, 0);
  std::vector<int> flag(std::size_t(c->np), 0);
  // Vertices in the half x <= 1 are flagged. A tetrahedron is expected only with all four vertices
  // flagged, so one that merely touches the plane x = 1 from the other side stays out.
  for (int v = 1; v <= c->np; ++v) flag[std::size_t(v - 1)] = c->coord[std::size_t(v - 1) * 3] <= 1.0 ? 1 : 0;
  std::set<int> half;
  for (int e = 1; e <= c->ne; ++e) {
    bool all = true;
    for (int k = 1; k <= 4; ++k) all = all && flag[std::size_t(tv(*c, e, k) - 1)] == 1;
    if (all) half.insert(e);
  }
  ASSERT_EQ(half.size(), 24u);
  std::vector<int> list(100, 0);
  list[0] = *half.begin();
  int n = 1, ierr = -1;
  extcavremcst_(tets(*c), vois(*c), Vec1<int>(c->lelem.data()), c->imark, Vec1<const int>(flag.data()), 100, n,
                Vec1<int>(list.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::set<int>(list.begin(), list.begin() + n), half);
  struct Case {
    int first, n, mesup, ierr;
  };
  // Code 2 is a list already full on entry, code 3 one that fills up during growth (24 needed,
  // room for 5), and code 1 an invalid first entry.
  for (const Case k : {Case{*half.begin(), 1, 1, 2}, Case{*half.begin(), 1, 5, 3}, Case{0, 1, 5, 1}}) {
    list.assign(100, 0);
    list[0] = k.first;
    n = k.n;
    extcavremcst_(tets(*c), vois(*c), Vec1<int>(c->lelem.data()), c->imark, Vec1<const int>(flag.data()), k.mesup,
                  n, Vec1<int>(list.data()), ierr);
    EXPECT_EQ(ierr, k.ierr);
    EXPECT_LE(n, k.mesup);
  }
}

TEST(CavityGrowth, BallsOfPointsToRemoveOnTheCavityBoundary) {
  auto c = cavfix::make_cube(2, 0, 0, 0);
  const int centre = c->vid(1, 1, 1);
  std::vector<int> base(std::size_t(c->np), 0);
  // Each vertex gets one tetrahedron that holds it, the last in the scan.
  for (int e = 1; e <= c->ne; ++e)
    for (int k = 1; k <= 4; ++k) base[std::size_t(tv(*c, e, k) - 1)] = e;
  const int h = *holding(*c, {centre, c->vid(2, 2, 2)}).begin();  // without the corner (0, 0, 0)
  std::vector<int> lrem = {centre, c->vid(0, 0, 0)}, list(200, 0), pos(200, 0), col(4, 0);
  // lrem is captured by reference, so the edits to it between runs take effect. n goes in as the
  // size of the given cavity and comes out as the grown size.
  auto run = [&](std::vector<int> cav, int nrem, int mcol, int& n, int& ncol, int& ierr) {
    std::copy(cav.begin(), cav.end(), list.begin());
    n = int(cav.size());
    extcavrempts_(tets(*c), vois(*c), Vec1<const int>(base.data()), Vec1<int>(c->lelem.data()),
                  Vec1<int>(c->pmark.data()), c->imark, nrem, Vec1<const int>(lrem.data()), 200, n,
                  Vec1<int>(list.data()), Vec1<int>(pos.data()), mcol, ncol, Vec1<int>(col.data()), ierr);
  };
  int n = 0, ncol = -1, ierr = -1;
  run({h}, 2, 4, n, ncol, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ncol, 1);  // the corner (0,0,0) is not on the faces of h
  EXPECT_EQ(col[0], centre);
  EXPECT_EQ(list[0], h);
  EXPECT_EQ(std::set<int>(list.begin(), list.begin() + n), holding(*c, {centre}));
  EXPECT_EQ(n, 24);
  // An empty cavity: nothing collected, the mark moved on by two.
  const int m0 = c->imark;
  run({}, 2, 4, n, ncol, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ncol, 0);
  EXPECT_EQ(c->imark, m0 + 2);
  // Errors: no room for collected points, an invalid listed point, an invalid cavity entry.
  run({h}, 2, 0, n, ncol, ierr);
  EXPECT_EQ(ierr, 3);
  lrem[1] = 0;
  run({h}, 2, 4, n, ncol, ierr);
  EXPECT_EQ(ierr, 1);
  // The valid point is put back, so that code 2 can only come from the 0 in the cavity.
  lrem[1] = c->vid(0, 0, 0);
  run({h, 0}, 2, 4, n, ncol, ierr);
  EXPECT_EQ(ierr, 2);
}

TEST(CavityBoundary, TrianglesFacesAndPoints) {
  auto c = cavfix::make_cube(3, 0, 0, 0);
  const int in = interior_tet(*c);
  int bt = 0;
  for (int e = 1; e <= c->ne && bt == 0; ++e) {
    int nb = 0;
    for (int k = 1; k <= 4; ++k) nb += tn(*c, e, k) < 0 ? 1 : 0;
    if (nb == 1) bt = e;
  }
  ASSERT_NE(bt, 0);
  struct Case {
    std::vector<int> cav;
    int mpair;
    int ierr, nfac, npair, npts;
  };
  // A lone tetrahedron has four faces, split between triangles and pairs: 0 + 4 inside, 1 + 3 at
  // the boundary. With room for 2 pairs the code is 2 and npair stops at 2, yet all four points
  // are still counted.
  const Case cases[] = {{{in}, 10, 0, 0, 4, 4}, {{bt}, 10, 0, 1, 3, 4}, {{in}, 2, 2, 0, 2, 4}};
  for (const Case& k : cases) {
    std::vector<int> fac(10), pts(10), pairs(20);
    int nfac = -1, npair = -1, npts = -1, ierr = -1;
    bryvolcav_(tets(*c), vois(*c), Vec1<int>(c->lelem.data()), Vec1<int>(c->pmark.data()), c->imark, int(k.cav.size()),
               Vec1<const int>(k.cav.data()), 10, nfac, Vec1<int>(fac.data()), k.mpair, npair, Cols<int>(pairs.data(), 2),
               10, npts, Vec1<int>(pts.data()), ierr);
    EXPECT_EQ(ierr, k.ierr);
    EXPECT_EQ(nfac, k.nfac);
    EXPECT_EQ(npair, k.npair);
    EXPECT_EQ(npts, k.npts);
    for (int i = 0; i < npair; ++i) {
      // A pair is (face, tetrahedron): the cavity's own tetrahedron stands second, and across the
      // face lies another tetrahedron.
      EXPECT_EQ(pairs[std::size_t(2 * i + 1)], k.cav[0]);
      EXPECT_GT(tn(*c, k.cav[0], pairs[std::size_t(2 * i)]), 0);
    }
    // Triangles come back as positive numbers, while the link table holds them negated: a link of
    // -7 matches an entry 7.
    for (int i = 0; i < nfac; ++i) EXPECT_EQ(-tn(*c, k.cav[0], 1) == fac[std::size_t(i)] ||
                                             -tn(*c, k.cav[0], 2) == fac[std::size_t(i)] ||
                                             -tn(*c, k.cav[0], 3) == fac[std::size_t(i)] ||
                                             -tn(*c, k.cav[0], 4) == fac[std::size_t(i)], true);
  }
}
