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
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "driver/vardoa_cadmesh.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/cadmodels.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"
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
    std::vector<const char*> sizes;  // the options of each run
  };
  // Instrumented, each run costs some seconds: the upright cone from STEP keeps its finest and
  // coarsest sizes, the other models one. A tight chord tolerance cuts the flat base's circle many
  // times finer than the base's size (it takes a few seconds even plain).
  const std::vector<const char*> three{"-hmax 0.05", "-hmax 0.08", "-hmax 0.12"};
  const std::vector<const char*> some = vardo_test_sanitized() ? std::vector<const char*>{"-hmax 0.08"} : three;
  std::vector<const char*> upright = vardo_test_sanitized() ? std::vector<const char*>{"-hmax 0.05", "-hmax 0.12"} : three;
  if (!vardo_test_sanitized()) upright.push_back("-hmax 0.12 -geotol 0.01");
  const std::vector<const char*> one{"-hmax 0.08"};
  const std::vector<Model> models{{"cone.step", kCone, up, upright},      {"cone.brep", kCone, up, some},
                                  {"tilted.step", kTilted, turned, some}, {"tilted.brep", kTilted, turned, some},
                                  {"tipped.step", kTipped, tip, one},     {"tipped.brep", kTipped, tip, one}};
  for (const Model& c : models) {
    ASSERT_TRUE(gmsh_step(c.name, c.geo)) << fixtures::slurp(c.name + ".log");
    for (const char* h : c.sizes) {
      SCOPED_TRACE(c.name + " " + h);
      drop_outputs("apex");
      const auto r = run_vardo("-cad " + c.name + " -out apex " + h);
      expect_closed_on_apex(r, c.name, "apex", c.apex);
    }
  }
}

namespace {

// A cone's face as its parameter plane holds it, two units wide: the base (v = 0) from the seam's
// end at u = 0 through (1, 0) to its other end at u = 2, the seam at u = 0 and u = 2 up to the apex,
// the degenerate edge from (0, 1) to (2, 1). Points 1 and 3 stand for the base's node, 4 and 5 for
// the apex's.
struct PlanePoint {
  double u, v;
  int vertex;  // in the model's mesh
};
constexpr PlanePoint kConePlane[5] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 1}, {0, 1, 3}, {2, 1, 3}};
enum : int { kApex = 3 };

}  // namespace

// Closing the pole of a cone's parameter plane, a fixture of five points and three triangles, one
// of them flat on the degenerate edge, its two ends either of the apex's points. Where the flat
// triangle is its second end's only one (an apex), the seam's segment at that end has no other
// triangle to follow. After the closing every segment joins two points of the mesh on an edge of
// one of its triangles with its CAD edge kept, the pole's is gone, the apex is one point, the
// neighbours face each other and every triangle keeps its orientation.
TEST(NoSilentFaults, CadPoleClosingKeepsEverySegmentOnTheMesh) {
  readers::InDir dir("nsf_cad_pole");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_step("cone.brep", kCone)) << fixtures::slurp("cone.brep.log");
  msh model;
  model.self = &model;
  capture::output_of([&] { vardoa_openCAD("cone.brep", &model); });
  ASSERT_GT(model.cad.nedge, 1);
  // the CAD edges: the degenerate one (the apex) and two others for the base and the seam
  int pole = 0, base = 0, seam = 0;
  for (int e = 1; e <= model.cad.nedge; ++e) {
    int mtype = 0;
    ASSERT_EQ(EG_getTopology(static_cast<ego>(model.cad.edges[e - 1]), nullptr, nullptr, &mtype, nullptr, nullptr,
                             nullptr, nullptr),
              eg::SUCCESS);
    if (mtype == eg::DEGENERATE) pole = e;
    else if (base == 0) base = e;
    else seam = e;
  }
  ASSERT_TRUE(pole > 0 && base > 0 && seam > 0);
  CadMeshShared sh;
  sh.nedge = model.cad.nedge;
  sh.edges = reinterpret_cast<ego*>(model.cad.edges);
  struct Case {
    const char* name;
    std::array<std::array<int, 3>, 3> tris;  // counter-clockwise in (u,v); the flat one on (4, 5)
  };
  const Case cases[] = {
      {"the flat triangle the only one of its second end (an apex)", {{{1, 2, 5}, {2, 3, 5}, {1, 5, 4}}}},
      {"the flat triangle the only one of its first end", {{{1, 2, 4}, {2, 3, 4}, {3, 5, 4}}}},
      {"both ends on other triangles (a sphere's pole)", {{{1, 2, 4}, {2, 5, 4}, {2, 3, 5}}}},
  };
  const std::array<std::array<int, 3>, 5> segments{{{1, 2, base}, {2, 3, base}, {3, 5, seam}, {1, 4, seam},
                                                    {4, 5, pole}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = std::make_unique<msh>();
    m->self = m.get();
    MeshCapacities cap;
    cap.npmax = cap.nbpmax = 16, cap.nfamax = 16, cap.nemax = 1, cap.nwmax = 64;
    vardoa_SetCapacities(m.get(), cap);
    vardoa_AllocMesh(m.get());
    m->dim = 3;
    am_setopt_(3, 0, m->coord, m->nopt, m->iopt, m->dopt, 0);
    at(m->iopt, Iopt::verbosity) = 0;
    gloinihashefr_(m.get(), 64, 101);
    for (const PlanePoint& q : kConePlane) {
      const double xyz[3] = {q.u, q.v, 0.0};
      ASSERT_EQ(cad_addmshpoint(m.get(), xyz, 1, base), 1);
      m->colpoi[m->npoin - 1] = q.vertex;
    }
    for (const auto& s : segments) {
      const int rec[4] = {s[0], s[1], 1, s[2]};
      int ierr = 0;
      glovaddhashefr_(m.get(), rec, ierr);
      ASSERT_EQ(ierr, 0);
    }
    for (const auto& t : c.tris) {
      int* row = m->bface + 4 * m->nface++;
      row[0] = t[0], row[1] = t[1], row[2] = t[2], row[3] = 1;
    }
    // neighbours: across the edge opposite each vertex, 0 on the boundary
    auto set_neighbours = [](msh& mm) {
      for (int f = 0; f < mm.nface; ++f)
        for (int j = 0; j < 3; ++j) {
          const int* t = mm.bface + 4 * f;
          const int p = t[(j + 1) % 3], q = t[(j + 2) % 3];
          int across = 0;
          for (int g = 0; g < mm.nface; ++g) {
            const int* o = mm.bface + 4 * g;
            if (g != f && std::count(o, o + 3, p) == 1 && std::count(o, o + 3, q) == 1) across = g + 1;
          }
          mm.fsufa[4 * f + j] = across;
        }
    };
    set_neighbours(*m);
    int closed = 0;
    const std::string out = capture::output_of([&] { closed = vardoa_cadClosePoles(&sh, m.get()); });
    EXPECT_EQ(closed, 1) << out;
    const int np = m->npoin;
    std::set<std::pair<int, int>> edges;  // the live triangles' edges, the smaller vertex first
    int apexes = 0;
    for (int p = 1; p <= np; ++p) apexes += m->colpoi[p - 1] == kApex;
    EXPECT_EQ(apexes, 1) << "the apex is not one point";
    for (int f = 0; f < m->nface; ++f) {
      const int* t = m->bface + 4 * f;
      if (t[0] <= 0) continue;
      for (int j = 0; j < 3; ++j) {
        ASSERT_TRUE(t[j] >= 1 && t[j] <= np) << "triangle " << f + 1 << " names vertex " << t[j];
        edges.emplace(std::min(t[j], t[(j + 1) % 3]), std::max(t[j], t[(j + 1) % 3]));
      }
      const double* a = m->coord + 3 * (t[0] - 1);
      const double* b = m->coord + 3 * (t[1] - 1);
      const double* d = m->coord + 3 * (t[2] - 1);
      EXPECT_GT((b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]), 0.0) << "triangle " << f + 1;
      for (int j = 0; j < 3; ++j) {
        const int g = m->fsufa[4 * f + j];
        if (g <= 0) continue;
        const int* o = m->fsufa + 4 * (g - 1);
        EXPECT_TRUE(o[0] == f + 1 || o[1] == f + 1 || o[2] == f + 1) << "triangles " << f + 1 << " and " << g;
      }
    }
    int nseg = 0;
    int* seg = vardoa_efrHash3Table(m->efr, nseg);
    std::multiset<int> refs;
    for (int i = 0; i < nseg; ++i) {
      const int p = seg[3 * i], q = seg[3 * i + 1];
      refs.insert(seg[3 * i + 2]);
      EXPECT_TRUE(p >= 1 && p <= np && q >= 1 && q <= np) << "segment (" << p << ", " << q << ") of " << np;
      EXPECT_EQ(edges.count({std::min(p, q), std::max(p, q)}), 1u)
          << "segment (" << p << ", " << q << ") on no triangle";
    }
    std::free(seg);
    EXPECT_EQ(refs, (std::multiset<int>{base, base, seam, seam})) << "segments lost or the pole's kept";
    vardoa_FreeMesh(m.get());
  }
  cad_freelink(&model);
}

namespace {

// The ellipsoid x^2 + (y / 0.6)^2 + (z / 0.4)^2 = 1 (one B-spline face with a seam and two poles).
const char* kEllipsoid = "Sphere(1) = {0, 0, 0, 1};\nDilate {{0, 0, 0}, {1, 0.6, 0.4}} { Volume{1}; }\n";

}  // namespace

// The ellipsoid with no size and at a size far above its curvature radii: the run ends 0 without an
// error line and its edges keep the bound the README gives, every one within half the radius of
// the ellipsoid's curvature along it, on a surface of the ellipsoid's area.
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
    EXPECT_NEAR(v.area, area, 2.0 * kCurvatureEps * area);
    const Written w("ell.meshb");
    expect_on_model("ell.step", w, 1e-6);
    double worst = 0.0;
    for (const auto& e : cadwritten::curvature_ratios("ell.step", w, {})) worst = std::max(worst, e.ratio);
    EXPECT_LE(worst, 1.0) << "an edge over half the radius of the curvature along it";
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
