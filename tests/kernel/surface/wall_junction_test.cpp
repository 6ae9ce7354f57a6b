// A flat face meeting a curved wall at a right angle inside the thin layer of an anisotropic
// metric: the UGAWG cube-cylinder's junction of the face x = 0 with the cylinder of radius 0.5,
// cut down to a tall slab and meshed by Gmsh, adapted to the polar-1 metric of that cylinder
// ("-fun 4": radial size 0.001 on the wall, 0.1 along it). The face's triangles beside the wall must
// be as fine as 0.001 across the junction line and 0.1 along it; the collapses and swaps that come
// first leave them as a fan of needles from one end of the face to the other, whose splits the
// surface stage refused (a Delaunay cavity across the fan, a face point making a flat tetrahedron
// with a triangle of its own face, a refused swap taking its triangles off the list the next
// cycle measures), and the volume laid a cluster of slivers on the fan.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/built_paths.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"

namespace {

using readers::Mesh;

bool have_gmsh() { return std::system("command -v gmsh > /dev/null 2>&1") == 0; }

// The polar-1 metric of "-fun 4" at p (file order m11 m21 m22 m31 m32 m33): radial size
// 0.001 + 0.198 |r - 0.5| about the z axis, 0.1 around it and along it.
std::array<double, 6> polar1(const std::array<double, 3>& p) {
  const double r = std::hypot(p[0], p[1]);
  const double hr = 0.001 + 0.198 * std::fabs(r - 0.5);
  const double c = r > 0.0 ? p[0] / r : 1.0, s = r > 0.0 ? p[1] / r : 0.0;
  const double lr = 1.0 / (hr * hr), lt = 100.0;
  return {lr * c * c + lt * s * s, (lr - lt) * c * s, lr * s * s + lt * c * c, 0.0, 0.0, 100.0};
}

// The mean ratio of tetrahedron t in the metric at its centroid (1 regular, 0 flat).
double quality(const Mesh& m, const std::array<int, 4>& t) {
  std::array<double, 3> g{};
  for (const int v : t)
    for (int k = 0; k < 3; ++k) g[std::size_t(k)] += 0.25 * readers::X(m, v)[std::size_t(k)];
  const std::array<double, 6> s = polar1(g);
  return readers::mean_ratio_in(m, t, s.data());
}

}  // namespace

// The slab x in [0, 0.25], y in [0.35, 0.8], z in [0, 1] less the cylinder, as Gmsh meshes it at two
// sizes, and the same slab turned by 30 degrees about the axis (its faces off the axis planes, whose
// points carry coordinates of round-off size where 0 is meant): every tetrahedron of the adapted
// mesh keeps a mean ratio of 0.1 or more in the metric at its centroid. Before the mends each of
// these meshes kept a cluster of 18 to 46 tetrahedra below 0.1 on a face beside its junction with
// the wall (the face x = 0 at a right angle, the face x = 0.25 at 60 degrees; the worst 0.01 to 0.04).
TEST(WallJunction, FlatFaceBesideACurvedWallInAThinLayerKeepsNoSlivers) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("wall_junction");
  struct Case {
    const char* name;
    double size;
    int turn;  // degrees about the z axis
  };
  std::vector<Case> cases = {{"gmsh size 0.05", 0.05, 0}, {"turned by 30 degrees, size 0.05", 0.05, 30}};
  // Instrumented, the two meshes above alone: the plain build runs the third size too.
  if (!vardo_test_sanitized()) cases.push_back({"gmsh size 0.06", 0.06, 0});
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    const std::string base = "slab" + std::to_string(int(1000 * cs.size)) + "_" + std::to_string(cs.turn);
    std::ofstream(base + ".geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0.35, 0, 0.25, 0.45, 1};\n"
                                 << "Cylinder(2) = {0, 0, 0, 0, 0, 1, 0.5};\n"
                                 << "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
                                 << "Rotate {{0, 0, 1}, {0, 0, 0}, " << cs.turn << " * Pi / 180} { Volume{1}; }\n"
                                 << "Mesh.CharacteristicLengthMax = " << cs.size << ";\n";
    ASSERT_EQ(std::system(("gmsh -3 -format mesh -o " + base + ".mesh " + base + ".geo > gmsh.log 2>&1").c_str()), 0);
    const auto r = fixtures::run_vardo("-in " + base + ".mesh -fun 4 -hgrad 1 -out " + base + ".o.mesh");
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    valid::expect_valid(base + ".o.mesh");
    const Mesh m = readers::read_mesh(base + ".o.mesh");
    ASSERT_GT(m.tets.size(), 5000u);
    double worst = 1.0;
    int below = 0, beside = 0;
    for (const auto& t : m.tets) {
      const double q = quality(m, t);
      worst = std::min(worst, q);
      if (q >= 0.1) continue;
      ++below;
      // beside a junction of a flat face with the wall: within 0.05 of the wall and of the face x = 0
      // (at a right angle to the wall), x = 0.25 (at 60 degrees; both turned with the slab), z = 0
      // or z = 1
      std::array<double, 3> g{};
      for (const int v : t)
        for (int k = 0; k < 3; ++k) g[std::size_t(k)] += 0.25 * readers::X(m, v)[std::size_t(k)];
      const double a = cs.turn * M_PI / 180.0, x = g[0] * std::cos(a) + g[1] * std::sin(a);
      const bool by_face = std::fabs(x) < 0.05 || std::fabs(x - 0.25) < 0.05 || g[2] < 0.05 || g[2] > 0.95;
      beside += by_face && std::fabs(std::hypot(g[0], g[1]) - 0.5) < 0.05;
    }
    std::printf("  %s: %zu tetrahedra, worst mean ratio %.3f, %d below 0.1 (%d beside a junction)\n", cs.name,
                m.tets.size(), worst, below, beside);
    EXPECT_GE(worst, 0.1);
    EXPECT_EQ(below, 0);
  }
}
