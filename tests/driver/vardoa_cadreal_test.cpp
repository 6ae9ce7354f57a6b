// Runs with CAD models made through OpenCASCADE and meshed coarsely by gmsh, as a user would: the
// adapted boundary lies on the model whatever ridges the angle test sees on the coarse facets.
#include <gtest/gtest.h>

#ifdef VARDO_HAS_OCCT
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fixtures/cadmodels.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "tests/cad/cadmesh_fixture.hpp"
#include "tests/driver/text_mesh.hpp"

using fixtures::run_vardo;

namespace {

// A mesh as written by gmsh (or by a test): vertices, tetrahedra, triangles and edges with refs.
struct Gmf {
  std::vector<std::array<double, 3>> xyz;
  std::vector<std::array<int, 5>> tets;
  std::vector<std::array<int, 4>> tris, edges;  // edges: the two vertices, the reference, unused
};

Gmf read_gmf(const std::string& name) {
  Gmf g;
  for (const auto& r : readers::read_kwd(name, GmfVertices).reals) g.xyz.push_back({r[0], r[1], r[2]});
  for (const auto& r : readers::read_kwd(name, GmfTetrahedra).ints)
    g.tets.push_back({int(r[0]), int(r[1]), int(r[2]), int(r[3]), int(r[4])});
  for (const auto& r : readers::read_kwd(name, GmfTriangles).ints)
    g.tris.push_back({int(r[0]), int(r[1]), int(r[2]), int(r[3])});
  for (const auto& r : readers::read_kwd(name, GmfEdges).ints) g.edges.push_back({int(r[0]), int(r[1]), int(r[2]), 0});
  return g;
}

// Each gmsh surface (curve) takes the model face (edge) nearest to most of its triangle centroids
// (edge midpoints): the references become the model's own numbers.
template <class Rows, class Nearest>
void relabel(const Gmf& g, Rows& rows, int nv, int col, Nearest nearest) {
  std::map<int, std::map<int, int>> votes;
  for (const auto& r : rows) {
    double c[3] = {0, 0, 0};
    for (int k = 0; k < nv; ++k)
      for (int i = 0; i < 3; ++i) c[i] += g.xyz[std::size_t(r[std::size_t(k)] - 1)][std::size_t(i)] / nv;
    ++votes[r[std::size_t(col)]][nearest(c)];
  }
  std::map<int, int> to;
  for (const auto& [ref, v] : votes)
    to[ref] = std::max_element(v.begin(), v.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  for (auto& r : rows) r[std::size_t(col)] = to[r[std::size_t(col)]];
}

// The model meshed by gmsh with the given largest size, its references the model's numbers.
Gmf model_mesh(msh& m, const std::string& step, double clmax) {
  const std::string cmd = "gmsh -3 -format mesh -clmax " + std::to_string(clmax) + " " + step +
                          " -o gmsh_model.mesh > gmsh_model.log 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  Gmf g = read_gmf("gmsh_model.mesh");
  relabel(g, g.tris, 3, 3, [&](const double* c) { return cadmesh::nearest_face(m, c); });
  relabel(g, g.edges, 2, 2, [&](const double* c) { return cadmesh::nearest_edge(m, c); });
  return g;
}

// Distances from a point to the models' surfaces, measured here from their analytic forms.
using RealSurfaceGap = double (*)(const std::array<double, 3>&);

double real_torus_gap(const std::array<double, 3>& p) {  // R 1, r 0.3 about z
  return std::fabs(std::hypot(std::hypot(p[0], p[1]) - 1.0, p[2]) - 0.3);
}

double real_sphere_gap(const std::array<double, 3>& p) { return std::fabs(std::hypot(p[0], p[1], p[2]) - 1.0); }

// The block [0,2] x [0,2] x [0,1] less the hole of radius 0.5 along z at (1, 1): the nearest of its
// bounded faces (a point beyond a face's bounds does not count for that face).
double real_holed_block_gap(const std::array<double, 3>& p) {
  constexpr double e = 1e-9;
  const auto in = [](double v, double lo, double hi) { return v >= lo - e && v <= hi + e; };
  const double rho = std::hypot(p[0] - 1.0, p[1] - 1.0);
  double d = 1e30;
  for (const double side : {0.0, 2.0}) {
    if (in(p[1], 0, 2) && in(p[2], 0, 1)) d = std::min(d, std::fabs(p[0] - side));
    if (in(p[0], 0, 2) && in(p[2], 0, 1)) d = std::min(d, std::fabs(p[1] - side));
  }
  for (const double side : {0.0, 1.0})
    if (in(p[0], 0, 2) && in(p[1], 0, 2) && rho >= 0.5 - e) d = std::min(d, std::fabs(p[2] - side));
  if (in(p[2], 0, 1)) d = std::min(d, std::fabs(rho - 0.5));
  return d;
}

// The largest distance from a vertex of a boundary triangle of `name` to the model's surface, and
// the number of such vertices farther than tol.
double largest_gap(RealSurfaceGap surface, const std::string& name, double tol, int& off) {
  const Gmf g = read_gmf(name);
  double worst = 0.0;
  off = 0;
  std::vector<char> seen(g.xyz.size(), 0);
  for (const auto& t : g.tris)
    for (int k = 0; k < 3; ++k) {
      const std::size_t v = std::size_t(t[std::size_t(k)] - 1);
      const double d = surface(g.xyz[v]);
      worst = std::max(worst, d);
      if (d > tol && !seen[v]) seen[v] = 1, ++off;
    }
  return worst;
}

}  // namespace

TEST(CadRealModels, AdaptedBoundaryLiesOnTheModelWithDefaultOptions) {
  readers::InDir dir("cadreal_adapt");
  ASSERT_TRUE(dir.ok());
  const struct {
    const char* name;
    bool (*make)(const std::string&);
    double clmax, h;
    bool edges;  // the mesh keeps gmsh's edges (else its lines carry no reference)
    RealSurfaceGap surface;
  } cases[] = {
      {"torus", [](const std::string& p) { return cadmodels::torus(p, 1.0, 0.3); }, 0.3, 0.1, true, real_torus_gap},
      {"holed block", [](const std::string& p) { return cadmodels::holed_block(p); }, 0.5, 0.12, true,
       real_holed_block_gap},
      {"holed block without edges", [](const std::string& p) { return cadmodels::holed_block(p); }, 0.5, 0.12, false,
       real_holed_block_gap},
      {"sphere", [](const std::string& p) { return cadmodels::sphere(p, 1.0); }, 0.4, 0.15, true, real_sphere_gap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.make("real.step"));
    msh m;
    m.self = &m;
    capture::output_of([&] { vardoa_openCAD("real.step", &m); });
    ASSERT_NE(m.cad.model, nullptr);
    Gmf g = model_mesh(m, "real.step", c.clmax);
    ASSERT_FALSE(g.tets.empty()) << fixtures::slurp("gmsh_model.log");
    if (!c.edges) g.edges.clear();
    text_mesh::write("real.mesh", g);
    std::vector<std::vector<double>> lines(g.xyz.size(), std::vector<double>{c.h});
    readers::write_sol("real.sol", 2, 3, {1}, lines);
    int off_in = 0, off = 0;
    const double before = largest_gap(c.surface, "real.mesh", 1e-9, off_in);
    const auto r = run_vardo("-in real -met real -out real.o -cad real.step");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const double after = largest_gap(c.surface, readers::result_name("real.o"), 1e-9, off);
    std::printf("  %s: input off the model by up to %.3g; adapted boundary %d points off, largest gap %.3g\n", c.name,
                before, off, after);
    EXPECT_LT(after, 1e-9);
    EXPECT_EQ(off, 0);
    valid::expect_valid(readers::result_name("real.o"));
  }
}
#endif

#ifdef VARDO_HAS_OCCT
TEST(CadRealModels, ReferencesThatNameOtherFacesOrEdgesAreRefused) {
  readers::InDir dir("cadreal_refs");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::holed_block("holed.step"));
  msh m;
  m.self = &m;
  capture::output_of([&] { vardoa_openCAD("holed.step", &m); });
  ASSERT_NE(m.cad.model, nullptr);
  const Gmf g = model_mesh(m, "holed.step", 0.5);
  ASSERT_FALSE(g.tets.empty()) << fixtures::slurp("gmsh_model.log");
  std::vector<std::vector<double>> lines(g.xyz.size(), std::vector<double>{0.2});
  readers::write_sol("holed.sol", 2, 3, {1}, lines);
  // The faces' references turned by one (every one then names another face), the edges' likewise,
  // or one face reference beyond the model's faces.
  const struct {
    const char* name;
    int face_shift, edge_shift;
    const char* line;
  } cases[] = {
      {"faces turned", 1, 0, "  ## ERROR: VARDO.A: SURFACE REFERENCES 1 2 3 4 5 6 7"},
      {"edges turned", 0, 1, "  ## ERROR: VARDO.A: LINE REFERENCES 1 2 3"},
      {"face beyond", 100, 0, "  ## ERROR: VARDO.A: SURFACE REFERENCES"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Gmf h = g;
    for (auto& t : h.tris)
      t[3] = c.face_shift == 100 ? (t[3] == 1 ? m.cad.nface + 1 : t[3]) : (t[3] - 1 + c.face_shift) % m.cad.nface + 1;
    for (auto& e : h.edges) e[2] = (e[2] - 1 + c.edge_shift) % m.cad.nedge + 1;
    text_mesh::write("holed.mesh", h);
    const auto r = run_vardo("-in holed -met holed -out holed.o -cad holed.step");
    EXPECT_EQ(r.status, 14) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CAD MODEL holed.step"), std::string::npos) << r.out;
  }
  // The references as they are: the run goes through.
  text_mesh::write("holed.mesh", g);
  EXPECT_EQ(run_vardo("-in holed -met holed -out holed.o -cad holed.step").status, 0);
}
#endif

#ifdef VARDO_HAS_OCCT
TEST(CadRealModels, CadMesherGivesNoDuplicatedVertexNorFlatTriangleAtPoles) {
  readers::InDir dir("cadreal_mesher");
  ASSERT_TRUE(dir.ok());
  struct Case {
    const char* name;
    bool (*make)(const std::string&);
    double hmax;
  };
  std::vector<Case> cases{
      {"sphere", [](const std::string& p) { return cadmodels::sphere(p, 1.0); }, 0.2},
      {"torus", [](const std::string& p) { return cadmodels::torus(p, 1.0, 0.3); }, 0.1},
      {"holed block", [](const std::string& p) { return cadmodels::holed_block(p); }, 0.2},
  };
  // Instrumented, the sphere at the coarser size alone: the finer one closes the same poles on the
  // same model with many more triangles.
  if (!vardo_test_sanitized())
    cases.insert(cases.begin() + 1,
                 {"fine sphere", [](const std::string& p) { return cadmodels::sphere(p, 1.0); }, 0.07});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.make("mesher.step"));
    const auto r = run_vardo("-cad mesher.step -hmax " + std::to_string(c.hmax) + " -out mesher");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("## ERROR"), std::string::npos) << r.out;
    const Gmf g = read_gmf("mesher.meshb");
    ASSERT_GT(g.tris.size(), 8u);
    valid::expect_valid("mesher.meshb");
    // No two vertices at one place.
    std::vector<std::array<double, 3>> x = g.xyz;
    std::sort(x.begin(), x.end());
    int dup = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
      for (std::size_t j = i + 1; j < x.size() && x[j][0] - x[i][0] < 1e-10; ++j)
        dup += std::hypot(x[j][0] - x[i][0], x[j][1] - x[i][1], x[j][2] - x[i][2]) < 1e-10;
    EXPECT_EQ(dup, 0);
    // No triangle flat against the mean, no vertex left out of the triangles.
    std::vector<double> area;
    std::vector<char> used(g.xyz.size(), 0);
    for (const auto& t : g.tris) {
      const auto& a = g.xyz[std::size_t(t[0] - 1)];
      const auto& b = g.xyz[std::size_t(t[1] - 1)];
      const auto& p = g.xyz[std::size_t(t[2] - 1)];
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
      area.push_back(0.5 * std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]));
      for (int k = 0; k < 3; ++k) used[std::size_t(t[std::size_t(k)] - 1)] = 1;
    }
    double mean = 0.0;
    for (const double s : area) mean += s / double(area.size());
    EXPECT_GT(*std::min_element(area.begin(), area.end()), 1e-12 * mean);
    EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](char u) { return u != 0; }));
  }
}
#endif
