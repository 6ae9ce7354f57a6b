// High-order nodes of edges and triangles placed on the CAD model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cad/vardoa_cadho.hpp"
#include "highorder/qwk_nodes.hpp"
#include "fixtures/capture.hpp"

namespace {

// The library's degree-10 triangle numbering, row by row from the side 1-2 (row 0) to vertex 0.
const std::vector<std::vector<int>> kP10Rows = {
    {1, 12, 13, 14, 15, 16, 17, 18, 19, 20, 2}, {11, 31, 39, 40, 41, 42, 43, 44, 32, 21},
    {10, 38, 52, 57, 58, 59, 53, 45, 22},       {9, 37, 56, 64, 65, 60, 46, 23},
    {8, 36, 55, 63, 61, 47, 24},                {7, 35, 54, 62, 48, 25},
    {6, 34, 51, 49, 26},                        {5, 33, 50, 27},
    {4, 30, 28},                                {3, 29},
    {0}};

TEST(CadHighOrder, ReferenceNodesFollowTheLibraryNumbering) {
  std::vector<double> t(66 * 3);
  // Ten intervals per side give 11 * 12 / 2 = 66 nodes, each with three barycentric coordinates
  // stored together.
  qwk_CreatePkGeometry(2, 10, t.data());
  for (int r = 0; r <= 10; ++r)
    for (int m = 0; m <= 10 - r; ++m) {
      // Row r has 11 - r nodes. Node 12, at r = 0 and m = 1, must hold (0, 0.9, 0.1); the three
      // coordinates sum to 1.
      const int j = kP10Rows[std::size_t(r)][std::size_t(m)];
      EXPECT_NEAR(t[std::size_t(3 * j)], r / 10.0, 1e-12) << j;
      EXPECT_NEAR(t[std::size_t(3 * j + 2)], m / 10.0, 1e-12) << j;
      EXPECT_NEAR(t[std::size_t(3 * j + 1)], (10 - r - m) / 10.0, 1e-12) << j;
    }
  double e[2 * 11];
  qwk_CreatePkGeometry(1, 10, e);
  // Both end nodes come first, so interior node i sits at (i - 1) / 10: node 2 at 0.1, node 10 at
  // 0.9.
  EXPECT_EQ(e[1], 0.0);
  EXPECT_EQ(e[3], 1.0);
  for (int i = 2; i <= 10; ++i) EXPECT_NEAR(e[2 * i + 1], (i - 1) / 10.0, 1e-12);
}

TEST(CadHighOrder, FlatTriangleArea) {
  const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 3, 0};
  double n[3];
  EXPECT_DOUBLE_EQ(vardoa_TriArea(a, b, c), 3.0);
  // With a at the origin, b and c are also the side vectors. Their cross product (0, 0, 6) keeps
  // its length, twice the area of 3.
  EXPECT_DOUBLE_EQ(vardoa_CrsNorm(b, c, n), 6.0);
  EXPECT_DOUBLE_EQ(n[2], 6.0);
}

TEST(CadHighOrder, UnsupportedDegreeWritesNothing) {
  double out[5 * 20];
  for (double& x : out) x = -7.0;
  const double pa[2] = {0, 0}, pb[2] = {1, 0}, pc[2] = {0, 1};
  int ierr = 0;
  // Degree 1 is passed over silently, while degree 5 prints the message. The null mesh requires
  // both to return before reading the model.
  for (int k : {1, 5}) {
    const std::string s = capture::output_of([&] {
      cad_projedgehonodes_(nullptr, k, 0, 1, pa, pb, out, ierr);
      cad_projsurfhonodes_(nullptr, k, 1, pa, pb, pc, out, ierr);
    });
    EXPECT_EQ(s.find("wrong degree in input") != std::string::npos, k == 5) << s;
  }
  // Any slot written by either call would no longer hold the -7 fill.
  for (double x : out) EXPECT_EQ(x, -7.0);
}

}  // namespace
