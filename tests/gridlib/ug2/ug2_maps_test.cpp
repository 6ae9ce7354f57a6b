/*
 * Tests the connectivity maps of 2-D grids: triangle neighbours, node-to-triangle and node-to-edge
 * lists, unique edges, boundary edges, and the grouping and orientation of boundary curves. Maps
 * are built in dependency order, with a node map first and neighbours or links from it, then
 * boundary edges or objects from those. Several routines reorder connectivity in place, so the
 * tests copy a grid before a call whose input they need again. Lists use compressed storage
 * counted from 1: the entries of node v run from its start index up to, but not including, the
 * start of node v + 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug2/ug2.hpp"
#include "tests/gridlib/ug2/ug2_maps.hpp"

using fixtures::Grid2;

namespace {

// Two triangles on the unit square's diagonal (1,3): the second given as `b0, b1, b2`.
Grid2 two_triangles(int b0, int b1, int b2) {
  Grid2 g = fixtures::unit_square2();
  g.iniel[3 * 2] = b0, g.iniel[3 * 2 + 1] = b1, g.iniel[3 * 2 + 2] = b2;
  return g;
}

// Every neighbour names the triangle back across a side with the same two nodes, run the other
// way.
void expect_consistent(const Grid2& g, const std::vector<int>& ieliel) {
  // Side k lies opposite corner k and runs from corner k + 1 to corner k + 2, modulo 3. For each
  // link the loop finds the side of the neighbour that points back and checks that it runs from b
  // to a.
  for (int e = 1; e <= g.nelem; ++e)
    for (int k = 0; k < 3; ++k) {
      const int f = ieliel[3 * e + k];
      // Zero means no neighbour and a negative entry is a boundary edge number, so neither has a
      // triangle to look back from.
      if (f <= 0) continue;
      const int a = g.iniel[3 * e + (k + 1) % 3], b = g.iniel[3 * e + (k + 2) % 3];
      int back = -1;
      for (int m = 0; m < 3; ++m)
        if (ieliel[3 * f + m] == e) back = m;
      ASSERT_GE(back, 0) << e << " " << f;
      EXPECT_EQ(g.iniel[3 * f + (back + 1) % 3], b);
      EXPECT_EQ(g.iniel[3 * f + (back + 2) % 3], a);
    }
}

}  // namespace

TEST(Ug2Maps, TrianglesSharingASideTheSameWayAreAnErrorOrTurned) {
  uglines::Capture capture;
  Grid2 g = two_triangles(1, 3, 4);
  std::vector<int> ieliel;
  ASSERT_EQ(ug2test::neighbours(g, 0, 0, ieliel), 0);  // consistent: no turn
  // Triangle 1 has corners 1, 2, 3 and runs the diagonal 3 to 1 as its side 1; triangle 2 runs it
  // 1 to 3 as its side 2.
  EXPECT_EQ(ieliel[3 * 1 + 1], 2);
  EXPECT_EQ(ieliel[3 * 2 + 2], 1);
  // In the order 1, 4, 3 the second triangle also runs the diagonal from 3 to 1, which is the
  // clash that code 228 reports.
  Grid2 bad = two_triangles(1, 4, 3);
  EXPECT_EQ(ug2test::neighbours(bad, 0, 0, ieliel), 228);
  EXPECT_TRUE(capture.error_has("*** ERROR 228 : element neighbor connectivity is not consistent ***"));
  // The reorder flag lets the routine rewrite the corners of the grid passed in, so the area
  // checks below read the turned triangles.
  ASSERT_EQ(ug2test::neighbours(bad, 2, 1, ieliel), 0);
  EXPECT_GT(bad.area2(1), 0);
  EXPECT_GT(bad.area2(2), 0);
  expect_consistent(bad, ieliel);
  EXPECT_EQ(uglines::messages().back(), "Re-ordering Elements: Elements         =         2");
  // the same triangle twice, and a side shared by three triangles
  Grid2 dup = two_triangles(3, 1, 2);
  EXPECT_EQ(ug2test::neighbours(dup, 0, 1, ieliel), 229);
  Grid2 three = two_triangles(1, 3, 4);
  three.add_node(2, 2);
  // The new triangle is the third one on side 1-3. Node 5 is collinear with that side, which does
  // not matter because the neighbour routines get no coordinates.
  three.add_tria(1, 5, 3);
  EXPECT_EQ(ug2test::neighbours(three, 0, 1, ieliel), 230);
}

TEST(Ug2Maps, WalkTurnsEveryPartToItsFirstTriangle) {
  uglines::Capture capture;
  Grid2 g = fixtures::square2(5);
  // a second part away from the first, entered clockwise
  Grid2 other = fixtures::square2(2);
  const int base = g.nnode;
  for (int v = 1; v <= other.nnode; ++v) g.add_node(other.x[2 * v] + 10, other.x[2 * v + 1]);
  for (int e = 1; e <= other.nelem; ++e)
    g.add_tria(base + other.iniel[3 * e], base + other.iniel[3 * e + 2], base + other.iniel[3 * e + 1]);
  // The 5 by 5 cells give 50 triangles, so the second part begins at 51.
  const int first_other = 51;
  // Turns triangles 2, 5, 8 and so on up to 56. Neither 1 nor 51 is among them, so the first
  // triangle of each part keeps the orientation it was entered with.
  for (int e = 2; e <= g.nelem; e += 3) std::swap(g.iniel[3 * e], g.iniel[3 * e + 1]);
  // Read before the call, since the routine turns triangles in place. The value is false here: the
  // second part starts clockwise and is expected to end up wholly clockwise.
  const bool other_first_ccw = g.area2(first_other) > 0;
  std::vector<int> ieliel;
  ASSERT_EQ(ug2test::neighbours(g, 0, 1, ieliel), 0);
  for (int e = 1; e <= 50; ++e) EXPECT_GT(g.area2(e), 0) << e;
  for (int e = first_other; e <= g.nelem; ++e) EXPECT_EQ(g.area2(e) > 0, other_first_ccw) << e;
  expect_consistent(g, ieliel);
  // ug2_ieliel pairs the same sides whatever the orientation
  ug2test::List ielin;
  std::vector<int> jelin(g.nnode + 2), plain(3 * g.nelem + 3);
  int total = 0;
  ASSERT_EQ(ug2_ielin(1, g.nelem, &ielin.capacity, g.nnode, &total, g.iniel.data(), nullptr, &ielin.p, jelin.data()),
            0);
  EXPECT_EQ(total, 3 * g.nelem);
  EXPECT_EQ(ielin.capacity, total);
  // The corners have already been turned by the earlier call, so local side numbers agree and the
  // two tables can be compared entry by entry.
  ASSERT_EQ(ug2_ieliel(g.nelem, ielin.p, g.iniel.data(), jelin.data(), plain.data()), 0);
  EXPECT_EQ(plain, ieliel);
}

TEST(Ug2Maps, NodeMapsAndEdgeList) {
  uglines::Capture capture;
  Grid2 g = two_triangles(1, 3, 4);
  // The edge list has room for three separate edges per triangle, the upper bound when no side is
  // shared. Here 6 sides with one shared give 5 edges.
  std::vector<int> jnie(g.nnode + 2), work(3 * g.nelem + 1), marks(g.nnode + 1), inie(2 * 3 * g.nelem + 2);
  int nedge = 0;
  ug2_inie(g.nelem, 0, g.nnode, &nedge, g.iniel.data(), nullptr, jnie.data(), work.data(), marks.data(), inie.data());
  ASSERT_EQ(nedge, 5);
  std::set<std::pair<int, int>> seen;
  for (int e = 1; e <= nedge; ++e) {
    EXPECT_LT(inie[2 * e], inie[2 * e + 1]);
    seen.insert({inie[2 * e], inie[2 * e + 1]});
    // Edges are grouped by their lower node: those whose lower node is v sit at positions jnie[v]
    // to jnie[v + 1] - 1.
    EXPECT_GE(e, jnie[inie[2 * e]]);
    if (inie[2 * e] < g.nnode) {
      EXPECT_LT(e, jnie[inie[2 * e] + 1]);
    }
  }
  EXPECT_EQ(seen, (std::set<std::pair<int, int>>{{1, 2}, {1, 3}, {1, 4}, {2, 3}, {3, 4}}));
  // node-to-edge map, all edges and a flagged part
  ug2test::List iein;
  std::vector<int> jein(g.nnode + 2), flags(nedge + 1, 0);
  int total = 0;
  ASSERT_EQ(ug2_iein(1, nedge, &iein.capacity, g.nnode, &total, inie.data(), nullptr, &iein.p, jein.data()), 0);
  EXPECT_EQ(total, 10);
  EXPECT_EQ(jein[1], 1);
  // The closing index is one past the total: 5 edges with 2 ends each make 10 entries at positions
  // 1 to 10.
  EXPECT_EQ(jein[g.nnode + 1], 11);
  for (int v = 1; v <= g.nnode; ++v)
    for (int p = jein[v]; p < jein[v + 1]; ++p) {
      const int e = iein.p[p];
      EXPECT_TRUE(inie[2 * e] == v || inie[2 * e + 1] == v);
      if (p > jein[v]) {
        // Strictly rising edge numbers within a node also rule out an edge listed twice.
        EXPECT_GT(e, iein.p[p - 1]);
      }
    }
  // With first argument 2 only edges with a nonzero flag enter the map, so two flagged edges give
  // 4 entries.
  flags[3] = flags[5] = 1;
  ASSERT_EQ(ug2_iein(2, nedge, &iein.capacity, g.nnode, &total, inie.data(), flags.data(), &iein.p, jein.data()), 0);
  EXPECT_EQ(total, 4);
  // a fixed list too short is refused, the caller's list and capacity untouched
  std::vector<int> fixed(4, 0), jelin(g.nnode + 2);
  int* fp = fixed.data();
  // A negative capacity declares a caller-owned list of that many entries that must not be
  // reallocated. Two triangles need 6 entries, so 3 is refused and 6 below just fits.
  int cap = -3;
  EXPECT_EQ(ug2_ielin(1, g.nelem, &cap, g.nnode, &total, g.iniel.data(), nullptr, &fp, jelin.data()), 100204);
  EXPECT_EQ(cap, -3);
  EXPECT_EQ(fp, fixed.data());
  fixed.assign(7, 0);
  fp = fixed.data();
  cap = -6;
  ASSERT_EQ(ug2_ielin(1, g.nelem, &cap, g.nnode, &total, g.iniel.data(), nullptr, &fp, jelin.data()), 0);
  EXPECT_EQ(fp, fixed.data());
  EXPECT_EQ(cap, -6);
  // Read by node, the list is 1, 2 for node 1, then 1 for node 2, then 1, 2 for node 3, then 2 for
  // node 4.
  EXPECT_EQ(std::vector<int>(fixed.begin() + 1, fixed.end()), (std::vector<int>{1, 2, 1, 1, 2, 2}));
}

TEST(Ug2Maps, BoundaryEdgesOfATriangulationAndTheirRecovery) {
  uglines::Capture capture;
  Grid2 g = fixtures::square2(4);
  std::vector<int> ieliel;
  ASSERT_EQ(ug2test::neighbours(g, 0, 0, ieliel), 0);
  int count = 0;
  // A null edge list makes this a counting call, whose result sizes the list for the filling call
  // below. The 4 by 4 cells have 4 edges on each of 4 sides, 16 in all.
  ug2_inibe(g.nelem, &count, ieliel.data(), g.iniel.data(), nullptr);
  EXPECT_EQ(count, 16);
  std::vector<int> inibe(2 * count + 2);
  int filled = 1;
  ug2_inibe(g.nelem, &filled, ieliel.data(), g.iniel.data(), inibe.data());
  ASSERT_EQ(filled, count);
  // every boundary side names its edge, which runs with the domain on its left
  std::vector<int> side_of(count + 1, 0);
  for (int e = 1; e <= g.nelem; ++e)
    for (int k = 0; k < 3; ++k)
      if (ieliel[3 * e + k] < 0) {
        const int b = -ieliel[3 * e + k];
        side_of[b] = e;
        EXPECT_EQ(inibe[2 * b], g.iniel[3 * e + (k + 1) % 3]);
        EXPECT_EQ(inibe[2 * b + 1], g.iniel[3 * e + (k + 2) % 3]);
      }
  // recovery finds the same triangles; ug2_ielibe2 reads them back from the map
  g.inibe = inibe;
  g.nbedge = count;
  std::vector<int> list(count + 1), tags(g.nnode + 1), rev(count + 1), ielibe(count + 1), ierr(count + 1, 0);
  std::vector<int> cleared = ieliel;
  // Drops the boundary links but keeps the triangle neighbours, so the recovery has to restore the
  // negative entries itself to match ieliel again.
  for (int& v : cleared)
    if (v < 0) v = 0;
  int unrec = -1;
  ASSERT_EQ(ug2_ielibe(2, 2, count, g.nelem, g.nnode, &unrec, cleared.data(), g.inibe.data(), g.iniel.data(),
                       list.data(), tags.data(), rev.data(), ielibe.data(), ierr.data()),
            0);
  EXPECT_EQ(unrec, 0);
  EXPECT_EQ(uglines::messages().back(), "Boundary Recovery  : Unrecovered Edges =         0");
  EXPECT_EQ(cleared, ieliel);
  for (int b = 1; b <= count; ++b) EXPECT_EQ(ielibe[b], side_of[b]);
  std::vector<int> back(count + 1);
  ASSERT_EQ(ug2_ielibe2(count, g.nelem, ieliel.data(), back.data()), 0);
  EXPECT_EQ(back, ielibe);
  // an edge on no triangle: marked, 200208 in mode 0; mode 2 recovers the others
  g.add_node(9, 9);
  // Index 2 is the first node of edge 1. It now names the new node, which no triangle uses, so
  // this edge cannot be matched to a side.
  g.inibe[2] = g.nnode;
  // The tags are indexed by node, so they must grow with the added node before the next recovery
  // call.
  tags.resize(g.nnode + 1);
  EXPECT_EQ(ug2_ielibe(0, 0, count, g.nelem, g.nnode, &unrec, cleared.data(), g.inibe.data(), g.iniel.data(),
                       list.data(), tags.data(), rev.data(), ielibe.data(), ierr.data()),
            200208);
  EXPECT_EQ(unrec, 1);
  EXPECT_EQ(ierr[1], -1);
  EXPECT_EQ(std::count(ierr.begin(), ierr.end(), -1), 1);
  // Mode 2 accepts the unmatched edge and returns 0, but the map then has no triangle for edge 1,
  // and reading it back gives 213.
  ASSERT_EQ(ug2_ielibe(2, 0, count, g.nelem, g.nnode, &unrec, cleared.data(), g.inibe.data(), g.iniel.data(),
                       list.data(), tags.data(), rev.data(), ielibe.data(), ierr.data()),
            0);
  EXPECT_EQ(ug2_ielibe2(count, g.nelem, cleared.data(), back.data()), 213);
  EXPECT_TRUE(capture.error_has("*** ERROR 213 : error in boundary element to boundary edge connectivity ***"));
}

TEST(Ug2Maps, EdgeNeighbours) {
  uglines::Capture capture;
  std::vector<int> ibeibe, ierr;
  // a closed directed curve links in step 2, silently
  Grid2 loop = fixtures::touching_squares2();
  loop.inibe.resize(2 * 4 + 2);
  loop.nbedge = 4;
  ASSERT_EQ(ug2test::link_edges(loop, 0, 2, 0, 0, ibeibe, ierr), 0);
  EXPECT_TRUE(uglines::messages().empty());
  for (int e = 1; e <= 4; ++e) {
    // Entry 2e is the following edge and 2e + 1 the preceding one. On this loop edge 4 is followed
    // by 1, and edge 1 is preceded by 4.
    EXPECT_EQ(ibeibe[2 * e], e % 4 + 1);
    EXPECT_EQ(ibeibe[2 * e + 1], (e + 2) % 4 + 1);
  }
  // one edge entered backwards: turned with the reorder flag, an ordering fault without
  Grid2 back = loop;
  std::swap(back.inibe[2 * 3], back.inibe[2 * 3 + 1]);
  // The next call turns edge 3 back in place, so this copy keeps the faulty input for the two
  // calls without reordering.
  Grid2 back0 = back;
  ASSERT_EQ(ug2test::link_edges(back, 0, 2, 0, 1, ibeibe, ierr), 0);
  EXPECT_EQ(uglines::messages().back(), "Re-ordering B-Edges: Re-ordered B-Edges=         1");
  EXPECT_EQ(back.inibe, loop.inibe);
  for (int e = 1; e <= 4; ++e) EXPECT_EQ(ibeibe[2 * e], e % 4 + 1);
  Grid2 b = back0;
  EXPECT_EQ(ug2test::link_edges(b, 0, 0, 0, 0, ibeibe, ierr), 204);
  EXPECT_TRUE(capture.error_has("*** ERROR 204 : boundary edge ordering is wrong ***"));
  b = back0;
  EXPECT_EQ(ug2test::link_edges(b, 1, 0, 0, 0, ibeibe, ierr), 200216);
  EXPECT_LT(*std::min_element(ierr.begin() + 1, ierr.end()), 0);
  // two curves touching at a node: the sharpest left turn with the flag 1, a fault with 0
  Grid2 t = fixtures::touching_squares2();
  ASSERT_EQ(ug2test::link_edges(t, 0, 0, 1, 0, ibeibe, ierr), 0);
  EXPECT_EQ(ibeibe[2 * 2], 3);  // (1,0)->(1,1) goes on to (0,1)
  EXPECT_EQ(ibeibe[2 * 8], 5);  // (1,2)->(1,1) goes on to (2,1)
  std::vector<int> ibo(t.nbedge + 1);
  int nbo = 0;
  ug2_iboibe(0, t.nbedge, &nbo, ibeibe.data(), ibo.data());
  EXPECT_EQ(nbo, 2);
  // Each edge carries the number of its curve: edges 1 to 4 form object 1 and edges 5 to 8 object
  // 2, although both pass through one node.
  EXPECT_EQ(ibo, (std::vector<int>{0, 1, 1, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(ug2test::link_edges(t, 0, 0, 0, 0, ibeibe, ierr), 204);
  EXPECT_EQ(ug2test::link_edges(t, 1, 0, 0, 0, ibeibe, ierr), 200202);
  EXPECT_TRUE(capture.error_has("*** ERROR 200202 : multiply connected boundary edges found ***"));
  // an edge given twice or reversed
  for (bool reversed : {false, true}) {
    Grid2 d = loop;
    d.add_edge(reversed ? 2 : 1, reversed ? 1 : 2);
    EXPECT_EQ(ug2test::link_edges(d, 0, 0, 0, 0, ibeibe, ierr), 241);
    EXPECT_EQ(ug2test::link_edges(d, 1, 0, 0, 0, ibeibe, ierr), 200212);
    // Both copies are marked, the original edge 1 and the added edge 5, whichever way the copy
    // runs.
    EXPECT_EQ(ierr, (std::vector<int>{0, -1, 0, 0, 0, -1}));
  }
  // an open polyline: one object found walking both ways from edge 1
  Grid2 open;
  for (int i = 0; i < 4; ++i) open.add_node(i, 0);
  // The middle edge is entered first, so a walk in one direction from edge 1 would miss either
  // edge 2 or edge 3.
  open.add_edge(2, 3);
  open.add_edge(1, 2);
  open.add_edge(3, 4);
  ASSERT_EQ(ug2test::link_edges(open, 0, 0, 0, 0, ibeibe, ierr), 0);
  // Zero marks an open end: edge 1 has 3 after it and 2 before it, edge 2 has nothing before it
  // and edge 3 nothing after it.
  EXPECT_EQ(ibeibe, (std::vector<int>{0, 0, 3, 2, 1, 0, 0, 1}));
  ug2_iboibe(2, 3, &nbo, ibeibe.data(), ibo.data());
  EXPECT_EQ(nbo, 1);
  EXPECT_EQ(uglines::messages().back(), "Boundary Objects   : Objects           =         1");
}

TEST(Ug2Maps, ObjectsAreOrientedAroundTheDomain) {
  uglines::Capture capture;
  for (bool hole_first : {false, true}) {
    Grid2 g = fixtures::square_with_hole2(hole_first);
    // Reversing all edges keeps each curve consistently directed, so linking succeeds without the
    // reorder flag and only the orientation of the objects is wrong.
    for (int e = 1; e <= g.nbedge; ++e) std::swap(g.inibe[2 * e], g.inibe[2 * e + 1]);  // outer cw, hole ccw
    std::vector<int> ibeibe, ierr;
    ASSERT_EQ(ug2test::link_edges(g, 0, 0, 0, 0, ibeibe, ierr), 0);
    std::vector<int> ibo(g.nbedge + 1);
    int nbo = 0;
    ug2_iboibe(0, g.nbedge, &nbo, ibeibe.data(), ibo.data());
    ASSERT_EQ(nbo, 2);
    ug2test::EdgeMap m(g);
    // Cleared because the comparison below covers the whole message list, not just its last line.
    uglines::messages().clear();
    ug2_ibor(2, g.nbedge, nbo, g.nnode, ibeibe.data(), m.ibein.p, ibo.data(), g.inibe.data(), m.jbein.data(),
             g.x.data());
    EXPECT_EQ(uglines::messages(), (std::vector<std::string>{"Boundary Objects   : Re-Ordered Object =         1",
                                                             "Boundary Objects   : Re-Ordered Object =         2",
                                                             hole_first
                                                                 ? "Boundary Objects   : External Object   =         2"
                                                                 : "Boundary Objects   : External Object   =         1"}));
    // the outer curve is object 1 and the domain lies to the left of every edge: signed areas
    double area[3] = {0, 0, 0};
    for (int e = 1; e <= g.nbedge; ++e) {
      const int a = g.inibe[2 * e], b = g.inibe[2 * e + 1];
      // Adds up twice the signed area of each object. The outer curve gives 32 for an area of 16
      // run counter-clockwise, the hole -2 for an area of 1 run clockwise.
      area[ibo[e]] += g.x[2 * a] * g.x[2 * b + 1] - g.x[2 * b] * g.x[2 * a + 1];
      // The following edge has to start where this one ends, which fails if edges are turned
      // without swapping their next and previous links.
      EXPECT_EQ(g.inibe[2 * ibeibe[2 * e]], b);  // links turned with the edges
    }
    EXPECT_DOUBLE_EQ(area[1], 32);
    EXPECT_DOUBLE_EQ(area[2], -2);
  }
}
