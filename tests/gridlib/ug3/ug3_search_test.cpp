#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug3/ug3_files.hpp"
#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/ug3/ug3_maps.hpp"

using fixtures::Grid;
using fixtures::VolumeGrid;

namespace {

struct Located {
  VolumeGrid g;
  std::vector<int> ieliel, tags;
  int tag = 0;
  explicit Located(VolumeGrid grid) : g(std::move(grid)), tags(g.nelem + 1, 0) {
    int* n = nullptr;
    EXPECT_EQ(ug3_ieliel2(g.nelem, g.nnode, g.iniel.data(), &n), 0);
    ieliel.assign(n, n + 4 * g.nelem + 4);
    ug_free(n);
  }
  // result, element (in: start), weights
  int find(int mode, int& e, double tin, double tout, double px, double py, double pz, double* w) {
    return ug3_srch(&e, ++tag, mode, g.nelem, ieliel.data(), g.iniel.data(), tin, tout, px, py, pz, tags.data(),
                    &w[0], &w[1], &w[2], &w[3], g.x.data());
  }
  // the point the weights of element e give
  void expect_point(int e, const double* w, double px, double py, double pz, double tol) {
    double p[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 3; ++c) p[c] += w[k] * g.x[3 * g.iniel[4 * e + k] + c];
    EXPECT_NEAR(p[0], px, tol);
    EXPECT_NEAR(p[1], py, tol);
    EXPECT_NEAR(p[2], pz, tol);
  }
  bool boundary(int e) const {
    for (int k = 0; k < 4; ++k)
      if (ieliel[4 * e + k] < 1) return true;
    return false;
  }
};

VolumeGrid two_parts() {
  VolumeGrid a = fixtures::cube_six(1), b = fixtures::cube_six(1);
  const int base = a.nnode;
  for (int i = 1; i <= b.nnode; ++i) a.add_node(b.x[3 * i] + 3, b.x[3 * i + 1], b.x[3 * i + 2]);
  for (int e = 1; e <= b.nelem; ++e)
    a.add_tet(b.iniel[4 * e] + base, b.iniel[4 * e + 1] + base, b.iniel[4 * e + 2] + base, b.iniel[4 * e + 3] + base);
  return a;
}

}  // namespace

TEST(Ug3Search, PointsInTetrahedra) {
  double w[4];
  {
    // on the shared face: the first tetrahedron the walk reaches
    Located s(fixtures::two_tetrahedra());
    const double c[3] = {0.25, 0.25, 0.5};
    for (int start : {1, 2}) {
      int e = start;
      EXPECT_EQ(s.find(0, e, 0.0, 0.0, c[0], c[1], c[2], w), 0);
      EXPECT_EQ(e, start);
    }
  }
  Located s(fixtures::cube_six(3, 0.3));
  // inside points from a far start (the walk alone may end on a visited element): found, weights
  // non-negative, they give the point back
  for (int i = 0; i < 40; ++i) {
    const double px = 0.05 + 0.9 * std::fmod(i * 0.6180339887, 1.0), py = 0.05 + 0.9 * std::fmod(i * 0.4142135, 1.0),
                 pz = 0.05 + 0.9 * std::fmod(i * 0.7320508, 1.0);
    int e = 1;
    ASSERT_EQ(s.find(1, e, 0.0, 0.0, px, py, pz, w), 0) << i;
    for (double v : w) EXPECT_GE(v, -1e-14);
    s.expect_point(e, w, px, py, pz, 1e-12);
  }
  // just outside a boundary face, within the outer tolerance: accepted in every mode
  for (int mode : {0, 1, 2}) {
    int e = s.g.nelem;
    ASSERT_EQ(s.find(mode, e, 0.0, 0.01, -1e-4, 0.4, 0.55, w), 0) << mode;
    EXPECT_TRUE(s.boundary(e));
    EXPECT_GE(std::min({w[0], w[1], w[2], w[3]}), -0.01);
    s.expect_point(e, w, -1e-4, 0.4, 0.55, 1e-12);
  }
  // far outside: modes 0 and 1 fail with the start back, mode 2 leaves the nearest boundary element
  for (int mode : {0, 1}) {
    int e = 7;
    EXPECT_EQ(s.find(mode, e, 0.0, 0.01, 4, 5, 6, w), 1);
    EXPECT_EQ(e, 7);
  }
  int e = 7;
  EXPECT_EQ(s.find(2, e, 0.0, 0.01, 4, 5, 6, w), 1);
  ASSERT_NE(e, 7);
  ASSERT_TRUE(s.boundary(e));
  // no boundary element is relatively nearer
  auto ratio = [&](int h) {
    int start = h;
    double v[4];
    s.find(0, start, -1e300, -1e300, 4, 5, 6, v);  // evaluates h only
    return -std::min({v[0], v[1], v[2], v[3]});
  };
  const double best = ratio(e);
  for (int h = 1; h <= s.g.nelem; ++h) {
    if (s.boundary(h)) {
      EXPECT_LE(best, ratio(h) + 1e-15) << h;
    }
  }
  // a void between two parts: the walk stops at the first part's border, the full search finds it
  Located two(two_parts());
  e = 1;
  EXPECT_EQ(two.find(0, e, 0.0, 0.0, 3.3, 0.4, 0.5, w), 1);
  e = 1;
  ASSERT_EQ(two.find(1, e, 0.0, 0.0, 3.3, 0.4, 0.5, w), 0);
  EXPECT_GT(e, 6);
  two.expect_point(e, w, 3.3, 0.4, 0.5, 1e-12);
}

TEST(Ug3Search, PointsOnSurfaces) {
  Grid g = fixtures::sheet(4);
  ug3test::Maps m;
  ASSERT_EQ(ug3test::build(m, g, 0, 0, 1), 0);
  std::vector<int> tags(g.nbface + 1, 0);
  double w[3];
  // just off the sheet's edge with no inner tolerance: one retry at 0.01, the tag raised by one
  int f = 1, tag = 5;
  ASSERT_EQ(ug3_srchbf(&f, 0, &tag, 0, g.nbface, m.ibfibf.data(), 0.0, 0.0, -1e-4, 0.3, 0.2, nullptr, g.inibf.data(),
                       tags.data(), &w[0], &w[1], &w[2], g.x.data()),
            0);
  EXPECT_EQ(tag, 6);
  EXPECT_NEAR(w[0] + w[1] + w[2], 1.0, 1e-14);
  // inside: found at once, the tag kept
  tag = 10;
  ASSERT_EQ(ug3_srchbf(&f, 0, &tag, 0, g.nbface, m.ibfibf.data(), 0.0, 0.0, 0.61, 0.37, -2.0, nullptr, g.inibf.data(),
                       tags.data(), &w[0], &w[1], &w[2], g.x.data()),
            0);
  EXPECT_EQ(tag, 10);
  double p[2] = {0, 0};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 2; ++c) p[c] += w[k] * g.x[3 * g.node(f, k) + c];
  EXPECT_NEAR(p[0], 0.61, 1e-14);
  EXPECT_NEAR(p[1], 0.37, 1e-14);
  // with face IDs the walk never steps onto another surface
  std::vector<int> ids(g.nbface + 1);
  for (int h = 1; h <= g.nbface; ++h) {
    double cx = 0;
    for (int k = 0; k < 3; ++k) cx += g.x[3 * g.node(h, k)] / 3;
    ids[h] = cx < 0.5 ? 1 : 2;
  }
  for (int mode : {0, 1}) {
    std::fill(tags.begin(), tags.end(), 0);
    f = 1, tag = 1;
    ug3_srchbf(&f, 1, &tag, mode, g.nbface, m.ibfibf.data(), 0.0, 0.0, 0.9, 0.5, 0.1, ids.data(), g.inibf.data(),
               tags.data(), &w[0], &w[1], &w[2], g.x.data());
    EXPECT_EQ(ids[f], 1);
    for (int h = 1; h <= g.nbface; ++h) {
      if (ids[h] == 2) {
        EXPECT_EQ(tags[h], 0) << h;
      }
    }
  }
}

TEST(Ug3Search, LaterFaceWinsATie) {
  // a far face to start from, then two mirror-image faces the point is equally far outside
  Grid g;
  g.add_node(50, 50, 0), g.add_node(51, 50, 0), g.add_node(50, 51, 0);
  g.add_node(1, 0, 0), g.add_node(2, 0, 0), g.add_node(1, 1, 0);
  g.add_node(-1, 0, 0), g.add_node(-2, 0, 0), g.add_node(-1, 1, 0);
  g.add_face(1, 2, 3);
  g.add_face(4, 5, 6);
  g.add_face(7, 9, 8);
  std::vector<int> ibfibf(12, 0), ids{0, 1, 1, 1}, tags(4, 0);
  double w[3];
  for (int mode : {1, 2}) {
    int f = 1, tag = mode;
    EXPECT_EQ(ug3_srchbf(&f, 1, &tag, mode, g.nbface, ibfibf.data(), 0.02, 10.0, 0.0, 0.1, 0.0, ids.data(),
                         g.inibf.data(), tags.data(), &w[0], &w[1], &w[2], g.x.data()),
              0);
    EXPECT_EQ(f, 3);
  }
  // mode 2 without an outer tolerance: the nearest border face, result -1
  int f = 1, tag = 9;
  EXPECT_EQ(ug3_srchbf(&f, 1, &tag, 2, g.nbface, ibfibf.data(), 0.0, 0.0, 0.0, 0.1, 0.0, ids.data(), g.inibf.data(),
                       tags.data(), &w[0], &w[1], &w[2], g.x.data()),
            -1);
  EXPECT_EQ(f, 3);
  f = 1, ++tag;
  EXPECT_EQ(ug3_srchbf(&f, 1, &tag, 0, g.nbface, ibfibf.data(), 0.0, 0.0, 0.0, 0.1, 0.0, ids.data(), g.inibf.data(),
                       tags.data(), &w[0], &w[1], &w[2], g.x.data()),
            1);
  EXPECT_EQ(f, 1);
}

TEST(Ug3Search, Octree) {
  std::vector<double> x{0, 0, 0, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.5, 0.5, 0.5, 0.9, 0.1, 0.3};
  Ug3Octree* tree = ug3_octree_allocatetree(0, 3, 0, 1, 0, 1, 0, 1);
  ASSERT_NE(tree, nullptr);
  std::vector<int> ids;
  for (int v = 1; v <= 4; ++v) ids.push_back(ug3_octree_addpoint(tree, v, &x[3 * v], new Ug3OctreePoint));
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(ug3_octree_vertex_id(), 4);
  const double outside[3] = {2, 0, 0};
  Ug3OctreePoint* spare = new Ug3OctreePoint;
  EXPECT_EQ(ug3_octree_addpoint(tree, 1, outside, spare), 0);
  delete spare;
  // two points at one place: the later one
  EXPECT_EQ(ug3_octree_findclosestpoint(tree, &x[3], x.data(), 1e-6), 2);
  // tolerance 0: only the exact position, also on a box border (0.5 lies on the split planes)
  const double off[3] = {0.25, 0.25, 0.25 + 1e-12};
  EXPECT_LE(ug3_octree_findclosestpoint(tree, off, x.data(), 0.0), 0);
  EXPECT_EQ(ug3_octree_findclosestpoint(tree, &x[9], x.data(), 0.0), 3);
  EXPECT_EQ(ug3_octree_findclosestpoint(tree, &x[12], x.data(), 0.01), 4);
  EXPECT_EQ(ug3_octree_findclosestpoint(tree, outside, x.data(), 0.01), 0);
  // free the records, then the tree
  std::vector<Ug3OctreePoint*> lists;
  std::vector<Ug3Octree*> stack{tree};
  while (!stack.empty()) {
    Ug3Octree* n = stack.back();
    stack.pop_back();
    if (n->points) lists.push_back(n->points);
    for (Ug3Octree* c : n->child)
      if (c) stack.push_back(c);
  }
  for (auto* l : lists) ug3_octree_destroypointlist(l);
  ug3_octree_destroytree(tree);
  ug3_octree_reset();
  EXPECT_EQ(ug3_octree_vertex_id(), 0);
}

TEST(Ug3Search, UnstructuredBall) {
  ug3test::FileScratch scratch("Ug3Search.Ball");
  VolumeGrid ball = fixtures::gmsh_ball(0.3);
  if (ball.nelem == 0) GTEST_SKIP() << "gmsh did not mesh the ball";
  Located s(std::move(ball));
  double w[4];
  int e = 1;
  for (int i = 0; i < 200; ++i) {
    // points inside radius 0.8, each search from where the last one ended
    const double a = 6.283185307179586 * std::fmod(i * 0.6180339887, 1.0), b = std::acos(1 - 2 * std::fmod(i * 0.4142135, 1.0));
    const double r = 0.8 * std::cbrt(std::fmod(i * 0.7320508 + 0.1, 1.0));
    const double px = r * std::sin(b) * std::cos(a), py = r * std::sin(b) * std::sin(a), pz = r * std::cos(b);
    ASSERT_EQ(s.find(1, e, 0.0, 0.0, px, py, pz, w), 0) << i;
    for (double v : w) EXPECT_GE(v, -1e-13);
    s.expect_point(e, w, px, py, pz, 1e-12);
  }
}
