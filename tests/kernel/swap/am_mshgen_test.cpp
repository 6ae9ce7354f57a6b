/*
 * Runs am_flagsliver_ on hand-placed tetrahedra and checks both its counts, n33 and n42, and the
 * flag of each tetrahedron. inssetopt_ fills the option arrays first, then inssetangsliver_ sets
 * the angle, which decides whether a flat shape counts at all: 0.98 finds it, 180 and -1 do not. A
 * second test covers an empty range and a deleted slot.
 */
#include "kernel/swap/am_mshgen.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/cavity/am_genins.hpp"

namespace {

struct Case {
  const char* name;
  double pts[4][3];
  double angle;
  // Counts expected for one orientation; the test doubles them because it passes two tetrahedra.
  int n33, n42;
};

TEST(SliverTest, KindsByFaceNormalAngles) {
  const double e = 1e-4;
  const Case cases[] = {
      {"regular", {{0, 0, 0}, {1, 0, 0}, {0.5, 0.8660254037844386, 0}, {0.5, 0.28867513459481287, 0.816496580927726}},
       0.98, 0, 0},
      {"flat quadrilateral", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, e}}, 0.98, 0, 1},
      {"point inside a triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25, 0.25, e}}, 0.98, 1, 0},
      {"flat quadrilateral, default angle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, e}}, 180.0, 0, 0},
      {"point inside, angle -1", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25, 0.25, e}}, -1.0, 0, 0},
  };
  for (const auto& c : cases) {
    int iopt[kInsIoptLen];
    double ropt[kInsRoptLen];
    inssetopt_(500, iopt, ropt);
    inssetangsliver_(500, iopt, ropt, c.angle);
    std::vector<double> coord;
    for (const auto& p : c.pts) coord.insert(coord.end(), p, p + 3);
    // the same tetrahedron in both orientations
    const int tets[8] = {1, 2, 3, 4, 1, 3, 2, 4};
    // Starting at 7 shows that an expected 0 was really written.
    int flag[2] = {7, 7}, n33 = -1, n42 = -1;
    am_flagsliver_(500, iopt, ropt, 3, 4, 4, 2, coord.data(), tets, flag, n33, n42, 1, 2);
    EXPECT_EQ(n33, 2 * c.n33) << c.name;
    EXPECT_EQ(n42, 2 * c.n42) << c.name;
    // No case expects both kinds, so this sum is 0 or 1.
    EXPECT_EQ(flag[0], c.n33 + c.n42) << c.name;
    EXPECT_EQ(flag[1], c.n33 + c.n42) << c.name;
  }
}

TEST(SliverTest, EmptyRangeAndDeletedTetrahedra) {
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  inssetopt_(500, iopt, ropt);
  inssetangsliver_(500, iopt, ropt, 0.98);
  const double coord[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1e-4};
  // The leading 0 makes the second tetrahedron a deleted one.
  int tets[8] = {1, 2, 3, 4, 0, 2, 3, 4};
  int flag[2] = {7, 7}, n33 = -1, n42 = -1;
  // The range 2 to 1 is empty: the counts drop from -1 to 0 and the flags keep their 7.
  am_flagsliver_(500, iopt, ropt, 3, 4, 4, 2, coord, tets, flag, n33, n42, 2, 1);
  EXPECT_EQ(n33, 0);
  EXPECT_EQ(n42, 0);
  EXPECT_EQ(flag[0], 7);
  EXPECT_EQ(flag[1], 7);
  am_flagsliver_(500, iopt, ropt, 3, 4, 4, 2, coord, tets, flag, n33, n42, 1, 2);
  EXPECT_EQ(flag[0], 1);
  EXPECT_EQ(flag[1], 0);
  EXPECT_EQ(n42, 1);
  EXPECT_EQ(n33, 0);
}

}  // namespace
