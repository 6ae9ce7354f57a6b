// The CAD mesher's results at sizes that fill a face's work mesh or that leave a curved face with
// few triangles: a closed surface that wraps the model, or a failed run that leaves no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"

#ifdef VARDO_HAS_OCCT
#include "cad/vardoa_cad.hpp"
#include "driver/vardoa_cadmesh.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/cadmodels.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/vardoa_msh.hpp"
#endif

#ifdef VARDO_HAS_OCCT

using fixtures::run_vardo;

namespace {

bool exists(const std::string& name) { return !fixtures::slurp(name).empty(); }

using fixtures::gmsh_step;

// The unit box less two holes of radius 0.2 that cross at its centre, along x and along y.
const char* kHoles =
    "Box(1) = {0, 0, 0, 1, 1, 1};\n"
    "Cylinder(2) = {-0.5, 0.5, 0.5, 2, 0, 0, 0.2};\n"
    "Cylinder(3) = {0.5, -0.5, 0.5, 0, 2, 0, 0.2};\n"
    "BooleanDifference(4) = { Volume{1}; Delete; }{ Volume{2, 3}; Delete; };\n";

// An ellipsoid of half-axes 0.3, 0.2, 0.15 (one B-spline face with a seam and two poles).
const char* kEllipsoid = "Sphere(1) = {0, 0, 0, 1};\nDilate {{0, 0, 0}, {0.3, 0.2, 0.15}} { Volume{1}; }\n";

// The volume the triangles of a surface mesh enclose (positive when they face out) and their
// longest edge.
struct Shape {
  double volume = 0.0, longest = 0.0;
};

Shape shape_of(const std::string& name) {
  const readers::Kwd v = readers::read_kwd(name, GmfVertices);
  const readers::Kwd t = readers::read_kwd(name, GmfTriangles);
  Shape s;
  auto at = [&](long long i) {
    const std::size_t k = std::size_t(i - 1);
    return std::array<double, 3>{v.reals[k][0], v.reals[k][1], v.reals[k][2]};
  };
  for (const auto& tri : t.ints) {
    const auto a = at(tri[0]), b = at(tri[1]), c = at(tri[2]);
    s.volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                 a[2] * (b[0] * c[1] - b[1] * c[0])) /
                6.0;
    for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
      s.longest = std::max(s.longest, std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
  }
  return s;
}

void drop_outputs(const std::string& out) {
  for (const std::string& n : {out + ".meshb", out + ".solb", std::string("body-edge.meshb"),
                               std::string("body-edge.solb")})
    std::remove(n.c_str());
}

// A failed run: its code, a line naming the face, and no file of the run at all.
void expect_clean_failure(const fixtures::RunResult& r, const std::string& out) {
  EXPECT_TRUE(r.status == 13 || r.status == 5) << r.status << r.out;
  EXPECT_NE(r.out.find("IS NOT MESHED"), std::string::npos) << r.out;
  for (const std::string& n : {out + ".meshb", out + ".solb", std::string("body-edge.meshb"),
                               std::string("body-edge.solb"), std::string("body-edge.part.meshb"),
                               std::string("body-edge.part.solb")})
    EXPECT_FALSE(exists(n)) << n << " left by a failed run";
}

}  // namespace

// Sizes whose face meshes outgrow a room set from the faces' tessellation: every face gets the room
// its size needs, the log has no error line, the surface is closed, wraps the solid (positive volume
// near the solid's) and no edge is far above the size asked.
TEST(SoundResults, HolesBoxAtFineSizesIsClosedWithoutErrorLines) {
  readers::InDir dir("sound_more_holes");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_step("holes.step", kHoles)) << fixtures::slurp("holes.step.log");
  const double area = cadmodels::surface_area("holes.step");
  ASSERT_GT(area, 0.0);
  // the box less both cylinders' parts inside it, plus their common part counted twice
  const double r = 0.2, pi = std::acos(-1.0);
  const double volume = 1.0 - 2.0 * pi * r * r + 16.0 / 3.0 * r * r * r;
  // Instrumented, the finest size alone costs some fifteen seconds: the others are left to the plain
  // build.
  const std::vector<double> sizes =
      vardo_test_sanitized() ? std::vector<double>{0.02} : std::vector<double>{0.04, 0.025, 0.02};
  for (const double h : sizes) {
    SCOPED_TRACE(h);
    drop_outputs("h");
    const auto run = run_vardo("-cad holes.step -out h -hmax " + std::to_string(h));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("## ERROR"), std::string::npos) << run.out;
    const valid::Report v = valid::expect_valid("h.meshb");
    EXPECT_NEAR(v.area, area, 0.03 * area);
    const Shape s = shape_of("h.meshb");
    EXPECT_NEAR(s.volume, volume, 0.03 * volume);
    EXPECT_LT(s.longest, 2.0 * h);
    EXPECT_TRUE(exists("body-edge.meshb") && exists("body-edge.solb")) << "a run that wrote its mesh";
  }
}

// Coarse sizes on a small curved face: the sizes follow the curvature, so the run gives a surface
// that wraps the ellipsoid (its area and volume, every triangle facing out), or fails cleanly; never
// a surface folded flat.
TEST(SoundResults, EllipsoidAtCoarseSizesWrapsTheSolidOrFailsCleanly) {
  readers::InDir dir("sound_more_ellipsoid");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_step("ell.step", kEllipsoid)) << fixtures::slurp("ell.step.log");
  const double area = cadmodels::surface_area("ell.step");
  ASSERT_GT(area, 0.0);
  const double volume = 4.0 / 3.0 * std::acos(-1.0) * 0.3 * 0.2 * 0.15;
  for (const char* h : {"0.5", "0.2", "0.15"}) {
    SCOPED_TRACE(h);
    drop_outputs("e");
    const auto r = run_vardo(std::string("-cad ell.step -out e -hmax ") + h);
    if (r.status != 0) {
      expect_clean_failure(r, "e");
      continue;
    }
    EXPECT_EQ(r.out.find("## ERROR"), std::string::npos) << r.out;
    const valid::Report v = valid::expect_valid("e.meshb");
    EXPECT_NEAR(v.area, area, 0.1 * area);
    EXPECT_NEAR(shape_of("e.meshb").volume, volume, 0.15 * volume);
  }
}

// A face that cannot be meshed: the side files of the edge discretisation go with the output, and
// the log holds no colour escape when it is not a terminal.
TEST(SoundResults, FailedCadRunLeavesNoSideFilesAndPlainLog) {
  readers::InDir dir("sound_more_failed");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::overlapping_holes("lapped.brep"));
  drop_outputs("lap");
  const auto r = run_vardo("-cad lapped.brep -out lap");
  ASSERT_NE(r.status, 0) << r.out;
  expect_clean_failure(r, "lap");
  EXPECT_NE(r.out.find("FACE 1 (REFERENCE 1) OF lapped.brep IS NOT MESHED: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\33'), std::string::npos) << "colour escapes in a log written to a file";
}

// The output's name follows the program's rule: a ".mesh" or ".meshb" ending is kept (the metric
// beside it as ".sol" or ".solb"), any other name takes ".meshb".
TEST(SoundResults, CadOutputNameKeepsItsEnding) {
  readers::InDir dir("sound_more_names");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::box("box.brep"));
  struct Case {
    const char* out;
    const char* mesh;
    const char* sol;
  };
  for (const Case c : {Case{"o1.mesh", "o1.mesh", "o1.sol"}, Case{"o2.meshb", "o2.meshb", "o2.solb"},
                       Case{"o3", "o3.meshb", "o3.solb"}}) {
    SCOPED_TRACE(c.out);
    const auto r = run_vardo(std::string("-cad box.brep -out ") + c.out);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(exists(c.mesh) && exists(c.sol)) << r.out;
    EXPECT_FALSE(exists(std::string(c.out) + ".meshb") && std::string(c.out) != "o3") << "ending doubled";
    valid::expect_valid(c.mesh);
    EXPECT_EQ(readers::read_kwd(c.sol, GmfSolAtVertices).count, readers::read_kwd(c.mesh, GmfVertices).count);
  }
}

// The check of a lifted face mesh, on a grid of the side of a cylinder (a seam face): the grid as
// its (u,v) plane orders it passes; one triangle turned over, one triangle too many on an edge, or
// an area far from the face's fails it.
TEST(SoundResults, LiftedFaceMeshCheckFindsFoldsAndMissingArea) {
  readers::InDir dir("sound_more_check");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::cylinder("cyl.brep", 1.0, 2.0));
  msh model;
  model.self = &model;
  capture::output_of([&] { vardoa_openCAD("cyl.brep", &model); });
  ego side = nullptr;
  for (int f = 0; f < model.cad.nface && !side; ++f) {
    double b[6];
    EG_getBoundingBox(static_cast<ego>(model.cad.faces[f]), b);
    if (std::fabs(b[2]) < 1e-6 && std::fabs(b[5] - 2.0) < 1e-6) side = static_cast<ego>(model.cad.faces[f]);
  }
  ASSERT_NE(side, nullptr);
  double lim[4];
  int mtype = 0;
  ASSERT_EQ(EG_getTopology(side, nullptr, nullptr, &mtype, lim, nullptr, nullptr, nullptr), eg::SUCCESS);
  // an n x n grid over the middle of the face's (u,v) range, two triangles per cell, counter-clockwise
  const int n = 5;
  auto m = std::make_unique<msh>();
  MeshCapacities cap;
  cap.npmax = cap.nbpmax = n * n + 4, cap.nfamax = 2 * n * n + 8, cap.nemax = 1, cap.nwmax = 4 * n * n;
  vardoa_SetCapacities(m.get(), cap);
  vardoa_AllocMesh(m.get());
  m->dim = 3;
  am_setopt_(3, 0, m->coord, m->nopt, m->iopt, m->dopt, 0);
  const double u0 = lim[0] + 0.25 * (lim[1] - lim[0]), du = 0.5 * (lim[1] - lim[0]) / (n - 1);
  const double v0 = lim[2], dv = (lim[3] - lim[2]) / (n - 1);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double uv[2] = {u0 + i * du, v0 + j * dv};
      double ev[18];
      ASSERT_EQ(EG_evaluate(side, uv, ev), eg::SUCCESS);
      const int p = ++m->npoin, b = ++m->nbpoi;
      std::copy(ev, ev + 3, m->coord + 3 * (p - 1));
      m->lpoib[p - 1] = b, m->bconi[6 * (b - 1)] = p, m->bconi[6 * (b - 1) + 3] = 2;
      m->bconr[5 * (b - 1)] = uv[0], m->bconr[5 * (b - 1) + 1] = uv[1];
    }
  auto tri = [&](int a, int b, int c) {
    int* t = m->bface + 4 * m->nface++;
    t[0] = a, t[1] = b, t[2] = c, t[3] = 1;
  };
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      const int p = j * n + i + 1;
      tri(p, p + 1, p + n + 1), tri(p, p + n + 1, p + n);
    }
  // the area of the grid's part of the face: half a turn of the unit circle, 2 high (its chords cut
  // a little off)
  const double area = 0.5 * (lim[1] - lim[0]) * (lim[3] - lim[2]);
  CadFaceTask task;
  task.face = side;
  std::copy(lim, lim + 4, task.uvbox);
  std::string out;
  const char* fault = nullptr;
  // the grid's chords (a quarter turn each) cut 2.5 % off: within a bound of 5 %
  constexpr double kTol = 0.05;
  out = capture::output_of([&] { fault = vardoa_cadFaceFault(&task, m.get(), area, kTol); });
  EXPECT_EQ(fault, nullptr) << fault << out;
  // the area check: a face 3 times the grid's
  out = capture::output_of([&] { fault = vardoa_cadFaceFault(&task, m.get(), 3.0 * area, kTol); });
  ASSERT_NE(fault, nullptr);
  EXPECT_NE(std::string(fault).find("DOES NOT COVER"), std::string::npos) << fault;
  // a hole of one cell (a sixteenth of the grid, its two triangles dropped): far within half the
  // face's area, out of the bound
  {
    const std::vector<int> kept(m->bface, m->bface + 4 * std::size_t(m->nface));
    m->bface[4 * 10] = 0, m->bface[4 * 11] = 0;
    out = capture::output_of([&] { fault = vardoa_cadFaceFault(&task, m.get(), area, kTol); });
    ASSERT_NE(fault, nullptr) << out;
    EXPECT_NE(std::string(fault).find("DOES NOT COVER"), std::string::npos) << fault;
    std::copy(kept.begin(), kept.end(), m->bface);
  }
  // one triangle turned over
  std::swap(m->bface[4 * 5 + 1], m->bface[4 * 5 + 2]);
  out = capture::output_of([&] { fault = vardoa_cadFaceFault(&task, m.get(), area, kTol); });
  ASSERT_NE(fault, nullptr);
  EXPECT_NE(std::string(fault).find("AGAINST THE FACE'S NORMAL"), std::string::npos) << fault;
  std::swap(m->bface[4 * 5 + 1], m->bface[4 * 5 + 2]);
  // a third triangle on the grid's edge (1, n + 2), its normal along the face's
  tri(1, 2, n + 2);
  out = capture::output_of([&] { fault = vardoa_cadFaceFault(&task, m.get(), area, kTol); });
  ASSERT_NE(fault, nullptr);
  EXPECT_NE(std::string(fault).find("MORE THAN TWO TRIANGLES"), std::string::npos) << fault;
  vardoa_FreeMesh(m.get());
  cad_freelink(&model);
}

#endif  // VARDO_HAS_OCCT
