// The CAD mesher ("-cad" without "-in") on models where it once aborted, ran away or ended with
// success short of the request: faces with an apex, a curved face at coarse sizes, a size no memory
// holds, and faces the kernel's own checker calls invalid. Models are made in the test by gmsh's
// OpenCASCADE kernel or through OpenCASCADE directly.
#include <gtest/gtest.h>

#ifdef VARDO_HAS_OCCT
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/cadmodels.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "tests/driver/cad_written.hpp"

namespace {

using cadwritten::expect_on_model;
using cadwritten::Written;
using fixtures::gmsh_step;
using fixtures::run_vardo;

bool exists(const std::string& name) { return !fixtures::slurp(name).empty(); }

void drop_outputs(const std::string& out) {
  for (const std::string& n : {out + ".meshb", out + ".solb", std::string("body-edge.meshb"),
                               std::string("body-edge.solb"), std::string("body-edge.part.meshb"),
                               std::string("body-edge.part.solb")})
    std::remove(n.c_str());
}

// A cone of base radius 0.5 on z = 0 and apex (0, 0, 1); turned by 0.6 about the axis (1, 1, 0)
// through the origin; a cylinder of radius 0.5 and height 1 with a cone of height 0.5 on its top.
const char* kCone = "Cone(1) = {0, 0, 0, 0, 0, 1, 0.5, 0};\n";
const std::string kTilted = std::string(kCone) + "Rotate {{1, 1, 0}, {0, 0, 0}, 0.6} { Volume{1}; }\n";
const char* kTipped =
    "Cylinder(1) = {0, 0, 0, 0, 0, 1, 0.5};\n"
    "Cone(2) = {0, 0, 1, 0, 0, 0.5, 0.5, 0};\n"
    "BooleanUnion(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };\n";

// A surface mesh that closes on the apex: status 0 without an error line, closed and consistently
// oriented, every vertex on the model and on a triangle, the apex one of them, the model's area.
void expect_closed_on_apex(const fixtures::RunResult& r, const std::string& model, const std::string& out,
                           const std::array<double, 3>& apex) {
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("## ERROR"), std::string::npos) << r.out;
  const std::string name = out + ".meshb";
  const valid::Report v = valid::expect_valid(name);  // closed and oriented
  const Written w(name);
  ASSERT_GT(w.t.size(), 8u);
  expect_on_model(model, w, 1e-6);
  std::vector<int> uses(w.x.size(), 0);
  for (const auto& t : w.t)
    for (int k = 0; k < 3; ++k) ++uses[std::size_t(t[std::size_t(k)] - 1)];
  EXPECT_EQ(std::count(uses.begin(), uses.end(), 0), 0) << "vertices no triangle uses";
  std::size_t tip = 0;
  double d = 1e30;
  for (std::size_t i = 0; i < w.x.size(); ++i) {
    const double di = std::hypot(w.x[i][0] - apex[0], w.x[i][1] - apex[1], w.x[i][2] - apex[2]);
    if (di < d) d = di, tip = i;
  }
  EXPECT_LT(d, 1e-9) << "the apex is no vertex";
  EXPECT_GE(uses[tip], 3) << "the apex closes no fan";
  const double area = cadmodels::surface_area(model);
  EXPECT_NEAR(v.area, area, 0.03 * area);
  EXPECT_FALSE(exists("body-edge.part.meshb") || exists("body-edge.part.solb")) << "part files left";
}

}  // namespace

// Cones upright and tilted, from STEP and BREP, at three sizes, and a cylinder with a conical tip:
// the apex, a degenerate edge of the face's parameter plane, is closed into one vertex of the
// surface as a sphere's poles are.
TEST(NoSilentFaults, CadFacesWithAnApexCloseOnTheApex) {
  readers::InDir dir("nsf_cad_apex");
  ASSERT_TRUE(dir.ok());
  const double s = std::sin(0.6) / std::sqrt(2.0);
  const std::array<double, 3> up{0, 0, 1}, turned{s, -s, std::cos(0.6)}, tip{0, 0, 1.5};
  struct Model {
    std::string name, geo;
    std::array<double, 3> apex;
    std::vector<const char*> sizes;
  };
  // Instrumented, each run costs some seconds: the upright cone from STEP keeps its three sizes,
  // the other models keep one.
  const std::vector<const char*> three{"0.05", "0.08", "0.12"};
  const std::vector<const char*> some = vardo_test_sanitized() ? std::vector<const char*>{"0.08"} : three;
  const std::vector<Model> models{{"cone.step", kCone, up, three},        {"cone.brep", kCone, up, some},
                                  {"tilted.step", kTilted, turned, some}, {"tilted.brep", kTilted, turned, some},
                                  {"tipped.step", kTipped, tip, {"0.08"}}, {"tipped.brep", kTipped, tip, {"0.08"}}};
  for (const Model& c : models) {
    ASSERT_TRUE(gmsh_step(c.name, c.geo)) << fixtures::slurp(c.name + ".log");
    for (const char* h : c.sizes) {
      SCOPED_TRACE(c.name + " -hmax " + h);
      drop_outputs("apex");
      const auto r = run_vardo("-cad " + c.name + " -out apex -hmax " + h);
      expect_closed_on_apex(r, c.name, "apex", c.apex);
    }
  }
}

namespace {

// The ellipsoid x^2 + (y / 0.6)^2 + (z / 0.4)^2 = 1 (one B-spline face with a seam and two poles).
constexpr double kAxes[3] = {1.0, 0.6, 0.4};
const char* kEllipsoid = "Sphere(1) = {0, 0, 0, 1};\nDilate {{0, 0, 0}, {1, 0.6, 0.4}} { Volume{1}; }\n";

// The normal curvature of the ellipsoid along edge (a, b), at the point of the ellipsoid over the
// edge's midpoint (scaled onto it): t S t for the edge's direction t in the tangent plane, S the
// shape operator, the Hessian of the implicit function over the norm of its gradient there.
double normal_curvature(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  double p[3], g[3], n[3], t[3];
  double r = 0.0;
  for (int i = 0; i < 3; ++i)
    p[i] = 0.5 * (a[std::size_t(i)] + b[std::size_t(i)]), r += p[i] * p[i] / (kAxes[i] * kAxes[i]);
  r = std::sqrt(r);
  double gn = 0.0, tn = 0.0;
  for (int i = 0; i < 3; ++i) p[i] /= r, g[i] = 2.0 * p[i] / (kAxes[i] * kAxes[i]), gn += g[i] * g[i];
  gn = std::sqrt(gn);
  for (int i = 0; i < 3; ++i) n[i] = g[i] / gn, t[i] = b[std::size_t(i)] - a[std::size_t(i)], tn += t[i] * n[i];
  double tt = 0.0, tst = 0.0;
  for (int i = 0; i < 3; ++i) t[i] -= tn * n[i], tt += t[i] * t[i];
  for (int i = 0; i < 3; ++i) tst += t[i] * t[i] * 2.0 / (kAxes[i] * kAxes[i]);  // the Hessian is diagonal
  return tt > 0.0 ? std::fabs(tst / (tt * gn)) : 0.0;
}

}  // namespace

// The ellipsoid with no size and at a size far above its curvature radii: the run ends 0 without an
// error line and every edge keeps within a few times half the radius of the ellipsoid's curvature
// along it (most within 1.5 times, the slack of a mesh of unit edges), on a surface of the
// ellipsoid's area.
TEST(NoSilentFaults, CadEllipsoidKeepsTheCurvatureBoundAtEverySize) {
  readers::InDir dir("nsf_cad_ellipsoid");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_step("ell.step", kEllipsoid)) << fixtures::slurp("ell.step.log");
  const double area = cadmodels::surface_area("ell.step");
  ASSERT_GT(area, 0.0);
  for (const char* size : {"", " -hmax 0.5"}) {
    SCOPED_TRACE(size);
    drop_outputs("ell");
    const auto r = run_vardo(std::string("-cad ell.step -out ell") + size);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("## ERROR"), std::string::npos) << r.out;
    const valid::Report v = valid::expect_valid("ell.meshb");
    EXPECT_NEAR(v.area, area, 0.05 * area);  // an inscribed surface of edges near 0.25 is some 4 % short
    const Written w("ell.meshb");
    expect_on_model("ell.step", w, 1e-6);
    std::map<std::pair<int, int>, double> ratio;  // edge length over half the curvature radius along it
    for (const auto& t : w.t)
      for (int k = 0; k < 3; ++k) {
        const int a = t[std::size_t(k)], b = t[std::size_t((k + 1) % 3)];
        const auto& pa = w.x[std::size_t(a - 1)];
        const auto& pb = w.x[std::size_t(b - 1)];
        const double len = std::hypot(pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]);
        ratio[{std::min(a, b), std::max(a, b)}] = len * 2.0 * normal_curvature(pa, pb);
      }
    std::vector<double> all;
    for (const auto& [e, q] : ratio) all.push_back(q);
    std::sort(all.begin(), all.end());
    ASSERT_FALSE(all.empty());
    EXPECT_LT(all.back(), 3.0);
    EXPECT_LT(all[all.size() * 9 / 10], 1.5);
  }
}

// A size no memory unit holds is refused at once with the memory code, the adaptation's estimate
// and the options that exist, before any edge is cut at that size; nothing is written.
TEST(NoSilentFaults, CadSizeNoMemoryHoldsIsRefusedAtOnce) {
  readers::InDir dir("nsf_cad_tiny");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_step("cone.step", kCone)) << fixtures::slurp("cone.step.log");
  drop_outputs("tiny");
  // (the test budget of run_vardo: the default one reserves most of the machine's memory, which
  // costs seconds instrumented)
  const fixtures::MeasuredRun r = fixtures::run_vardo_measured("-cad cone.step -out tiny -hmax 1e-9 -gmem 0.25");
  EXPECT_EQ(r.status, 5) << r.out;
  EXPECT_NE(r.out.find("THE METRIC ASKS FOR ABOUT"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(RAISE IT WITH -gmem OR -imem)"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("-m OPTION"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Adapting edge"), std::string::npos) << "an edge was cut at that size";
  EXPECT_LT(r.seconds, 10.0);
  EXPECT_LT(r.rss_kb, 400L * 1024L);
  for (const char* n : {"tiny.meshb", "tiny.solb", "body-edge.meshb", "body-edge.part.meshb"})
    EXPECT_FALSE(exists(n)) << n;
}

// A face OpenCASCADE's checker calls invalid (holes that overlap, a hole inside a hole) is refused
// with code 13 and named, from STEP as from BREP, and nothing is written.
TEST(NoSilentFaults, CadFacesTheKernelCallsInvalidAreRefusedFromEitherReader) {
  readers::InDir dir("nsf_cad_invalid");
  ASSERT_TRUE(dir.ok());
  struct Case {
    std::string file;
    bool (*make)(const std::string&);
  };
  for (const Case& c :
       {Case{"lapped.step", cadmodels::overlapping_holes}, Case{"lapped.brep", cadmodels::overlapping_holes},
        Case{"nested.step", cadmodels::nested_holes}, Case{"nested.brep", cadmodels::nested_holes}}) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(c.make(c.file));
    drop_outputs("bad");
    const auto r = run_vardo("-cad " + c.file + " -out bad");
    EXPECT_EQ(r.status, 13) << r.out;
    const std::string line =
        "FACE 1 (REFERENCE 1) OF " + c.file + " IS NOT MESHED: OPENCASCADE'S CHECKER FINDS IT INVALID";
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    for (const char* n : {"bad.meshb", "bad.solb", "body-edge.meshb", "body-edge.part.meshb"})
      EXPECT_FALSE(exists(n)) << n;
  }
}

#endif  // VARDO_HAS_OCCT
