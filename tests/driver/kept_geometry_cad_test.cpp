// The CAD mesher ("-cad" without "-in") keeps the geometry it is given or says why it cannot: faces
// that share edges without a shell (a compound, as gmsh writes a revolved profile) close into one
// surface. Models are made in the test by gmsh's OpenCASCADE kernel, as users make them; every run
// is guarded by a timeout (a hang fails its row instead of blocking the test).
#include <gtest/gtest.h>

#ifdef VARDO_HAS_OCCT
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_occ.hpp"
#include "fixtures/cadmodels.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "support/vardoa_msh.hpp"
#include "tests/driver/cad_written.hpp"

namespace {

using cadwritten::Written;
using fixtures::gmsh_step;
using fixtures::MeasuredRun;

bool exists(const std::string& name) { return !fixtures::slurp(name).empty(); }

void drop_outputs(const std::string& out) {
  for (const std::string& n : {out + ".meshb", out + ".solb", std::string("body-edge.meshb"),
                               std::string("body-edge.solb"), std::string("body-edge.part.meshb"),
                               std::string("body-edge.part.solb")})
    std::remove(n.c_str());
}

// A run of the mesher under the test budget of memory, killed past `seconds`.
MeasuredRun mesh_model(const std::string& args, double seconds) {
  return fixtures::run_vardo_measured(args + " -gmem 0.25", 0, seconds);
}

// Vertices of the written surface that stand on the same spot as another (within 1e-9 of the
// model's extent): a surface meshed twice along an edge holds the edge's points twice.
int duplicated_points(const Written& w) {
  std::vector<std::array<double, 3>> x(w.x);
  double ext = 0.0;
  for (const auto& p : x)
    for (double c : p) ext = std::max(ext, std::fabs(c));
  std::sort(x.begin(), x.end());
  int n = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t j = i + 1; j < x.size() && x[j][0] - x[i][0] <= 1e-9 * (1.0 + ext); ++j)
      if (std::hypot(x[j][0] - x[i][0], x[j][1] - x[i][1], x[j][2] - x[i][2]) <= 1e-9 * (1.0 + ext)) ++n;
  return n;
}

// The volume the written triangles enclose, positive when they face outward.
double enclosed_volume(const Written& w) {
  double v = 0.0;
  for (const auto& t : w.t) {
    const auto& a = w.x[std::size_t(t[0] - 1)];
    const auto& b = w.x[std::size_t(t[1] - 1)];
    const auto& c = w.x[std::size_t(t[2] - 1)];
    v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])) /
         6.0;
  }
  return v;
}

// The largest distance of a written vertex to the model: to the closest point of its nearest face,
// or to a node of the model (the layer finds no closest point at a pole, on the border of a face's
// parameter box).
double off_model(const std::string& model, const Written& w) {
  msh m;
  m.self = &m;
  capture::output_of([&] { vardoa_openCAD(model.c_str(), &m); });
  if (m.cad.nface < 1) return 1e30;
  std::vector<std::array<double, 3>> nodes;
  for (int e = 0; e < m.cad.nedge; ++e) {
    int nn = 0;
    ego* en = nullptr;
    if (EG_getTopology(static_cast<ego>(m.cad.edges[e]), nullptr, nullptr, nullptr, nullptr, &nn, &en, nullptr) !=
        eg::SUCCESS)
      continue;
    for (int i = 0; i < nn; ++i) {
      double x[3] = {0, 0, 0};
      if (EG_evaluate(en[i], nullptr, x) == eg::SUCCESS) nodes.push_back({x[0], x[1], x[2]});
    }
  }
  double worst = 0.0;
  for (const auto& p : w.x) {
    double best = 1e30;
    for (const auto& q : nodes) best = std::min(best, std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]));
    for (int f = 0; f < m.cad.nface && best > 0.0; ++f) {
      double uv[2] = {0, 0}, hit[3] = {0, 0, 0};
      const double x[3] = {p[0], p[1], p[2]};
      if (EG_invEvaluate(static_cast<ego>(m.cad.faces[f]), x, uv, hit) == eg::SUCCESS)
        best = std::min(best, std::hypot(hit[0] - p[0], hit[1] - p[1], hit[2] - p[2]));
    }
    worst = std::max(worst, best);
  }
  cad_freelink(&m);
  return worst;
}

// A written surface that closes where the model does: status 0 without an error line, closed and
// consistently oriented (every edge on two triangles, once each way), facing outward, no point
// twice, every vertex on the model and on a triangle, the model's area; no part files left.
void expect_closed_surface(const MeasuredRun& r, const std::string& model, const std::string& out) {
  ASSERT_FALSE(r.timed_out) << "the run did not end";
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("## ERROR"), std::string::npos) << r.out;
  const std::string name = out + ".meshb";
  const valid::Report v = valid::expect_valid(name);
  EXPECT_EQ(v.open, 0) << "open edges";
  const Written w(name);
  ASSERT_GT(w.t.size(), 8u);
  EXPECT_EQ(duplicated_points(w), 0) << "points written twice";
  std::vector<int> uses(w.x.size(), 0);
  for (const auto& t : w.t)
    for (int k = 0; k < 3; ++k) ++uses[std::size_t(t[std::size_t(k)] - 1)];
  EXPECT_EQ(std::count(uses.begin(), uses.end(), 0), 0) << "vertices no triangle uses";
  EXPECT_GT(enclosed_volume(w), 0.0) << "the surface faces inward";
  EXPECT_LT(off_model(model, w), 1e-6);
  const double area = cadmodels::surface_area(model);
  EXPECT_NEAR(v.area, area, 0.03 * area);
  EXPECT_FALSE(exists("body-edge.part.meshb") || exists("body-edge.part.solb")) << "part files left";
}

// A lemon: two circular arcs of radius 17/15 from the poles (0, 0, -1) and (0, 0, 1) to the equator
// point (0.6, 0, 0), revolved about z, two faces on one circle, written as a compound of faces.
const char* kLemon =
    "Point(1) = {0, 0, -1}; Point(2) = {0.6, 0, 0}; Point(3) = {0, 0, 1}; Point(4) = {-0.5333333333333333, 0, 0};\n"
    "Circle(1) = {1, 4, 2};\n"
    "Circle(2) = {3, 4, 2};\n"
    "Extrude {{0, 0, 1}, {0, 0, 0}, 2*Pi} { Curve{1, 2}; }\n";
// The same arcs drawn from the south pole to the north one (the second from the equator up).
const char* kLemonUp =
    "Point(1) = {0, 0, -1}; Point(2) = {0.6, 0, 0}; Point(3) = {0, 0, 1}; Point(4) = {-0.5333333333333333, 0, 0};\n"
    "Circle(1) = {1, 4, 2};\n"
    "Circle(2) = {2, 4, 3};\n"
    "Extrude {{0, 0, 1}, {0, 0, 0}, 2*Pi} { Curve{1, 2}; }\n";
// A spike: a cubic B-spline from the apex (0, 0, 1) down to (0.5, 0, 0) revolved about z, and the
// disc of its base circle, two faces on one circle written as a compound.
const char* kSpike =
    "Point(1) = {0.5, 0, 0}; Point(2) = {0, 0, 1}; Point(3) = {0.3, 0, 0.1}; Point(4) = {0.1, 0, 0.5};\n"
    "BSpline(1) = {2, 4, 3, 1};\n"
    "Extrude {{0, 0, 1}, {0, 0, 0}, 2*Pi} { Curve{1}; }\n"
    "Curve Loop(10) = {3};\n"
    "Plane Surface(11) = {10};\n";
// The same spike, its profile drawn from the base up to the apex.
const char* kSpikeUp =
    "Point(1) = {0.5, 0, 0}; Point(2) = {0, 0, 1}; Point(3) = {0.3, 0, 0.1}; Point(4) = {0.1, 0, 0.5};\n"
    "BSpline(1) = {1, 3, 4, 2};\n"
    "Extrude {{0, 0, 1}, {0, 0, 0}, 2*Pi} { Curve{1}; }\n"
    "Curve Loop(10) = {2};\n"
    "Plane Surface(11) = {10};\n";

}  // namespace

// Two faces sharing an edge outside any shell (a revolved lemon, a revolved spike and its base
// disc), from gmsh's STEP and BREP, at sizes from fine to coarse: the faces are sewn and the shared
// circle cut once, so the surface closes with no point written twice. (OpenCASCADE's STEP reader
// loses the seam of a revolved face whose profile ends at the axis, gmsh's own round trip too: the
// profiles drawn towards the axis come from BREP only.)
TEST(KeptGeometry, CadFaceCompoundsMeshClosed) {
  readers::InDir dir("kept_cad_compounds");
  ASSERT_TRUE(dir.ok());
  struct Model {
    std::string name;
    const char* geo;
    std::vector<const char*> sizes;
  };
  const bool slow = vardo_test_sanitized();
  const std::vector<const char*> two = slow ? std::vector<const char*>{"-hmax 0.1"}
                                            : std::vector<const char*>{"-hmax 0.05", "-hmax 0.2"};
  const std::vector<const char*> one{"-hmax 0.1"};
  const std::vector<Model> models{{"lemon.step", kLemon, two},    {"lemon.brep", kLemon, two},
                                  {"spike.step", kSpike, two},    {"spike.brep", kSpike, two},
                                  {"lemonup.brep", kLemonUp, one}, {"spikeup.brep", kSpikeUp, one}};
  for (const Model& c : models) {
    ASSERT_TRUE(gmsh_step(c.name, c.geo)) << fixtures::slurp(c.name + ".log");
    for (const char* h : c.sizes) {
      SCOPED_TRACE(c.name + " " + h);
      drop_outputs("compound");
      const MeasuredRun r = mesh_model("-cad " + c.name + " -out compound " + h, 120.0);
      expect_closed_surface(r, c.name, "compound");
    }
  }
}

#endif  // VARDO_HAS_OCCT
