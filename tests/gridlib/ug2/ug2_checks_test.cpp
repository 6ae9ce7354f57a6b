/*
 * Runs the boundary-edge, angle, area and neighbour checks on small hand-built 2-D grids and
 * compares return codes, reported lines and marks. The first test is a table: a row holds a
 * callable that may fill an error vector, and one loop runs the rows under a fresh message capture
 * before a row's optional follow-up reads that vector. The second test chains calls on triangle
 * grids, where a call with the reorder flag changes the connectivity in place and later assertions
 * read the result. Nodes, edges and triangles are numbered from 1, so arrays carry an unused entry
 * 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug2/ug2.hpp"

using fixtures::Grid2;

namespace {

Grid2 unit_square_curve(bool clockwise) {
  Grid2 g;
  g.add_node(0, 0);
  g.add_node(1, 0);
  g.add_node(1, 1);
  g.add_node(0, 1);
  if (clockwise)
    g.add_loop({1, 4, 3, 2});
  else
    g.add_loop({1, 2, 3, 4});
  return g;
}

Grid2 polyline() {
  Grid2 g;
  for (int i = 0; i < 3; ++i) g.add_node(i, 0.5 * i);
  g.add_edge(1, 2);
  g.add_edge(2, 3);
  return g;
}

// Sums the cross products of the edge end points, which gives twice the signed area of a closed
// curve. The unit square run 1-2-3-4 adds 0 + 1 + 1 + 0 = 2, and the reverse run gives -2.
bool counter_clockwise_curve(const Grid2& g) {
  double a = 0;
  for (int e = 1; e <= g.nbedge; ++e) {
    const int p = g.inibe[2 * e], q = g.inibe[2 * e + 1];
    a += g.x[2 * p] * g.x[2 * q + 1] - g.x[2 * q] * g.x[2 * p + 1];
  }
  return a > 0;
}

}  // namespace

TEST(Ug2Checks, Table) {
  struct Case {
    std::string name;
    std::function<int(std::vector<int>& ierr)> run;
    int result;
    std::string line;  // an error or progress line that must appear ("" none)
    std::function<void(const std::vector<int>&)> also;
  };
  // The returned callable owns a copy of the grid, so a check that turns edges cannot affect
  // another row. The flags and the output grid are held by pointer and must outlive the table run.
  auto chkbedge = [](Grid2 g, int mmsg, int open, int mark, std::vector<int>* ibc, Grid2* out = nullptr) {
    return [=](std::vector<int>& ierr) mutable {
      ierr.assign(g.nbedge + 1, 0);
      const int r = ug2_chkbedge(mmsg, open, mark, 0, 0, g.nbedge, g.nnode, ibc ? ibc->data() : nullptr,
                                 g.inibe.data(), ierr.data(), g.x.data());
      if (out) *out = g;
      return r;
    };
  };
  // Static storage lets the capture-less lambda in the table name this grid; the row's run fills
  // it before that lambda reads it.
  static Grid2 turned;
  Grid2 extra = unit_square_curve(false);
  extra.add_node(0.5, 0.5);
  Grid2 beyond = unit_square_curve(false);
  // Edge 2 now ends at node 5 while only nodes 1 to 4 exist, which is why the marking row expects
  // -1 in entry 2 alone.
  beyond.inibe[2 * 2 + 1] = beyond.nnode + 1;
  static std::vector<int> embedded(3, 0), plain(3, 1);
  Grid2 right;  // a right isosceles triangle, and a clockwise one after it
  right.add_node(0, 0);
  right.add_node(1, 0);
  right.add_node(0, 1);
  right.add_tria(1, 2, 3);
  Grid2 cw = right;
  cw.add_tria(1, 3, 2);
  auto chkq = [](Grid2 g, double angle, int mmsg) {
    return [=](std::vector<int>& ierr) mutable {
      // The fill value 7 is neither of the expected marks, so a 0 or -1 found later must have been
      // written by the check.
      ierr.assign(g.nelem + 1, 7);
      return ug2_chkq(mmsg, g.nelem, g.iniel.data(), ierr.data(), g.x.data(), angle);
    };
  };
  std::vector<Case> cases = {
      {"ccw square", chkbedge(unit_square_curve(false), 2, 1, 0, nullptr), 0,
       "Boundary Objects   : External Object   =         1", nullptr},
      {"cw square is turned", chkbedge(unit_square_curve(true), 0, 1, 0, nullptr, &turned), 0, "",
       [](const std::vector<int>&) { EXPECT_TRUE(counter_clockwise_curve(turned)); }},
      {"unused node", chkbedge(extra, 0, 1, 0, nullptr), 211,
       "*** ERROR 211 : found nodes that are not included in boundary edge connectivity ***", nullptr},
      {"unused node, marking", chkbedge(extra, 0, 1, 1, nullptr), 200211, "*** edge grid may have an extra or duplicate node ***",
       [](const std::vector<int>& e) { EXPECT_EQ(e[1], 5); }},
      {"node beyond nnode", chkbedge(beyond, 0, 1, 0, nullptr), 210,
       "*** ERROR 210 : boundary edge found with a node that is not specified ***", nullptr},
      {"node beyond nnode, marking", chkbedge(beyond, 0, 1, 1, nullptr), 200210, "",
       [](const std::vector<int>& e) { EXPECT_EQ(e, (std::vector<int>{0, 0, -1, 0, 0})); }},
      {"open polyline", chkbedge(polyline(), 0, 1, 0, nullptr), 209, "*** ERROR 209 : open boundary curve found ***",
       nullptr},
      {"open polyline, marking", chkbedge(polyline(), 0, 1, 1, &plain), 200213, "",
       [](const std::vector<int>& e) { EXPECT_EQ(e, (std::vector<int>{0, -1, -1})); }},
      {"open polyline, no open test", chkbedge(polyline(), 0, 0, 0, nullptr), 0, "", nullptr},
      {"max angle 0 is off", chkq(right, 0, 2), 0, "", nullptr},
      {"right angle against 89", chkq(right, 89, 0), 212, "*** ERROR 212 : found element with poor quality ***",
       [](const std::vector<int>& e) { EXPECT_EQ(e[1], -1); }},
      {"right angle against 91", chkq(right, 91, 2), 0, "Checking Max-Angle : All Angles       <=        91",
       [](const std::vector<int>& e) { EXPECT_EQ(e[1], 0); }},
      {"clockwise triangle", [cw](std::vector<int>& ierr) mutable {
         ierr.assign(cw.nelem + 1, 0);
         return ug2_chkarea(0, cw.nelem, cw.iniel.data(), ierr.data(), cw.x.data(), 1e-12);
       },
       227, "*** ERROR 227 : found element with negative area ***",
       [](const std::vector<int>& e) { EXPECT_EQ(e, (std::vector<int>{0, 0, -1})); }},
      {"clockwise triangle, quiet", [cw](std::vector<int>&) mutable {
         // Null marks are passed here, and the loop below also requires that no error line appears
         // although the code is still 227.
         return ug2_chkarea(-2, cw.nelem, cw.iniel.data(), nullptr, cw.x.data(), 1e-12);
       },
       227, "", nullptr},
  };
  for (int flag : {3, 4, 5, -5, 6, -6, 105, -105, 106, -106}) {
    // The callable is not mutable, so a vector captured by value would be const; the shared
    // pointer still gives the writable data pointer, and it keeps the flags alive after this
    // iteration.
    auto flags = std::make_shared<std::vector<int>>(3, flag);
    cases.push_back({"embedded flag " + std::to_string(flag),
                     [flags](std::vector<int>& ierr) {
                       Grid2 g = polyline();
                       ierr.assign(g.nbedge + 1, 0);
                       // The open test is on, and the same polyline gives 209 without flags, so a
                       // 0 here comes from the flag values.
                       return ug2_chkbedge(0, 1, 0, 0, 0, g.nbedge, g.nnode, flags->data(), g.inibe.data(),
                                           ierr.data(), g.x.data());
                     },
                     0, "", nullptr});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uglines::Capture capture;
    std::vector<int> ierr;
    EXPECT_EQ(c.run(ierr), c.result);
    if (!c.line.empty()) {
      const auto& m = uglines::messages();
      // A progress line has to match a whole message, while error lines go through the capture's
      // own lookup.
      EXPECT_TRUE(capture.error_has(c.line) || std::find(m.begin(), m.end(), c.line) != m.end());
    }
    if (c.result == 0 || c.name == "clockwise triangle, quiet") {
      EXPECT_TRUE(uglines::errors().empty());
    }
    if (c.also) c.also(ierr);
  }
}

TEST(Ug2Checks, TriangleGridChain) {
  uglines::Capture capture;
  Grid2 g = fixtures::square2(3);
  std::swap(g.iniel[3 * 4], g.iniel[3 * 4 + 1]);
  // The copy keeps triangle 4 reversed for the call without reordering, since the next call turns
  // triangles of g in place.
  Grid2 same = g;
  EXPECT_EQ(ug2_chkgrid(0, 0, same.nelem, same.nnode, same.iniel.data()), 228);
  ASSERT_EQ(ug2_chkgrid(2, 1, g.nelem, g.nnode, g.iniel.data()), 0);
  for (int e = 1; e <= g.nelem; ++e) EXPECT_GT(g.area2(e), 0);
  EXPECT_EQ(uglines::messages().back(), "Checking           : Connectivity OK");
  // ug2_chk: a neighbour that does not point back, one that runs the side the same way, areas
  Grid2 two = fixtures::unit_square2();
  // Entry 3e + k names the triangle across the side opposite corner k. Index 4 says triangle 1
  // meets triangle 2 there, and index 8 says triangle 2 points back.
  std::vector<int> ieliel{0, 0, 0, 0, 2, 0, 0, 0, 1};
  EXPECT_EQ(ug2_chk(0, 2, 2, 4, ieliel.data(), two.iniel.data(), two.x.data(), 0), 0);
  // Each triangle has area 0.5, so a bound of 1.5 exceeds the area and even its double, while 0.5
  // on the next line passes.
  EXPECT_EQ(ug2_chk(0, 1, 2, 4, ieliel.data(), two.iniel.data(), two.x.data(), 1.5), 202);
  EXPECT_EQ(ug2_chk(0, 1, 2, 4, ieliel.data(), two.iniel.data(), two.x.data(), 0.5), 0);
  std::vector<int> one_way{0, 0, 0, 0, 2, 0, 0, 0, 0};
  EXPECT_EQ(ug2_chk(0, 0, 2, 4, one_way.data(), two.iniel.data(), nullptr, 0), 201);
  Grid2 flipped = two;
  // Swapping the last two corners moves the shared side from local side 2 to 1, hence the 1 at
  // index 7 below. The links are mutual, but both triangles now run the side the same way.
  std::swap(flipped.iniel[3 * 2 + 1], flipped.iniel[3 * 2 + 2]);
  std::vector<int> wrong{0, 0, 0, 0, 2, 0, 0, 1, 0, 0};
  EXPECT_EQ(ug2_chk(0, 0, 2, 4, wrong.data(), flipped.iniel.data(), nullptr, 0), 200);
  // no triangles pass every check
  EXPECT_EQ(ug2_chk(0, 2, 0, 0, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(ug2_chkarea(0, 0, nullptr, nullptr, nullptr, 1), 0);
  EXPECT_EQ(ug2_chkq(0, 0, nullptr, nullptr, nullptr, 90), 0);
}
