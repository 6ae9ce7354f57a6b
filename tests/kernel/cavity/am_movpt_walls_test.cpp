// The plane through a boundary triangle is its wall's own only where each surface point's stored
// normal lies along it: a patch of coplanar triangles of a curved wall keeps tilted normals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/cavity/am_movpt.hpp"

TEST(WallPlane, SurfaceNormalsAlongThePlaneOnly) {
  // one triangle of vertices 1, 2, 3; vertices 1 and 2 surface points 1 and 2, vertex 3 a line point
  const std::vector<int> bface = {1, 2, 3, 7};
  const std::vector<int> lpoib = {1, 2, 3};
  std::vector<int> bconi = {1, 0, 0, 2, 7, 0, 2, 0, 0, 2, 7, 0, 3, 0, 0, 1, 7, 0};
  const double tilt = 0.05;
  struct Case {
    double n1[3], n3[3];
    bool along;
  } cases[] = {
      {{0, 0, 1}, {0, 0, 1}, true},                            // a flat wall
      {{0, 0, -1}, {0, 0, -1}, true},                          // its normals the other way
      {{std::sin(tilt), 0, std::cos(tilt)}, {0, 0, 1}, false},  // a curved wall's patch
      {{0, 0, 1}, {1, 0, 0}, true},                            // a line point's normal is not read
  };
  const double n0[3] = {0, 0, 1};
  for (const Case& c : cases) {
    std::vector<double> bconr = {0, 0, c.n1[0], c.n1[1], c.n1[2], 0, 0, 0, 0, 1, 0, 0, c.n3[0], c.n3[1], c.n3[2]};
    EXPECT_EQ(surface_normals_along(1, n0, Cols<const int>(bface.data(), 4), Vec1<const int>(lpoib.data()),
                                    Cols<const int>(bconi.data(), 6), Cols<const double>(bconr.data(), 5), 1.0 - 1e-10),
              c.along);
  }
}
