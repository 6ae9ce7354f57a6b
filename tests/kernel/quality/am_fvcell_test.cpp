#include "kernel/quality/am_fvcell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/metric_meshes.hpp"

namespace {

TEST(DualCells, UnitSquareOfTwoTriangles) {
  // (0,0), (1,0), (1,1), (0,1): corners 1 and 3 lie in both triangles, 2 and 4 in one.
  const std::vector<double> coord = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const std::vector<int> tri = {1, 2, 3, 1, 3, 4};
  std::vector<double> area(4, -1.0);
  am_fvaircell_(3, 4, 2, {coord.data(), 3}, {tri.data(), 3}, Vec1<double>(area.data()));
  const double want[4] = {1.0 / 3, 1.0 / 6, 1.0 / 3, 1.0 / 6};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(area[std::size_t(i)], want[i], 1e-15) << i;
  // The same square as one quadrilateral: a quarter each; a deleted element gives nothing.
  const std::vector<int> quad = {1, 2, 3, 4, 0, 1, 2, 3};
  am_fvaircell_(4, 4, 2, {coord.data(), 3}, {quad.data(), 4}, Vec1<double>(area.data()));
  for (double a : area) EXPECT_NEAR(a, 0.25, 1e-15);
}

TEST(DualCells, VolumesSumToTheLiveTetrahedra) {
  fixtures::SmallMesh m = fixtures::unit_cube6();
  // Turn one tetrahedron over (it counts with its absolute volume) and delete another.
  std::swap(m.intmat[4], m.intmat[5]);
  m.intmat[8] = 0;
  std::vector<double> vol(std::size_t(m.np), -1.0);
  am_fvvolcell_(m.np, m.ne, {m.coord.data(), 3}, {m.intmat.data(), 4}, Vec1<double>(vol.data()));
  double sum = 0.0, live = 0.0;
  for (double v : vol) sum += v;
  for (int k = 1; k <= m.ne; ++k) live += std::fabs(fvoltet_({m.coord.data(), 3}, &m.intmat[std::size_t(4 * (k - 1))])) / 6.0;
  EXPECT_NEAR(live, 5.0 / 6.0, 1e-15);
  EXPECT_NEAR(sum, live, 1e-15);
  // Vertex 1 and 8 lie in every tetrahedron: their share is a quarter of the live volume.
  EXPECT_NEAR(vol[7], live / 4, 1e-15);

  const std::vector<double> corner = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const int t[4] = {1, 2, 3, 4}, mirror[4] = {1, 3, 2, 4}, dead[4] = {0, 2, 3, 4};
  EXPECT_DOUBLE_EQ(fvoltet_({corner.data(), 3}, t), 1.0);
  EXPECT_DOUBLE_EQ(fvoltet_({corner.data(), 3}, mirror), -1.0);
  EXPECT_EQ(fvoltet_({corner.data(), 3}, dead), 0.0);
}

TEST(PointDensity, PointSetDensityWeighsTheRestrictedMetric) {
  // diag(4, 9, 25) at three points of normals z, x and a tilted one; weights 2, 0.5 and 0.
  const std::vector<double> met = {4, 0, 0, 9, 0, 25, 4, 0, 0, 9, 0, 25, 1e30, 0, 0, 1e30, 0, 1e30};
  const std::vector<double> nrm = {0, 0, 1, 1, 0, 0, 0.3, 0.4, 0.5};
  const std::vector<double> w = {2, 0.5, 0};
  // Normal z: sqrt(4 9) = 6; normal x: sqrt(9 25) = 15; the third point weighs nothing.
  EXPECT_NEAR(metdenscad_(3, {met.data(), 6}, {nrm.data(), 3}, Vec1<const double>(w.data())), 2 * 6 + 0.5 * 15, 1e-12);
  EXPECT_EQ(metdenscad_(0, {met.data(), 6}, {nrm.data(), 3}, Vec1<const double>(w.data())), 0.0);
}

TEST(PointDensity, TangentialRescalingAtSurfacePoints) {
  // Point 1 (surface, normal z) with diag(2, 3, 5) and s = 4: the tangent sizes scale, the normal
  // one stays; s = 1 leaves it. Point 2 is a ridge point (type 1) and stays untouched.
  std::vector<double> met = {2, 0, 0, 3, 0, 5, 7, 1, 0, 7, 0, 7};
  const std::vector<int> bconi = {1, 0, 0, 2, 0, 2, 0, 0, 1, 0};   // ld 5
  const std::vector<double> bconr = {0, 0, 0, 0, 1, 0, 0, 1, 0, 0}; // ld 5, normal in 3..5
  nrmdenssurf_(2, {bconi.data(), 5}, {bconr.data(), 5}, {met.data(), 6}, 4.0);
  const double want[12] = {8, 0, 0, 12, 0, 5, 7, 1, 0, 7, 0, 7};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(met[std::size_t(i)], want[i], 1e-13) << i;
  // A metric whose eigenvectors contain the normal is kept by s = 1 (here a rotated one).
  const double c = std::cos(0.3), s = std::sin(0.3);
  std::vector<double> rot = {2 * c * c + 3 * s * s, (2 - 3) * c * s, 0, 2 * s * s + 3 * c * c, 0, 5};
  const std::vector<double> keep = rot;
  nrmdenssurf_(1, {bconi.data(), 5}, {bconr.data(), 5}, {rot.data(), 6}, 1.0);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(rot[std::size_t(i)], keep[std::size_t(i)], 1e-13) << i;
}

}  // namespace
