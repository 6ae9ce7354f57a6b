// Freezing the points of front edges that the proposed layer would fold.
#include "kernel/layers/am_blfreeze.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/quality/am_qual.hpp"

// Checks the freezing rule on pairs of old and new angles, then the whole pass on two hinged
// triangles. Freezing pairs move away from 180 degrees, as 170 to 149 goes from 10 off to 31 off.
// Moving away is not enough: 100 to 98 and 170 to 200 do not freeze.
TEST(AngleFreeze, RuleOfTheFold) {
  struct Case {
    double a0, a1;
    bool freezes;
  };
  for (const Case& c : std::vector<Case>{{170, 149, true}, {100, 90, true}, {100, 98, false}, {100, 200, false},
                                         {170, 200, false}, {180, 180, false}, {200, 250, true}})
    EXPECT_EQ(am_blfreezes_(c.a0, c.a1), c.freezes) << c.a0 << " -> " << c.a1;
}

TEST(AngleFreeze, FoldingProposalFreezesTheFourPointsOnce) {
  // Two flat front triangles hinged on (1, 2); the proposed points lift vertex 4 far up: the new
  // angle folds sharply, so 1, 2, 3 and 4 freeze; a second pass finds nothing more.
  for (bool fold : {true, false}) {
    SCOPED_TRACE(fold ? "fold" : "flat");
    // Points 5 to 8 are the proposals for 1 to 4. In the flat case all drop by 0.1, so the hinge
    // angle is unchanged.
    std::vector<double> x = {0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, -1, 0, 0, 0, -0.1, 1, 0, -0.1, 0.5, 1, -0.1, 0.5, -1, fold ? -3.0 : -0.1};
    BlTables t;
    t.allocate(2, 8, 1);
    // Side 3 is opposite the third vertex, so it is edge (1, 2) in both faces, and there each
    // names the other.
    const int faces[8] = {1, 2, 3, 0, 2, 1, 4, 0}, neigh[8] = {0, 0, 2, 0, 0, 0, 1, 0};
    std::copy(faces, faces + 8, t.bfabo.data());
    std::copy(neigh, neigh + 8, t.levoi.data());
    t.nfabo = 2;
    const Cols<const double> c(x.data(), 3);
    gnorfa_out_(0, c, 1, 2, 3, t.fabnor.data());
    gnorfa_out_(0, c, 2, 1, 4, t.fabnor.data() + 3);
    for (int p = 1; p <= 4; ++p) {
      t.iplay.data()[p - 1] = p;
      t.lplay.data()[kBlPlayLd * (p - 1)] = p;
      t.lplay.data()[kBlPlayLd * (p - 1) + lplayw::count - 1] = 1;
      t.ichild.data()[p - 1] = p + 4;
    }
    t.nplay = 4;
    const std::string out = capture::output_of([&] { am_blfreezeangle_(c, t); });
    for (int p = 1; p <= 4; ++p) {
      EXPECT_EQ(t.lplay.data()[kBlPlayLd * (p - 1) + lplayw::count - 1], fold ? -1 : 1) << p;
      EXPECT_EQ(t.lplay.data()[kBlPlayLd * (p - 1) + lplayw::frozen - 1], fold ? 1 : 0) << p;
      // A frozen point also loses its link to the proposed point.
      EXPECT_EQ(t.ichild.data()[p - 1], fold ? 0 : p + 4) << p;
    }
    // The fold prints a line for the pass that freezes four points and one for the pass that finds
    // none.
    EXPECT_EQ(capture::count_of(out, " nfreeze "), fold ? 2 : 1) << out;
    EXPECT_TRUE(capture::has(out, fold ? " nfreeze            4" : " nfreeze            0")) << out;
  }
}
