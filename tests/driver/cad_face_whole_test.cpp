// The CAD mesher ("-cad" without "-in") meshes a face whole or fails the run: a face mesh whose
// surface remeshing ran out of room is made again in a larger room (or the run ends with the memory
// code), never written with part of the face missing and the hole closed over by flat triangles.
// Models are made in the test by gmsh's OpenCASCADE kernel; every run is guarded by a timeout.
#include <gtest/gtest.h>

#ifdef VARDO_HAS_OCCT
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/cadmodels.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "tests/driver/cad_written.hpp"

namespace {

bool exists(const std::string& name) { return !fixtures::slurp(name).empty(); }

const char* const kOutputs[] = {"whole.meshb", "whole.solb", "body-edge.meshb", "body-edge.solb",
                                "body-edge.part.meshb", "body-edge.part.solb"};

void drop_outputs() {
  for (const char* n : kOutputs) std::remove(n);
}

struct Model {
  const char* name;
  const char* geo;
  const char* sizes;  // a smallest size that keeps each run to a few thousand vertices
  std::vector<std::array<double, 3>> apexes;  // where no relative chord holds
  bool chord;  // the chord rule binds somewhere at some tolerance (else -hmin floors every edge)
  bool heavy = false;  // a run of some seconds: every other tolerance of the plain build's table
};

// One run of model c at chord tolerance tol (with `extra` options): status 0 and a closed surface
// whose area is within 0.5 % of the model's, every vertex on a triangle and on the model, every
// edge that the chord rule binds within the bound the README states (99 % within 2.5 t^2 of its
// face's radius, all within 10 t^2; -hmin floors the rest), or, unless `must_mesh`, a non-zero code
// and nothing written. True when it meshed.
bool expect_whole_run(const Model& c, double area, double tol, const std::string& extra, bool must_mesh) {
  std::ostringstream args;
  args << "-cad " << c.name << " -out whole -geotol " << tol << " " << c.sizes << extra;
  SCOPED_TRACE(args.str());
  drop_outputs();
  const fixtures::MeasuredRun r = fixtures::run_vardo_measured(args.str(), 0, 120.0);
  EXPECT_FALSE(r.timed_out) << "the run did not end";
  if (r.timed_out) return false;
  if (r.status != 0) {
    EXPECT_FALSE(must_mesh) << "status " << r.status << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    for (const char* n : kOutputs) EXPECT_FALSE(exists(n)) << n << " written by a failed run";
    return false;
  }
  const valid::Report v = valid::expect_valid("whole.meshb");
  EXPECT_EQ(v.open, 0) << "open edges";
  const cadwritten::Written w("whole.meshb");
  EXPECT_GT(w.t.size(), 8u);
  if (w.t.size() <= 8u) return true;
  EXPECT_EQ(cadwritten::unused_vertices(w), 0) << "vertices no triangle uses";
  EXPECT_NEAR(v.area, area, 5e-3 * area) << "the area short by " << 1.0 - v.area / area;
  cadwritten::expect_on_model(c.name, w, 1e-6);
  if (!c.chord) return true;
  const double eps = tol * tol;
  double hmin = 0.0;
  std::sscanf(c.sizes, "-hmin %lf", &hmin);
  const std::array<double, 3> apex = c.apexes.empty() ? std::array<double, 3>{0, 0, 1e30} : c.apexes[0];
  const std::vector<double> sag =
      cadwritten::relative_sags(c.name, w, apex, c.apexes.empty() ? 0.0 : 0.11, eps, hmin, true);
  if (!sag.empty()) {
    EXPECT_LT(sag.back(), 10.0 * eps) << "the largest relative sag, in t^2";
    EXPECT_LT(sag[sag.size() * 99 / 100], 2.5 * eps) << "the 99th percentile";
  }
  return true;
}

// The table of one model: at chord tolerances from -geotol 1e-2 down to 1e-3, and under -gmem 0.25
// at the finest (the instrumented build runs 1e-2 under -gmem 0.25 alone), each run whole or failed
// as expect_whole_run says.
void expect_whole_or_failed(const Model& c) {
  readers::InDir dir(std::string("cad_face_whole_") + c.name);
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(fixtures::gmsh_step(c.name, c.geo)) << fixtures::slurp(std::string(c.name) + ".log");
  const double area = cadmodels::surface_area(c.name);
  ASSERT_GT(area, 0.0);
  const bool slow = vardo_test_sanitized();
  const std::vector<double> tols = slow ? std::vector<double>{1e-2}
                                        : std::vector<double>{1e-2, 7e-3, 5e-3, 4e-3, 3e-3, 2e-3, 1.5e-3, 1e-3};
  int meshed = 0, runs = 0;
  for (std::size_t i = 0; i < tols.size(); ++i)
    for (const bool gmem : {false, true}) {
      if (gmem && i + 1 != tols.size()) continue;
      if (slow && !gmem) continue;  // (instrumented: one run a model, in the smaller memory)
      if (c.heavy && !slow && i % 2 == 1 && i + 1 != tols.size()) continue;
      ++runs;
      if (expect_whole_run(c, area, tols[i], gmem ? " -gmem 0.25" : "", false)) ++meshed;
    }
  // the table holds meshed runs, not refusals only
  EXPECT_GE(2 * meshed, runs);
}

}  // namespace

// A ball (radius 0.5), a torus, a cylinder, a cone (with -hmin, which its apex needs) and a ball
// pierced by a turned bore, each its table. Before, a face whose mesh outgrew a room sized below
// what the chord rule asks ended status 0 with up to half the ball missing: the surface front
// stopped for lack of room, nothing read its error flag and the face's area check took anything
// within a factor of two (here the ball lost 18 % of its area, the torus 1.3 %). The chord rule
// counts t^-2 vertices on a face curved both ways: the -hmin of the ball and the bore binds at every
// tolerance, that of the torus from 7e-3 down, so that a run takes a second (the torus's, 16,000
// vertices, three: its table takes every other tolerance).
TEST(CadFaceWhole, Ball) {
  expect_whole_or_failed({"ball.brep", "Sphere(1) = {0, 0, 0, 0.5};\n", "-hmin 0.03", {}, false});
}

TEST(CadFaceWhole, Torus) {
  expect_whole_or_failed({"torus.brep", "Torus(1) = {0, 0, 0, 0.5, 0.2};\n", "-hmin 0.015", {}, true, true});
}

TEST(CadFaceWhole, Cylinder) {
  expect_whole_or_failed({"cyl.brep", "Cylinder(1) = {0, 0, 0, 0, 0, 1, 0.5};\n", "-hmin 0.004", {}, true});
}

TEST(CadFaceWhole, ConeWithSmallestSize) {
  expect_whole_or_failed({"cone.brep", "Cone(1) = {0, 0, 0, 0, 0, 1, 0.5, 0};\n", "-hmin 0.01", {{0, 0, 1}}, true});
}

TEST(CadFaceWhole, BallPiercedByATurnedBore) {
  expect_whole_or_failed({"bore.brep",
                          "Sphere(1) = {0, 0, 0, 0.5};\nCylinder(2) = {-1, 0, 0, 2, 0, 0, 0.15};\n"
                          "Rotate {{1, 1, 0}, {0, 0, 0}, 0.6} { Volume{2}; }\n"
                          "BooleanDifference(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };\n",
                          "-hmin 0.025",
                          {},
                          false});
}

// Cylinders (and a frustum) whose sides are seeded in their parameter plane far coarser than their
// rims are cut (the tessellation stops at the curvature bound's tolerance; the chord rule cuts the
// rims at about a hundredth of the height), at chord tolerances round 7e-3 with a -hmin under the
// rims' spacing: each run meshes the faces whole. Before, the adaptation's coarsening ran without
// a geometric bound and joined a rim to points across the face (82 degrees off it): the frontal
// stage could not fill the fans left, the face's area came out 0.6 % over the model's or the mesh
// folded, and the run ended with code 13 (here radius 0.5 at 7e-3, 8e-3 and 9e-3, radius 0.6, the
// taller and the slanted cylinder at 9e-3; an older build wrote the slivers, 46 degrees off the
// face, with status 0).
TEST(CadFaceWhole, SidesSeededCoarserThanTheirRims) {
  struct Row {
    const char* name;
    const char* geo;
    double tol;
    const char* hmin;
  };
  const Row rows[] = {
      {"cyl.brep", "Cylinder(1) = {0, 0, 0, 0, 0, 1, 0.5};\n", 7e-3, "-hmin 0.004"},
      {"cyl.brep", "Cylinder(1) = {0, 0, 0, 0, 0, 1, 0.5};\n", 7e-3, "-hmin 0.002"},
      {"cyl.brep", "Cylinder(1) = {0, 0, 0, 0, 0, 1, 0.5};\n", 6e-3, "-hmin 0.004"},
      {"cyl.brep", "Cylinder(1) = {0, 0, 0, 0, 0, 1, 0.5};\n", 8e-3, "-hmin 0.004"},
      {"cyl.brep", "Cylinder(1) = {0, 0, 0, 0, 0, 1, 0.5};\n", 9e-3, "-hmin 0.006"},
      {"cyl4.brep", "Cylinder(1) = {0, 0, 0, 0, 0, 1, 0.4};\n", 7e-3, "-hmin 0.004"},
      {"cyl6.brep", "Cylinder(1) = {0, 0, 0, 0, 0, 1, 0.6};\n", 9e-3, "-hmin 0.004"},
      {"tall.brep", "Cylinder(1) = {0, 0, 0, 0, 0, 1.5, 0.5};\n", 9e-3, "-hmin 0.006"},
      {"slant.brep", "Cylinder(1) = {0, 0, 0, 0.3, 0.2, 1, 0.5};\n", 9e-3, "-hmin 0.004"},
      {"frustum.brep", "Cone(1) = {0, 0, 0, 0, 0, 1, 0.5, 0.35};\n", 7e-3, "-hmin 0.004"},
  };
  readers::InDir dir("cad_face_whole_sides");
  ASSERT_TRUE(dir.ok());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(fixtures::gmsh_step(row.name, row.geo)) << fixtures::slurp(std::string(row.name) + ".log");
    const double area = cadmodels::surface_area(row.name);
    ASSERT_GT(area, 0.0);
    expect_whole_run({row.name, row.geo, row.hmin, {}, true}, area, row.tol, "", true);
  }
}

#endif  // VARDO_HAS_OCCT
