// The statistics of a layer: the angles of the interface, the points in and out, the heights, and
// the file of the layers.
#include "kernel/layers/am_blstats.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "blmesh.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Two interface faces (1, 2, 3) and (1, 3, 4) sharing the edge (1, 3), point 4 at `p4`; one
// tetrahedron (1, 2, 3, 5) of colour 2 with squared height 0.25. Layer 1 grows from points 1..4:
// 1 got its point, 2 lost its normal, 3 is frozen, 4 has no record.
struct Two {
  msh m;
  BlTables t;
  std::vector<int> reflay = {0, 2, 2};
  explicit Two(const std::vector<double>& p4) {
    std::vector<double> x = {0, 0, 0, 1, 0.5, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 2};
    for (int k = 0; k < 3; ++k) x[9 + std::size_t(k)] = p4[std::size_t(k)];
    m.npoin = 6, m.nelem = 1;
    m.coord = blmesh::heap(x);
    m.intmat = blmesh::heap(std::vector<int>{1, 2, 3, 5});
    m.coltet = blmesh::heap(std::vector<int>{2});
    m.helem = blmesh::heap(std::vector<double>{0.25});
    t.allocate(4, 8, 1);
    const Cols<int> bf = t.bfabo.c(4), lv = t.levoi.c(4), lp = t.lplay.c(kBlPlayLd), ln = t.lnor.c(lnorw::size);
    const int f1[4] = {1, 2, 3, 1}, f2[4] = {1, 3, 4, 1};
    for (int k = 1; k <= 4; ++k) bf(k, 1) = f1[k - 1], bf(k, 2) = f2[k - 1];
    lv(2, 1) = 2, lv(3, 2) = 1;
    t.nfabo = 2;
    for (int p = 1; p <= 4; ++p) t.laypoi.v()[p] = 1;
    for (int r = 1; r <= 3; ++r) {
      lp(lplayw::point, r) = r, t.iplay.v()[r] = r;
      lp(lplayw::count, r) = 1, lp(lplayw::normal, r) = r;
      ln(lnorw::base, r) = r;
    }
    ln(lnorw::point, 1) = 6;                      // inserted
    lp(lplayw::normal, 2) = 0;                    // dropped
    lp(lplayw::count, 3) = -1;                    // frozen, no point
    t.nplay = 3, t.nlnor = 3;
  }
  std::pair<std::string, int> run(int il) {
    return capture::captured([&] { am_bllaystats_(m, t, Vec1<const int>(reflay.data() + 1), il, 0, 0, 0); });
  }
};

}  // namespace

TEST(LayerStatistics, FlatInterfaceAndTheFileOfTheLayers) {
  readers::InDir dir("layer_stats_flat");
  Two s({-1, 0.5, 0});
  const auto [out, code] = s.run(1);
  ASSERT_EQ(code, -1) << out;
  EXPECT_TRUE(capture::has(out, "-- Layer   1 : Histogram of angles of BL interface : \n")) << out;
  EXPECT_TRUE(capture::has(out, "      180. < A <   200.               1       100.00 %\n")) << out;
  EXPECT_EQ(capture::count_of(out, " < A < "), 1) << out;
  EXPECT_TRUE(capture::has(out, "      Min: 180.0  Max: 180.0  Avg.: 180.0\n")) << out;
  EXPECT_TRUE(capture::has(out, "      Inserted :    2  Rejected:    2\n")) << out;
  EXPECT_TRUE(capture::has(out, "      he_min  :2.5E-01   he_max:2.5E-01\n")) << out;
  s.t.inscode.v()[6] = 2000;  // a point the insertion refused counts as rejected too
  for (int p = 1; p <= 4; ++p) s.t.laypoi.v()[p] = 2;
  const auto [o2, c2] = s.run(2);
  EXPECT_TRUE(capture::has(o2, "      Inserted :    1  Rejected:    3\n")) << o2;
  EXPECT_EQ(fixtures::slurp("blstats.dat"),
            "# ilayer n_inserted n_rejected helem_min helem_max n_angles histo_angles(x12)\n"
            "  1   2   2  0.250  0.250   1   0   0   0   0   0   0   0   0   1   0   0   0\n"
            "  2   1   3  0.250  0.250   1   0   0   0   0   0   0   0   0   1   0   0   0\n");
  for (int p = 1; p <= 4; ++p) s.t.laypoi.v()[p] = 1;
  s.reflay[1] = 3;  // no tetrahedron of the colour and, below, no interior edge: said so
  s.t.levoi.c(4)(2, 1) = 0, s.t.levoi.c(4)(3, 2) = 0;
  const auto [o3, c3] = s.run(1);
  EXPECT_TRUE(capture::has(o3, "no angle measured")) << o3;
  EXPECT_TRUE(capture::has(o3, "no height measured")) << o3;
  EXPECT_FALSE(capture::has(o3, "1e+30")) << o3;
  EXPECT_EQ(fixtures::slurp("blstats.dat"),
            "# ilayer n_inserted n_rejected helem_min helem_max n_angles histo_angles(x12)\n"
            "  1   1   3  0.000  0.000   0   0   0   0   0   0   0   0   0   0   0   0   0\n");
}

TEST(LayerStatistics, FoldedFacesCountAsAZeroAngle) {
  // two interface faces folded onto each other, the second a hair either side of the first's
  // plane: a fold of the layers is measured, not the end of the run
  readers::InDir dir("layer_stats_folded");
  for (const double z : {-1e-9, 0.0, 1e-13}) {
    SCOPED_TRACE(z);
    Two s({2, 1, z});
    const auto [out, code] = s.run(1);
    EXPECT_EQ(code, -1) << out;
    EXPECT_FALSE(capture::has(out, "ERROR")) << out;
    EXPECT_EQ(capture::count_of(out, " < A < "), 1) << out;
    EXPECT_TRUE(capture::has(out, "Min:   0.0") || capture::has(out, "Max: 360.0")) << out;
  }
}
