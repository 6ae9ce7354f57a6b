/*
 * Checks the geometry behind surface normals: corner measures, area vectors, face and node
 * normals, the vertex normal by mode, and bases of a plane. The vertex-normal tests go through one
 * helper that sets the mode, builds the face neighbour map and lets the routine look for a start
 * face. The mode and its angles are settings shared between calls, so the code that changes them
 * resets them before and after.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_maps.hpp"

using fixtures::Grid;

namespace {

// Takes nine numbers, three per node. Nodes listed counterclockwise as seen from +z give a face
// normal along +z.
Grid triangle(std::vector<double> p) {
  Grid g;
  for (int i = 0; i < 3; ++i) g.add_node(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
  g.add_face(1, 2, 3);
  return g;
}

}  // namespace

TEST(Ug3Normals, CornerMeasuresOfOneTriangle) {
  const double h = std::sqrt(3.0) / 2;
  struct Case {
    const char* what;
    std::vector<double> p;
    double w1, w2, w3, wmin;
  };
  // The measures equal the square of the corner's cosine with the cosine's sign kept: 90 degrees
  // gives 0, 45 gives 0.5, 60 gives 0.25, 30 gives 0.75 and 120 gives -0.25. A smaller value thus
  // means a wider corner, and wmin belongs to the widest. If two nodes coincide, all four results
  // are -1.
  const std::vector<Case> cases = {
      {"right isosceles", {0, 0, 0, 1, 0, 0, 0, 1, 0}, 0, 0.5, 0.5, 0},
      {"equilateral", {0, 0, 0, 1, 0, 0, 0.5, h, 0}, 0.25, 0.25, 0.25, 0.25},
      {"120 degrees", {0, 0, 0, 1, 0, 0, -0.5, h, 0}, -0.25, 0.75, 0.75, -0.25},
      {"coincident nodes", {0, 0, 0, 0, 0, 0, 3, 1, 2}, -1, -1, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Grid g = triangle(c.p);
    double w1, w2, w3, wmin;
    ug3_face_ang_w(1, 2, 3, &w1, &w2, &w3, &wmin, g.x.data());
    EXPECT_NEAR(w1, c.w1, 1e-12);
    EXPECT_NEAR(w2, c.w2, 1e-12);
    EXPECT_NEAR(w3, c.w3, 1e-12);
    EXPECT_NEAR(wmin, c.wmin, 1e-12);
  }
}

TEST(Ug3Normals, AreaVectorsAndFaceNormalsFollowTheNodeOrder) {
  Grid g = triangle({0, 0, 0, 1, 0, 0, 0, 1, 0});
  double ax, ay, az, a2;
  ug3_face_area(1, 2, 3, &ax, &ay, &az, &a2, g.x.data());
  EXPECT_EQ(ax, 0);
  EXPECT_EQ(ay, 0);
  // The vector is the cross product of two edges, so its length is twice the area: 2 * 0.5 = 1
  // here.
  EXPECT_EQ(az, 1);
  EXPECT_EQ(a2, 1);
  ug3_face_area(1, 3, 2, &ax, &ay, &az, &a2, g.x.data());
  EXPECT_EQ(az, -1);
  // unit normals of a sphere point outwards; node normals are the average of their faces'
  Grid s = fixtures::sphere(2);
  std::vector<double> bfv(3 * (s.nbface + 1)), bv(3 * (s.nnode + 1)), bv2(3 * (s.nnode + 1));
  ug3_bfv(s.nbface, s.inibf.data(), s.x.data(), bfv.data());
  ug3_bv(s.nbface, s.nnode, s.inibf.data(), bfv.data(), bv.data());
  ug3_bv2(s.nbface, s.nnode, s.inibf.data(), bv2.data(), s.x.data());
  for (int f = 1; f <= s.nbface; ++f) {
    double nx, ny, nz;
    ug3_bfv_i(f, s.inibf.data(), &nx, &ny, &nz, s.x.data());
    EXPECT_NEAR(nx * nx + ny * ny + nz * nz, 1, 1e-12);
    // The comparison is exact: the single-face routine and the whole-array routine must give the
    // same bits.
    EXPECT_EQ(nx, bfv[3 * f]);
    const double* p = &s.x[3 * s.node(f, 0)];
    // The first node's position serves as the outward direction, the sphere being centred on the
    // origin.
    EXPECT_GT(nx * p[0] + ny * p[1] + nz * p[2], 0.9);
  }
  for (int i = 1; i <= s.nnode; ++i) {
    EXPECT_GT(bv[3 * i] * s.x[3 * i] + bv[3 * i + 1] * s.x[3 * i + 1] + bv[3 * i + 2] * s.x[3 * i + 2], 0.99);
    // ug3_bv averages the face normals handed to it, while ug3_bv2 gets just the coordinates, so
    // agreement ties the two paths together.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(bv[3 * i + c], bv2[3 * i + c], 1e-14);
  }
}

namespace {

// The code starts at -1, so a neighbour map that could not be built is not mistaken for success,
// which is 0.
struct Normal {
  int code = -1;
  double v[3] = {0, 0, 0};
};

// The vertex normal of `node` by `mode`, from a start face found by the routine.
Normal vertex_normal(Grid g, int node, int mode) {
  // Resetting first keeps settings of an earlier test out of this one; the reset at the end does
  // the same for the next.
  ug3_bv_ls_reset();
  ug3_bv_ls_def_param(mode, 30.0, 179.99, 2.0, 1e-6, 1e-6, 1e-6);
  int* ibfibf = nullptr;
  Normal n;
  if (ug3_ibfibf2(0, 1, 0, 0, g.nbface, nullptr, g.inibf.data(), nullptr, nullptr, &ibfibf, nullptr, g.x.data()) ==
      0) {
    // A start face of 0 asks ug3_bv_ls to search for a face that holds the node.
    int start = 0;
    n.code = ug3_bv_ls(&start, node, g.nbface, ibfibf, g.inibf.data(), n.v, nullptr, g.x.data());
  }
  ug_free(ibfibf);
  ug3_bv_ls_reset();
  return n;
}

// Returns 0, which is no valid node number, when nothing lies at the point; callers check for that
// before using the result.
int node_at(const Grid& g, double a, double b, double c) {
  for (int i = 1; i <= g.nnode; ++i)
    if (std::fabs(g.x[3 * i] - a) + std::fabs(g.x[3 * i + 1] - b) + std::fabs(g.x[3 * i + 2] - c) < 1e-12) return i;
  return 0;
}

// A node whose ring folds back by 180 degrees across the edge along y: two faces on top (normal
// +z) and two below (normal -z), the fold lying on the side x < 0.
Grid fold() {
  // t and b are two nodes at the same place. Keeping them distinct gives the ring four separate
  // edges, so each face has one neighbour on either side and the ring closes.
  Grid g;
  int o = g.add_node(0, 0, 0), a = g.add_node(0, -1, 0), c = g.add_node(0, 1, 0);
  int t = g.add_node(-1, 0, 0), b = g.add_node(-1, 0, 0);
  g.add_face(o, c, t);
  g.add_face(o, t, a);
  g.add_face(o, a, b);
  g.add_face(o, b, c);
  return g;
}

// A cone of n faces round its apex (node 1), the face normals 60 degrees off the axis +z.
Grid cone(int n) {
  // The sides drop by sqrt(3) for each unit outwards, so they stand 30 degrees from the axis and
  // their normals 60 degrees from it, nearly so for a finite n.
  Grid g;
  g.add_node(0, 0, 0);
  const double pi = std::acos(-1.0);
  for (int i = 0; i < n; ++i) g.add_node(std::cos(2 * pi * i / n), std::sin(2 * pi * i / n), -std::sqrt(3.0));
  // The modulo closes the ring: with n = 120 the last face is 1, 121, 2.
  for (int i = 0; i < n; ++i) g.add_face(1, 2 + i, 2 + (i + 1) % n);
  return g;
}

}  // namespace

TEST(Ug3Normals, VertexNormalsByMode) {
  uglines::Capture capture;
  const double r2 = 1 / std::sqrt(2.0), r3 = 1 / std::sqrt(3.0);
  Grid flat = fixtures::sheet(4), box = fixtures::cube(2);
  struct Case {
    const char* what;
    Grid g;
    int node;
    std::vector<int> modes;
    std::array<double, 3> want;
  };
  // On the edge and at the corner the wanted vector gives each cube side that meets there an equal
  // share. At the fold the normals +z and -z cancel, so the answer cannot be their sum; it points
  // to +x, away from the folded faces.
  const std::vector<Case> cases = {
      {"flat region", flat, node_at(flat, 0.5, 0.5, 0), {1, 2, 3}, {0, 0, 1}},
      {"convex right-angle edge", box, node_at(box, 0.5, 0, 0), {1}, {0, -r2, -r2}},
      {"cube corner", box, node_at(box, 0, 0, 0), {1, 2}, {-r3, -r3, -r3}},
      {"fold back by 180 degrees", fold(), 1, {1}, {1, 0, 0}},
  };
  for (const auto& c : cases)
    for (int mode : c.modes) {
      SCOPED_TRACE(std::string(c.what) + " mode " + std::to_string(mode));
      ASSERT_GT(c.node, 0);
      Normal n = vertex_normal(c.g, c.node, mode);
      ASSERT_EQ(n.code, 0);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(n.v[k], c.want[k], 1e-6);
    }
  EXPECT_TRUE(uglines::errors().empty());
}

TEST(Ug3Normals, CrowdedRingsFallBackToThePlainAverage) {
  uglines::Capture capture;
  // 120 groups of one face each in mode 1, 130 faces in mode 2
  for (auto [faces, mode] : {std::pair{120, 1}, std::pair{130, 2}}) {
    SCOPED_TRACE(mode);
    Grid g = cone(faces);
    // Mode 3 supplies the plain average for comparison. The ring is symmetric about the axis, so
    // the sideways parts cancel and +z is left.
    Normal n = vertex_normal(g, 1, mode), plain = vertex_normal(g, 1, 3);
    ASSERT_EQ(n.code, 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n.v[k], plain.v[k], 1e-14);
    EXPECT_NEAR(plain.v[2], 1, 1e-12);
  }
  // an unknown node has no start face
  Grid s = fixtures::sphere(1);
  EXPECT_EQ(vertex_normal(s, s.nnode + 1, 1).code, 334);
}

TEST(Ug3Normals, SettingsChangeOnlyWhenTheyDiffer) {
  ug3_bv_ls_reset();
  Grid g = fixtures::sphere(1);
  int* ibfibf = nullptr;
  ASSERT_EQ(ug3_ibfibf2(0, 1, 0, 0, g.nbface, nullptr, g.inibf.data(), nullptr, nullptr, &ibfibf, nullptr, g.x.data()),
            0);
  int start = 0;
  double v[3];
  ASSERT_EQ(ug3_bv_ls(&start, 1, g.nbface, ibfibf, g.inibf.data(), v, nullptr, g.x.data()), 0);
  // Using the routine with its default settings does not count as setting them.
  EXPECT_EQ(ug3_bv_ls_settings().bv_ls_set_param, 0);
  // These values match the settings in force, so the flag must stay 0; the 25 below differs from
  // 30 and raises it.
  ug3_bv_ls_def_param(1, 30.0, 179.99, 2.0, 1e-6, 1e-6, 1e-6);
  EXPECT_EQ(ug3_bv_ls_settings().bv_ls_set_param, 0);
  ug3_bv_ls_def_param(1, 25.0, 179.99, 2.0, 1e-6, 1e-6, 1e-6);
  EXPECT_EQ(ug3_bv_ls_settings().bv_ls_set_param, 1);
  EXPECT_EQ(ug3_bv_ls_settings().ang_bv_disc, 25.0);
  ug3_bv_ls_reset();
  EXPECT_EQ(ug3_bv_ls_settings().ang_bv_disc, 30.0);
  ug_free(ibfibf);
}

TEST(Ug3Normals, PlaneBasesArePerpendicularToTheirAxis) {
  // The axes are deliberately not of unit length, yet the basis vectors must be.
  for (std::array<double, 3> a : {std::array<double, 3>{0, 0, 2}, {1, 1, 0}, {0.3, -2, 0.7}}) {
    double b0[3], b1[3];
    ug3_proj_vector(&b0[0], &b0[1], &b0[2], &b1[0], &b1[1], &b1[2], a[0], a[1], a[2]);
    auto dot = [](const double* p, const double* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
    EXPECT_NEAR(dot(b0, b0), 1, 1e-12);
    EXPECT_NEAR(dot(b1, b1), 1, 1e-12);
    EXPECT_NEAR(dot(b0, b1), 0, 1e-12);
    EXPECT_NEAR(dot(b0, a.data()), 0, 1e-12);
    EXPECT_NEAR(dot(b1, a.data()), 0, 1e-12);
    // a vector of the plane goes to (u, v) and back
    double u, v, p[3];
    // In an orthonormal basis the vector 2 * b0 - b1 has the coordinates (2, -1), whichever pair
    // of vectors the routine picked.
    ug3_proj_uv_from_xyz(&u, &v, 2 * b0[0] - b1[0], 2 * b0[1] - b1[1], 2 * b0[2] - b1[2], b0[0], b0[1], b0[2], b1[0],
                         b1[1], b1[2]);
    EXPECT_NEAR(u, 2, 1e-12);
    EXPECT_NEAR(v, -1, 1e-12);
    ug3_proj_xyz_from_uv(&p[0], &p[1], &p[2], u, v, b0[0], b0[1], b0[2], b1[0], b1[1], b1[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], 2 * b0[k] - b1[k], 1e-12);
  }
}
