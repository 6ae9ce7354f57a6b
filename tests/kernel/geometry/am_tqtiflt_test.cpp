#include "kernel/geometry/am_tqtiflt.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/capture.hpp"

namespace {

// Reference triangle 1 = (1, 2, 3) in the plane z = 0 with normal +z; the vertices after 3 are the
// far corners of the candidates, one candidate triangle (2 or 3 with the far vertex) each.
struct Quad {
  std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<int> tris = {1, 2, 3};
  int add_candidate(int a, int b, double x, double y, double z) {
    xyz.insert(xyz.end(), {x, y, z});
    const int d = int(xyz.size() / 3);
    tris.insert(tris.end(), {a, b, d});
    return int(tris.size() / 3);
  }
};

}  // namespace

TEST(QuadFilters, NormalDeviationKeepsOrderAndIsStrict) {
  Quad q;
  // Candidates across edge (1,2) of the reference triangle (edge 3), tilted about the x axis: normals
  // (0, 0.6, c) with cosines 1 (coplanar), 0.8 exactly, just above 0.8, 0 (at 90 degrees) and -1
  // (folded back).
  const int flat = q.add_candidate(2, 1, 0.3, -1, 0);
  const int at08 = q.add_candidate(2, 1, 0, -0.8, 0.6);
  const int above = q.add_candidate(2, 1, 0, -0.81, 0.6);
  const int right = q.add_candidate(2, 1, 0, 0, 1);
  const int back = q.add_candidate(1, 2, 0.3, -1, 0);
  std::vector<int> cand = {3, at08, 3, flat, 3, right, 3, above, 3, back};
  int nkept = -1;
  tqtifltn_(3, 3, 1, 0, 0, 5, nkept, q.tris.data(), cand.data(), q.xyz.data());
  ASSERT_EQ(nkept, 2);
  EXPECT_EQ(cand[1], flat);  // input order kept
  EXPECT_EQ(cand[3], above);
  tqtifltn_(3, 3, 1, 0, 0, 0, nkept, q.tris.data(), cand.data(), q.xyz.data());
  EXPECT_EQ(nkept, 0);
}

TEST(QuadFilters, DiagonalRatioCornersAndConvexity) {
  Quad q;
  // Across edge (2,3) (edge 1 of the reference): the far corner d closes the quadrilateral 1, 2, d, 3.
  const int square = q.add_candidate(3, 2, 1, 1, 0);
  const int reflex = q.add_candidate(3, 2, -0.2, 1.8, 0);  // reflex corner at vertex 3
  const int rhombus = q.add_candidate(3, 2, 3, 3, 0);      // convex, diagonals 2 and 18 (squared)
  const double rmax = double(1.9f) * double(1.9f);
  std::vector<int> cand = {1, reflex, 1, rhombus, 1, square};
  std::vector<double> ratio(3, -1);
  int nkept = -1;
  tqtiflta_(3, 3, 1, rmax, 0, 0, 3, nkept, q.tris.data(), cand.data(), q.xyz.data(), ratio.data());
  ASSERT_EQ(nkept, 1);
  EXPECT_EQ(cand[1], square);
  EXPECT_DOUBLE_EQ(ratio[0], 1.0);
  // The reflex one passes with a larger ratio but still fails on convexity; the rhombus passes
  // when its ratio (9) is allowed.
  cand = {1, reflex, 1, rhombus};
  tqtiflta_(3, 3, 1, 10.0, 0, 0, 2, nkept, q.tris.data(), cand.data(), q.xyz.data(), ratio.data());
  ASSERT_EQ(nkept, 1);
  EXPECT_EQ(cand[1], rhombus);
  EXPECT_DOUBLE_EQ(ratio[0], 9.0);
  // The reference triangle as its own candidate is an internal error.
  cand = {1, 1};
  auto [out, code] = capture::captured(
      [&] { tqtiflta_(3, 3, 1, rmax, 0, 0, 1, nkept, q.tris.data(), cand.data(), q.xyz.data(), ratio.data()); });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, " error in sub tqtiflta: ielem")) << out;
}
