// The curved road ("-pk 2") on coarse holed squares with a thin graded layer along a circle away
// from the hole: the share of unit curved edges, measured here from "cunit.meshb" in the analytic
// metric, and with the model ("-cad") the new vertices and mid-edge nodes of a coarse hole on its
// circle. On a rectangle with an elliptic hole whose tips are as sharp as the input's edges are
// long, refined: with the model every boundary vertex and mid-edge node of the hole on the ellipse,
// without it every new one nearer to the ellipse than the input's chord it replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "tests/kernel/curved/pkrun.hpp"

namespace coarse_curved_test {

using fixtures::run_vardo;
using pkrun_test::CurvedFile;
using pkrun_test::hole_fit;
using pkrun_test::HoleFit;
using pkrun_test::LayerMetric;

// A thin layer: normal size 0.002 + 0.5 d up to 0.04, tangential 0.04, along the circle of radius
// 0.35 about the hole's centre (the hole has radius 0.2). The run knows the metric only at the
// input's vertices: the input's cells are 0.05 but 0.008 near that circle (0.012 instrumented,
// growing by 0.3 d), so that the metric the run interpolates holds the layer. On cells of 0.05
// everywhere the layer falls between the vertices: the run makes 96 % of its edges unit in the
// metric it interpolates, but only 83 to 86 % are in the analytic one, and no remeshing can mend
// that.
const LayerMetric kLayer{0.35, 0.002, 0.5, 0.04};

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

// The hole of the model's mesh is a polygon of a few vertices, whose edges the layer's tangential
// size (0.04 there) splits: the new vertices and every mid-edge node of the hole lie on the model's
// circle to rounding. Without the model they do not: the polygon of 7 is cut at its vertices, taken
// for corners, and its new points stay on the chords (2e-2 off); the smooth fit of the polygon of
// 10 puts them 2e-7 off. The instrumented build leaves the polygon of 10 to the plain build.
TEST(CoarseModels, CircleLayerOnAHoledPlateModelIsUnitWithEveryHoleNodeOnTheCircle) {
  if (std::system("command -v gmsh > /dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh not installed";
  if (run_vardo("-has-egadslite").out.find("Yes") == std::string::npos) GTEST_SKIP() << "no CAD kernel";
  std::vector<int> holes{7};
  if (!vardo_test_sanitized()) holes.push_back(10);
  for (const int hole : holes) {
    SCOPED_TRACE(std::to_string(hole) + " input vertices on the hole");
    readers::InDir dir("coarse_curved_layer_cad" + std::to_string(hole));
    ASSERT_TRUE(dir.ok());
    const auto pts = pkrun_test::write_holed_plate_model("pl", 0.05, kLayer.r, hole);
    ASSERT_FALSE(pts.empty());
    ASSERT_EQ(std::count_if(pts.begin(), pts.end(),
                            [](const auto& p) { return std::abs(std::hypot(p.first - 0.5, p.second - 0.5) - 0.2) < 1e-9; }),
              hole);
    pkrun_test::write_layer_metric("pl", pts, kLayer.r, kLayer.hn, kLayer.g, kLayer.ht);
    const auto r = run_vardo("-in pl -met pl -pk 2 -cad pl.brep -out pl.o");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const CurvedFile c = pkrun_test::read_curved("cunit.meshb");
    ASSERT_GT(c.ntri, 0);
    const double share = pkrun_test::measured_unit_share("cunit.meshb", kLayer);
    const HoleFit h = hole_fit(c, pts);
    std::printf("  circle layer, model, hole of %d: %.2f %% unit, worst Jmin/Jmax %.3f, worst of %d new vertices and "
                "%d nodes of the hole %.2e off\n",
                hole, share, c.worst_ratio, h.fresh, h.edges, h.worst);
    EXPECT_GE(share, 90.0);
    EXPECT_GE(c.worst_ratio, 0.05);
    EXPECT_GE(h.fresh, 2 * hole);
    EXPECT_LE(h.worst, 1e-9);
  }
}

// The hole: the ellipse of semi-axes 0.3 and 0.05 about (0.5, 0.3) in the rectangle 1 x 0.6; the
// curvature radius at its tips (0.0083) is a sixth of the input's edges (0.05), so that the corner
// detection takes the input's vertices beside a tip for corners, and the chord between them lies
// 0.017 inside the ellipse.
constexpr double kCx = 0.5, kCy = 0.3, kA = 0.3, kB = 0.05;

// The nearest point of the ellipse to (x, y), as its angle: the nearest of 720 samples, then Newton.
double ellipse_angle(double x, double y) {
  auto d2 = [&](double t) { return std::pow(kCx + kA * std::cos(t) - x, 2) + std::pow(kCy + kB * std::sin(t) - y, 2); };
  double best = 0.0;
  for (int i = 0; i < 720; ++i)
    if (d2(i * M_PI / 360) < d2(best)) best = i * M_PI / 360;
  for (int it = 0; it < 30; ++it) {
    const double c = std::cos(best), s = std::sin(best);
    const double ex = kCx + kA * c - x, ey = kCy + kB * s - y;
    const double g = -kA * s * ex + kB * c * ey;  // half the derivative of d2
    const double h = kA * kA * s * s + kB * kB * c * c - kA * c * ex - kB * s * ey;
    if (h <= 0) break;
    best -= g / h;
  }
  return best;
}

double ellipse_off(double x, double y) {
  const double t = ellipse_angle(x, y);
  return std::hypot(kCx + kA * std::cos(t) - x, kCy + kB * std::sin(t) - y);
}

// A thin layer along the ellipse: normal size hn + g d at distance d from it (at most ht), tangential ht.
void ellipse_layer(double x, double y, double hn, double g, double ht, double* m) {
  const double t = ellipse_angle(x, y);
  double nx = kB * std::cos(t), ny = kA * std::sin(t);  // the outer normal at the foot
  const double l = std::hypot(nx, ny);
  nx /= l, ny /= l;
  const double h = std::min(ht, hn + g * ellipse_off(x, y));
  const double ln = 1 / (h * h), lt = 1 / (ht * ht);
  m[0] = ln * nx * nx + lt * ny * ny, m[1] = (ln - lt) * nx * ny, m[2] = ln * ny * ny + lt * nx * nx;
}

// A point of the hole's side, not of the rectangle's.
bool near_hole(const double* p) { return std::pow((p[0] - kCx) / kA, 2) + std::pow((p[1] - kCy) / kB, 2) < 2.0; }

// The rectangle with the elliptic hole as a model made by gmsh's OpenCASCADE kernel ("ellh.step")
// and gmsh's mesh of it in cells of 0.05, written back in dimension 2 with the model's edge numbers
// on its edges as "ellh.mesh", with a thin layer metric along the ellipse (normal size 0.004 + 0.5 d
// up to 0.03, tangential 0.03) as "ellh.sol"; returns the input's vertices on the hole in the order
// of their angle about the centre. Empty when gmsh fails.
std::vector<std::pair<double, double>> write_elliptic_hole() {
  if (!fixtures::gmsh_step("ellh.step", "Rectangle(1) = {0, 0, 0, 1, 0.6};\nDisk(2) = {0.5, 0.3, 0, 0.3, 0.05};\n"
                                        "BooleanDifference(3) = { Surface{1}; Delete; }{ Surface{2}; Delete; };\n"))
    return {};
  {
    std::ofstream m("ellh_mesh.geo");
    m << "Merge \"ellh.step\";\nMesh.CharacteristicLengthMin = 0.05;\nMesh.CharacteristicLengthMax = 0.05;\n";
  }
  if (std::system("gmsh -2 -format mesh -o ellh_3d.mesh ellh_mesh.geo > gmsh.log 2>&1") != 0) return {};
  const auto pts = pkrun_test::write_planar_copy("ellh", true);
  {
    std::ofstream f("ellh.sol");
    f.precision(17);
    f << "MeshVersionFormatted 2\nDimension 2\nSolAtVertices\n" << pts.size() << "\n1 3\n";
    for (const auto& [x, y] : pts) {
      double m[3];
      ellipse_layer(x, y, 0.004, 0.5, 0.03, m);
      f << m[0] << " " << m[1] << " " << m[2] << "\n";
    }
    f << "End\n";
  }
  std::vector<std::pair<double, double>> hole;
  for (const auto& [x, y] : pts) {
    const double p[2] = {x, y};
    if (near_hole(p) && ellipse_off(x, y) < 1e-9) hole.emplace_back(x, y);
  }
  auto angle = [](const std::pair<double, double>& p) { return std::atan2(p.second - kCy, p.first - kCx); };
  std::sort(hole.begin(), hole.end(), [&](const auto& a, const auto& b) { return angle(a) < angle(b); });
  return hole;
}

// What the hole's side of a curved mesh holds: its vertices (those not among the input's marked
// `fresh`) and the mid-edge nodes of its open edges, each with its distance from the ellipse and
// that of the input's chord it lies against (the point of the chord on the ray from the centre).
struct HolePoint {
  double off, chord;
  bool node, fresh;
};

std::vector<HolePoint> hole_points(const pkrun_test::CurvedFile& c, const std::vector<std::pair<double, double>>& in) {
  auto chord_off = [&](const double* p) {
    const double dx = p[0] - kCx, dy = p[1] - kCy;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const auto& a = in[i];
      const auto& b = in[(i + 1) % in.size()];
      const double ax = a.first - kCx, ay = a.second - kCy, bx = b.first - kCx, by = b.second - kCy;
      // the ray t (dx, dy) meets a + s (b - a), 0 <= s <= 1, t > 0
      const double det = dx * (ay - by) - dy * (ax - bx);
      if (std::abs(det) < 1e-300) continue;
      const double t = (ax * (ay - by) - ay * (ax - bx)) / det, s = (dx * ay - dy * ax) / det;
      if (t > 0 && s >= -1e-12 && s <= 1 + 1e-12) return ellipse_off(kCx + t * dx, kCy + t * dy);
    }
    return 1.0;
  };
  std::set<std::pair<double, double>> input(in.begin(), in.end());
  std::set<int> seen;
  std::vector<HolePoint> out;
  for (std::size_t i = 0; i < c.open_edges.size(); ++i) {
    const auto [a, b] = c.open_edges[i];
    const double *pa = c.x.data() + 3 * (a - 1), *pb = c.x.data() + 3 * (b - 1);
    if (!near_hole(pa) || !near_hole(pb)) continue;
    for (const int v : {a, b, c.open_nodes[i]}) {
      if (!seen.insert(v).second) continue;
      const double* p = c.x.data() + 3 * (v - 1);
      const bool node = v == c.open_nodes[i];
      out.push_back({ellipse_off(p[0], p[1]), chord_off(p), node, node || input.count({p[0], p[1]}) == 0});
    }
  }
  return out;
}

// Writes the elliptic hole in the working folder and runs the curved road on it with `extra`
// options: the input's hole vertices in `in`, the curved output "cunit.meshb" in `c`.
void run_elliptic_hole(const std::string& extra, std::vector<std::pair<double, double>>& in, CurvedFile& c) {
  in = write_elliptic_hole();
  ASSERT_GT(in.size(), 20u);
  const auto r = run_vardo("-in ellh -met ellh -pk 2 " + extra + " -out ellh.o");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  c = pkrun_test::read_curved("cunit.meshb");
  ASSERT_GT(c.ntri, 0);
}

// With the model: the tip edges sag past the room their layer triangles leave, so that a node put
// only part of the way stayed 1e-2 off, and a node projected from the input's fit could land beside
// its short edge at a tip.
TEST(CoarseModels, EllipticHoleModelPutsEveryHoleVertexAndNodeOnTheEllipse) {
  if (std::system("command -v gmsh > /dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh not installed";
  if (run_vardo("-has-egadslite").out.find("Yes") == std::string::npos) GTEST_SKIP() << "no CAD kernel";
  readers::InDir dir("coarse_curved_ellipse_cad");
  ASSERT_TRUE(dir.ok());
  std::vector<std::pair<double, double>> in;
  CurvedFile c;
  run_elliptic_hole("-cad ellh.step", in, c);
  ASSERT_FALSE(HasFatalFailure());
  const auto pts = hole_points(c, in);
  double worst[2] = {0, 0};
  int count[2] = {0, 0};
  for (const auto& p : pts) {
    worst[p.node] = std::max(worst[p.node], p.off);
    ++count[p.node];
  }
  std::printf("  elliptic hole, model: worst of %d vertices %.2e, of %d nodes %.2e off the ellipse, Jmin/Jmax %.3f\n",
              count[0], worst[0], count[1], worst[1], c.worst_ratio);
  EXPECT_GT(count[0], 20);
  EXPECT_LE(worst[0], 1e-4);
  EXPECT_LE(worst[1], 1e-4);
  EXPECT_GE(c.worst_ratio, 0.05);
}

// Without the model: the corner detection cuts the hole's line at the input's vertices beside a tip,
// and the points put between them stayed on the input's chord, 0.015 off at the tip.
TEST(CoarseModels, EllipticHoleWithoutModelPutsEveryNewHolePointNearerThanTheChord) {
  if (std::system("command -v gmsh > /dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh not installed";
  readers::InDir dir("coarse_curved_ellipse");
  ASSERT_TRUE(dir.ok());
  std::vector<std::pair<double, double>> in;
  CurvedFile c;
  run_elliptic_hole("", in, c);
  ASSERT_FALSE(HasFatalFailure());
  int fresh = 0, farther = 0;
  double worst = 0, worst_share = 0;
  for (const auto& p : hole_points(c, in)) {
    if (!p.fresh) continue;
    ++fresh;
    worst = std::max(worst, p.off);
    // nearer than the chord, or on the curve to 1e-7 where the chord is too (at an input vertex)
    if (p.off >= std::max(p.chord, 1e-7)) ++farther;
    if (p.chord > 1e-4) worst_share = std::max(worst_share, p.off / p.chord);
  }
  std::printf("  elliptic hole, no model: %d of %d new hole points not nearer than the chord, worst %.2e off, "
              "worst %.2f of the chord's, Jmin/Jmax %.3f\n",
              farther, fresh, worst, worst_share, c.worst_ratio);
  EXPECT_GT(fresh, 20);
  EXPECT_EQ(farther, 0);
  EXPECT_GE(c.worst_ratio, 0.05);
}

}  // namespace coarse_curved_test
