/*
 * Builds small grids as discrete definitions and checks the connectivity derived from them, then
 * the uv mappings laid over them. The cases run from face neighbours and boundary edges through
 * bin rebuilding and a failed composite to a planar projection and a unit-square boundary layout.
 * Arrays are 1-based, so the data of face f starts at 3f and the uv of node n at 2n. A definition
 * has to exist before its work data or mapping is requested, and the square layout needs the
 * corners found first.
 */
#include "dgeom_defs.hpp"

namespace {

using dgeomt::define;

class DgeomWorkUv : public dgeomt::Dgeom {};

// Receives the edge count and array pointers that dgeom_def_get_work hands out for one definition.
// The tests read through these pointers and do not free them, and the returned code has to be 0
// before they are used.
struct Work {
  int nbedge = 0;
  int *ibfibe = nullptr, *ibfibf = nullptr, *ibfin = nullptr, *inibe = nullptr, *libfin = nullptr;
  int get(int idef) { return dgeom_def_get_work(idef, &nbedge, &ibfibe, &ibfibf, &ibfin, &inibe, &libfin); }
};

TEST_F(DgeomWorkUv, ClosedSurfaceHasNoBoundaryEdge) {
  ASSERT_EQ(define(1, fixtures::sphere(2)), 0);
  Work w;
  ASSERT_EQ(w.get(1), 0);
  EXPECT_EQ(w.nbedge, 0);
  dgeomt::View v;
  ASSERT_EQ(v.get(1), 0);
  for (int f = 1; f <= v.nbface; ++f)
    for (int k = 0; k < 3; ++k) {
      // A positive entry is the neighbouring face across side k, while a negative one is a
      // boundary edge number. A closed surface therefore has to give positive entries throughout.
      const int g = w.ibfibf[3 * f + k];
      ASSERT_GT(g, 0);
      // the neighbour links back across the same two nodes
      int back = 0;
      for (int m = 0; m < 3; ++m) back += w.ibfibf[3 * g + m] == f;
      EXPECT_EQ(back, 1);
    }
  // the faces around each node list every face using it, in increasing order
  for (int n = 1; n <= v.nnode; ++n)
    for (int j = w.libfin[n]; j < w.libfin[n + 1]; ++j) {
      const int f = w.ibfin[j];
      EXPECT_TRUE(v.inibf[3 * f] == n || v.inibf[3 * f + 1] == n || v.inibf[3 * f + 2] == n);
      if (j > w.libfin[n]) {
        EXPECT_LT(w.ibfin[j - 1], f);
      }
    }
}

TEST_F(DgeomWorkUv, OneTriangleOwnsItsThreeEdgesInOrder) {
  fixtures::Grid g;
  g.add_node(0, 0, 0);
  g.add_node(1, 0, 0);
  g.add_node(0, 1, 0);
  g.add_face(1, 2, 3);
  ASSERT_EQ(define(1, g), 0);
  Work w;
  ASSERT_EQ(w.get(1), 0);
  ASSERT_EQ(w.nbedge, 3);
  // Side k lies opposite the face's corner k and keeps the face's direction. For face (1, 2, 3),
  // slot 0 is the edge 2 to 3, and its ibfibf entry is -1 for boundary edge 1.
  const int expect[3][2] = {{2, 3}, {3, 1}, {1, 2}};
  for (int e = 1; e <= 3; ++e) {
    EXPECT_EQ(w.inibe[2 * e], expect[e - 1][0]);
    EXPECT_EQ(w.inibe[2 * e + 1], expect[e - 1][1]);
    EXPECT_EQ(w.ibfibe[e], 1);
    EXPECT_EQ(w.ibfibf[3 + e - 1], -e);
  }
  // the boundary copy takes the edges and the uv of the first nodes
  ASSERT_EQ(dgeom_def_copy_bnd(1), 0);
  int nbgen = 0, *inibe = nullptr;
  double* uv = nullptr;
  dgeom_def_get_bgen(1, &nbgen, &inibe, &uv);
  EXPECT_EQ(nbgen, 3);
  EXPECT_EQ(inibe[2], 2);
  EXPECT_EQ(uv[4], 1.0);
}

TEST_F(DgeomWorkUv, RebuildingTheBinsReleasesTheOldOnes) {
  ASSERT_EQ(define(1, fixtures::sphere(1)), 0);
  ug_memory_monitor("on");
  ASSERT_EQ(dgeom_set_otb(1), 0);
  // Sampled after a first build, so the second call has existing bins to replace. An equal count
  // afterwards shows that the replaced blocks were released.
  const int live = ug_memory_monitor_state().live;
  ASSERT_EQ(dgeom_set_otb(1), 0);
  EXPECT_EQ(ug_memory_monitor_state().live, live);
}

TEST_F(DgeomWorkUv, GlueOnlyCompositeNamingAMissingComponentStoresNothing) {
  const fixtures::Grid g = fixtures::sheet(1);
  ASSERT_EQ(define(1, g), 0);
  ASSERT_EQ(define(9, g, 4), 0);
  int *idefibf = nullptr, *jbfibf = nullptr;
  ASSERT_EQ(dgeom_def_get_idefibf(9, &idefibf, &jbfibf), 0);
  idefibf[1] = 1;
  // Face 2 names a definition that does not exist. The request must fail as a whole, and the
  // lookup after it must find no partial work data.
  idefibf[2] = 77;
  Work w;
  EXPECT_EQ(w.get(9), 1801);
  EXPECT_EQ(dgeom_def_get_work_i(9, &w.nbedge, &w.ibfibe, &w.ibfibf, &w.ibfin, &w.inibe, &w.libfin), -1);
}

TEST_F(DgeomWorkUv, FlatPatchProjectsOntoItsOwnPlane) {
  ASSERT_EQ(define(1, fixtures::rect_sheet(4, 3, 2.0, 1.0, 2.0, 1.0)), 0);
  double p[12];
  ASSERT_EQ(dgeom_def_get_proj_uv(1, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8], &p[9], &p[10],
                                  &p[11]),
            0);
  EXPECT_NEAR(std::fabs(p[2]), 1.0, 1e-14);
  EXPECT_NEAR(p[3], 1.0, 1e-14);  // u along x
  EXPECT_NEAR(std::fabs(p[7]), 1.0, 1e-14);
  int m = 0;
  dgeom_def_get_m_uv_type(1, &m);
  EXPECT_EQ(m, 2);
  dgeomt::View v;
  ASSERT_EQ(v.get(1), 0);
  for (int i = 1; i <= v.nnode; ++i) {
    // The sheet spans x from 2 to 4 and y from 1 to 2, so uv is measured from its centre (3, 1.5).
    // The sign of the v axis may go either way, hence the factor p[7].
    EXPECT_NEAR(v.uv[2 * i], v.xyz[3 * i] - 3.0, 1e-12);
    EXPECT_NEAR(v.uv[2 * i + 1], p[7] * (v.xyz[3 * i + 1] - 1.5), 1e-12);
  }
  double u = 0, w = 0;
  // Height above the plane drops out: z = 7 has no effect, u = 3.5 - 3 = 0.5 and v is 1.25 - 1.5 =
  // -0.25 times the axis sign.
  ASSERT_EQ(dgeom_proj_eval_uv_at_xyz(1, &u, &w, 3.5, 1.25, 7.0), 0);
  EXPECT_NEAR(u, 0.5, 1e-12);
  EXPECT_NEAR(w, -0.25 * p[7], 1e-12);
  // a CAD definition has no projection
  ASSERT_EQ(dgeom_def_set(2, 2, 1), 0);
  EXPECT_EQ(dgeom_def_set_proj_uv(2, 0.0), 1814);
  EXPECT_TRUE(lines.error_has("*** ERROR 1814 : uv projection mapping restricited to discrete surface definitions only ***"));
}

TEST_F(DgeomWorkUv, FoldedPatchIsRefusedAPlaneProjection) {
  // a flat sheet with one more face folded back over its first boundary edge: the projection of
  // that face turns over
  fixtures::Grid g = fixtures::sheet(2);
  const int n = g.add_node(0.25, 0.2, 0.01);
  // Running the shared edge from 2 to 1 keeps the orientation consistent with the sheet. Seen from
  // above, the new node falls inside the sheet, so this triangle's projected area has the opposite
  // sign to its neighbour's.
  g.add_face(2, 1, n);
  ASSERT_EQ(define(1, g), 0);
  const int r = dgeom_def_set_proj_uv(1, 0.0);
  EXPECT_EQ(r, 1818);
  int m = 0;
  dgeom_def_get_m_uv_type(1, &m);
  EXPECT_EQ(m, 0);
}

// The corners in loop order: consecutive corners share a side of the square.
TEST_F(DgeomWorkUv, SquarePatchCornersComeInLoopOrder) {
  const fixtures::Grid g = fixtures::sheet(3);
  ASSERT_EQ(define(1, g), 0);
  // The square turns by 90 degrees at its corners, so a threshold of 100 finds none and leaves no
  // corners stored, while 45 finds four.
  EXPECT_EQ(dgeom_def_set_rect_uv(1, 100.0), -1);
  int c[4];
  EXPECT_EQ(dgeom_def_get_uv_corners(1, &c[0], &c[1], &c[2], &c[3]), -1);
  ASSERT_EQ(dgeom_def_set_rect_uv(1, 45.0), 0);
  ASSERT_EQ(dgeom_def_get_uv_corners(1, &c[0], &c[1], &c[2], &c[3]), 0);
  std::vector<int> sorted(c, c + 4);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{1, 4, 13, 16}));
  Work w;
  ASSERT_EQ(w.get(1), 0);
  // from the end of edge 1 (1 to 2) along the loop: 4, 16, 13, and 1 where edge 1 starts
  EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{4, 16, 13, 1}));
  for (int k = 0; k < 4; ++k) {
    const double* a = g.x.data() + 3 * c[k];
    const double* b = g.x.data() + 3 * c[(k + 1) % 4];
    EXPECT_TRUE(a[0] == b[0] || a[1] == b[1]) << k;
  }
}

TEST_F(DgeomWorkUv, SideOfThreeEdgesGetsThirdsWhateverTheLengths) {
  fixtures::Grid g = fixtures::sheet(3);
  // Uneven spacing separates the two possible rules: placing by length would put a node at 0.1 or
  // 0.6, placing by edge count puts it at 1/3 or 2/3.
  const double xs[4] = {0, 0.1, 0.5, 1}, ys[4] = {0, 0.6, 0.7, 1};
  for (int i = 1; i <= g.nnode; ++i) {
    const int col = (i - 1) % 4, row = (i - 1) / 4;
    g.x[3 * i] = xs[col];
    g.x[3 * i + 1] = ys[row];
  }
  ASSERT_EQ(define(1, g), 0);
  ASSERT_EQ(dgeom_def_set_rect_uv(1, 45.0), 0);
  ASSERT_EQ(dgeom_set_rect_uv_bnd(1), 0);
  int c[4];
  ASSERT_EQ(dgeom_def_get_uv_corners(1, &c[0], &c[1], &c[2], &c[3]), 0);
  dgeomt::View v;
  ASSERT_EQ(v.get(1), 0);
  const double square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(v.uv[2 * c[k]], square[k][0]);
    EXPECT_EQ(v.uv[2 * c[k] + 1], square[k][1]);
  }
  for (int i = 1; i <= v.nnode; ++i) {
    const int col = (i - 1) % 4, row = (i - 1) / 4;
    const bool boundary = col == 0 || col == 3 || row == 0 || row == 3;
    const double u = v.uv[2 * i], w = v.uv[2 * i + 1];
    if (!boundary) {
      // The boundary step leaves interior nodes at exactly zero, so their uv is not yet a usable
      // mapping.
      EXPECT_EQ(u, 0.0);
      EXPECT_EQ(w, 0.0);
      continue;
    }
    EXPECT_TRUE(u == 0 || u == 1 || w == 0 || w == 1) << i;
    // Three edges per side allow the values 0, 1/3, 2/3 and 1, so three times a coordinate must be
    // an integer up to rounding.
    for (double t : {u, w}) EXPECT_NEAR(3 * t, std::round(3 * t), 1e-12) << i;
  }
  // the layout hands the grid back: work data and bins go
  int nbedge = 0;
  int *a = nullptr, *b = nullptr, *e = nullptr, *f = nullptr, *h = nullptr;
  EXPECT_EQ(dgeom_def_get_work_i(1, &nbedge, &a, &b, &e, &f, &h), -1);
}

}  // namespace
