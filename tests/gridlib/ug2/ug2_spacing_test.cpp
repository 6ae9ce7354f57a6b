/*
 * Checks node spacing, smoothing, control volumes, gradients and boundary normals of the 2-D grid
 * library on grids small enough to work out by hand. Arrays count from 1 and the slots before that
 * are padding: node v has its coordinates at x[2 * v] and x[2 * v + 1], triangle e its nodes from
 * iniel[3 * e]. Connectivity has to exist before the calls that read it, so the tests first run
 * neighbours, ug2_ielin, or ug2_inie followed by ug2_iein. The growth-law calls keep a running
 * result inside the library, which makes their order part of what is tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug2/ug2.hpp"
#include "tests/gridlib/ug2/ug2_maps.hpp"

using fixtures::Grid2;


TEST(Ug2Spacing, SpacingFromEdgesTrianglesAndNeighbours) {
  uglines::Capture capture;
  Grid2 g = fixtures::unit_square2();
  g.add_node(5, 5);  // on no edge
  std::vector<int> count(g.nnode + 1);
  std::vector<double> df(g.nnode + 1);
  ug2_df(g.nbedge, g.nnode, g.inibe.data(), count.data(), g.x.data(), df.data(), 2.0);
  // Both boundary edges at a corner have length 1, so the mean 1 times the factor 2.0 gives 2.
  // Node 5 has no edge to average and must come out as 0.
  EXPECT_EQ(std::vector<double>(df.begin() + 1, df.end()), (std::vector<double>{2, 2, 2, 2, 0}));
  ug2_dfmax(g.nbedge, g.nnode, g.inibe.data(), g.x.data(), df.data(), 1.0);
  EXPECT_EQ(df[1], 1);
  // a node on no edge and no triangle: the boundary edges' means alone
  ug2_dff(g.nbedge, g.nelem, g.nnode, 4, g.inibe.data(), g.iniel.data(), count.data(), g.x.data(), df.data(), 1.0);
  EXPECT_EQ(std::vector<double>(df.begin() + 1, df.end()), (std::vector<double>{1, 1, 1, 1, 0}));
  // every node a boundary node: triangle sides; the node on no triangle (a loose edge) gets none
  g.add_edge(4, 5);
  ug2_dff(g.nbedge, g.nelem, g.nnode, g.nnode, g.inibe.data(), g.iniel.data(), count.data(), g.x.data(), df.data(),
          1.0);
  // Node 1 is in both triangles, and each adds its two sides at the node: 1 and sqrt(2) twice
  // over, about 1.207 on average. The diagonal counts twice because it is a side of both. Node 2
  // is in one triangle with two sides of length 1.
  EXPECT_NEAR(df[1], (1 + std::sqrt(2.0) + std::sqrt(2.0) + 1) / 4, 1e-15);
  EXPECT_NEAR(df[2], 1, 1e-15);
  EXPECT_EQ(df[5], 0);
  // A node with no sides has a count of 0, and dividing by it would show up here as a NaN.
  for (double v : df) EXPECT_TRUE(std::isfinite(v));
  // one value fills every node reachable through triangles
  Grid2 s = fixtures::square2(3);
  ug2test::List ielin;
  std::vector<int> jelin(s.nnode + 2), marks(s.nnode + 1);
  int total = 0;
  ASSERT_EQ(ug2_ielin(1, s.nelem, &ielin.capacity, s.nnode, &total, s.iniel.data(), nullptr, &ielin.p, jelin.data()),
            0);
  std::vector<double> d(s.nnode + 1, 0.0);
  // With no positive spacing anywhere there is nothing to spread, so the zeros must stay.
  ug2_df0f(s.nnode, ielin.p, s.iniel.data(), jelin.data(), marks.data(), d.data());
  EXPECT_EQ(d, std::vector<double>(s.nnode + 1, 0.0));
  // Node 16 is the corner (3, 3) of the 4 by 4 nodes, so the value has to cross the whole grid to
  // reach node 1.
  d[16] = 0.5;
  ug2_df0f(s.nnode, ielin.p, s.iniel.data(), jelin.data(), marks.data(), d.data());
  for (int v = 1; v <= s.nnode; ++v) EXPECT_DOUBLE_EQ(d[v], 0.5) << v;
  // the triangle-count estimate of one right triangle of legs 1 and spacing 1
  Grid2 t;
  t.add_node(0, 0);
  t.add_node(1, 0);
  t.add_node(0, 1);
  t.add_tria(1, 2, 3);
  std::vector<double> one{0, 1, 1, 1};
  EXPECT_EQ(ug2_nelem_est(2, 1, t.iniel.data(), one.data(), t.x.data()), 1);
  EXPECT_EQ(uglines::messages().back(), "Maximum Estimate   : Elements          =         1");
  EXPECT_EQ(ug2_dx(s.nnode, s.x.data()), 3);
}

TEST(Ug2Spacing, GrowthLaw) {
  // The running result lives in the library between calls, so it is cleared before the first
  // reading. The outputs start at -1 to show that the zeros below come from the call.
  ug2_df_gr_reset();
  int node = -1;
  double h = -1, dist = -1;
  ug2_df_gr_get(&node, &h, &dist);
  EXPECT_EQ(node, 0);
  EXPECT_EQ(h, 0);
  Grid2 g;
  g.add_node(0, 0);
  g.add_node(2, 0);
  std::vector<double> df{0, 0.5, 0.5};
  // two nodes at the same distance: the first stays the nearest; equal weights give the mean
  ug2_df_gr(1, 2, df.data(), nullptr, g.x.data(), 1.5, 1.0, 1.0, 1, 0);
  ug2_df_gr(2, 2, df.data(), nullptr, g.x.data(), 1.5, 1.0, 1.0, 1, 0);
  ug2_df_gr(3, 2, df.data(), nullptr, g.x.data(), 1.5, 1.0, 1.0, 1, 0);  // not a node: nothing
  // With saved at 0 the call stores the running result and sets saved to 1, leaving the result
  // itself in place for the next reading. Called again with saved at 1, it puts the stored result
  // back.
  int saved = 0;
  double sd, sw1, sw2;
  ug2_df_gr_data(&saved, &sd, &sw1, &sw2);
  EXPECT_EQ(saved, 1);
  ug2_df_gr_get(&node, &h, &dist);
  EXPECT_EQ(node, 1);
  EXPECT_DOUBLE_EQ(dist, 1);
  // The point (1, 0) is at distance 1 from both nodes and both have spacing 0.5, so both
  // contribute 0.75 and their mean is 0.75 as well.
  EXPECT_DOUBLE_EQ(h, 0.5 + 0.5 * (1 - 0.5));
  ug2_df_gr_data(&saved, &sd, &sw1, &sw2);  // resumed
  ug2_df_gr_get(&node, &h, &dist);
  EXPECT_EQ(node, 1);
  EXPECT_DOUBLE_EQ(h, 0.75);
  // The reading before this one emptied the running result, so nothing is left and the node is 0.
  ug2_df_gr_get(&node, &h, &dist);
  EXPECT_EQ(node, 0);
  ug2_df_gr_reset();
}

TEST(Ug2Spacing, Smoothing) {
  uglines::Capture capture;
  Grid2 one;
  one.add_node(0, 0);
  one.add_node(1, 0);
  one.add_node(0, 1);
  one.add_tria(1, 2, 3);
  // No side has a neighbour, so all three nodes are on the boundary and get weight 0. The 7 in
  // slot 0 is padding and must survive.
  std::vector<int> ie{0, 0, 0, 0, 0, 0};
  std::vector<double> w(4, 7);
  ug2_vsmth(1, 3, ie.data(), one.iniel.data(), w.data());
  EXPECT_EQ(w, (std::vector<double>{7, 0, 0, 0}));
  // a 4 x 4 square: 0 on the boundary, 0.5 next to it, 1 inside
  Grid2 s = fixtures::square2(4);
  std::vector<int> ieliel;
  ASSERT_EQ(ug2test::neighbours(s, 0, 0, ieliel), 0);
  std::vector<double> ws(s.nnode + 1);
  ug2_vsmth(s.nelem, s.nnode, ieliel.data(), s.iniel.data(), ws.data());
  EXPECT_EQ(ws[1], 0);
  // Nodes run along x first, five to a row: (1, 1) is 5 * 1 + 1 + 1 = 7 and (2, 2) is 5 * 2 + 2 +
  // 1 = 13.
  EXPECT_EQ(ws[7], 0.5);   // (1,1)
  EXPECT_EQ(ws[13], 1);    // (2,2)
  // a smoothing that keeps every triangle moves the inner node towards the centroids' mean
  Grid2 moved = s;
  // The centre node starts 0.4 off its place at x = 2, and three passes have to bring it closer.
  moved.x[2 * 13] += 0.4;
  std::vector<double> coef(s.nnode + 1), saved(2 * s.nnode + 2), sum(s.nnode + 1);
  ug2_smth(2, moved.nelem, moved.nnode, 3, moved.iniel.data(), ws.data(), moved.x.data(), coef.data(), saved.data(),
           sum.data(), 0.5, 0.0);
  EXPECT_LT(std::fabs(moved.x[2 * 13] - 2), 0.4);
  for (int e = 1; e <= moved.nelem; ++e) EXPECT_GT(moved.area2(e), 0);
  EXPECT_EQ(uglines::messages().front(), " Smoothing          : Nodes, Elements   =        25        32");
  // one that folds a triangle (the tolerance asks for more area than any has): x as it was
  uglines::messages().clear();
  Grid2 fold = s;
  ug2_smth(2, fold.nelem, fold.nnode, 3, fold.iniel.data(), ws.data(), fold.x.data(), coef.data(), saved.data(),
           sum.data(), 0.5, 10.0);
  EXPECT_EQ(fold.x, s.x);
  // Three attempts are made, the first and two retries, before smoothing gives up and leaves the
  // coordinates alone.
  EXPECT_EQ(uglines::messages(), (std::vector<std::string>{" Smoothing          : Nodes, Elements   =        25        32",
                                                           " Smoothing          : Retry", " Smoothing          : Retry",
                                                           " Smoothing          : Turned OFF"}));
  // no passes or no relaxation: nothing at all; a node on no triangle stays
  uglines::messages().clear();
  ug2_smth(2, fold.nelem, fold.nnode, 0, fold.iniel.data(), ws.data(), fold.x.data(), coef.data(), saved.data(),
           sum.data(), 0.5, 0.0);
  ug2_smth(2, fold.nelem, fold.nnode, 3, fold.iniel.data(), ws.data(), fold.x.data(), coef.data(), saved.data(),
           sum.data(), 0.0, 0.0);
  EXPECT_TRUE(uglines::messages().empty());
  Grid2 lone = moved;
  lone.add_node(9, 9);
  std::vector<double> wl(ws);
  // The new node gets the full weight 1, so having no triangle is the one thing that holds it in
  // place. The work arrays are indexed by node and must grow with it.
  wl.push_back(1);
  coef.resize(lone.nnode + 1), saved.resize(2 * lone.nnode + 2), sum.resize(lone.nnode + 1);
  ug2_smth(0, lone.nelem, lone.nnode, 2, lone.iniel.data(), wl.data(), lone.x.data(), coef.data(), saved.data(),
           sum.data(), 0.5, 0.0);
  EXPECT_EQ(lone.x[2 * lone.nnode], 9);
  EXPECT_EQ(lone.x[2 * lone.nnode + 1], 9);
}

TEST(Ug2Spacing, ControlVolumesGradientsAndNormals) {
  Grid2 g = fixtures::unit_square2();
  // Without shared sides there are at most 3 * nelem edges of two nodes, plus one padding pair,
  // hence 6 * nelem + 2. The real count is known after ug2_inie, so csv is sized later.
  std::vector<int> jnie(g.nnode + 2), work(3 * g.nelem + 1), marks(g.nnode + 1), inie(6 * g.nelem + 2);
  int nedge = 0;
  ug2_inie(g.nelem, 0, g.nnode, &nedge, g.iniel.data(), nullptr, jnie.data(), work.data(), marks.data(), inie.data());
  ug2test::List iein;
  std::vector<int> jein(g.nnode + 2);
  int total = 0;
  ASSERT_EQ(ug2_iein(1, nedge, &iein.capacity, g.nnode, &total, inie.data(), nullptr, &iein.p, jein.data()), 0);
  std::vector<double> area(g.nnode + 1), csv(2 * nedge + 2), gradu(2 * g.nnode + 2);
  ug2_cv_csv_area(nedge, g.nelem, g.nnode, 0, iein.p, inie.data(), g.iniel.data(), nullptr, jein.data(), g.x.data(),
                  area.data(), csv.data());
  // The control volumes share out the square without gap or overlap, so the areas add up to 1.
  EXPECT_NEAR(area[1] + area[2] + area[3] + area[4], 1, 1e-15);
  for (int c = 0; c < 2; ++c) {
    std::vector<double> u(g.nnode + 1);
    // The field is x in the first round and y in the second, with exact gradients (1, 0) and (0,
    // 1). All four nodes are on the boundary, so the boundary edges matter to the result.
    for (int v = 1; v <= g.nnode; ++v) u[v] = g.x[2 * v + c];
    ug2_cv_gradu(g.nbedge, nedge, g.nnode, g.inibe.data(), inie.data(), area.data(), csv.data(), u.data(), g.x.data(),
                 gradu.data());
    for (int v = 1; v <= g.nnode; ++v) {
      EXPECT_NEAR(gradu[2 * v], c == 0 ? 1 : 0, 1e-14) << v;
      EXPECT_NEAR(gradu[2 * v + 1], c == 1 ? 1 : 0, 1e-14) << v;
    }
  }
  // shape-function gradients and the finite-element gradient of a linear field
  Grid2 t;
  t.add_node(0, 0);
  t.add_node(1, 0);
  t.add_node(0, 1);
  t.add_tria(1, 2, 3);
  std::vector<double> femet(8), tarea(2);
  ug2_fe_met_area(1, t.iniel.data(), t.x.data(), femet.data(), tarea.data());
  // Four numbers are kept per triangle, the gradients for its first two nodes. The three gradients
  // add up to zero, so the third follows as (0, 1).
  EXPECT_EQ(std::vector<double>(femet.begin() + 4, femet.end()), (std::vector<double>{-1, -1, 1, 0}));
  EXPECT_EQ(tarea[1], 0.5);
  Grid2 s = fixtures::square2(3);
  std::vector<double> sf(4 * s.nelem + 4), sa(s.nelem + 1), rarea(s.nnode + 1, 0.0), u(s.nnode + 1),
      gu(2 * s.nnode + 2);
  ug2_fe_met_area(s.nelem, s.iniel.data(), s.x.data(), sf.data(), sa.data());
  for (int v = 1; v <= s.nnode; ++v) u[v] = 2 * s.x[2 * v] - 3 * s.x[2 * v + 1];
  // rarea starts at zero and is handed on to the second call as the first left it; both must give
  // the exact gradient (2, -3).
  for (int call = 0; call < 2; ++call) {
    ug2_fe_gradu(s.nelem, s.nnode, s.iniel.data(), sa.data(), rarea.data(), sf.data(), u.data(), gu.data());
    for (int v = 1; v <= s.nnode; ++v) {
      EXPECT_NEAR(gu[2 * v], 2, 1e-13);
      EXPECT_NEAR(gu[2 * v + 1], -3, 1e-13);
    }
  }
  // boundary normals point into the domain
  std::vector<double> bev(2 * g.nbedge + 2), bv(2 * g.nnode + 2), bv2(2 * g.nnode + 2);
  ug2_bev(g.nbedge, g.inibe.data(), g.x.data(), bev.data());
  EXPECT_EQ(bev[2], 0);
  EXPECT_EQ(bev[3], 1);
  ug2_bv(g.nbedge, g.nnode, g.inibe.data(), bev.data(), bv.data());
  // ug2_bv needs the edge normals from ug2_bev, while ug2_bv2 starts from the coordinates; the two
  // must agree to the last bit. At node 1 the edge normals (0, 1) and (1, 0) combine to a unit
  // vector with both parts sqrt(0.5).
  ug2_bv2(g.nbedge, g.nnode, g.inibe.data(), g.x.data(), bv2.data());
  EXPECT_NEAR(bv[2], std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(bv[3], std::sqrt(0.5), 1e-15);
  EXPECT_EQ(bv, bv2);
}
