// The surface mesh a CAD-mesher run wrote, read back, and the check that its vertices lie on the
// model the run meshed. Only built with the CAD layer's kernel.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "support/vardoa_msh.hpp"

namespace cadwritten {

// The written surface mesh: vertices and triangles with references.
struct Written {
  std::string name;
  std::vector<std::array<double, 3>> x;
  std::vector<std::array<int, 4>> t;
  explicit Written(const std::string& file) : name(file) {
    const auto v = readers::read_kwd(name, GmfVertices);
    for (const auto& r : v.reals) x.push_back({r[0], r[1], r[2]});
    const auto f = readers::read_kwd(name, GmfTriangles);
    for (const auto& r : f.ints) t.push_back({int(r[0]), int(r[1]), int(r[2]), int(r[3])});
  }
};

// Every vertex lies on the model (its distance to the nearest CAD face below tol).
inline void expect_on_model(const std::string& model, const Written& w, double tol) {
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

}  // namespace cadwritten
