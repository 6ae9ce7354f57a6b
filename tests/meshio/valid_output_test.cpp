// The shared check of written meshes finds the faults it names: an inverted prism or tetrahedron, a
// hanging face, an open or doubly run surface edge, a clockwise planar triangle, a planar boundary
// edge left out of the listed edges, a folded quadratic triangle and neighbours that disagree on
// their edge node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

namespace {

struct Cells {
  std::vector<std::array<double, 3>> xyz;
  std::vector<std::vector<int>> tets, prisms, tris, quads;
};

void write(const std::string& name, const Cells& c, int dim = 3) {
  const std::int64_t h = GmfOpenMesh(name.c_str(), GmfWrite, 2, dim);
  ASSERT_NE(h, 0);
  GmfSetKwd(h, GmfVertices, std::int64_t(c.xyz.size()));
  for (const auto& p : c.xyz) {
    if (dim == 3)
      GmfSetLin(h, GmfVertices, p[0], p[1], p[2], 0);
    else
      GmfSetLin(h, GmfVertices, p[0], p[1], 0);
  }
  auto put = [&](int kwd, const std::vector<std::vector<int>>& l) {
    if (l.empty()) return;
    GmfSetKwd(h, kwd, std::int64_t(l.size()));
    for (const auto& e : l) {
      if (e.size() == 3) GmfSetLin(h, kwd, e[0], e[1], e[2], 1);
      if (e.size() == 4) GmfSetLin(h, kwd, e[0], e[1], e[2], e[3], 1);
      if (e.size() == 6) GmfSetLin(h, kwd, e[0], e[1], e[2], e[3], e[4], e[5], 1);
    }
  };
  if (!c.tets.empty()) {
    GmfSetKwd(h, GmfTetrahedra, std::int64_t(c.tets.size()));
    for (const auto& e : c.tets) GmfSetLin(h, GmfTetrahedra, e[0], e[1], e[2], e[3], 1);
  }
  put(GmfPrisms, c.prisms);
  put(GmfTriangles, c.tris);
  put(GmfQuadrilaterals, c.quads);
  GmfCloseMesh(h);
}

// A unit prism (bottom 1 2 3 at z = 0 counter-clockwise from above, top 4 5 6) with its boundary.
Cells prism() {
  Cells c;
  c.xyz = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  c.prisms = {{1, 2, 3, 4, 5, 6}};
  c.tris = {{1, 3, 2}, {4, 5, 6}};
  c.quads = {{1, 2, 5, 4}, {2, 3, 6, 5}, {3, 1, 4, 6}};
  return c;
}

TEST(ValidOutput, FindsTheFaultsOfVolumeMeshes) {
  readers::InDir dir("valid_output");
  ASSERT_TRUE(dir.ok());
  const Cells good = prism();
  write("good.meshb", good);
  const valid::Report r = valid::check_volume(valid::read("good.meshb"));
  EXPECT_TRUE(r.ok()) << r.summary();
  EXPECT_NEAR(r.volume, 0.5, 1e-12);

  Cells inverted = good;  // base numbered against the extrusion
  inverted.prisms = {{1, 3, 2, 4, 6, 5}};
  write("inverted.meshb", inverted);
  EXPECT_EQ(valid::check_volume(valid::read("inverted.meshb")).flat, 1);

  Cells open = good;  // a side face missing
  open.quads.pop_back();
  write("open.meshb", open);
  EXPECT_EQ(valid::check_volume(valid::read("open.meshb")).unpaired, 1);

  Cells tet;  // a tetrahedron on the prism's top, its faces left hanging, then turned inside out
  tet.xyz = good.xyz;
  tet.xyz.push_back({0.2, 0.2, 2});
  tet.prisms = good.prisms;
  tet.tris = {{1, 3, 2}};
  tet.quads = good.quads;
  tet.tets = {{4, 5, 6, 7}};
  write("tet.meshb", tet);
  EXPECT_EQ(valid::check_volume(valid::read("tet.meshb")).unpaired, 3);
  tet.tets = {{4, 6, 5, 7}};
  write("tet.meshb", tet);
  EXPECT_EQ(valid::check_volume(valid::read("tet.meshb")).flat, 1);
}

TEST(ValidOutput, FindsTheFaultsOfSurfaces) {
  readers::InDir dir("valid_output_surface");
  ASSERT_TRUE(dir.ok());
  Cells box;  // the closed surface of a tetrahedron, outwards
  box.xyz = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  box.tris = {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}};
  write("closed.meshb", box);
  EXPECT_TRUE(valid::check_surface(valid::read("closed.meshb"), true).ok());
  Cells open = box;
  open.tris.pop_back();
  write("open.meshb", open);
  EXPECT_EQ(valid::check_surface(valid::read("open.meshb"), true).open, 3);
  EXPECT_TRUE(valid::check_surface(valid::read("open.meshb"), false).ok());
  Cells flipped = box;
  flipped.tris[0] = {1, 2, 3};
  write("flipped.meshb", flipped);
  EXPECT_EQ(valid::check_surface(valid::read("flipped.meshb"), true).misoriented, 3);
  Cells flat = box;
  flat.tris = {{1, 2, 4}};
  flat.xyz[3] = {2, 0, 0};  // on the line through 1 and 2
  write("flat.meshb", flat);
  EXPECT_EQ(valid::check_surface(valid::read("flat.meshb"), false).degenerate, 1);

  Cells plane;  // two planar triangles, one clockwise
  plane.xyz = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  plane.tris = {{1, 2, 3}, {1, 4, 3}};
  write("plane.meshb", plane, 2);
  EXPECT_EQ(valid::check_surface(valid::read("plane.meshb"), false).degenerate, 1);
}

// The unit square as two planar quadratic triangles (1 2 3, 1 3 4, nodes 5..9 on their edges, the
// diagonal's node 7 shared), with its four boundary edges listed as quadratic edges.
struct Plate {
  std::vector<std::array<double, 2>> xy = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0}, {1, 0.5}, {0.5, 0.5}, {0.5, 1}, {0, 0.5}};
  std::vector<std::array<int, 6>> tris = {{1, 2, 3, 5, 6, 7}, {1, 3, 4, 7, 8, 9}};
  std::vector<std::array<int, 3>> edges = {{1, 2, 5}, {2, 3, 6}, {3, 4, 8}, {4, 1, 9}};
};

void write(const std::string& name, const Plate& p) {
  const std::int64_t h = GmfOpenMesh(name.c_str(), GmfWrite, 2, 2);
  ASSERT_NE(h, 0);
  GmfSetKwd(h, GmfVertices, std::int64_t(p.xy.size()));
  for (const auto& x : p.xy) GmfSetLin(h, GmfVertices, x[0], x[1], 0);
  GmfSetKwd(h, GmfTrianglesP2, std::int64_t(p.tris.size()));
  for (const auto& t : p.tris) GmfSetLin(h, GmfTrianglesP2, t[0], t[1], t[2], t[3], t[4], t[5], 1);
  GmfSetKwd(h, GmfEdgesP2, std::int64_t(p.edges.size()));
  for (const auto& e : p.edges) GmfSetLin(h, GmfEdgesP2, e[0], e[1], e[2], 1);
  GmfCloseMesh(h);
}

TEST(ValidOutput, FindsTheFaultsOfPlanarQuadraticMeshes) {
  readers::InDir dir("valid_output_p2");
  ASSERT_TRUE(dir.ok());
  const Plate good;
  write("good.meshb", good);
  const valid::Report r = valid::check_surface(valid::read("good.meshb"), false);
  EXPECT_TRUE(r.ok()) << r.summary();
  EXPECT_NEAR(r.area, 1.0, 1e-12);

  Plate curved = good;  // the diagonal's node moved a little: still valid
  curved.xy[6] = {0.55, 0.45};
  write("curved.meshb", curved);
  EXPECT_TRUE(valid::check_surface(valid::read("curved.meshb"), false).ok());

  Plate folded = good;  // the diagonal's node pulled past the corner 2: the first triangle folds
  folded.xy[6] = {1.4, -0.4};
  write("folded.meshb", folded);
  const valid::Report f = valid::check_surface(valid::read("folded.meshb"), false);
  EXPECT_EQ(f.folded, 1) << f.summary();
  EXPECT_NE(f.first.find("quadratic triangle 1 "), std::string::npos) << f.first;

  Plate apart = good;  // the second triangle names its own node on the diagonal
  apart.xy.push_back({0.5, 0.5});
  apart.tris[1][3] = 10;
  write("apart.meshb", apart);
  EXPECT_EQ(valid::check_surface(valid::read("apart.meshb"), false).nonconforming, 1);

  Plate unlisted = good;  // a boundary edge left out, another listed off the triangles
  unlisted.edges.pop_back();
  unlisted.edges.push_back({2, 4, 7});
  write("unlisted.meshb", unlisted);
  const valid::Report u = valid::check_surface(valid::read("unlisted.meshb"), false);
  EXPECT_EQ(u.unlisted, 2) << u.summary();
}

// A quadratic triangle of a surface, tilted out of every coordinate plane, with its three edges
// open: valid with straight nodes or a node lifted off its plane, folded with a node pulled across.
TEST(ValidOutput, FindsFoldedQuadraticTrianglesOfSurfaces) {
  readers::InDir dir("valid_output_p2_surface");
  ASSERT_TRUE(dir.ok());
  const std::array<double, 3> a{0, 0, 0}, b{1, 0, 0.5}, c{0, 1, 0.5};
  auto mid = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
    return std::array<double, 3>{(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2};
  };
  auto put = [&](const std::string& name, const std::array<double, 3>& node) {
    const std::int64_t h = GmfOpenMesh(name.c_str(), GmfWrite, 2, 3);
    ASSERT_NE(h, 0);
    const std::array<std::array<double, 3>, 6> x{a, b, c, mid(a, b), node, mid(c, a)};
    GmfSetKwd(h, GmfVertices, std::int64_t(6));
    for (const auto& p : x) GmfSetLin(h, GmfVertices, p[0], p[1], p[2], 0);
    GmfSetKwd(h, GmfTrianglesP2, std::int64_t(1));
    GmfSetLin(h, GmfTrianglesP2, 1, 2, 3, 4, 5, 6, 1);
    GmfCloseMesh(h);
  };
  put("straight.meshb", mid(b, c));
  EXPECT_TRUE(valid::check_surface(valid::read("straight.meshb"), false).ok());
  put("lifted.meshb", {0.5, 0.5, 0.9});  // off the plane of the corners, above the middle of b c
  EXPECT_TRUE(valid::check_surface(valid::read("lifted.meshb"), false).ok());
  put("folded.meshb", {-0.4, -0.4, -0.4});  // past the corner a
  EXPECT_EQ(valid::check_surface(valid::read("folded.meshb"), false).folded, 1);
}

}  // namespace
