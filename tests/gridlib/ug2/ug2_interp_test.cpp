/*
 * Tests point search and interpolation between 2-D triangle grids. A source grid is first given
 * its neighbour table with boundary sides marked; searches then walk that table from a starting
 * triangle, and the transfer helper samples a field at the source nodes and interpolates it to the
 * target's nodes. Fields with known values at the target make the expected results computable by
 * hand. Searches and transfers on one source share its per-triangle mark array, so the tests that
 * search directly pass a new mark number with each search.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug2/ug2.hpp"
#include "tests/gridlib/ug2/ug2_maps.hpp"

using fixtures::Grid2;

namespace {

// A source grid with its neighbours and boundary edges (negative entries).
struct Source {
  Grid2 g;
  std::vector<int> ieliel, marks;
  explicit Source(Grid2 grid) : g(std::move(grid)) {
    EXPECT_EQ(ug2test::neighbours(g, 0, 0, ieliel), 0);
    int n = 1;
    // Sized for the extreme case in which all three sides of each triangle lie on the boundary.
    // The edge list itself is dropped; what stays is the call's effect on ieliel, whose boundary
    // sides become negative edge numbers.
    std::vector<int> inibe(2 * 3 * g.nelem + 2);
    ug2_inibe(g.nelem, &n, ieliel.data(), g.iniel.data(), inibe.data());
    marks.assign(g.nelem + 1, 0);
  }
  // The triangle pointer is both input and output: the start of the walk on entry and the triangle
  // found on success.
  int search(int* e, int mark, int mode, double tol, double btol, double px, double py, double* w) {
    return ug2_srch(e, mark, mode, g.nelem, ieliel.data(), g.iniel.data(), tol, btol, px, py, marks.data(), &w[0],
                    &w[1], &w[2], g.x.data());
  }
};

// Interpolates the scalar f and the vector (f, 2f) from the source to the target's nodes.
struct Transfer {
  // The tests expect 1 here for nodes that received a value, averaged ones included, and 0 where
  // none could be given.
  std::vector<int> host;
  std::vector<double> scalar, vector;
  int result = 0;
};

template <class F>
Transfer transfer(Source& s, const Grid2& t, F&& f, double tol = 1e-9, double btol = 1e-3, int mmsg = 0) {
  std::vector<double> ss(s.g.nnode + 1), vs(2 * (s.g.nnode + 1));
  for (int i = 1; i <= s.g.nnode; ++i) {
    ss[i] = f(s.g.x[2 * i], s.g.x[2 * i + 1]);
    vs[2 * i] = ss[i], vs[2 * i + 1] = 2 * ss[i];
  }
  Transfer r;
  // The fills -7 and 9 are values the assertions do not expect, so an entry the routine skipped
  // would show up.
  r.host.assign(t.nnode + 1, -7);
  r.scalar.assign(t.nnode + 1, 9);
  r.vector.assign(2 * (t.nnode + 1), 9);
  r.result = ug2_interp(mmsg, s.g.nelem, t.nelem, s.g.nnode, t.nnode, 1, tol, btol, 1, s.ieliel.data(),
                        s.g.iniel.data(), t.iniel.data(), r.host.data(), s.marks.data(), ss.data(), r.scalar.data(),
                        vs.data(), r.vector.data(), s.g.x.data(), t.x.data());
  return r;
}

// Linear interpolation in a triangle reproduces such a field up to rounding, whatever triangle is
// used.
double linear(double x, double y) { return 3 * x - 2 * y + 0.5; }

}  // namespace

TEST(Ug2Interp, SearchOnEdgesAndAtTheBoundary) {
  uglines::Capture capture;
  Source s(fixtures::square2(2));
  double w[3];
  int mark = 0;
  // on the diagonal shared by triangles 1 and 2 of the first cell, from either side
  for (int from : {1, 2}) {
    int e = from;
    ASSERT_EQ(s.search(&e, ++mark, 0, 1e-12, 1e-12, 0.5, 0.5, w), 0);
    // The point lies in both triangles, so the search has to stay where it started instead of
    // crossing the diagonal.
    EXPECT_EQ(e, from);
    int opposite = -1;
    for (int k = 0; k < 3; ++k) {
      const int v = s.g.iniel[3 * e + k];
      if (s.g.x[2 * v] != s.g.x[2 * v + 1]) opposite = k;  // the corner off the diagonal
    }
    EXPECT_EQ(w[opposite], 0);
    EXPECT_NEAR(w[0] + w[1] + w[2], 1, 1e-15);
  }
  // a walk across the grid, weights reproduce the point
  int e = 1;
  ASSERT_EQ(s.search(&e, ++mark, 0, 1e-12, 1e-12, 1.7, 1.2, w), 0);
  double px = 0, py = 0;
  // The weights belong to the corners in iniel order, so the weighted sum of the corner
  // coordinates must return the point.
  for (int k = 0; k < 3; ++k) px += w[k] * s.g.x[2 * s.g.iniel[3 * e + k]], py += w[k] * s.g.x[2 * s.g.iniel[3 * e + k] + 1];
  EXPECT_NEAR(px, 1.7, 1e-14);
  EXPECT_NEAR(py, 1.2, 1e-14);
  // just outside the bottom edge: within the boundary tolerance (walk or scan), beyond it
  struct Case {
    int start, mode;
    double btol, y;
    int result;
  };
  // The point (0.4, -0.01) is 0.01 below cells of height 1, inside the tolerance 0.05 and beyond
  // 0.001. Beyond it, modes 0 and 1 give 1, while mode 2 gives -1 and still returns a triangle and
  // weights.
  for (const Case& c : std::vector<Case>{{1, 0, 0.05, -0.01, 0},
                                         {8, 1, 0.05, -0.01, 0},
                                         {1, 1, 0.001, -0.01, 1},
                                         {1, 2, 0.001, -0.01, -1},
                                         {8, 0, 0.001, -0.01, 1}}) {
    SCOPED_TRACE(c.start * 100 + c.mode);
    int t = c.start;
    // The value 42 shows that a search returning 1 leaves the caller's weights untouched.
    w[0] = w[1] = w[2] = 42;
    EXPECT_EQ(s.search(&t, ++mark, c.mode, 1e-12, c.btol, 0.4, c.y, w), c.result);
    if (c.result == 1) {
      EXPECT_EQ(t, c.start);
      EXPECT_EQ(w[0], 42);
    } else {
      // For a point outside the grid one weight is zero or negative; the sum and the y check below
      // show that weights are not clipped to the edge.
      EXPECT_LE(std::fmin(w[0], std::fmin(w[1], w[2])), 0);
      EXPECT_NEAR(w[0] + w[1] + w[2], 1, 1e-14);
      double y = 0;
      for (int k = 0; k < 3; ++k) y += w[k] * s.g.x[2 * s.g.iniel[3 * t + k] + 1];
      EXPECT_NEAR(y, c.y, 1e-14);
    }
  }
}

TEST(Ug2Interp, SameGridAndLinearFields) {
  uglines::Capture capture;
  Source s(fixtures::square2(4));
  // The field is not linear, yet at a source node one weight is 1 and the others 0, so the nodal
  // value returns to within rounding.
  auto wavy = [](double x, double y) { return std::sin(x) * std::cos(2 * y); };
  Transfer same = transfer(s, s.g, wavy);
  ASSERT_EQ(same.result, 0);
  for (int i = 1; i <= s.g.nnode; ++i) {
    const double v = wavy(s.g.x[2 * i], s.g.x[2 * i + 1]);
    EXPECT_NEAR(same.scalar[i], v, 1e-14);
    EXPECT_NEAR(same.vector[2 * i + 1], 2 * v, 1e-14);
    EXPECT_GT(same.host[i], 0);
  }
  // a finer, jittered target inside the source: a linear field exactly, hosts that hold the node
  Grid2 t = fixtures::square2(7);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> d(-0.3, 0.3);
  for (int i = 1; i <= t.nnode; ++i) {
    double& x = t.x[2 * i];
    double& y = t.x[2 * i + 1];
    // Coordinates on the outline are not moved, so the target stays within the source. An inner x
    // of 3 may become 3.3 and then scales to about 1.886 on the 0 to 4 range.
    if (x > 0 && x < 7) x += d(rng);
    if (y > 0 && y < 7) y += d(rng);
    x *= 4.0 / 7, y *= 4.0 / 7;
  }
  Transfer r = transfer(s, t, linear, 1e-9, 1e-3, 2);
  ASSERT_EQ(r.result, 0);
  for (int i = 1; i <= t.nnode; ++i) {
    const double v = linear(t.x[2 * i], t.x[2 * i + 1]);
    EXPECT_NEAR(r.scalar[i], v, 1e-12);
    EXPECT_NEAR(r.vector[2 * i], v, 1e-12);
    EXPECT_NEAR(r.vector[2 * i + 1], 2 * v, 1e-12);
    int e = r.host[i];
    double w[3];
    // The boundary tolerance here is 1e-9 instead of the transfer's 1e-3, and a distinct negative
    // mark per node keeps the searches apart.
    ASSERT_EQ(s.search(&e, -i, 0, 1e-9, 1e-9, t.x[2 * i], t.x[2 * i + 1], w), 0);
  }
  const auto& m = uglines::messages();
  ASSERT_GE(m.size(), 4u);
  EXPECT_EQ(m[1], "UG2      : Interpolating Data");
  // The target has 8 by 8 nodes, and all 64 are placed in the first pass.
  EXPECT_EQ(m.back(), "UG2      : Pass, Nodes       =         1        64");
}

TEST(Ug2Interp, NodesOutsideTheSourceAreAveragedOrAnError) {
  uglines::Capture capture;
  Source s(fixtures::square2(2));
  // the source square's nodes plus one node far to the right, on two target triangles
  Grid2 t = fixtures::square2(2);
  const int far = t.add_node(5, 1);
  t.add_tria(3, far, 6);  // (2,0), far, (2,1)
  t.add_tria(6, far, 9);  // (2,1), far, (2,2)
  Transfer r = transfer(s, t, linear, 1e-9, 1e-3, 2);
  ASSERT_EQ(r.result, 0);
  // (2,0) and (2,1) once, (2,1) and (2,2) once: the mean of four values
  const double expect = (linear(2, 0) + 2 * linear(2, 1) + linear(2, 2)) / 4;
  EXPECT_NEAR(r.scalar[far], expect, 1e-14);
  EXPECT_NEAR(r.vector[2 * far + 1], 2 * expect, 1e-14);
  for (int i = 1; i <= t.nnode; ++i) EXPECT_EQ(r.host[i], 1);
  EXPECT_TRUE(uglines::errors().empty());
  bool averaged = false;
  for (const auto& l : uglines::messages()) averaged = averaged || l == "UG2      : Averaging Nearby Data";
  EXPECT_TRUE(averaged);
  // a target wholly outside the source
  Grid2 away = fixtures::square2(1);
  for (int i = 1; i <= away.nnode; ++i) away.x[2 * i] += 10;
  Transfer none = transfer(s, away, linear);
  // With no target node inside the source there is no neighbouring value to average from, so the
  // outputs are set to 0.
  EXPECT_EQ(none.result, 215);
  EXPECT_TRUE(capture.error_has("*** ERROR 215 : interpolation error ***"));
  for (int i = 1; i <= away.nnode; ++i) {
    EXPECT_EQ(none.scalar[i], 0);
    EXPECT_EQ(none.vector[2 * i], 0);
    EXPECT_EQ(none.host[i], 0);
  }
}
