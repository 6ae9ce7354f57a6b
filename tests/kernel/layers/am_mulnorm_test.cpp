// Mirrored normal sets, multi-normals at sharp edges, optimal-visibility normals and the most
// visible point of a ball, on small fixtures made here.
#include "kernel/layers/am_mulnorm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/layers/am_blbody.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

// A flat 2 x 2 grid of cells (points 1..9, row by row, z = 0, 8 triangles facing +z) whose middle
// row of edges (y = 0.5) is tagged 4; references 1 (layer wall) but for `other` faces.
struct Roof {
  // The tables hold 1-based numbers, with 0 for none. The leading 0 in edgtg is a filler that
  // makes an edge's number equal its index here, and blcode works the same way: reference 1 has
  // code 1, reference 2 has code 0.
  std::vector<double> coord;
  std::vector<int> faces, neigh, faedg, edgtg = {0}, fref, blcode = {0, 1, 0, -1};
  std::vector<double> fanor;
  BlFaceData d;
  explicit Roof(int other_ref = 1) {
    for (int j = 0; j <= 2; ++j)
      for (int i = 0; i <= 2; ++i) coord.insert(coord.end(), {0.5 * i, 0.5 * j, 0.0});
    auto pt = [](int i, int j) { return 1 + i + 3 * j; };
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        faces.insert(faces.end(), {pt(i, j), pt(i + 1, j), pt(i + 1, j + 1)});
        faces.insert(faces.end(), {pt(i, j), pt(i + 1, j + 1), pt(i, j + 1)});
      }
    const int nf = int(faces.size() / 3);
    neigh.assign(3 * std::size_t(nf), 0), faedg.assign(3 * std::size_t(nf), 0);
    std::map<std::pair<int, int>, std::pair<int, int>> seen;
    for (int f = 0; f < nf; ++f)
      for (int k = 0; k < 3; ++k) {
        // kTriEdge gives 1-based corner positions, hence the -1. a and b are the edge's end points
        // in the order this face runs them.
        const int a = faces[std::size_t(3 * f + kTriEdge[k][0] - 1)], b = faces[std::size_t(3 * f + kTriEdge[k][1] - 1)];
        // All faces turn the same way, so a neighbour runs the shared edge backwards. Looking up
        // {b, a} finds the face that came first, while an edge met once keeps neighbour 0.
        const auto it = seen.find({b, a});
        if (it != seen.end()) {
          const auto [g, kg] = it->second;
          neigh[std::size_t(3 * f + k)] = g + 1, neigh[std::size_t(3 * g + kg)] = f + 1;
          // Both faces must carry one edge number, or the ridge tag would be seen from one side
          // only.
          faedg[std::size_t(3 * f + k)] = faedg[std::size_t(3 * g + kg)];
        } else {
          seen[{a, b}] = {f, k};
          // The exact comparison is sound because 0.5 * 1 has no rounding. It picks edges 4-5 and
          // 5-6.
          const bool ridge = coord[3 * std::size_t(a - 1) + 1] == 0.5 && coord[3 * std::size_t(b - 1) + 1] == 0.5;
          edgtg.push_back(ridge ? kBlEdgeConvex : 0);
          faedg[std::size_t(3 * f + k)] = int(edgtg.size()) - 1;
        }
      }
    fref.assign(std::size_t(nf), 1);
    fref.back() = other_ref;
    for (int f = 0; f < nf; ++f) fanor.insert(fanor.end(), {0.0, 0.0, 1.0});
    // These are views into the vectors above, taken once they have stopped growing. Values may
    // change in place later, but a resize, or a copy of the Roof, would leave d pointing at the
    // old storage.
    d.faces = Cols<const int>(faces.data(), 3), d.neigh = Cols<const int>(neigh.data(), 3);
    d.faedg = Cols<const int>(faedg.data(), 3), d.edgtg = Vec1<const int>(edgtg.data() + 1);
    d.fref = Vec1<const int>(fref.data()), d.blcode = Vec1<const int>(blcode.data() + 1);
    d.fanor = Cols<const double>(fanor.data(), 3);
  }
  Cols<const double> x() const { return Cols<const double>(coord.data(), 3); }
};

// Point records and one normal each (height 0.1 + 0.01 p) for the nine points.
void one_normal_each(BlTables& t) {
  t.allocate(16, 32, 16);
  const Cols<int> lp = t.lplay.c(kBlPlayLd);
  for (int p = 1; p <= 9; ++p) {
    // Point, record and normal share the number p, so the tests can use 5 for all three.
    lp(lplayw::point, p) = p, lp(lplayw::count, p) = 1, lp(lplayw::normal, p) = p;
    t.iplay.v()[p] = p;
    t.vnor.c(3)(3, p) = 1.0;
    t.hnor.v()[p] = 0.1 + 0.01 * p;
  }
  // New normals are therefore numbered from 10.
  t.nplay = t.nlnor = 9;
}

}  // namespace

TEST(MultiNormals, MirrorImages) {
  const std::vector<double> coord = {0, 0, 0, 1, 0, 0};
  const int edge[2] = {1, 2};
  const double p[3] = {0, 0, 1};
  struct Case {
    const char* name;
    std::vector<double> in, mirrored;
  } cases[] = {{"an empty set stays empty", {}, {}},
               {"an in-plane normal is copied", {0.6, 0.8, 0}, {0.6, 0.8, 0}},
               {"the plane's normal gives its opposite", {0, 0, 1}, {0, 0, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> dirs = c.in;
    // Room for the input direction and its image, which is appended from dirs[3] on.
    dirs.resize(6, 0.0);
    int n = int(c.in.size() / 3);
    // The expected values are those of a mirror v - 2 (v.p) p with p = (0, 0, 1): (0.6, 0.8, 0)
    // has v.p = 0 and stays, while (0, 0, 1) becomes 1 - 2 = -1 in z.
    addsymnor0_(0, 3, Cols<const double>(coord.data(), 3), edge, p, 4, n, dirs.data());
    ASSERT_EQ(n, 2 * int(c.in.size() / 3));
    for (std::size_t k = 0; k < c.mirrored.size(); ++k) EXPECT_NEAR(dirs[3 + k], c.mirrored[k], 1e-15);
  }
}

TEST(MultiNormals, ARidgePointGetsOneNormalPerSideAndAFullRecordKeepsItsCount) {
  Roof r;
  BlTables t;
  one_normal_each(t);
  std::vector<int> fstamp(16, 0), mark(16, 0), group(16, 0);
  // The germ is a face touching the point. Face 1 is (1, 2, 5), so it serves point 5 here and
  // point 1 below.
  const int pts[1] = {5}, germ[1] = {1};
  const std::string out = capture::output_of([&] {
    mulnorm_(r.d, r.x(), t, 1, pts, germ, Vec1<int>(fstamp.data()), Vec1<int>(mark.data()), Vec1<int>(group.data()));
  });
  EXPECT_TRUE(capture::has(out, " normals added ")) << out;
  ASSERT_EQ(t.nlnor, 11) << out;
  const Cols<const int> lp = t.lplay.c(kBlPlayLd);
  EXPECT_EQ(lp(lplayw::count, 5), 3);
  // Normals 10 and 11 take the length of normal 5, 0.1 + 0.05 = 0.15. They point along +z because
  // the faces on both sides of the ridge are flat.
  for (int k = 10; k <= 11; ++k) {
    EXPECT_EQ(t.hnor.v()[k], t.hnor.v()[5]);
    EXPECT_EQ(t.wnor.v()[k], 1.0);
    EXPECT_NEAR(t.vnor.c(3)(3, k), 1.0, 1e-14);
  }
  // a point away from the ridge gets none
  const int corner[1] = {1}, cgerm[1] = {1};
  capture::output_of([&] {
    mulnorm_(r.d, r.x(), t, 1, corner, cgerm, Vec1<int>(fstamp.data()), Vec1<int>(mark.data()), Vec1<int>(group.data()));
  });
  EXPECT_EQ(t.nlnor, 11);
  // a record already full: the warning, the count kept
  t.lplay.c(kBlPlayLd)(lplayw::count, 6) = 4;
  const int list[1] = {2};
  const std::string full = capture::output_of([&] { addmnorm_(r.d, r.x(), t, 6, 1, list, 0); });
  EXPECT_TRUE(capture::has(full, "  ## WARNING: ADDMNOR: CANNOT ADD MULTI-NORMAL")) << full;
  // The refused normal must not use up a slot of the normal table either.
  EXPECT_EQ(t.nlnor, 11);
}

TEST(MultiNormals, OptimalVisibilityNormalsAndTheirOption) {
  Roof r(2);  // the last face (around points 5, 9, 8) on a surface of code 0, tilted
  // Only the stored normal of face 8 changes, from (0, 0, 1) to (1, 0, 0); its points stay in the
  // plane.
  r.fanor[r.fanor.size() - 3] = 1.0, r.fanor.back() = 0.0;
  // faces around every point
  std::vector<int> e1(11, 0), e2(1, 0);
  for (int p = 1; p <= 9; ++p) {
    // The faces around p are esup2[esup1[p]] up to esup2[esup1[p + 1] - 1]. The filler in e2 makes
    // the first start 1: point 1 has faces 1 and 2, so point 2 starts at 3.
    e1[std::size_t(p - 1)] = int(e2.size());
    for (int f = 0; f < 8; ++f)
      for (int k = 0; k < 3; ++k)
        if (r.faces[std::size_t(3 * f + k)] == p) e2.push_back(f + 1);
  }
  // Closes the range of point 9, which has no next point to end it.
  e1[9] = int(e2.size());
  const Vec1<const int> esup1(e1.data()), esup2(e2.data() + 1);  // esup2[q] is e2[q]
  // One record of four words, for point 9, whose faces are 7 (flat) and 8 (tilted).
  std::vector<int> recs = {9, 0, 0, 1};
  std::vector<double> out(6, 0.0);
  int nout = 0;
  for (const int option : {0, 1}) {
    SCOPED_TRACE(option);
    capture::output_of([&] {
      optnorm_(option, r.d, r.x(), 4, 1, recs.data(), esup1, esup2, Cols<double>(out.data(), 3), nout);
    });
    // nout comes in as 1 on the second pass, so this also checks that it is set afresh and not
    // added to.
    EXPECT_EQ(nout, 1);
    if (option == 0)
      EXPECT_NEAR(out[2], 1.0, 1e-14);  // the tilted face of code 0 is left out
    else
      EXPECT_LT(out[2], 0.99);
  }
  // Options 0 and 1 are the accepted ones here; 2 must end with the error code as well as the
  // message.
  const auto [text, code] = capture::captured([&] {
    optnorm_(2, r.d, r.x(), 4, 1, recs.data(), esup1, esup2, Cols<double>(out.data(), 3), nout);
  });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(text, "  ## ERROR: OPTNORM: INVALID OPTIONS ")) << text;
}

TEST(MostVisiblePoint, InsideTheBallOfAnInteriorVertexAndNoneForAnEmptyKernel) {
  const fixtures::patch::PatchMesh c = fixtures::patch::structured_cube(2);
  const Cols<const double> x(c.coord.data(), 3);
  const Cols<const int> tm(c.intmat.data(), 4), ev(c.esuel.data(), 4);
  std::vector<int> mark(std::size_t(c.ne) + 1, 0), ball;
  // With two cells a side, this is the only vertex off the cube's surface.
  const int centre = fixtures::patch::PatchMesh::node(2, 1, 1, 1);
  for (int e = 1; e <= c.ne; ++e)
    for (int k = 1; k <= 4; ++k)
      if (tm(k, e) == centre) ball.push_back(e);
  StampCounter counter;
  // Start values that would fail the checks below, so a call that writes nothing cannot pass.
  double p[3] = {-1, -1, -1};
  int ierr = -1;
  am_mostvisible_(x, tm, ev, Vec1<int>(mark.data()), counter, int(ball.size()), ball.data(), p, ierr);
  ASSERT_EQ(ierr, 0);
  for (int d = 0; d < 3; ++d) {
    EXPECT_GT(p[d], 0.0);
    EXPECT_LT(p[d], 1.0);
  }
  // two tetrahedra in opposite corner cells of a 3 x 3 x 3 grid: no point sees all their faces
  const fixtures::patch::PatchMesh g = fixtures::patch::structured_cube(3);
  const Cols<const int> gm(g.intmat.data(), 4);
  int none[2] = {0, 0};
  for (int e = 1; e <= g.ne; ++e)
    for (int k = 1; k <= 4; ++k) {
      // Each later match overwrites the earlier one, so one tetrahedron is kept per corner,
      // whichever comes last.
      if (gm(k, e) == fixtures::patch::PatchMesh::node(3, 0, 0, 0)) none[0] = e;
      if (gm(k, e) == fixtures::patch::PatchMesh::node(3, 3, 3, 3)) none[1] = e;
    }
  // The marks are indexed by element, so they are resized and cleared for the larger mesh, while
  // the counter carries on.
  mark.assign(std::size_t(g.ne) + 1, 0);
  am_mostvisible_(Cols<const double>(g.coord.data(), 3), gm, Cols<const int>(g.esuel.data(), 4),
                  Vec1<int>(mark.data()), counter, 2, none, p, ierr);
  // ierr held 0 from the first call, so the 1 must come from this one.
  EXPECT_EQ(ierr, 1);
}
