// The curved road ("-pk 2") on coarse holed squares with a thin graded layer along a circle away
// from the hole: the share of unit curved edges, measured here from "cunit.meshb" in the analytic
// metric, and with the model ("-cad") the hole's mid-edge nodes on its circle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "tests/kernel/curved/pkrun.hpp"

namespace coarse_curved_test {

using fixtures::run_vardo;
using pkrun_test::CurvedFile;
using pkrun_test::LayerMetric;

// A thin layer: normal size 0.002 + 0.5 d up to 0.04, tangential 0.04, along the circle of radius
// 0.35 about the hole's centre (the hole has radius 0.2). The run knows the metric only at the
// input's vertices: the input's cells are 0.05 but 0.008 near that circle (growing by 0.3 d), so
// that the metric the run interpolates holds the layer. On cells of 0.05 everywhere the layer falls
// between the vertices: the run makes 96 % of its edges unit in the metric it interpolates, but only
// 83 to 86 % are in the analytic one, and no remeshing can mend that.
const LayerMetric kLayer{0.35, 0.002, 0.5, 0.04};

// The worst distance from the circle of radius 0.2 about (0.5, 0.5) of the mid-edge nodes of the
// open edges whose two vertices are on it, and their count.
std::pair<double, int> worst_hole_node(const CurvedFile& c) {
  auto off = [](const double* p) { return std::abs(std::hypot(p[0] - 0.5, p[1] - 0.5) - 0.2); };
  double worst = 0.0;
  int onhole = 0;
  for (std::size_t i = 0; i < c.open_edges.size(); ++i) {
    const auto [a, b] = c.open_edges[i];
    const double *pa = c.x.data() + 3 * (a - 1), *pb = c.x.data() + 3 * (b - 1);
    if (off(pa) > 1e-4 || off(pb) > 1e-4) continue;
    ++onhole;
    worst = std::max(worst, off(c.x.data() + 3 * (c.open_nodes[i] - 1)));
  }
  return {worst, onhole};
}

TEST(CoarseModels, CircleLayerOnAHoledSquareMakesNinetyPercentOfTheCurvedEdgesUnit) {
  if (std::system("command -v gmsh > /dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh not installed";
  readers::InDir dir("coarse_curved_layer");
  ASSERT_TRUE(dir.ok());
  const auto pts = pkrun_test::write_holed_square("sq", 0.05, kLayer.r);
  ASSERT_FALSE(pts.empty());
  pkrun_test::write_layer_metric("sq", pts, kLayer.r, kLayer.hn, kLayer.g, kLayer.ht);
  const auto r = run_vardo("-in sq -met sq -pk 2 -out sq.o");
  ASSERT_EQ(r.status, 0) << r.err;
  const CurvedFile c = pkrun_test::read_curved("cunit.meshb");
  ASSERT_GT(c.ntri, 0);
  const double share = pkrun_test::measured_unit_share("cunit.meshb", kLayer);
  std::printf("  circle layer, no model: %.2f %% unit, worst Jmin/Jmax %.3f\n", share, c.worst_ratio);
  EXPECT_GE(share, 90.0);
  EXPECT_GE(c.worst_ratio, 0.05);
}

TEST(CoarseModels, CircleLayerOnAHoledPlateModelIsUnitWithEveryHoleNodeOnTheCircle) {
  if (std::system("command -v gmsh > /dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh not installed";
  if (run_vardo("-has-egadslite").out.find("Yes") == std::string::npos) GTEST_SKIP() << "no CAD kernel";
  readers::InDir dir("coarse_curved_layer_cad");
  ASSERT_TRUE(dir.ok());
  const auto pts = pkrun_test::write_holed_plate_model("pl", 0.05, kLayer.r);
  ASSERT_FALSE(pts.empty());
  pkrun_test::write_layer_metric("pl", pts, kLayer.r, kLayer.hn, kLayer.g, kLayer.ht);
  const auto r = run_vardo("-in pl -met pl -pk 2 -cad pl.brep -out pl.o");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const CurvedFile c = pkrun_test::read_curved("cunit.meshb");
  ASSERT_GT(c.ntri, 0);
  const double share = pkrun_test::measured_unit_share("cunit.meshb", kLayer);
  const auto [worst, onhole] = worst_hole_node(c);
  std::printf("  circle layer, model: %.2f %% unit, worst Jmin/Jmax %.3f, worst of %d hole nodes %.2e off\n", share,
              c.worst_ratio, onhole, worst);
  EXPECT_GE(share, 90.0);
  EXPECT_GE(c.worst_ratio, 0.05);
  EXPECT_GT(onhole, 20);
  EXPECT_LE(worst, 1e-4);
}

}  // namespace coarse_curved_test
