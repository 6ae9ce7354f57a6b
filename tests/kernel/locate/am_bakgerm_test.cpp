/*
 * Checks the searches that place a point on a background mesh: the nearest triangle, boundary
 * vertex or line edge, then the projections onto surfaces and lines, and the turning of inverted
 * components. The cases build a small surface whose answers can be worked out by hand, build
 * octrees over that same surface, and pass both to the routine. The stamps and the counter live in
 * the surface and are handed to the routines along with it. Where a distance can be measured by
 * brute force or by formula, the result is compared with that rather than with a stored value.
 */
#include "kernel/locate/am_bakgerm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fixtures/backloc.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/locate/am_locline.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/topo/am_topo.hpp"

using fixtures::backloc::Octrees;
using fixtures::backloc::Surf;

namespace {

// Results of one triangle search. The numbers start at -1, which differs from both a found
// triangle (1 or more) and none found (0), so an output left unwritten shows up in the checks.
struct FaceGerm {
  int ifac = -1, ipclo = -1, ierro = -1;
  double copro[3] = {}, dist = -1, dist2 = -1, bary[3] = {};
};

// Runs one triangle search with fresh work lists. isurf = 0 accepts any surface, a value from 1
// restricts the search to that reference, and mclof is the capacity of the two lists.
FaceGerm face_germ(Surf& s, const Octrees& o, const double* p, int isurf, int mclof = 100000) {
  std::vector<int> l1(std::size_t(mclof) + 1), l2(std::size_t(mclof) + 1);
  FaceGerm g;
  am_findgermfac_(s.nf, Cols<const double>(s.coord.data(), 3), Cols<const int>(s.faces.data(), 4),
                  Vec1<const int>(s.lfasu.data()), Cols<const double>(s.rface.data(), 3), s.counter, s.stamps(),
                  o.faces(), o.ffa, mclof, l1.data(), l2.data(), 0, isurf, p, g.ifac, g.ipclo, g.copro, g.dist,
                  g.dist2, g.bary, g.ierro);
  return g;
}

// Measures the distance to one given triangle without the octree, so that a loop over the
// triangles gives a reference to hold the search against.
double tri_dist(const Surf& s, int f, const double* p) {
  double d, b[3], q[3];
  int ans, ic = 0;
  isinface2loc_(3, 0, s.coord.data(), &s.faces[std::size_t(f - 1) * 4], &s.rface[std::size_t(f - 1) * 3], p, d, b, q, ans, ic);
  return d;
}

}  // namespace

// A mesh vertex is shared by several triangles and any of them is a right answer, so the test
// fixes the distance and the closest vertex but not the triangle number.
TEST(FaceGerm, SurfacePointsFindTheirTriangle) {
  Surf s = fixtures::backloc::cube_surface(8);
  const Octrees o = fixtures::backloc::build_octrees(s, std::vector<int>(std::size_t(s.np), 1), {});
  for (int v = 1; v <= s.np; ++v) {
    const double* p = &s.coord[std::size_t(v - 1) * 3];
    const FaceGerm g = face_germ(s, o, p, 0);
    ASSERT_EQ(g.ierro, 0);
    ASSERT_GE(g.ifac, 1);
    EXPECT_LT(g.dist, 1e-12);
    EXPECT_EQ(g.dist, g.dist2);
    EXPECT_EQ(g.ipclo, v);  // the vertex itself carries the largest weight
  }
  // Perturbed points: the germ is a real triangle measured at the returned distance, never nearer
  // than the nearest triangle, and on the surface asked for.
  std::mt19937 gen(5);
  // The range reaches 0.1 past the unit cube at both ends, so points fall inside as well as
  // outside the surface.
  std::uniform_real_distribution<double> u(-0.1, 1.1);
  for (int t = 0; t < 200; ++t) {
    const double p[3] = {u(gen), u(gen), u(gen)};
    double best = 1e300;
    for (int f = 1; f <= s.nf; ++f) best = std::min(best, tri_dist(s, f, p));
    // Every third point asks for one surface: t = 0 gives 1, t = 3 gives 4 and t = 6 gives 1
    // again. The other points take any surface.
    const int isurf = t % 3 == 0 ? 1 + t % 6 : 0;
    const FaceGerm g = face_germ(s, o, p, isurf);
    ASSERT_GE(g.ifac, 1);
    EXPECT_NEAR(g.dist, tri_dist(s, g.ifac, p), 1e-15);
    // Only a lower bound, since the nearest triangle of a requested surface may lie farther away
    // than the nearest of all.
    EXPECT_GE(g.dist, best - 1e-15);
    if (isurf >= 1) {
      EXPECT_EQ(s.lfasu[g.ifac - 1], isurf);
    }
  }
}

TEST(FaceGerm, NoTriangleOrNoSurface) {
  Surf s = fixtures::backloc::plane_grid(4);
  const Octrees o = fixtures::backloc::build_octrees(s, std::vector<int>(std::size_t(s.np), 1), {});
  const double p[3] = {1.2, 1.3, 0.4};
  FaceGerm g;
  std::vector<int> l1(10), l2(10);
  // The triangle count is 0 although the arrays and the octree are filled, so the count alone must
  // decide that there is nothing to find.
  am_findgermfac_(0, Cols<const double>(s.coord.data(), 3), Cols<const int>(s.faces.data(), 4),
                  Vec1<const int>(s.lfasu.data()), Cols<const double>(s.rface.data(), 3), s.counter, s.stamps(),
                  o.faces(), o.ffa, 10, l1.data(), l2.data(), 0, 0, p, g.ifac, g.ipclo, g.copro, g.dist, g.dist2,
                  g.bary, g.ierro);
  EXPECT_EQ(g.ifac, 0);
  EXPECT_EQ(g.ierro, 1);
  const FaceGerm h = face_germ(s, o, p, 7);  // a surface the background does not have
  EXPECT_EQ(h.ifac, 0);
  // A missing surface leaves ierro at 0, unlike an empty mesh, so a caller has to look at ifac to
  // know whether a triangle was found.
  EXPECT_EQ(h.ierro, 0);
  // A triangle list too small: the message, and the triangles gathered are still measured.
  testing::internal::CaptureStdout();
  // Two entries cannot hold the triangles around this point. The overflow is reported as a
  // message, not through ierro.
  const FaceGerm k = face_germ(s, o, p, 0, 2);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("increase mclof"), std::string::npos);
  EXPECT_GE(k.ifac, 1);
  EXPECT_EQ(k.ierro, 0);
}

// The 4 x 4 grid has 25 vertices in rows of five, so the vertex at (i, j) has number 1 + i + 5 *
// j; the expected numbers below follow from that.
TEST(PointGerm, NearestBoundaryVertexWithTypeAndNormalTests) {
  Surf s = fixtures::backloc::plane_grid(4);
  // Boundary points: every vertex; type 0 at the four corners, 2 elsewhere; normal +z.
  std::vector<int> lpobb(std::size_t(s.np)), bboni(std::size_t(s.np) * 6, 0);
  std::vector<double> bbonr(std::size_t(s.np) * 5, 0.0);
  for (int v = 1; v <= s.np; ++v) {
    lpobb[std::size_t(v - 1)] = v;
    bboni[std::size_t(v - 1) * 6] = v;
    const double x = s.coord[std::size_t(v - 1) * 3], y = s.coord[std::size_t(v - 1) * 3 + 1];
    bboni[std::size_t(v - 1) * 6 + 3] = ((x == 0 || x == 4) && (y == 0 || y == 4)) ? 0 : 2;
    // The last of the five columns is the z component of the vertex normal.
    bbonr[std::size_t(v - 1) * 5 + 4] = 1.0;
  }
  const Octrees o = fixtures::backloc::build_octrees(s, lpobb, {});
  GermWork work;
  // ttest and ntest switch the type test and the normal test on separately, so each can be checked
  // without the other.
  auto run = [&](int ttest, int ntest, int type, const double* p, const double* n, int& ip, double& d2, int& ierro) {
    am_prjpoin_(ttest, ntest, Cols<const double>(s.coord.data(), 3), Cols<const double>(bbonr.data(), 5),
                Vec1<const int>(lpobb.data()), Cols<const int>(bboni.data(), 6), o.points(), o.fpt, 7, type, p, n,
                ip, d2, ierro, work);
  };
  const double up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
  const double p[3] = {1.1, 2.2, 0.3};
  int ip = -1, ierro = -1;
  double d2 = -1;
  run(0, 0, 0, p, up, ip, d2, ierro);
  EXPECT_EQ(ierro, 0);
  // The nearest vertex to (1.1, 2.2) is (1, 2), number 12. The distance returned is the square,
  // 0.14, including the height of 0.3.
  EXPECT_EQ(ip, 1 + 1 + 5 * 2);
  EXPECT_NEAR(d2, 0.01 + 0.04 + 0.09, 1e-14);
  run(1, 0, 0, p, up, ip, d2, ierro);  // corners only: (0, 4)
  EXPECT_EQ(ierro, 0);
  // Of the corners, (0, 4) is nearest with a square of 1.21 + 3.24 + 0.09 = 4.54, against 6.14 for
  // (0, 0); its number is 1 + 0 + 5 * 4 = 21.
  EXPECT_EQ(ip, 21);
  run(0, 1, 0, p, down, ip, d2, ierro);  // no vertex normal agrees
  EXPECT_EQ(ierro, 1);
  // ip still held 21 from the run before, so the 0 shows that a failed search clears it.
  EXPECT_EQ(ip, 0);
}

TEST(EdgeGerm, NearestLineEdgeEndsAndDegenerateEdges) {
  Surf s;
  for (int i = 0; i <= 4; ++i) s.add_point(i, 0, 0);
  s.add_point(2, 3, 0);  // 6: a zero-length edge (6, 6)
  s.add_point(2, 3, 0);  // 7
  s.finish();
  // Each row holds the two end points and then the neighbouring edge at each end, 0 for none.
  // Edges 1 to 4 form a chain along the x axis, edge i running from x = i - 1 to x = i.
  std::vector<int> edges = {1, 2, 0, 2, 2, 3, 1, 3, 3, 4, 2, 4, 4, 5, 3, 0, 6, 7, 0, 0};
  std::vector<int> ledg = {1, 1, 1, 2, 3};
  const Octrees o = fixtures::backloc::build_octrees(s, std::vector<int>(std::size_t(s.np), 1), edges);
  GermWork work;
  const Cols<const double> xb(s.coord.data(), 3);
  const Cols<const int> ed(edges.data(), 4);
  int ie = -1, ip = -1, ierro = -1;
  double d = -1, q[3], w[2];
  const double p1[3] = {2.5, 0.5, 0};
  am_findgermedg_(5, xb, ed, o.edges(), o.fed, p1, ie, ip, d, q, w, ierro, work);
  EXPECT_EQ(ierro, 0);
  // Edge 3 covers x = 2 to 3, so the foot of (2.5, 0.5) is its midpoint at distance 0.5.
  EXPECT_EQ(ie, 3);
  EXPECT_NEAR(d, 0.5, 1e-15);
  EXPECT_NEAR(w[0] + w[1], 1.0, 1e-15);
  EXPECT_EQ(ip, 3);  // t = 0.5 <= s: the first end
  const double p2[3] = {3.0, 0.0, 0};  // exactly at the end of edges 3 and 4
  am_findgermedg_(5, xb, ed, o.edges(), o.fed, p2, ie, ip, d, q, w, ierro, work);
  EXPECT_EQ(d, 0.0);
  // Edges 3 and 4 are both at distance 0 here, so the edge number is left open and only their
  // shared point 4 is checked.
  EXPECT_EQ(ip, 4);
  // Near the zero-length edge: it measures 1e15, so any listed edge of positive length wins; alone
  // it is still taken.
  const double p3[3] = {2.0, 2.9, 0};
  am_findgermedg_(5, xb, ed, o.edges(), o.fed, p3, ie, ip, d, q, w, ierro, work);
  // The point is 0.1 from the zero-length edge and 2.9 from the chain, so a plain distance to its
  // ends would have chosen edge 5.
  EXPECT_NE(ie, 5);
  EXPECT_LT(d, 1e15);
  const std::vector<int> lone = {6, 7, 0, 0};
  // The octree has to be rebuilt for the shorter list, because the edge numbers it returns refer
  // to the list it was built from; the lone edge is now number 1.
  const Octrees o1 = fixtures::backloc::build_octrees(s, std::vector<int>(std::size_t(s.np), 1), lone);
  am_findgermedg_(1, xb, Cols<const int>(lone.data(), 4), o1.edges(), o1.fed, p3, ie, ip, d, q, w, ierro, work);
  EXPECT_EQ(ie, 1);
  EXPECT_EQ(d, 1e15);
  // Restricted to reference 2: the fourth edge.
  am_findgermedgtopo_(5, xb, ed, Vec1<const int>(ledg.data()), o.edges(), o.fed, 2, p1, ie, ip, d, q, w, ierro, work);
  // Edge 4 starts at (3, 0), which is the closest it comes to (2.5, 0.5): sqrt(0.25 + 0.25).
  EXPECT_EQ(ie, 4);
  EXPECT_NEAR(d, std::sqrt(0.5), 1e-15);
  // No edge at all.
  am_findgermedg_(0, xb, ed, o.edges(), o.fed, p1, ie, ip, d, q, w, ierro, work);
  // As with the triangles, a count of 0 gives an error even though the octree still holds edges.
  EXPECT_EQ(ie, 0);
  EXPECT_EQ(ierro, 1);
}

// Both meshes number their points and triangles alike, so the result can be compared triangle by
// triangle. Only the vertex order of the second cube differs.
TEST(BackOrientation, OnlyTheInvertedComponentIsTurned) {
  using fixtures::backloc::Surf;
  // Two unit-cube surfaces side by side; the background is the same surface with the second cube
  // turned inside out.
  auto two_cubes = [](bool invert_second) {
    Surf a = fixtures::backloc::cube_surface(2), s;
    for (int shift = 0; shift < 2; ++shift) {
      // Taken before the points are added, so it shifts the vertex numbers of this copy past those
      // already in s.
      const int base = s.np;
      for (int v = 0; v < a.np; ++v)
        s.add_point(a.coord[3 * std::size_t(v)] + 3.0 * shift, a.coord[3 * std::size_t(v) + 1],
                    a.coord[3 * std::size_t(v) + 2]);
      for (int f = 0; f < a.nf; ++f) {
        const int* t = &a.faces[4 * std::size_t(f)];
        if (shift == 1 && invert_second)
          s.add_tri(base + t[0], base + t[2], base + t[1], a.lfasu[std::size_t(f)]);
        else
          s.add_tri(base + t[0], base + t[1], base + t[2], a.lfasu[std::size_t(f)]);
      }
    }
    s.finish();
    return s;
  };
  Surf cur = two_cubes(false), back = two_cubes(true);
  const int half = cur.nf / 2;
  // The first triangle of each component. Since the numbering agrees, the same list serves the
  // current mesh and the background.
  const std::vector<int> first = {1, half + 1};
  std::vector<int> comp(std::size_t(back.nf));
  for (int f = 0; f < back.nf; ++f) comp[std::size_t(f)] = f < half ? 1 : 2;
  std::vector<int> germ(std::size_t(back.np), 0), stack(std::size_t(back.nf)), work(std::size_t(back.nf));
  const LocSurface view = back.view();
  int nturned = 0;
  const std::string out = capture::output_of([&] {
    am_backori_(2, Vec1<const int>(first.data()), Cols<const double>(cur.coord.data(), 3),
                Cols<const int>(cur.faces.data(), 4), Vec1<const int>(cur.lfasu.data()), 2,
                Vec1<const int>(first.data()), Vec1<const int>(comp.data()), view, Cols<int>(back.faces.data(), 4),
                Cols<int>(back.fsufa.data(), 4), Vec1<int>(germ.data()), back.counter, back.stamps(), back.nf,
                Vec1<int>(stack.data()), Vec1<int>(work.data()), nturned);
  });
  // Exactly the triangles of one cube are turned; the messages below tell that it was component 2
  // and not component 1.
  EXPECT_EQ(nturned, half) << out;
  EXPECT_TRUE(capture::has(out, "  ## WARNING: AM_BACKORI: RE-ORIENTING BACK MESH            2")) << out;
  EXPECT_FALSE(capture::has(out, "RE-ORIENTING BACK MESH            1")) << out;
  EXPECT_TRUE(capture::has(out, std::to_string(half) + " face(s) reoriented ")) << out;
  // Every background triangle now runs as the current one (same cyclic order).
  for (int f = 0; f < back.nf; ++f) {
    const int* b = &back.faces[4 * std::size_t(f)];
    const int* c = &cur.faces[4 * std::size_t(f)];
    // A triangle may start at another vertex and still run the same way: for (1, 2, 3) this
    // accepts (2, 3, 1) and (3, 1, 2) but not (1, 3, 2). Two matching places are enough, as the
    // three vertices are the same.
    const bool same = (b[0] == c[0] && b[1] == c[1]) || (b[0] == c[1] && b[1] == c[2]) || (b[0] == c[2] && b[1] == c[0]);
    EXPECT_TRUE(same) << f;
  }
  // Different component counts change nothing.
  Surf back2 = two_cubes(true);
  const std::string out2 = capture::output_of([&] {
    am_backori_(2, Vec1<const int>(first.data()), Cols<const double>(cur.coord.data(), 3),
                Cols<const int>(cur.faces.data(), 4), Vec1<const int>(cur.lfasu.data()), 1,
                Vec1<const int>(first.data()), Vec1<const int>(comp.data()), back2.view(),
                Cols<int>(back2.faces.data(), 4), Cols<int>(back2.fsufa.data(), 4), Vec1<int>(germ.data()),
                back2.counter, back2.stamps(), back2.nf, Vec1<int>(stack.data()), Vec1<int>(work.data()), nturned);
  });
  EXPECT_TRUE(capture::has(out2, "  CHEKING CONNECTED COMPONENTS => DEACTIVATED ")) << out2;
  // Compared with a freshly built copy, so a single turned triangle would show.
  EXPECT_EQ(back2.faces, two_cubes(true).faces);
}

namespace {

// The 4 x 4 grid in z = 0, surface 1 for x < 2 and 2 beyond, every vertex a boundary point with
// normal +z: type 2 (reference of its last triangle) except the line x = 2 between the two
// surfaces (type 1, its ends corners of type 0), whose four edges run from y = 0 to y = 4.
struct ProjBack {
  Surf s = fixtures::backloc::plane_grid(4, 2);
  std::vector<int> lpobb, bboni, germ, vstamp, emark = std::vector<int>(4, 0);
  std::vector<double> bbonr;
  std::vector<int> ed, ledg = {1, 1, 1, 1}, hp2ed, lp2ed;
  Octrees o;
  // b and lines refer to the vectors above rather than to copies of their own, so the constructor
  // fills those first and they must not be resized later.
  PrjBack b;
  BackLines lines;
  GermWork work;

  // The grid vertex at (2, j), from 3 at y = 0 to 23 at y = 4.
  static int line_vertex(int j) { return 3 + 5 * j; }

  ProjBack() {
    const std::size_t np = std::size_t(s.np);
    lpobb.resize(np);
    bboni.assign(np * 6, 0);
    bbonr.assign(np * 5, 0.0);
    germ.assign(np, 0);
    vstamp.assign(np, 0);
    for (int f = 1; f <= s.nf; ++f)
      for (int k = 0; k < 3; ++k) germ[std::size_t(s.faces[std::size_t(f - 1) * 4 + k] - 1)] = f;
    for (int v = 1; v <= s.np; ++v) {
      const std::size_t i = std::size_t(v - 1);
      lpobb[i] = v;
      int* r = &bboni[i * 6];
      r[0] = v;
      const double x = s.coord[i * 3], y = s.coord[i * 3 + 1];
      if (x == 2.0) {
        // A point on the line belongs to both surfaces and carries 1 and 2 here, which lets a
        // projection onto either surface start from it.
        r[1] = 1;
        r[2] = 2;
        r[3] = (y == 0.0 || y == 4.0) ? 0 : 1;
        r[4] = 1;
      } else {
        r[1] = r[2] = r[4] = x > 2.0 ? 2 : 1;
        r[3] = 2;
      }
      bbonr[i * 5 + 4] = 1.0;
    }
    for (int j = 1; j <= 4; ++j) {
      // The neighbours along the line are the edges before and after, 0 at the open ends: edge 1
      // is {3, 8, 0, 2} and edge 4 is {18, 23, 3, 0}.
      const int e[4] = {line_vertex(j - 1), line_vertex(j), j - 1, j < 4 ? j + 1 : 0};
      ed.insert(ed.end(), e, e + 4);
    }
    hp2ed.assign(np + 1, 0);
    // Four edges listed at both of their ends need eight entries; two are spare.
    lp2ed.assign(4 * 2 + 2, 0);
    // Needs the edges and the boundary records filled in, and must run before back_lines(), which
    // takes the point-to-edge lists made here.
    setlp2edge_(s.np, s.np, 4, Vec1<const int>(lpobb.data()), Cols<int>(bboni.data(), 6),
                Cols<const int>(ed.data(), 4), int(lp2ed.size()), Vec1<int>(hp2ed.data()), Vec1<int>(lp2ed.data()));
    lines = fixtures::backloc::back_lines(s.np, 4, bboni, lpobb, ed, ledg, hp2ed, lp2ed);
    lines.coorb = Cols<const double>(s.coord.data(), 3);
    // No edges go into the octrees: the projections below start from the nearest vertex found
    // through the point tree.
    o = fixtures::backloc::build_octrees(s, lpobb, {});
    b.surf = s.view();
    b.bbonr = Cols<const double>(bbonr.data(), 5);
    b.lpobb = Vec1<const int>(lpobb.data());
    b.bboni = Cols<const int>(bboni.data(), 6);
    b.germ = Vec1<const int>(germ.data());
    b.oct = o.points();
    b.fr = o.fpt;
  }
};

struct Proj {
  int ifac = -1, ipclo = -1, ierro = -1;
  double copro[3] = {}, bary[3] = {}, dist = -1;
  std::string out;
};

}  // namespace

// The table covers the one-walk and the two-walk variant. In a failing case the message and the
// cleared triangle number are checked; otherwise the projection, its distance and the vertex of
// largest weight.
TEST(SurfaceProjection, FaceEdgeReferenceAndFailures) {
  struct Case {
    const char* what;
    bool reversed_walks;  // the two-walk variant
    double p[3], n[3];
    int iref;
    int ierro;
    double q[3];  // expected projection when ierro is 0
    const char* message;
  };
  // The grid ends at x = 4, so the point at 4.5 lands on the border at (4, 2.2, 0), at a distance
  // of sqrt(0.25 + 0.09). The point at (2.1, 1.4) has its nearest vertex on the line shared by
  // both surfaces, and the requested reference must lead it to surface 2.
  const Case cases[] = {
      {"above a face", false, {1.3, 2.6, 0.5}, {0, 0, 1}, 0, 0, {1.3, 2.6, 0}, nullptr},
      {"beyond an edge", false, {4.5, 2.2, 0.3}, {0, 0, 1}, 0, 0, {4, 2.2, 0}, nullptr},
      {"onto surface 2 from a line vertex", false, {2.1, 1.4, 0.3}, {0, 0, 1}, 2, 0, {2.1, 1.4, 0}, nullptr},
      {"no vertex normal agrees", false, {1.3, 2.6, -0.5}, {0, 0, -1}, 0, 1, {}, "  ## ERROR: AM_PRJSURF \n"},
      {"a surface the background lacks", false, {1.3, 2.6, 0.5}, {0, 0, 1}, 7, 1, {}, "  ## ERROR: AM_PRJSURF \n"},
      {"two walks: reversed normal", true, {1.3, 2.6, -0.5}, {0, 0, -1}, 0, 0, {1.3, 2.6, 0}, nullptr},
      {"two walks: above a face", true, {3.2, 0.7, 0.25}, {0, 0, 1}, 0, 0, {3.2, 0.7, 0}, nullptr},
      {"two walks: no triangle", true, {1.3, 2.6, 0.5}, {0, 0, 1}, 7, 1, {}, " am_surloc: fails "},
  };
  const readers::InDir dir("prjsurf_cases");  // a failed two-walk run writes "germ.meshb"
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so stamps, counter and work lists left by one run cannot affect
    // the next.
    ProjBack pb;
    Proj r;
    testing::internal::CaptureStdout();
    if (c.reversed_walks)
      am_prjsurf0_(pb.b, pb.s.counter, Vec1<int>(pb.vstamp.data()), pb.s.stamps(), 9, c.p, c.n, c.iref, r.ifac,
                   r.ipclo, r.copro, r.bary, r.dist, r.ierro, pb.work);
    else
      am_prjsurf_(pb.b, pb.s.counter, Vec1<int>(pb.vstamp.data()), pb.s.stamps(), 9, c.p, c.n, c.iref, 1, r.ifac,
                  r.ipclo, r.copro, r.bary, r.dist, r.ierro, pb.work);
    // The capture ends before the first ASSERT, which leaves the test on failure; an open capture
    // would get in the way of the next one.
    r.out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.ierro, c.ierro) << r.out;
    if (c.ierro != 0) {
      EXPECT_EQ(r.ifac, 0);
      EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
      // A failing case has no expected projection, so the geometric checks do not apply.
      continue;
    }
    ASSERT_GE(r.ifac, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.copro[i], c.q[i], 1e-12);
    double d2 = 0;
    for (int i = 0; i < 3; ++i) d2 += (c.p[i] - c.q[i]) * (c.p[i] - c.q[i]);
    EXPECT_NEAR(r.dist, std::sqrt(d2), 1e-12);
    // The triangle holds the projection, and ipclo is its vertex of largest weight.
    EXPECT_NEAR(tri_dist(pb.s, r.ifac, c.q), 0.0, 1e-12);
    if (c.iref >= 1) {
      EXPECT_EQ(pb.s.lfasu[std::size_t(r.ifac - 1)], c.iref);
    }
    const int* t = &pb.s.faces[std::size_t(r.ifac - 1) * 4];
    // The comparison is strict, so on equal weights the first vertex is the expected one.
    int jmax = 0;
    for (int j = 1; j < 3; ++j)
      if (r.bary[j] > r.bary[jmax]) jmax = j;
    EXPECT_EQ(r.ipclo, t[jmax]);
  }
}

TEST(SurfaceProjection, FailedRunDoesNotEndTheProcessAndLeavesNoStaleResult) {
  // A vertex germ below 1 everywhere: no walk can start; both variants report and return.
  const readers::InDir dir("prjsurf_nogerm");
  ProjBack pb;
  // b.germ points at this vector, so clearing it in place is enough to take the starting triangle
  // from every vertex.
  std::fill(pb.germ.begin(), pb.germ.end(), 0);
  const double p[3] = {1.3, 2.6, 0.5}, n[3] = {0, 0, 1};
  Proj r;
  testing::internal::CaptureStdout();
  am_prjsurf_(pb.b, pb.s.counter, Vec1<int>(pb.vstamp.data()), pb.s.stamps(), 9, p, n, 0, 0, r.ifac, r.ipclo,
              r.copro, r.bary, r.dist, r.ierro, pb.work);
  EXPECT_EQ(r.ierro, 1);
  // r started at -1, so the zeros and the large distance below were written by the failed run
  // itself.
  EXPECT_EQ(r.ifac, 0);
  EXPECT_EQ(r.ipclo, 0);
  EXPECT_DOUBLE_EQ(r.dist, 1e25);
  am_prjsurf0_(pb.b, pb.s.counter, Vec1<int>(pb.vstamp.data()), pb.s.stamps(), 9, p, n, 0, r.ifac, r.ipclo,
               r.copro, r.bary, r.dist, r.ierro, pb.work);
  r.out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.ierro, 1);
  EXPECT_EQ(r.ifac, 0);
  EXPECT_NE(r.out.find(" am_surloc: fails "), std::string::npos);
  // The two-walk variant writes this file when it fails; it is looked up in the current directory,
  // which is why the InDir is set up at the top of the test.
  EXPECT_TRUE(std::filesystem::exists("germ.meshb"));
}

// A projection onto the line starts from a nearby vertex and moves along the edges at it. The
// cases differ in whether that first vertex must be of the line's type and in whether its normal
// and surfaces fit.
TEST(LineProjection, TypeTestCornersAndFailure) {
  struct Case {
    const char* what;
    int itypetest, itype;
    double p[3], n[3];
    int ref2;
    int ierro, iedge;
    double q[3];
  };
  // Near (2.9, 2.5) the closest vertices have x = 3 and lie off the line, so the search fails
  // without the type test; with it the start is on x = 2 and edge 3, from y = 2 to 3, is reached.
  // In the last two cases the normal opposes every vertex normal, and the corner (2, 0) is
  // accepted for surfaces 1 and 2 but not for 1 and 3.
  const Case cases[] = {
      {"inside an edge", 1, 1, {2.3, 1.5, 0.4}, {0, 0, 1}, 2, 0, 2, {2, 1.5, 0}},
      {"from a surface vertex without the type test", 0, 1, {2.9, 2.5, 0.1}, {0, 0, 1}, 2, 1, 0, {}},
      {"the same with the type test", 1, 1, {2.9, 2.5, 0.1}, {0, 0, 1}, 2, 0, 3, {2, 2.5, 0}},
      {"a corner by its ball, normal opposed", 1, 1, {2.2, 0.3, 0.1}, {0, 0, -1}, 2, 0, 1, {2, 0.3, 0}},
      {"no corner with both surfaces", 1, 1, {2.2, 0.3, 0.1}, {0, 0, -1}, 3, 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjBack pb;
    int iedge = -1, ierro = -1;
    double q[3], w[2], dist = -1;
    testing::internal::CaptureStdout();
    am_prjline_(pb.b, pb.lines, pb.s.counter, Vec1<int>(pb.vstamp.data()), pb.s.stamps(),
                Vec1<int>(pb.emark.data()), c.itypetest, 9, c.itype, c.p, c.n, 1, c.ref2, iedge, q, w, dist, ierro,
                pb.work);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(ierro, c.ierro) << out;
    // Checked for failures too, where the table expects 0.
    EXPECT_EQ(iedge, c.iedge);
    // q and w have no starting value, so they are read only after a successful projection.
    if (c.ierro != 0) continue;
    double d2 = 0;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(q[i], c.q[i], 1e-12);
      d2 += (c.p[i] - c.q[i]) * (c.p[i] - c.q[i]);
    }
    // For the first case the offset is (0.3, 0, 0.4), so the distance is 0.5.
    EXPECT_NEAR(dist, std::sqrt(d2), 1e-12);
    EXPECT_NEAR(w[0] + w[1], 1.0, 1e-12);
  }
}
