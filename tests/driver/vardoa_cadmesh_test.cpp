// The CAD-model mesher: "-cad" without "-in" on models the tests write through OpenCASCADE.
#include <gtest/gtest.h>

#ifdef VARDO_HAS_OCCT
#include <array>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "fixtures/cadmodels.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "support/vardoa_msh.hpp"

namespace {

using fixtures::run_vardo;

// The written surface mesh: vertices and triangles with references.
struct Written {
  std::vector<std::array<double, 3>> x;
  std::vector<std::array<int, 4>> t;
  explicit Written(const std::string& name) {
    const auto v = readers::read_kwd(name, GmfVertices);
    for (const auto& r : v.reals) x.push_back({r[0], r[1], r[2]});
    const auto f = readers::read_kwd(name, GmfTriangles);
    for (const auto& r : f.ints) t.push_back({int(r[0]), int(r[1]), int(r[2]), int(r[3])});
  }
};

// Every edge shared by exactly two triangles that run it in opposite directions.
void expect_closed_and_oriented(const Written& w) {
  std::map<std::pair<int, int>, int> dir;
  for (const auto& t : w.t)
    for (int k = 0; k < 3; ++k) ++dir[{t[std::size_t(k)], t[std::size_t((k + 1) % 3)]}];
  int bad = 0;
  for (const auto& [e, n] : dir)
    if (n != 1 || dir.count({e.second, e.first}) == 0 || dir.at({e.second, e.first}) != 1) {
      ++bad;
      ADD_FAILURE() << "edge " << e.first << "-" << e.second << " run " << n << " times";
    }
  EXPECT_EQ(bad, 0);
}

// Every vertex lies on the model (its distance to the nearest CAD face below tol).
void expect_on_model(const std::string& model, const Written& w, double tol) {
  msh m;
  m.self = &m;
  capture::output_of([&] { vardoa_openCAD(model.c_str(), &m); });
  ASSERT_GT(m.cad.nface, 0);
  double worst = 0.0;
  for (const auto& p : w.x) {
    double best = 1e30;
    for (int f = 1; f <= m.cad.nface; ++f) {
      double uvn[5] = {0, 0, 0, 0, 0}, x[3] = {p[0], p[1], p[2]};
      int32_t ierr = 1;
      cad_projsurf_(&m, f, 0, uvn, x, ierr);
      if (ierr == 0) best = std::min(best, std::hypot(x[0] - p[0], x[1] - p[1], x[2] - p[2]));
    }
    worst = std::max(worst, best);
  }
  EXPECT_LT(worst, tol);
}

struct Model {
  const char* name;
  bool (*make)(const std::string&);
  int nref;  // surface references expected
};

bool box(const std::string& p) { return cadmodels::box(p); }
bool cylinder(const std::string& p) { return cadmodels::cylinder(p); }
bool sphere(const std::string& p) { return cadmodels::sphere(p); }
bool holed(const std::string& p) { return cadmodels::holed_block(p); }

TEST(CadMesher, ClosedModelsGiveClosedConformingMeshesOnTheModel) {
  for (const Model c : {Model{"box", box, 6}, Model{"cylinder", cylinder, 3}, Model{"sphere", sphere, 1},
                        Model{"holed", holed, 7}}) {
    SCOPED_TRACE(c.name);
    const std::string model = std::string(c.name) + ".step";
    ASSERT_TRUE(c.make(model));
    auto r = run_vardo("-cad " + model + " -out " + c.name);
    EXPECT_EQ(r.status, 0) << c.name << r.out;
    Written w(std::string(c.name) + ".meshb");
    ASSERT_GT(w.t.size(), 4u) << c.name;
    expect_closed_and_oriented(w);
    expect_on_model(model, w, 1e-6);
    std::set<int> refs;
    for (const auto& t : w.t) refs.insert(t[3]);
    EXPECT_EQ(int(refs.size()), c.nref) << c.name;
    EXPECT_EQ(readers::read_kwd(std::string(c.name) + ".solb", GmfSolAtVertices).count, int64_t(w.x.size()));
  }
}

}  // namespace
#endif
