/*
 * Runs the node spacing, marking and smoothing routines of ug3 on small grids whose results can be
 * worked out by hand, and compares them with those numbers. Most checks are lambdas in one table,
 * and each sets up its own data, so a case can be moved or removed alone. Arrays are one-based:
 * entry 0 is padding, node i has its coordinates from x[3 * i], and the work arrays hold nnode + 1
 * entries. The captured message lines and the sums of the growth law outlive a call, so the cases
 * that read them start with a Capture or a reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/ug3/ug3_maps.hpp"

using fixtures::Grid;

namespace {

// The triangle with edges 3 (nodes 1-2), 5 (2-3) and 4 (3-1).
Grid triangle_345() {
  Grid g;
  g.add_node(0, 0, 0);
  g.add_node(3, 0, 0);
  g.add_node(0, 4, 0);
  g.add_face(1, 2, 3);
  return g;
}

// Returns the spacing from ug3_df in a fresh array indexed by node. A ratio of 0 sets no limit on
// long edges, and an empty flags list is passed on as a null pointer. A list that is given needs
// an entry 0 ahead of the flag of face 1. f2 is the factor for faces with negative flags.
std::vector<double> spacing(Grid& g, double ratio, const std::vector<int>& flags = {}, double f2 = 1) {
  std::vector<int> count(g.nnode + 1);
  std::vector<double> df(g.nnode + 1);
  ug3_df(g.nbface, g.nnode, 0, flags.empty() ? nullptr : flags.data(), g.inibf.data(), nullptr, 1.0, f2, ratio,
         count.data(), g.x.data(), df.data());
  return df;
}

// Compares whole lines, so a change in the padding of a message fails the cases that look for it.
bool has_line(const std::string& line) {
  for (const auto& l : uglines::messages())
    if (l == line) return true;
  return false;
}

}  // namespace

TEST(Ug3Spacing, Table) {
  struct Case {
    const char* what;
    // The ASSERT macros leave by a plain return, so the check must return void. A failed ASSERT
    // ends its own lambda and the later cases still run.
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"mean of the two edges at each node",
       [] {
         Grid g = triangle_345();
         std::vector<double> df = spacing(g, 0);
         EXPECT_DOUBLE_EQ(df[2], 4.0);  // between the edges 3 and 5
         // Node 1 lies between the edges 3 and 4, node 3 between 5 and 4.
         EXPECT_DOUBLE_EQ(df[1], 3.5);
         EXPECT_DOUBLE_EQ(df[3], 4.5);
       }},
      {"ratio limit 1.2 makes the 5-edge and the 4-edge 3.6",
       [] {
         Grid g = triangle_345();
         // The limit is 1.2 times the shortest edge, 3 * 1.2 = 3.6. Nodes 1 and 2 average the 3
         // with one shortened edge and get 3.3; both edges at node 3 are shortened, so it gets 3.6
         // itself.
         std::vector<double> df = spacing(g, 1.2);
         EXPECT_DOUBLE_EQ(df[1], (3 + 3.6) / 2);
         EXPECT_DOUBLE_EQ(df[2], (3 + 3.6) / 2);
         EXPECT_DOUBLE_EQ(df[3], 3.6);
       }},
      {"faces flagged 990 or more count nothing, negative BL flags take the second factor",
       [] {
         Grid g = fixtures::sheet(1);  // faces (1 2 4) and (1 4 3), node 2 on the first only
         std::vector<double> plain = spacing(g, 0);
         // Entry 0 is padding, so 990 belongs to face 1. Without that face node 2 has no edge left
         // and its value is 0, while node 3, on face 2 alone, keeps its value.
         std::vector<double> df = spacing(g, 0, {0, 990, 1});
         EXPECT_DOUBLE_EQ(df[2], 0.0);
         EXPECT_DOUBLE_EQ(df[3], plain[3]);
         // Face 2 leaves node 1 the side 1-3 of length 1 and the diagonal 1-4 of length sqrt(2).
         EXPECT_DOUBLE_EQ(df[1], (1 + std::sqrt(2.0)) / 2);
         std::vector<double> scaled = spacing(g, 0, {0, -1, -1}, 2.0);
         for (int i = 1; i <= g.nnode; ++i) EXPECT_DOUBLE_EQ(scaled[i], 2 * plain[i]);
       }},
      {"shortest edge, and an isolated node gets the coordinate range",
       [] {
         Grid g = fixtures::sheet(2);
         // This node is on no face and has no edge to measure. Its z = 3 makes the largest
         // coordinate range 3, which the factor 2 turns into 6.
         g.add_node(0, 0, 3);
         std::vector<double> df(g.nnode + 1);
         ug3_dfmin(g.nbface, g.nnode, g.inibf.data(), g.x.data(), df.data(), 2.0);
         EXPECT_DOUBLE_EQ(df[g.nnode], 2 * 3.0);
         for (int i = 1; i < g.nnode; ++i) EXPECT_DOUBLE_EQ(df[i], 2 * 0.5);
         // df still holds the results of the shortest edges, so the 6 at the isolated node has to
         // be overwritten: the longest edge gives such a node 0, not the coordinate range.
         ug3_dfmax(g.nbface, g.nnode, g.inibf.data(), g.x.data(), df.data(), 1.0);
         // The diagonal of a cell with sides 0.5.
         EXPECT_DOUBLE_EQ(df[5], std::sqrt(0.5));
         EXPECT_DOUBLE_EQ(df[g.nnode], 0.0);
       }},
      {"interior nodes take the mean spacing of the boundary nodes around them",
       [] {
         fixtures::VolumeGrid v = fixtures::cube_six(2);
         const int centre = 14, last = v.nnode;  // the centre node moved to the end
         // ug3_dff is told that the first nnode - 1 nodes are the boundary nodes, so the one
         // interior node must carry the highest number. Coordinates and connectivity have to be
         // exchanged together, or the tetrahedra would change shape.
         for (int c = 0; c < 3; ++c) std::swap(v.x[3 * centre + c], v.x[3 * last + c]);
         // Both numbers are exchanged in one pass. Replacing one after the other would make them
         // equal first, and they could not be told apart again.
         for (auto* a : {&v.inibf, &v.iniel})
           for (std::size_t i = 1; i < a->size(); ++i)
             (*a)[i] = (*a)[i] == centre ? last : ((*a)[i] == last ? centre : (*a)[i]);
         std::vector<int> count(v.nnode + 1);
         std::vector<double> df(v.nnode + 1);
         ug3_dff(v.nbface, v.nelem, v.nnode, v.nnode - 1, v.inibf.data(), v.iniel.data(), 2.0, count.data(),
                 v.x.data(), df.data());
         double lo = 1e300, hi = 0;
         // Leaves out the last node, so lo and hi span the boundary nodes alone.
         for (int i = 1; i < v.nnode; ++i) lo = std::min(lo, df[i]), hi = std::max(hi, df[i]);
         EXPECT_GT(lo, 0.0);
         // A mean lies between the smallest and the largest of its inputs, and the factor 2.0
         // scales the interior node, hence the bounds 2 * lo and 2 * hi.
         EXPECT_GE(df[last], 2 * lo);
         EXPECT_LE(df[last], 2 * hi);
         // boundary edges: the mean of the edges at each node, times the factor
         std::vector<int> edges{0, 0, 1, 2, 2, 3};
         // Nodes 1 to 3 are (0,0,0), (1,0,0) and (1,3,0), so the edges 1-2 and 2-3 have lengths 1
         // and 3. With the factor 0.5 node 2 gets 0.5 * 2 = 1, and the end nodes get half of their
         // single edge.
         std::vector<double> x{0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 3, 0};
         std::vector<int> c2(4);
         std::vector<double> d2(4);
         ug3_dfbe(2, 3, edges.data(), c2.data(), x.data(), d2.data(), 0.5);
         EXPECT_DOUBLE_EQ(d2[1], 0.5);
         EXPECT_DOUBLE_EQ(d2[2], 0.5 * (1 + 3) / 2);
         EXPECT_DOUBLE_EQ(d2[3], 1.5);
       }},
      {"isolated tetrahedra removed, the others renumbered",
       [] {
         fixtures::VolumeGrid v = fixtures::two_tetrahedra();
         v.add_node(5, 5, 5), v.add_node(6, 5, 5), v.add_node(5, 6, 5), v.add_node(5, 5, 6);
         std::vector<int> iniel = v.iniel;
         // The first four entries are the padding of element 0, so element 1 starts at offset 4
         // and the two joined tetrahedra become 2 and 3.
         iniel.insert(iniel.begin() + 4, {6, 7, 8, 9});  // the lone tetrahedron first
         std::vector<int> ieliel{0, 0, 0, 0, 0, 0, 0, 0}, tmp;
         fixtures::VolumeGrid two = fixtures::two_tetrahedra();
         int* n = nullptr;
         ASSERT_EQ(ug3_ieliel2(2, 5, two.iniel.data(), &n), 0);
         // Positive entries are element numbers and move up by one with the insertion; the others
         // name no element and stay as they are.
         for (int i = 4; i < 12; ++i) ieliel.push_back(n[i] > 0 ? n[i] + 1 : n[i]);
         ug_free(n);
         // The list holds element numbers that the call rewrites through the map: 3 becomes 2, the
         // removed 1 becomes 0 and 2 becomes 1.
         std::vector<int> list{0, 3, 1, 2, 0}, map(4);
         int nelem = 3;
         ug3_disoel(4, &nelem, list.data(), ieliel.data(), iniel.data(), map.data());
         EXPECT_EQ(nelem, 2);
         EXPECT_EQ(map, (std::vector<int>{0, 0, 1, 2}));
         EXPECT_EQ(list, (std::vector<int>{0, 2, 0, 1, 0}));
         EXPECT_EQ(std::vector<int>(iniel.begin() + 4, iniel.begin() + 12),
                   std::vector<int>(two.iniel.begin() + 4, two.iniel.end()));
         // The new element 1 has one neighbour, element 2. An entry left on the old numbering
         // would read 3.
         EXPECT_EQ(std::count(ieliel.begin() + 4, ieliel.begin() + 8, 2), 1);
       }},
      {"the metric h^-2 I has length h",
       [] {
         std::vector<double> m(12, 0.0), df(2);
         const double h = 0.37;
         // Six values are kept per node, so node 1 starts at 6 and its diagonal sits at 6, 9 and
         // 11. Under this metric a vector of length h measures h * h / (h * h) = 1.
         m[6] = m[9] = m[11] = 1 / (h * h);
         ug3_met2df(1, m.data(), df.data());
         EXPECT_NEAR(df[1], h, 1e-15);
       }},
      {"missing values filled from the neighbours",
       [] {
         Grid g = fixtures::sheet(3);
         ug3test::Maps m;
         ASSERT_EQ(ug3test::build(m, g, 0, 0, 1), 0);
         std::vector<double> df(g.nnode + 1, 0.0);
         std::vector<int> marks(g.nnode + 1);
         // The one value to start from; 0 counts as missing. Nodes that do not touch node 1 can
         // get theirs only through nodes filled before them.
         df[1] = 0.25;
         ug3_df0b(g.nnode, m.ibfin, g.inibf.data(), m.jbfin.data(), marks.data(), df.data());
         for (int i = 1; i <= g.nnode; ++i) EXPECT_DOUBLE_EQ(df[i], 0.25) << i;
       }},
      {"ridge and corner marks of a cube are 0, 1 and 2",
       [] {
         Grid g = fixtures::cube(2);
         ug3test::Maps m;
         ASSERT_EQ(ug3test::build(m, g, 0, 0, 1), 0);
         // No mark is -7, so a node the routine leaves out is noticed.
         std::vector<int> marks(g.nnode + 1, -7);
         ug3_mdisn(0, g.nnode, g.nbface, g.inibf.data(), m.ibfibf.data(), marks.data(), 45.0, g.x.data());
         for (int i = 1; i <= g.nnode; ++i) {
           int on_sides = 0;  // coordinates at 0 or 1
           // A node inside a side has one such coordinate, one on a cube edge two and a corner
           // three, which is one more than the mark. For example (0, 0.5, 1) has two and gets mark
           // 1.
           for (int c = 0; c < 3; ++c) on_sides += g.x[3 * i + c] == 0.0 || g.x[3 * i + c] == 1.0;
           EXPECT_EQ(marks[i], on_sides - 1) << i;
         }
         // convex edges only (type 1), concave only (type 2: none on a cube)
         ug3_mdisn(2, g.nnode, g.nbface, g.inibf.data(), m.ibfibf.data(), marks.data(), 45.0, g.x.data());
         for (int i = 1; i <= g.nnode; ++i) EXPECT_EQ(marks[i], 0);
       }},
      {"growth law: nothing gathered gives 0, 0, 0; equal distances keep the first node",
       [] {
         // The growth law gathers its sums inside the library between calls, so whatever was
         // gathered earlier must go first.
         ug3_df_gr_reset();
         // Starting at -1 shows that the zeros below are really written by the call.
         int node = -1;
         double s = -1, d = -1;
         ug3_df_gr_get(&node, &s, &d);
         EXPECT_EQ(node, 0);
         EXPECT_EQ(s, 0.0);
         EXPECT_EQ(d, 0.0);
         // Nodes 1 and 2 lie at distance 1 on either side of the origin with the spacings 0.1 and
         // 0.3, whose mean is 0.2. Node 2 is not nearer than node 1, so node 1 stays the nearest.
         std::vector<double> x{0, 0, 0, -1, 0, 0, 1, 0, 0}, df{0, 0.1, 0.3};
         ug3_df_gr(1, 2, df.data(), nullptr, x.data(), 1.0, 1.0, 1.0, 0, 0, 0);
         ug3_df_gr(2, 2, df.data(), nullptr, x.data(), 1.0, 1.0, 1.0, 0, 0, 0);
         ug3_df_gr(3, 2, df.data(), nullptr, x.data(), 1.0, 1.0, 1.0, 0, 0, 0);  // not a node: ignored
         ug3_df_gr_get(&node, &s, &d);
         EXPECT_EQ(node, 1);
         EXPECT_DOUBLE_EQ(s, 0.2);  // equal weights, growth factor 1
         EXPECT_DOUBLE_EQ(d, 1.0);
         // Reading also clears what was gathered, so a second read finds nothing.
         ug3_df_gr_get(&node, &s, &d);
         EXPECT_EQ(node, 0);
       }},
      {"smoothing keeps a constant field and stops after pass 4",
       [] {
         uglines::Capture capture;
         Grid g = fixtures::sphere(1);
         std::vector<int> count(g.nnode + 1);
         std::vector<double> f(g.nnode + 1, 2.5), sum(g.nnode + 1);
         // Up to 50 passes are allowed, so the 4 in the message shows that the loop ended by
         // itself.
         ug3_bsmth(2, g.nbface, g.nnode, 50, g.inibf.data(), count.data(), 0.0, 0.0, f.data(), sum.data());
         for (int i = 1; i <= g.nnode; ++i) EXPECT_DOUBLE_EQ(f[i], 2.5);
         EXPECT_TRUE(has_line("Smoothing          : Iterations        =         4"));
       }},
      {"a unit spike becomes 2/3 in the first pass; a maximum of 2 runs 2",
       [] {
         uglines::Capture capture;
         Grid g = fixtures::sphere(1);
         std::vector<int> count(g.nnode + 1);
         std::vector<double> f(g.nnode + 1, 0.0), sum(g.nnode + 1);
         f[1] = 1;
         ug3_bsmth(0, g.nbface, g.nnode, 1, g.inibf.data(), count.data(), 0.0, 0.0, f.data(), sum.data());
         EXPECT_DOUBLE_EQ(f[1], 2.0 / 3.0);
         // Goes on from the field the first call left. The number of passes is checked here, not
         // the values.
         ug3_bsmth(2, g.nbface, g.nnode, 2, g.inibf.data(), count.data(), 0.0, 0.0, f.data(), sum.data());
         EXPECT_TRUE(has_line("Smoothing          : Iterations        =         2"));
         EXPECT_TRUE(has_line("Smoothing          : Nodes, B-Faces    =        42        80"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.check();
  }
}

TEST(Ug3Spacing, SmoothingSpreadsASpike) {
  // the spike's neighbours rise above 0 and the volume pass keeps a constant
  Grid g = fixtures::sphere(1);
  std::vector<int> count(g.nnode + 1);
  std::vector<double> f(g.nnode + 1, 0.0), sum(g.nnode + 1);
  f[1] = 1;
  ug3_bsmth(0, g.nbface, g.nnode, 1, g.inibf.data(), count.data(), 0.0, 0.0, f.data(), sum.data());
  // The corners of the faces at node 1 are that node and its neighbours: one pass has to reach all
  // of them and still leave node 1 above 0.
  for (int e = 1; e <= g.nbface; ++e)
    for (int k = 0; k < 3; ++k)
      if (g.node(e, k) == 1) {
        for (int m = 0; m < 3; ++m) EXPECT_GT(f[g.node(e, m)], 0.0);
      }
  fixtures::VolumeGrid v = fixtures::cube_six(2, 0.2);
  std::vector<int> vc(v.nnode + 1);
  std::vector<double> vf(v.nnode + 1, -1.5), vs(v.nnode + 1);
  ug3_vsmth(0, v.nelem, v.nnode, 3, v.iniel.data(), vc.data(), vf.data(), vs.data());
  for (int i = 1; i <= v.nnode; ++i) EXPECT_DOUBLE_EQ(vf[i], -1.5);
}
