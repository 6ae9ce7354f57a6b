/*
 * Exercises the maps that describe how boundary faces connect: the faces round a node, the face
 * across an edge and the ring of nodes round a node. ug3test::build fills a Maps object and may
 * turn faces of the grid in place to agree with face 1. m.link(f, k) is the face across the edge
 * opposite corner k, or 0, and bit k of irfibf goes with the same edge. Node maps are offset
 * lists, the entries of node i running from jbfin[i] up to, but not including, jbfin[i + 1].
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_maps.hpp"

using fixtures::Grid;
using ug3test::build;
using ug3test::Maps;

namespace {

// Two tetrahedra meeting along the edge from node 1 to node 2 only.
Grid two_tets_on_an_edge() {
  Grid g = fixtures::tetrahedron();  // edge (1, 2) is on faces 1 and 2
  Grid h = fixtures::tetrahedron();
  // turn the second by 180 degrees about the x axis: it lies below and behind the first
  for (int i = 1; i <= h.nnode; ++i) {
    // Negating both y and z is a rotation, so the faces keep their outward order; negating one of
    // them would mirror the solid and turn its faces inward.
    h.x[3 * i + 1] = -h.x[3 * i + 1];
    h.x[3 * i + 2] = -h.x[3 * i + 2];
  }
  int base = g.nnode;
  g.add_node(h.x[9], h.x[10], h.x[11]);   // node 3 of h
  g.add_node(h.x[12], h.x[13], h.x[14]);  // node 4 of h
  // Maps a node of h to one of g: 1 and 2 are shared, and with base = 4 node 3 becomes 5 and node
  // 4 becomes 6.
  auto n = [&](int i) { return i <= 2 ? i : base + i - 2; };
  for (int f = 1; f <= h.nbface; ++f) g.add_face(n(h.node(f, 0)), n(h.node(f, 1)), n(h.node(f, 2)));
  return g;
}

}  // namespace

TEST(Ug3SurfaceMaps, ClosedSurfacesAndTheirFaults) {
  struct Case {
    const char* what;
    std::function<Grid()> make;
    int mark, mmconn, reorder;
    int code;
    std::vector<std::string> lines;  // error lines expected
  };
  auto tet_with_copy = [] {  // two faces on the same nodes
    Grid g;
    g.add_node(0, 0, 0);
    g.add_node(1, 0, 0);
    g.add_node(0, 1, 0);
    g.add_face(1, 2, 3);
    // The same nodes in the opposite order, so the two faces agree in direction along their common
    // edges and orientation alone does not give the duplicate away.
    g.add_face(1, 3, 2);
    return g;
  };
  auto tet_with_fin = [] {  // a third solid face on the edge (1, 2)
    Grid g = fixtures::tetrahedron();
    int n = g.add_node(0.5, -1, -1);
    g.add_face(2, 1, n);
    return g;
  };
  auto reversed5 = [] {
    Grid g = fixtures::sphere(1);
    g.flip(5);
    return g;
  };
  uglines::Capture capture;
  // The settings decide the code for the same fault. A reversed face is refused because reorder is
  // 0, and three faces on an edge give 308 with mmconn 0 but 309 with mmconn 1, where the
  // complaint is the odd number.
  const std::vector<Case> cases = {
      {"reversed face refused", reversed5, 0, 0, 0, 306, {"*** ERROR 306 : unable to reorder boundary faces ***"}},
      {"reversed face marked", reversed5, 1, 0, 0, 200303,
       {"*** ERROR 200303 : boundary faces not ordered correctly ***"}},
      {"duplicate", tet_with_copy, 0, 0, 1, 330, {"*** ERROR 330 : duplicate boundary face found ***"}},
      {"duplicate marked", tet_with_copy, 1, 0, 1, 200313, {"*** ERROR 200313 : duplicate boundary faces found ***"}},
      {"three faces refused", tet_with_fin, 0, 0, 1, 308,
       {"*** ERROR 308 : multiply connected boundary faces found ***"}},
      {"three faces refused, marked", tet_with_fin, 1, 0, 1, 200309,
       {"*** ERROR 200309 : more than two boundary faces share an edge of simply connected surface ***"}},
      {"three faces allowed", tet_with_fin, 0, 1, 1, 309,
       {"*** ERROR 309 : odd number of multiply connected boundary faces found ***"}},
      {"three faces allowed, marked", tet_with_fin, 1, 1, 1, 200310,
       {"*** ERROR 200310 : multiply-connected boundary faces must be ordered consistently ***",
        "*** there may be extra boundary faces connected to surface ***"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One capture spans the loop and the lists are compared whole, so the lines of the previous
    // case must go first.
    uglines::errors().clear();
    Grid g = c.make();
    Maps m;
    EXPECT_EQ(build(m, g, c.mark, c.mmconn, c.reorder), c.code);
    EXPECT_EQ(uglines::errors(), c.lines);
    if (c.mark) {
      int marked = 0;
      for (int f = 1; f <= g.nbface; ++f) marked += m.ierribf[f] == -1;
      EXPECT_GE(marked, 1);
    }
    if (c.code == 330 || c.code == 200313) {  // both faces of the pair are the ones marked
      if (c.mark) {
        EXPECT_EQ(m.ierribf[1] + m.ierribf[g.nbface], -2);
      }
    }
  }
}

TEST(Ug3SurfaceMaps, OrientedSurfacesLinkSymmetricallyAndFlipNothing) {
  uglines::Capture capture;
  for (Grid g : {fixtures::tetrahedron(), fixtures::cube(3), fixtures::sphere(2)}) {
    const std::vector<int> before = g.inibf;
    Maps m;
    ASSERT_EQ(build(m, g, 0, 0, 1), 0);
    ug3test::expect_consistent(m, g, true);
    EXPECT_EQ(g.inibf, before);
    // Links are just as consistent on a surface turned inside out, but its signed volume would be
    // negative.
    EXPECT_GT(ug3test::volume6(g), 0);
  }
  EXPECT_TRUE(uglines::messages().empty());
  EXPECT_TRUE(uglines::errors().empty());
}

TEST(Ug3SurfaceMaps, ReversedFacesAreTurnedToTheSeed) {
  uglines::Capture capture;
  Grid g = fixtures::sphere(2);
  const double v0 = ug3test::volume6(g);
  const std::vector<int> before = g.inibf;
  // Face 7 now disagrees with its neighbours and is turned back. The list matches the copy down to
  // the corner order because turning a face swaps the same two corners as flip.
  g.flip(7);
  Maps m;
  ASSERT_EQ(build(m, g, 0, 0, 1), 0);
  EXPECT_EQ(g.inibf, before);
  ug3test::expect_consistent(m, g, true);
  // face 1 reversed: it is the seed, so every other face turns instead
  Grid h = fixtures::sphere(2);
  h.flip(1);
  Maps n;
  ASSERT_EQ(build(n, h, 0, 0, 1), 0);
  ug3test::expect_consistent(n, h, true);
  EXPECT_NEAR(ug3test::volume6(h), -v0, 1e-9);
  // Face 1 starts at before[3]. It keeps its first corner and has the former third one second, so
  // the seed stays in its flipped order.
  EXPECT_EQ(h.node(1, 0), before[3]);
  EXPECT_EQ(h.node(1, 1), before[5]);
}

TEST(Ug3SurfaceMaps, SingleTriangleHasNoNeighboursAndRingsOfTwo) {
  Grid g;
  g.add_node(0, 0, 0);
  g.add_node(1, 0, 0);
  g.add_node(0, 1, 0);
  g.add_face(1, 2, 3);
  Maps m;
  ASSERT_EQ(build(m, g, 0, 0, 1), 0);
  EXPECT_EQ(m.link(1, 0) | m.link(1, 1) | m.link(1, 2), 0);
  std::vector<int> jbnin(g.nnode + 2);
  int* ibnin = nullptr;
  int mbnin = 0, nbnin = 0;
  ASSERT_EQ(ug3_ibnin(g.nbface, g.nnode, &nbnin, &mbnin, m.ibfibf.data(), g.inibf.data(), &ibnin, jbnin.data()), 0);
  // The one face at a node of this open surface gives it two ring nodes, one more than its faces,
  // and 3 * 2 = 6. On a closed surface the two numbers are equal.
  EXPECT_EQ(nbnin, 6);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(jbnin[i + 1] - jbnin[i], 2);
  EXPECT_EQ(ibnin[jbnin[1]], 2);  // node 1's ring runs 2 then 3
  EXPECT_EQ(ibnin[jbnin[1] + 1], 3);
  ug_free(ibnin);
}

TEST(Ug3SurfaceMaps, NodeMapsListEveryFaceOncePerNode) {
  Grid g = fixtures::sphere(2);
  Maps m;
  ASSERT_EQ(build(m, g, 0, 0, 1), 0);
  EXPECT_EQ(m.jbfin[1], 1);
  // A face is listed under its three corners, so there are 3 * nbface entries, and the end offset
  // is one more because counting starts at 1.
  EXPECT_EQ(m.jbfin[g.nnode + 1], 3 * g.nbface + 1);
  for (int i = 1; i <= g.nnode; ++i)
    for (int j = m.jbfin[i]; j < m.jbfin[i + 1]; ++j) {
      // The conditional gives 0 if the listed face has node i as a corner and -1 otherwise, so the
      // comparison fails for a foreign face.
      EXPECT_GE((g.node(m.ibfin[j], 0) == i || g.node(m.ibfin[j], 1) == i || g.node(m.ibfin[j], 2) == i ? 0 : -1), 0);
      if (j > m.jbfin[i]) {
        // Strictly rising face numbers rule out a face listed twice under one node.
        EXPECT_LT(m.ibfin[j - 1], m.ibfin[j]);
      }
    }
  // closed rings: as many ring nodes as faces round each node
  std::vector<int> jbnin(g.nnode + 2);
  int* ibnin = nullptr;
  int mbnin = 0, nbnin = 0;
  ASSERT_EQ(ug3_ibnin(g.nbface, g.nnode, &nbnin, &mbnin, m.ibfibf.data(), g.inibf.data(), &ibnin, jbnin.data()), 0);
  for (int i = 1; i <= g.nnode; ++i) EXPECT_EQ(jbnin[i + 1] - jbnin[i], m.jbfin[i + 1] - m.jbfin[i]);
  // a second call with room keeps the list
  int* kept = ibnin;
  ASSERT_EQ(ug3_ibnin(g.nbface, g.nnode, &nbnin, &mbnin, m.ibfibf.data(), g.inibf.data(), &ibnin, jbnin.data()), 0);
  EXPECT_EQ(ibnin, kept);
  ug_free(ibnin);
}

TEST(Ug3SurfaceMaps, FourFacesOnAnEdgePairOnTheirNormalSide) {
  Grid g = two_tets_on_an_edge();
  ASSERT_GT(ug3test::volume6(g), 0);
  Maps m;
  ASSERT_EQ(build(m, g, 0, 1, 1), 0);
  ug3test::expect_consistent(m, g, true);
  int pairs = 0;
  for (int f = 1; f <= g.nbface; ++f)
    for (int k = 0; k < 3; ++k) {
      int a = g.node(f, (k + 1) % 3), b = g.node(f, (k + 2) % 3);
      if (!((a == 1 && b == 2) || (a == 2 && b == 1))) continue;
      // Faces 1 to 4 form the first solid and 5 to 8 the second. Normals point out of the solids,
      // so turning from f towards its normal sweeps the gap between them; pairing within one solid
      // would cross its interior.
      int h = m.link(f, k);
      // the partner is of the other tetrahedron: the first face met on f's normal side
      EXPECT_NE(f <= 4, h <= 4) << f;
      EXPECT_TRUE(m.irfibf[f] & (1 << k)) << f;
      ++pairs;
    }
  EXPECT_EQ(pairs, 4);
}

TEST(Ug3SurfaceMaps, TransparentSheetNeverNeighboursASolidFace) {
  Grid g = fixtures::cube(1);
  // a transparent fin on the cube's edge from (0,0,0) to (0,0,1), sticking out of the cube
  int a = 0, b = 0;
  for (int i = 1; i <= g.nnode; ++i) {
    if (g.x[3 * i] == 0 && g.x[3 * i + 1] == 0 && g.x[3 * i + 2] == 0) a = i;
    if (g.x[3 * i] == 0 && g.x[3 * i + 1] == 0 && g.x[3 * i + 2] == 1) b = i;
  }
  int c = g.add_node(-1, -1, 0.5);
  int fin = g.add_face(a, b, c);
  std::vector<int> flags(g.nbface + 1, 1);
  // Flag 5 makes the fin transparent, against 1 for the solid faces. With mmconn 0, a third solid
  // face on that edge would be refused with 308.
  flags[fin] = 5;
  Maps m;
  ASSERT_EQ(build(m, g, 0, 0, 1, flags), 0);
  EXPECT_EQ(m.link(fin, 0) | m.link(fin, 1) | m.link(fin, 2), 0);
  // 7 is 1 + 2 + 4, the bits of the fin's three edges.
  EXPECT_EQ(m.irfibf[fin], 7);
  Grid solid = g;
  // The fin was added last, so without it the cube's faces keep their numbers and the links in m
  // still apply.
  solid.remove_face(fin);
  ug3test::expect_consistent(m, solid, true);
}

TEST(Ug3SurfaceMaps, EmbeddedSheetOnANonManifoldEdgeGetsTheEmbeddedFlag) {
  Grid g = fixtures::tetrahedron();  // edge (1, 2) on faces 1 and 2
  int a = g.add_node(0.5, -1, -1), b = g.add_node(1.5, -1, -1);
  g.add_face(2, 1, a);
  g.add_face(2, a, b);
  std::vector<int> flags(g.nbface + 1, 1), jbfin(g.nnode + 2), list(g.nbface + 1), work(g.nbface + 1),
      ibfibf(3 * g.nbface + 3);
  int *ibfin = nullptr, mbfin = 0, nbfin = 0;
  ASSERT_EQ(ug3_ibfin(g.nbface, &mbfin, g.nnode, &nbfin, g.inibf.data(), &ibfin, jbfin.data()), 0);
  ug3_ibfibf0(1, g.nbface, flags.data(), ibfin, g.inibf.data(), jbfin.data(), list.data(), work.data(), ibfibf.data());
  // Face 5 touches the edge of three faces but face 6 does not. It gets flag 5 as well, being
  // joined to face 5 along the edge from node 2 to node a.
  EXPECT_EQ(std::vector<int>(flags.begin() + 1, flags.end()), (std::vector<int>{1, 1, 1, 1, 5, 5}));
  for (int v : ibfibf) EXPECT_GE(v, 0);
  EXPECT_EQ(ibfibf[3 * 1 + 1] | ibfibf[3 * 2 + 2], 0);  // the edge of three faces is left unlinked
  ug_free(ibfin);
}

TEST(Ug3SurfaceMaps, SelfContainedChecks) {
  uglines::Capture capture;
  Grid g = fixtures::sphere(1);
  EXPECT_EQ(ug3_chkbsurf2(0, 1, 0, 1, g.nbface, g.nnode, nullptr, g.inibf.data(), g.x.data()), 0);
  int nbo = 0, *iboibf = nullptr;
  Grid two = fixtures::sphere(1);
  Grid far = fixtures::sphere(1);
  far.scale(5);
  two.append(far);
  ug3_bv_ls_reset();
  EXPECT_EQ(ug3_chkbsurf3(0, 1, 0, 1, 1, two.nbface, &nbo, two.nnode, nullptr, &iboibf, two.inibf.data(), two.x.data()),
            0);
  ASSERT_NE(iboibf, nullptr);
  EXPECT_EQ(nbo, 2);
  // The larger sphere was appended second, yet its last face belongs to object 1, so objects are
  // not numbered in the order of their faces.
  EXPECT_EQ(iboibf[two.nbface], 1);  // the enclosing sphere is the external object
  ug_free(iboibf);
  Grid sheet = fixtures::sheet(2);
  EXPECT_EQ(ug3_chkbsurf2(0, 1, 0, 1, sheet.nbface, sheet.nnode, nullptr, sheet.inibf.data(), sheet.x.data()), 305);
  // The second argument is the closed flag; at 0 the open rim of the sheet is accepted.
  EXPECT_EQ(ug3_chkbsurf2(0, 0, 0, 1, sheet.nbface, sheet.nnode, nullptr, sheet.inibf.data(), sheet.x.data()), 0);
}
