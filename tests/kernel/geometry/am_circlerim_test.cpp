#include "kernel/geometry/am_circlerim.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/vardoa_lines.hpp"

namespace {

// Lines given by their edges (vertices from 1) over the points `x`, their links filled as the
// reader fills them.
struct Lines {
  std::vector<double> coord;
  std::vector<int32_t> rows;
  RimView view() const {
    RimView r;
    r.nedge = int(rows.size() / 4);
    r.coord = Cols<const double>(coord.data(), 3);
    r.ledge = Cols<const int>(rows.data(), 4);
    return r;
  }
};

Lines lines(const std::vector<std::array<double, 3>>& x, const std::vector<std::array<int, 2>>& edges) {
  Lines l;
  for (const auto& p : x) l.coord.insert(l.coord.end(), p.begin(), p.end());
  for (const auto& e : edges) l.rows.insert(l.rows.end(), {e[0], e[1], 0, 0});
  vardoa_TopoLine(int32_t(x.size()), int32_t(edges.size()), Cols<int32_t>(l.rows.data(), 4));
  return l;
}

}  // namespace

// The way on of a line through a vertex: a circle of 9 edges in the plane y = 0 crossed at its
// vertex 1 by a straight line along y (a seam round a torus's tube crossing the seam round its
// ring), turned or not about the circle's axis: at the crossing each line goes on along its own
// other edge, at the circle's other vertices along the only other edge; a line that ends at the
// circle (three edges at the vertex) and four edges that do not pair (the least turn of one is not
// the other's) give no way on.
TEST(CircleRims, LinesGoOnThroughACrossing) {
  for (const double turn : {0.0, 0.3}) {
    SCOPED_TRACE(turn);
    const int n = 9;
    std::vector<std::array<double, 3>> x;
    for (int i = 0; i < n; ++i) {
      const double a = turn + 2.0 * M_PI * i / n;
      x.push_back({std::cos(a), 0.0, std::sin(a)});
    }
    const std::array<double, 3> v1 = x[0];
    x.push_back({v1[0], -0.7, v1[2]});  // vertex n + 1
    x.push_back({v1[0], 0.7, v1[2]});   // vertex n + 2
    std::vector<std::array<int, 2>> edges;
    for (int i = 0; i < n; ++i) edges.push_back({i + 1, (i + 1) % n + 1});  // edge i + 1
    edges.push_back({n + 1, 1});                                           // edge n + 1
    edges.push_back({1, n + 2});                                           // edge n + 2
    {
      const Lines l = lines(x, edges);
      const RimView r = l.view();
      EXPECT_EQ(am_circlebeyond_(r, 1, 1), n);
      EXPECT_EQ(am_circlebeyond_(r, n, 1), 1);
      EXPECT_EQ(am_circlebeyond_(r, n + 1, 1), n + 2);
      EXPECT_EQ(am_circlebeyond_(r, n + 2, 1), n + 1);
      for (int e = 1; e < n; ++e) EXPECT_EQ(am_circlebeyond_(r, e, e + 1), e + 1) << e;
      EXPECT_EQ(am_circlebeyond_(r, n + 1, n + 1), 0);  // a line end
    }
    {
      std::vector<std::array<int, 2>> t(edges.begin(), edges.end() - 1);
      const Lines l = lines(x, t);
      const RimView r = l.view();
      EXPECT_EQ(am_circlebeyond_(r, 1, 1), 0);
      EXPECT_EQ(am_circlebeyond_(r, n + 1, 1), 0);
    }
  }
  // four edges out of the origin along (1, 0), (-1, 0.05), (-1, -0.3) and (0, 1), in the plane z = 0:
  // the third turns least onto the first, whose least turn is onto the second
  const Lines l = lines({{0, 0, 0}, {1, 0, 0}, {-1, 0.05, 0}, {-1, -0.3, 0}, {0, 1, 0}}, {{1, 2}, {3, 1}, {1, 4}, {5, 1}});
  for (int e = 1; e <= 4; ++e) EXPECT_EQ(am_circlebeyond_(l.view(), e, 1), 0) << e;
}
