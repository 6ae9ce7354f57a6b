/*
 * Checks how vrent3 picks the normal spacing, the thickness and the number of layers, from the
 * first spacing on the surface to the advance from one level to the next. Set-up creates and
 * checks the order-1 parameters for each test; a test then changes single parameters and calls the
 * numeric routine directly on plain arrays, counted from 1. Parameters persist between the blocks
 * of one test, so the blocks depend on their order. The expected counts and spacings are
 * recomputed through bl1_ds where no closed value exists.
 */
#include <cmath>

#include "vrent3_lib.hpp"

namespace {

class Vrent3Spacing : public vrent3t::Lib {
 protected:
  void SetUp() override {
    Lib::SetUp();
    ASSERT_EQ(vrent3t::make_params(1), 0);
    vrent3_check_param();
  }
};

// The cube's surface with two triangles per side, surface ID 1..6 by side, every face generating.
struct Surface {
  fixtures::Grid g = fixtures::cube(1);
  std::vector<int> ibcibf, idibf;
  std::vector<double> dsb, delb, dfb;
  // df is the length scale given to each node. Spacing and thickness start at 0, which leaves the
  // choice to the parameters.
  explicit Surface(double df) {
    ibcibf.assign(g.nbface + 1, -1);
    idibf.assign(g.nbface + 1, 0);
    // Pairs the faces: 1 and 2 get ID 1, 3 and 4 get ID 2, up to 11 and 12 with ID 6.
    for (int f = 1; f <= g.nbface; ++f) idibf[f] = (f + 1) / 2;
    dsb.assign(g.nnode + 1, 0.0);
    delb.assign(g.nnode + 1, 0.0);
    dfb.assign(g.nnode + 1, df);
  }
  // Writes its results into dsb and delb, so a second call on one Surface would start from the
  // first call's values; the tests build a new one instead.
  int set_ds() {
    return vrent3_set_ds(g.nbface, g.nnode, ibcibf.data(), idibf.data(), g.inibf.data(), delb.data(), dfb.data(),
                         dsb.data());
  }
};

TEST_F(Vrent3Spacing, InitialSpacingAndThickness) {
  {
    SCOPED_TRACE("no spacing anywhere");
    Surface s(0.1);
    // Neither the nodes nor a parameter supply a spacing yet, so this block has to run before
    // dsdef is set.
    EXPECT_EQ(s.set_ds(), 2703);
    EXPECT_EQ(errors_with("*** ERROR 2703 : initial normal spacing less than tolerance ***"), 1);
  }
  {
    SCOPED_TRACE("defaults, cut to the length scale, negative thickness");
    vrent3_set_double_param("dsdef", 0.5);
    Surface s(0.1);
    ASSERT_EQ(s.set_ds(), 0);
    for (int i = 1; i <= s.g.nnode; ++i) {
      EXPECT_EQ(s.dsb[i], 0.1);
      EXPECT_EQ(s.delb[i], 0.0);
    }
  }
  {
    SCOPED_TRACE("a caller's spacing is kept below the length scale");
    Surface s(0.1);
    // Node 1 asks for 0.3, above the length scale 0.1, and is cut to 0.1; the others ask for 0.01
    // and keep it.
    for (int i = 1; i <= s.g.nnode; ++i) s.dsb[i] = i == 1 ? 0.3 : 0.01;
    ASSERT_EQ(s.set_ds(), 0);
    EXPECT_EQ(s.dsb[1], 0.1);
    EXPECT_EQ(s.dsb[2], 0.01);
  }
  {
    SCOPED_TRACE("per-ID values of a mismatched length are ignored");
    vrent3_set_double_param("dsdef", 0.01);
    const int ids[] = {1, 2};
    // Three values for two IDs: the whole list is dropped and the default 0.01 holds everywhere.
    // mblidsmth stays 0, since no per-ID spacing took effect.
    const double ds3[] = {0.002, 0.003, 0.004};
    vrent3_set_int_param_vector("BC_IDs", 2, ids);
    vrent3_set_double_param_vector("BL_DS", 3, ds3);
    Surface s(0.1);
    ASSERT_EQ(s.set_ds(), 0);
    for (int i = 1; i <= s.g.nnode; ++i) EXPECT_EQ(s.dsb[i], 0.01);
    int mblidsmth = -1;
    vrent3_get_int_param("mblidsmth", &mblidsmth);
    EXPECT_EQ(mblidsmth, 0);
    SCOPED_TRACE("a matching length applies to the nodes of its ID");
    const double ds2[] = {0.002, 0};
    vrent3_set_double_param_vector("BL_DS", 2, ds2);
    Surface t(0.1);
    ASSERT_EQ(t.set_ds(), 0);
    // Faces 1 and 2 are the two triangles of ID 1, so their nodes must carry 0.002 instead of the
    // default 0.01.
    for (int f = 1; f <= 2; ++f)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(t.dsb[t.g.node(f, k)], 0.002);
    vrent3_get_int_param("mblidsmth", &mblidsmth);
    EXPECT_EQ(mblidsmth, 1);
  }
}

TEST_F(Vrent3Spacing, LargestThicknessReachesTheLargestSpacing) {
  // With the thickness rule on, the thickness becomes the law's distance where the spacing meets its cap.
  vrent3_set_double_param("dsdef", 0.001);
  vrent3_set_double_param("deldef", 0.01);
  vrent3_set_int_param("mbldelmax", 1);
  Surface s(0.1);
  ASSERT_EQ(s.set_ds(), 0);
  // The cap on the spacing is 0.7 times the length scale, here 0.07.
  const double dsmax = 0.7 * 0.1;
  double ds = 0, d = 0;
  // Climbs the same growth law the library uses, from a spacing of 0.001, until it reaches 0.07; d
  // is then the distance from the surface at that step.
  int n = 1;
  while (bl1_ds(n, 0, &ds, &d, nullptr, 0.01, 0.001, dsmax, 0.01), ds < dsmax) ++n;
  for (int i = 1; i <= s.g.nnode; ++i) EXPECT_NEAR(s.delb[i], std::max(d, 0.01), 1e-12);
}

TEST_F(Vrent3Spacing, LayerCountsPerId) {
  const int idl[] = {0, 1, 2, 3};
  struct Case {
    std::vector<int> ids, counts;
    std::vector<int> nblid;
    int nblmin;
  };
  // IDs {1, 3} with counts {7, 9} give {7, 0, 9} and the minimum 7. A count of 0 does not lower
  // the minimum: {0, 4} gives 4, and a lone 0 leaves the default 100. Lists of unequal length are
  // ignored.
  for (const Case& c : {Case{{2}, {0}, {0, 0, 0}, 100}, Case{{2, 3}, {0, 4}, {0, 0, 4}, 4},
                        Case{{1, 3}, {7, 9}, {7, 0, 9}, 7}, Case{{1, 3}, {7}, {0, 0, 0}, 100}}) {
    vrent3_set_int_param_vector("BC_IDs", int(c.ids.size()), c.ids.data());
    vrent3_set_int_param_vector("Number_of_BLs", int(c.counts.size()), c.counts.data());
    int nblmin = 0;
    int* nblid = nullptr;
    ASSERT_EQ(vrent3_nblidm(100, &nblmin, 3, idl, &nblid), 0);
    EXPECT_EQ(nblmin, c.nblmin);
    for (int d = 1; d <= 3; ++d) EXPECT_EQ(nblid[d], c.nblid[d - 1]) << d;
    // The array was allocated by the call and belongs to the caller.
    ug_free(nblid);
  }
}

TEST_F(Vrent3Spacing, DiscontinuityMarkers) {
  EXPECT_EQ(vrent3t::Fan(1, 0).marker(), 0);       // flat
  EXPECT_EQ(vrent3t::Fan(0.01, 1).marker(), -5);   // concave, every face beyond angbldd2: -nbldd
  EXPECT_EQ(vrent3t::Fan(0.01, -1).marker(), 5);   // convex
  EXPECT_EQ(vrent3t::Fan(1, 0.01).marker(), 0);    // within angbldd of the normal
}

TEST_F(Vrent3Spacing, SpacingFactorFollowsTheLean) {
  struct Case {
    double lean_deg;
    double factor;
  };
  // The factor is 1 / cos(lean): a direction tilted by 60 degrees needs twice the step to gain the
  // same height.
  for (const Case c : {Case{0, 1}, Case{60, 2}}) {
    vrent3t::Fan fan(1, 0);
    const double a = c.lean_deg * 3.14159265358979323846 / 180;
    // Entries 3 to 5 are the direction of node 1; it is tilted in the x-z plane and keeps length
    // 1.
    fan.bvbl[3] = std::sin(a);
    fan.bvbl[5] = std::cos(a);
    std::vector<int> count(8), isl(8, 0), iblsd(8, 0);
    iblsd[1] = -1;  // a concave node: weight 1
    std::vector<double> weight(8), acc(8), cdsbl(8);
    vrent3_bldsf(100, 1, 1, fan.nblf, fan.nblnb, 1, fan.iblfiblf.data(), fan.iblfiblnb.data(), fan.iblstat.data(),
                 fan.iniblf.data(), isl.data(), iblsd.data(), count.data(), fan.bvbl.data(), weight.data(),
                 fan.xbl.data(), cdsbl.data(), acc.data());
    EXPECT_NEAR(cdsbl[1], c.factor, 1e-12) << c.lean_deg;
    EXPECT_EQ(cdsbl[2], 1.0);  // weight 0 away from the discontinuity
  }
}

TEST_F(Vrent3Spacing, LevelSpacing) {
  bl1_set_ds_param(5, 1, 1.05, 1.5, 1.2, 1.5);
  const int n = 3;
  std::vector<int> stat(n + 1, 1);
  std::vector<double> del(n + 1, 0.0), dfcur(n + 1, 1.0), dfbl(n + 1, 1.0), dsbl(n + 1, 0.0), dstep(n + 1, 0.0),
      cds(n + 1, 1.0), prev(n + 1, 0.0), ds0(n + 1, 0.0), dbl(n + 1, 0.0);
  // Each node gets its own first spacing, 0.001, 0.002 and 0.003, so mixed-up nodes would show.
  for (int i = 1; i <= n; ++i) ds0[i] = dsbl[i] = 1e-3 * i;
  int sub = 1;
  double cbldsm = 0.5;
  vrent3_bldsc(0.7, 1, 1, &sub, 5, 100, 0, 100, n, stat.data(), &cbldsm, del.data(), dfcur.data(), dfbl.data(),
               dsbl.data(), dstep.data(), cds.data(), prev.data(), ds0.data(), dbl.data());
  // Level 1 steps by the first spacing itself and leaves the next one grown by 1.2: node 1 moves
  // 0.001 and then holds 0.0012.
  EXPECT_EQ(sub, 2);
  for (int i = 1; i <= n; ++i) {
    EXPECT_DOUBLE_EQ(dstep[i], ds0[i]);
    EXPECT_DOUBLE_EQ(prev[i], ds0[i]);
    EXPECT_DOUBLE_EQ(dsbl[i], ds0[i] * 1.2);
  }
  // With a multiplier of 0 every level advances one sub-level.
  cbldsm = 0;
  for (int level = 2; level <= 5; ++level) {
    // Moves every node up to the current level, as the preceding level would have done.
    std::fill(stat.begin(), stat.end(), level);
    const int before = sub;
    vrent3_bldsc(0.7, 1, level, &sub, 5, 100, 0, 100, n, stat.data(), &cbldsm, del.data(), dfcur.data(),
                 dfbl.data(), dsbl.data(), dstep.data(), cds.data(), prev.data(), ds0.data(), dbl.data());
    EXPECT_EQ(sub, before + 1);
  }
  // A multiplier above 0 may take several sub-levels at once, never fewer than one.
  cbldsm = 0.5;
  std::fill(stat.begin(), stat.end(), 6);
  const int before = sub;
  vrent3_bldsc(0.7, 1, 6, &sub, 5, 100, 0, 100, n, stat.data(), &cbldsm, del.data(), dfcur.data(), dfbl.data(),
               dsbl.data(), dstep.data(), cds.data(), prev.data(), ds0.data(), dbl.data());
  EXPECT_GT(sub, before + 1);
}

}  // namespace

namespace {

TEST_F(Vrent3Spacing, LayerLimitOnSurfacesOfLargeSpacing) {
  bl1_set_ds_param(5, 1, 1.05, 1.5, 1.2, 1.5);
  // Four BL nodes: two on ID 1 with a fine spacing, two on ID 2 with one forty times coarser.
  const std::vector<int> idm{0, 1, 1, 2, 2};
  const std::vector<double> del(5, 0.0), df0(5, 1.0), ds0{0, 1e-3, 1e-3, 0.04, 0.04};
  struct Case {
    int mnbllim;
    std::vector<int> given, expected;
  };
  for (const Case& c : {Case{0, {0, 0, 0}, {0, 0, 0}}, Case{1, {0, 0, 0}, {0, 0, -1}}, Case{1, {0, 0, 7}, {0, 0, 7}}}) {
    // A copy, because the call writes the limits into the array it is given.
    std::vector<int> nblid = c.given;
    ASSERT_EQ(vrent3_nblidm_lim(c.mnbllim, 100, 4, 2, idm.data(), nblid.data(), del.data(), df0.data(), ds0.data(),
                                0.25, 1, 10),
              0);
    EXPECT_EQ(nblid[1], 0);  // the finest surface is never limited
    // An expected -1 is a marker of this table, not a layer count: it stands for a limit that is
    // only bounded, between 1 and 99.
    if (c.expected[2] >= 0) {
      EXPECT_EQ(nblid[2], c.expected[2]);
    } else {
      // Limited: the coarse surface stops about where its spacing reaches the cap, below the default.
      EXPECT_GT(nblid[2], 0);
      EXPECT_LT(nblid[2], 100);
      double s = 0, d = 0;
      // Recomputes the spacing of the coarse surface at its last allowed layer, from 0.04 with the
      // cap 0.25.
      bl1_ds(nblid[2], 0, &s, &d, nullptr, 0, 0.04, 0.25, 0);
      EXPECT_LE(s, 0.25);
    }
  }
}

}  // namespace
