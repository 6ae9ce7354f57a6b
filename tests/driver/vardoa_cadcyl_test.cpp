// A run on a tetrahedral cylinder whose references are the faces and edges of its CAD model: with
// "-cad" every surface point is localised on its face and the adapted boundary lies on the true
// cylinder; without it the new lateral points stay on the discrete surface.
#include <gtest/gtest.h>

#ifdef VARDO_HAS_OCCT
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

constexpr double kR = 1.0, kH = 2.0;
constexpr int kRing = 32, kLevels = 6;

// The cylinder filled with tetrahedra: rings of kRing points at kLevels + 1 heights and a point on the
// axis at each height; each wedge (axis, j, j + 1) between two heights split into three tetrahedra,
// every quadrilateral cut from the bottom of its lower-numbered vertex so that neighbours conform.
// Triangles carry the model's face numbers, the two circles its edge numbers.
struct TetCylinder {
  std::vector<std::array<double, 3>> xyz;
  std::vector<std::array<int, 4>> tets, tris;
  std::vector<std::array<int, 3>> edges;
};

TetCylinder tet_cylinder(int side, int bottom, int top, int ebottom, int etop) {
  TetCylinder c;
  const double pi = std::acos(-1.0);
  const int per = kRing + 1;  // axis point first, then the ring
  for (int k = 0; k <= kLevels; ++k) {
    c.xyz.push_back({0, 0, kH * k / kLevels});
    for (int j = 0; j < kRing; ++j)
      c.xyz.push_back({kR * std::cos(2 * pi * j / kRing), kR * std::sin(2 * pi * j / kRing), kH * k / kLevels});
  }
  auto axis = [&](int k) { return 1 + k * per; };
  auto ring = [&](int k, int j) { return 2 + k * per + (j % kRing); };
  auto vol6 = [&](const std::array<int, 4>& t) {
    const auto &a = c.xyz[std::size_t(t[0] - 1)], &b = c.xyz[std::size_t(t[1] - 1)];
    const auto &p = c.xyz[std::size_t(t[2] - 1)], &d = c.xyz[std::size_t(t[3] - 1)];
    double u[3], v[3], w[3];
    for (int i = 0; i < 3; ++i) u[i] = b[i] - a[i], v[i] = p[i] - a[i], w[i] = d[i] - a[i];
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
  };
  for (int k = 0; k < kLevels; ++k)
    for (int j = 0; j < kRing; ++j) {
      std::array<int, 3> b = {axis(k), ring(k, j), ring(k, j + 1)};
      std::sort(b.begin(), b.end());
      const int a0 = b[0], a1 = b[1], a2 = b[2], up = per;
      for (std::array<int, 4> t : {std::array<int, 4>{a0, a1, a2, a2 + up}, std::array<int, 4>{a0, a1, a1 + up, a2 + up},
                                   std::array<int, 4>{a0, a0 + up, a1 + up, a2 + up}}) {
        if (vol6(t) < 0) std::swap(t[2], t[3]);
        c.tets.push_back({t[0], t[1], t[2], t[3]});
      }
      // The lateral quadrilateral, cut like its wedge's.
      const int p = ring(k, j), q = ring(k, j + 1);
      if (p < q) {
        c.tris.push_back({p, q, q + up, side});
        c.tris.push_back({p, q + up, p + up, side});
      } else {
        c.tris.push_back({p, q, p + up, side});
        c.tris.push_back({q, q + up, p + up, side});
      }
    }
  for (int j = 0; j < kRing; ++j) {
    c.tris.push_back({axis(0), ring(0, j + 1), ring(0, j), bottom});
    c.tris.push_back({axis(kLevels), ring(kLevels, j), ring(kLevels, j + 1), top});
    c.edges.push_back({ring(0, j), ring(0, j + 1), ebottom});
    c.edges.push_back({ring(kLevels, j), ring(kLevels, j + 1), etop});
  }
  return c;
}

// The largest distance to the radius of the output's boundary vertices strictly between the caps.
double lateral_gap(const std::string& base, int& nlateral) {
  const readers::Mesh out = readers::read_mesh(readers::result_name(base));
  std::vector<char> boundary(out.xyz.size(), 0);
  for (const auto& t : out.tris)
    for (int i = 0; i < 3; ++i) boundary[std::size_t(t[std::size_t(i)] - 1)] = 1;
  double worst = 0.0;
  nlateral = 0;
  for (std::size_t v = 0; v < out.xyz.size(); ++v) {
    const auto& x = out.xyz[v];
    if (!boundary[v] || x[2] < 1e-6 || x[2] > kH - 1e-6) continue;
    ++nlateral;
    worst = std::max(worst, std::fabs(std::hypot(x[0], x[1]) - kR));
  }
  return worst;
}

}  // namespace

TEST(CadCylinder, AdaptedBoundaryLiesOnTheTrueCylinderOnlyWithTheModel) {
  ASSERT_TRUE(cadmodels::cylinder("cyl.step", kR, kH));
  // The model's numbers of the side, the caps and the two circles.
  msh m;
  m.self = &m;
  capture::output_of([&] { vardoa_openCAD("cyl.step", &m); });
  ASSERT_NE(m.cad.model, nullptr);
  const double ps[3] = {kR, 0, 0.5 * kH}, pb[3] = {0.2, 0.1, 0}, pt[3] = {0.2, 0.1, kH};
  const double eb[3] = {0, kR, 0}, et[3] = {0, kR, kH};
  const int side = cadmesh::nearest_face(m, ps), bottom = cadmesh::nearest_face(m, pb);
  const int top = cadmesh::nearest_face(m, pt);
  const int ebottom = cadmesh::nearest_edge(m, eb), etop = cadmesh::nearest_edge(m, et);
  ASSERT_TRUE(side > 0 && bottom > 0 && top > 0 && side != bottom && side != top && bottom != top);
  ASSERT_TRUE(ebottom > 0 && etop > 0 && ebottom != etop);

  const TetCylinder c = tet_cylinder(side, bottom, top, ebottom, etop);
  text_mesh::write("cyl.mesh", c);
  // An isotropic size well below the input's edges: the side gets many new points.
  std::vector<std::vector<double>> lines(c.xyz.size(), std::vector<double>{0.15});
  readers::write_sol("cyl.sol", 2, 3, {1}, lines);

  auto r = run_vardo("-in cyl -met cyl -out cyl.o -cad cyl.step");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Every boundary point localised on its face or edge, none failed: the localised points of the
  // faces and the circles add up to the boundary points of the re-projection.
  int nboun = -1, located = 0, failed = 0;
  {
    const std::string head = "  projcad: nboun = ";
    const std::size_t at = r.out.find(head);
    ASSERT_NE(at, std::string::npos) << r.out;
    nboun = std::atoi(r.out.c_str() + at + head.size());
  }
  std::vector<int> faces_seen;
  for (const char* kind : {"  vardoa_updatecad : surface ", "  vardoa_updatecad : line    "})
    for (std::size_t at = r.out.find(kind); at != std::string::npos; at = r.out.find(kind, at + 1)) {
      int ref = 0, loc = 0, fail = 0;
      ASSERT_EQ(std::sscanf(r.out.c_str() + at + std::strlen(kind), "%d %d localised %d failed", &ref, &loc, &fail), 3);
      if (std::strstr(kind, "surface")) faces_seen.push_back(ref);
      located += loc, failed += fail;
    }
  std::sort(faces_seen.begin(), faces_seen.end());
  EXPECT_EQ(faces_seen, (std::vector<int>{1, 2, 3})) << r.out;
  EXPECT_GT(nboun, 0);
  EXPECT_EQ(located, nboun) << r.out;
  EXPECT_EQ(failed, 0) << r.out;
  int n = 0;
  EXPECT_LT(lateral_gap("cyl.o", n), 1e-9);
  EXPECT_GT(n, int(c.xyz.size()));
  valid::expect_valid(readers::result_name("cyl.o"));

  // Without the model the new side points lie on the flat triangles, off the radius.
  r = run_vardo("-in cyl -met cyl -out cyl.d");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_GT(lateral_gap("cyl.d", n), 1e-6);
  EXPECT_GT(n, int(c.xyz.size()));
  valid::expect_valid(readers::result_name("cyl.d"));
}
#endif
