#include <random>

#include "dgeom_defs.hpp"

namespace {

using dgeomt::define;

class DgeomLocate : public dgeomt::Dgeom {};

fixtures::Grid big_triangle() {
  fixtures::Grid g;
  g.add_node(0, 0, 0);
  g.add_node(3, 0, 0);
  g.add_node(0, 3, 0);
  g.add_face(1, 2, 3);
  return g;
}

TEST_F(DgeomLocate, PointOnASharedEdgeIsHostedByTheFirstFaceReached) {
  ASSERT_EQ(define(1, fixtures::sheet(1)), 0);  // faces (1,2,4) and (1,4,3) share the diagonal
  for (int start : {1, 2}) {
    int jdef = 0, ibface = start, jbface = 0;
    double s[3];
    ASSERT_EQ(dgeom_eval_ibf_at_xyz(1, 0, &jdef, &ibface, &jbface, &s[0], &s[1], &s[2], 0.5, 0.5, 0.0), 0);
    EXPECT_EQ(ibface, start);
    EXPECT_EQ(jdef, 1);
    EXPECT_EQ(jbface, start);
    EXPECT_NEAR(s[0] + s[1] + s[2], 1.0, 1e-14);
  }
}

// Just beyond an open edge a point is located on the boundary face; farther out, with the walk
// only, each operation gives its own number.
TEST_F(DgeomLocate, PointBeyondAnOpenEdge) {
  ASSERT_EQ(define(1, fixtures::sheet(2)), 0);
  int jdef = 0, ibface = 0, jbface = 0;
  double s[3];
  ASSERT_EQ(dgeom_eval_ibf_at_xyz(1, 0, &jdef, &ibface, &jbface, &s[0], &s[1], &s[2], 0.3, -0.02, 0.0), 0);
  EXPECT_GE(std::min({s[0], s[1], s[2]}), -0.1);
  EXPECT_LT(std::min({s[0], s[1], s[2]}), 0.0);
  dgeom_set_search_tol(0, 1e-12, 0.1);
  struct Case {
    const char* name;
    int expect;
  };
  const Case cases[] = {{"ibf_at_xyz", 1807}, {"uv_at_xyz", 1809}, {"xyz_at_xyz", 1812}};
  for (const Case& c : cases) {
    const std::size_t before = uglines::errors().size();
    int r = 0;
    double a = 0, b = 0, e = 0, f = 0;
    ibface = 0;
    if (c.expect == 1807) r = dgeom_eval_ibf_at_xyz(1, 0, &jdef, &ibface, &jbface, &s[0], &s[1], &s[2], 0.3, -0.2, 0);
    if (c.expect == 1809) r = dgeom_eval_uv_at_xyz(1, &jdef, &a, &b, &e, &f, 0.3, -0.2, 0.0);
    if (c.expect == 1812) r = dgeom_eval_xyz_at_xyz(1, 0, 0, &a, &b, &e, 0.3, -0.2, 0.0);
    EXPECT_EQ(r, c.expect) << c.name;
    EXPECT_EQ(uglines::errors().size(), before + 1) << c.name;
  }
  // quiet: the number without its line
  const std::size_t before = uglines::errors().size();
  double a = 0;
  EXPECT_EQ(dgeom_eval_xyz_at_xyz(1, 0, 1, &a, &a, &a, 0.3, -0.2, 0.0), 1812);
  EXPECT_EQ(uglines::errors().size(), before);
}

TEST_F(DgeomLocate, SnapMovesAPointOntoTheNearestEdgeButLeavesTheCentre) {
  ASSERT_EQ(define(1, big_triangle()), 0);
  double x, y, z;
  ASSERT_EQ(dgeom_eval_xyz_at_xyz(1, 1, 0, &x, &y, &z, 0.9, 0.6, 0.5), 0);
  EXPECT_NEAR(x, 1.125, 1e-12);
  EXPECT_NEAR(y, 0.0, 1e-12);
  EXPECT_EQ(z, 0.0);
  ASSERT_EQ(dgeom_eval_xyz_at_xyz(1, 0, 0, &x, &y, &z, 0.9, 0.6, 0.5), 0);
  EXPECT_NEAR(x, 0.9, 1e-12);
  EXPECT_NEAR(y, 0.6, 1e-12);
  ASSERT_EQ(dgeom_eval_xyz_at_xyz(1, 1, 0, &x, &y, &z, 1.0, 1.0, -0.5), 0);
  EXPECT_NEAR(x, 1.0, 1e-12);
  EXPECT_NEAR(y, 1.0, 1e-12);
}

TEST_F(DgeomLocate, PlaneUvComesBackOnTheDefinitionItself) {
  ASSERT_EQ(define(1, fixtures::rect_sheet(3, 3, 0, 0, 2, 2)), 0);
  ASSERT_EQ(dgeom_def_set_proj_uv(1, 0.0), 0);
  int jdef = 0;
  double u, v, ul, vl, pu, pv;
  ASSERT_EQ(dgeom_eval_uv_at_xyz(1, &jdef, &u, &v, &ul, &vl, 0.5, 1.5, 0.25), 0);
  ASSERT_EQ(dgeom_proj_eval_uv_at_xyz(1, &pu, &pv, 0.5, 1.5, 0.25), 0);
  EXPECT_EQ(jdef, 1);
  EXPECT_EQ(u, pu);
  EXPECT_EQ(v, pv);
  EXPECT_EQ(ul, u);
  EXPECT_EQ(vl, v);
  // and back: the uv point lands where it came from, one point and many
  double x, y, z;
  ASSERT_EQ(dgeom_eval_xyz_at_uv(1, &x, &y, &z, u, v), 0);
  EXPECT_NEAR(x, 0.5, 1e-12);
  EXPECT_NEAR(y, 1.5, 1e-12);
  std::vector<double> uvs{0, 0, u, v, 0.0, 0.0}, xyz(9, 0.0);
  ASSERT_EQ(dgeom_eval_xyz_at_uv_n(1, 2, uvs.data(), xyz.data()), 0);
  EXPECT_NEAR(xyz[3], 0.5, 1e-12);
  EXPECT_NEAR(xyz[6], 1.0, 1e-12);
  EXPECT_NEAR(xyz[7], 1.0, 1e-12);
}

TEST_F(DgeomLocate, NonCompositeAnswersAndUnitBounds) {
  ASSERT_EQ(define(1, fixtures::sheet(2)), 0);
  double u = -1, v = -1;
  EXPECT_EQ(dgeom_eval_uvg_at_uvl(1, 1, &u, &v, 0.3, 0.3), -2);
  EXPECT_EQ(u, -1);
  int jdef = 0;
  double ul, vl;
  ASSERT_EQ(dgeom_eval_uvl_at_uvg(1, &jdef, &ul, &vl, 0.3, 0.7), 0);
  EXPECT_EQ(jdef, 1);
  EXPECT_EQ(ul, 0.3);
  double b[4];
  ASSERT_EQ(dgeom_eval_uv_bounds(1, &b[0], &b[1], &b[2], &b[3]), 0);
  EXPECT_EQ(std::vector<double>(b, b + 4), (std::vector<double>{1, 0, 1, 0}));
  // a uv point off the grid
  dgeom_set_search_tol(0, 1e-12, 0.1);
  double x;
  EXPECT_EQ(dgeom_eval_xyz_at_uv(1, &x, &x, &x, 3.0, 3.0), 1803);
}

// Points near a discrete sphere land on the face the search finds, with area coordinates that sum
// to 1 and lie inside it within the walk's second tolerance (a point above a vertex of the convex
// surface projects outside every face around it).
TEST_F(DgeomLocate, ProjectedPointsLieOnTheFacesOfASphere) {
  const fixtures::Grid g = fixtures::sphere(3);
  ASSERT_EQ(define(1, g), 0);
  std::mt19937 rng(11);
  std::normal_distribution<double> n01;
  std::uniform_real_distribution<double> radius(0.998, 1.002);
  std::vector<double> pts{0, 0, 0}, uv(2, 0.0);
  for (int k = 0; k < 300; ++k) {
    double p[3] = {n01(rng), n01(rng), n01(rng)};
    const double r = radius(rng) / std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (double& c : p) c *= r;
    double q[3];
    ASSERT_EQ(dgeom_eval_xyz_at_xyz(1, 0, 0, &q[0], &q[1], &q[2], p[0], p[1], p[2]), 0) << k;
    int jdef = 0, f = 0, jf = 0;
    double s[3];
    ASSERT_EQ(dgeom_eval_ibf_at_xyz(1, 0, &jdef, &f, &jf, &s[0], &s[1], &s[2], p[0], p[1], p[2]), 0);
    EXPECT_NEAR(s[0] + s[1] + s[2], 1.0, 1e-12);
    EXPECT_GE(std::min({s[0], s[1], s[2]}), -0.01);
    // on the face's plane, at those coordinates
    const double* a = g.x.data() + 3 * g.node(f, 0);
    const double* b = g.x.data() + 3 * g.node(f, 1);
    const double* c = g.x.data() + 3 * g.node(f, 2);
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(q[d], s[0] * a[d] + s[1] * b[d] + s[2] * c[d], 1e-12);
    // and the smooth normal there points outwards
    double bv[3];
    int start = 0;
    ASSERT_EQ(dgeom_eval_bv_at_xyz(&start, 1, 0, bv, p[0], p[1], p[2]), 0);
    EXPECT_EQ(start, f);
    EXPECT_GT(bv[0] * q[0] + bv[1] * q[1] + bv[2] * q[2], 0.99);
    pts.insert(pts.end(), p, p + 3);
    uv.insert(uv.end(), {0.0, 0.0});
  }
  // many points at once agree with one at a time
  ASSERT_EQ(dgeom_eval_uv_at_xyz_n(1, 300, pts.data(), uv.data()), 0);
  int jdef = 0;
  double u, v, ul, vl;
  ASSERT_EQ(dgeom_eval_uv_at_xyz(1, &jdef, &u, &v, &ul, &vl, pts[3 * 17], pts[3 * 17 + 1], pts[3 * 17 + 2]), 0);
  EXPECT_EQ(u, uv[2 * 17]);
  EXPECT_EQ(v, uv[2 * 17 + 1]);
}

}  // namespace

namespace {

// The boundary of gmsh's unstructured ball as a surface of its own (nodes numbered compactly).
fixtures::Grid gmsh_sphere(double size) {
  const fixtures::VolumeGrid v = fixtures::gmsh_ball(size);
  fixtures::Grid g;
  std::vector<int> map(v.nnode + 1, 0);
  for (int f = 1; f <= v.nbface; ++f) {
    int n[3];
    for (int k = 0; k < 3; ++k) {
      int& m = map[v.inibf[3 * f + k]];
      if (m == 0) {
        const double* p = v.x.data() + 3 * v.inibf[3 * f + k];
        m = g.add_node(p[0], p[1], p[2]);
      }
      n[k] = m;
    }
    g.add_face(n[0], n[1], n[2]);
  }
  return g;
}

// On an unstructured surface every point near it is located and projected.
TEST_F(DgeomLocate, PointsNearAnUnstructuredSphereAreAllProjected) {
  const fixtures::Grid g = gmsh_sphere(0.15);
  ASSERT_GT(g.nbface, 100) << "gmsh did not mesh the ball";
  ASSERT_EQ(define(1, g), 0);
  std::mt19937 rng(5);
  std::normal_distribution<double> n01;
  std::uniform_real_distribution<double> radius(0.999, 1.001);
  for (int k = 0; k < 5000; ++k) {
    double p[3] = {n01(rng), n01(rng), n01(rng)};
    const double r = radius(rng) / std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (double& c : p) c *= r;
    double q[3];
    ASSERT_EQ(dgeom_eval_xyz_at_xyz(1, 0, 0, &q[0], &q[1], &q[2], p[0], p[1], p[2]), 0) << k;
    EXPECT_NEAR(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]), 1.0, 0.02);
  }
}

// A point on a face is found even where the bins left the leaf holding it empty (its nodes taken
// by a neighbouring leaf within their tolerance): the coarse sphere has such places.
TEST_F(DgeomLocate, PointsOnTheFacesAreFoundWhereTheirLeafIsEmpty) {
  const fixtures::Grid g = fixtures::sphere(1);
  ASSERT_EQ(define(1, g), 0);
  OTB_Struct* otb = nullptr;
  ASSERT_EQ(dgeom_def_get_otb(1, &otb), 0);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u01;
  int empty_leaf = 0;
  for (int k = 0; k < 20000; ++k) {
    const int f = std::min(g.nbface, 1 + int(u01(rng) * g.nbface));
    double a = u01(rng), b = u01(rng);
    if (a + b > 1) a = 1 - a, b = 1 - b;
    double p[3], q[3];
    for (int c = 0; c < 3; ++c)
      p[c] = (1 - a - b) * g.x[3 * g.node(f, 0) + c] + a * g.x[3 * g.node(f, 1) + c] + b * g.x[3 * g.node(f, 2) + c];
    empty_leaf += otb_find(0, 0, g.x.data(), otb, p[0], p[1], p[2]) == 0;
    ASSERT_EQ(dgeom_eval_xyz_at_xyz(1, 0, 0, &q[0], &q[1], &q[2], p[0], p[1], p[2]), 0) << k;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(q[c], p[c], 1e-12);
  }
  std::printf("points on the faces whose leaf is empty: %d\n", empty_leaf);
}

}  // namespace
