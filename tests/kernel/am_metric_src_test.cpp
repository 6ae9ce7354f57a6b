#include "kernel/am_metric_src.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<double> as_vec(const double* b) { return std::vector<double>(b, b + 6); }

}  // namespace

TEST(BoundingBox, EmptySinglePointAndLeadingDimension) {
  double box[6] = {9, 9, 9, 9, 9, 9};
  getbb_(0, Cols<const double>(nullptr, 3), box);
  EXPECT_EQ(as_vec(box), std::vector<double>(6, 0.0));
  const double one[] = {1.5, -2, 3};
  getbb_(1, Cols<const double>(one, 3), box);
  EXPECT_EQ(as_vec(box), (std::vector<double>{1.5, 1.5, -2, -2, 3, 3}));
  // Leading dimension 4: the fourth entry of each column is not a coordinate.
  const double pts[] = {1, 2, 3, 100, -1, 5, 0, -100, 4, -2, 7, 100};
  getbb_(3, Cols<const double>(pts, 4), box);
  EXPECT_EQ(as_vec(box), (std::vector<double>{-1, 4, -2, 5, 0, 7}));
  getbb_(2, Cols<const double>(pts, 4), box);  // only points 1..n
  EXPECT_EQ(as_vec(box), (std::vector<double>{-1, 1, 2, 5, 0, 3}));
}

TEST(BoundingBox, UsedPointsOnlyWithFreshStamps) {
  // Points 1..4 form a tetrahedron, 5 is used only by a deleted tetrahedron, 6 by a deleted
  // triangle, 7 by a live triangle, 8 by nothing and lies far away.
  const double xyz[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, -50, 0, 0, 0, 60, 0, 0, 0, 2, 1e6, 1e6, 1e6};
  const int tets[] = {1, 2, 3, 4, -5, 5, 5, 5};
  const int tris[] = {-6, 6, 6, 0, 1, 2, 7, 0};
  std::vector<int> mark(8, 0);
  int stamp = 3;
  double box[6];
  getbbcon_(8, 2, 2, Cols<const double>(xyz, 3), Cols<const int>(tris, 4), Cols<const int>(tets, 4), stamp,
            Vec1<int>(mark.data()), box);
  EXPECT_EQ(stamp, 4);
  EXPECT_EQ(mark, (std::vector<int>{4, 4, 4, 4, 0, 0, 4, 0}));
  EXPECT_EQ(as_vec(box), (std::vector<double>{0, 1, 0, 1, 0, 2}));
  // A second call uses the next stamp; without live elements the box is 0.
  const int dead[] = {-1, 2, 3, 4};
  getbbcon_(8, 0, 1, Cols<const double>(xyz, 3), Cols<const int>(tris, 4), Cols<const int>(dead, 4), stamp,
            Vec1<int>(mark.data()), box);
  EXPECT_EQ(stamp, 5);
  EXPECT_EQ(as_vec(box), std::vector<double>(6, 0.0));
  // No point: the stamp stays.
  getbbcon_(0, 2, 2, Cols<const double>(xyz, 3), Cols<const int>(tris, 4), Cols<const int>(tets, 4), stamp,
            Vec1<int>(mark.data()), box);
  EXPECT_EQ(stamp, 5);
  EXPECT_EQ(as_vec(box), std::vector<double>(6, 0.0));
}

TEST(BoundingBox, VertexNumbersBeyondThePointCountAreIgnored) {
  const double xyz[] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  const int tets[] = {1, 2, 3, 9};  // 9 is beyond the 3 points
  std::vector<int> mark(3, 0);
  int stamp = 0;
  double box[6];
  getbbcon_(3, 0, 1, Cols<const double>(xyz, 3), Cols<const int>(nullptr, 4), Cols<const int>(tets, 4), stamp,
            Vec1<int>(mark.data()), box);
  EXPECT_EQ(as_vec(box), (std::vector<double>{0, 2, 0, 2, 0, 2}));
}
