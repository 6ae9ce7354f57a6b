// Adaptation runs on curved walls: the points a refinement adds to a faceted sphere lie on the
// sphere the facets approximate, not on the facets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/built_paths.hpp"
#include "fixtures/curved_wall.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"

using fixtures::run_vardo;
using readers::Mesh;
using readers::read_mesh;
using readers::result_name;

namespace {

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// The unit sphere as an ASCII mesh of triangles only: the icosahedron refined `levels` times, its
// vertices shaken along the sphere by `shake` so that the facets differ in size and shape.
void write_sphere(const std::string& name, int levels, double shake) {
  std::vector<std::array<double, 3>> p;
  std::vector<std::array<int, 3>> f;
  fixtures::icosphere(levels, p, f);
  auto unit = [](std::array<double, 3> a) {
    const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    return std::array<double, 3>{a[0] / l, a[1] / l, a[2] / l};
  };
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-shake, shake);
  for (auto& q : p) q = unit({q[0] + u(gen), q[1] + u(gen), q[2] + u(gen)});
  std::ofstream o(name);
  o.precision(17);
  o << "MeshVersionFormatted 2\nDimension 3\nVertices\n" << p.size() << "\n";
  for (const auto& q : p) o << q[0] << " " << q[1] << " " << q[2] << " 0\n";
  o << "Triangles\n" << f.size() << "\n";
  for (const auto& q : f) o << q[0] + 1 << " " << q[1] + 1 << " " << q[2] + 1 << " 1\n";
  o << "End\n";
}

// The unit cube less the solid `hole` (Gmsh's OpenCASCADE volume 2), meshed by Gmsh with facets of
// at most 0.1 into name.mesh; the status of the Gmsh run.
int mesh_cube_with_hole(const std::string& name, const std::string& hole) {
  std::ofstream(name + ".geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                               << hole << "\nBooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
                               << "Mesh.CharacteristicLengthMax = 0.1;\n";
  return std::system(("gmsh -3 " + name + ".geo -format mesh -o " + name + ".mesh >gmsh.log 2>&1").c_str());
}

// Two adaptations in the "linear" metric ("-fun 6"), the second reading the first's output, from
// the mesh `start`: the name of the last output, empty (and a failure) when a run fails.
std::string linear_cycles(const std::string& start) {
  std::string in = start;
  for (int cycle = 1; cycle <= 2; ++cycle) {
    const std::string out = "cycle" + std::to_string(cycle) + ".mesh";
    const auto r = run_vardo("-in " + in + " -fun 6 -out " + out);
    if (r.status != 0) {
      ADD_FAILURE() << "cycle " << cycle << ": " << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
      return "";
    }
    valid::expect_valid(out);
    in = out;
  }
  return in;
}

// How far the flat triangle abc reaches inside the sphere of radius 1 about the origin: 1 less the
// distance of its nearest point to the centre (the foot of the centre on its plane when inside it,
// else the nearest point of its edges).
double triangle_sag(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c) {
  auto sub = [](const std::array<double, 3>& x, const std::array<double, 3>& y) {
    return std::array<double, 3>{x[0] - y[0], x[1] - y[1], x[2] - y[2]};
  };
  auto dot = [](const std::array<double, 3>& x, const std::array<double, 3>& y) {
    return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
  };
  auto cross = [](const std::array<double, 3>& x, const std::array<double, 3>& y) {
    return std::array<double, 3>{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
  };
  auto segment = [&](const std::array<double, 3>& x, const std::array<double, 3>& y) {
    const auto d = sub(y, x);
    const double t = std::clamp(-dot(x, d) / dot(d, d), 0.0, 1.0);
    const std::array<double, 3> q = {x[0] + t * d[0], x[1] + t * d[1], x[2] + t * d[2]};
    return std::sqrt(dot(q, q));
  };
  auto n = cross(sub(b, a), sub(c, a));
  const double l = std::sqrt(dot(n, n));
  for (double& v : n) v /= l;
  const double h = dot(a, n);
  const std::array<double, 3> foot = {h * n[0], h * n[1], h * n[2]};
  bool inside = true;
  for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
    inside = inside && dot(cross(sub(y, x), sub(foot, x)), n) >= 0.0;
  return 1.0 - (inside ? std::fabs(h) : std::min({segment(a, b), segment(b, c), segment(c, a)}));
}

}  // namespace

// A faceted sphere of radius 1 and facets about 0.3 (their centres sag by more than 1 %) refined to
// the size 0.08: every vertex of the result lies on the sphere within 0.3 % and on average within
// 0.05 %; the sphere made in code and the one Gmsh meshes from its model alike.
TEST(CurvedWalls, RefinedSphereKeepsItsNewPointsOnTheSphere) {
  readers::InDir dir("curved_walls_sphere");
  struct Case {
    const char* name;
    bool gmsh;
  };
  for (const Case c : {Case{"code", false}, Case{"gmsh", true}}) {
    SCOPED_TRACE(c.name);
    const std::string in = std::string(c.name) + ".mesh", out = std::string(c.name) + ".o";
    if (c.gmsh) {
      if (!have("gmsh")) continue;
      std::ofstream(std::string(c.name) + ".geo") << "SetFactory(\"OpenCASCADE\");\nSphere(1) = {0, 0, 0, 1};\n"
                                                     "Mesh.CharacteristicLengthMin = 0.3;\n"
                                                     "Mesh.CharacteristicLengthMax = 0.3;\n";
      ASSERT_EQ(std::system((std::string("gmsh -2 ") + c.name + ".geo -format mesh -o " + in + " >gmsh.log 2>&1").c_str()), 0);
    } else {
      write_sphere(in, 2, 0.06);
    }
    const Mesh before = read_mesh(in);
    double sag = 0.0;
    for (const auto& t : before.tris) {
      double m[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) m[i] += readers::X(before, t[std::size_t(k)])[std::size_t(i)] / 3.0;
      sag = std::max(sag, 1.0 - std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]));
    }
    EXPECT_GT(sag, 0.01);
    const auto r = run_vardo("-in " + in + " -hmax 0.08 -out " + out);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    const Mesh after = read_mesh(result_name(out));
    ASSERT_GT(after.xyz.size(), 8 * before.xyz.size());
    valid::expect_valid(result_name(out));
    double worst = 0.0, mean = 0.0;
    for (const auto& x : after.xyz) {
      const double e = std::fabs(std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) - 1.0);
      worst = std::max(worst, e);
      mean += e / double(after.xyz.size());
    }
    std::printf("  %s sphere: facet sag %.2e, %zu vertices, radius error worst %.2e mean %.2e\n", c.name, sag,
                after.xyz.size(), worst, mean);
    EXPECT_LE(worst, 3e-3);
    EXPECT_LE(mean, 5e-4);
  }
}

// A cube with a cylindrical hole (radius 0.25, Gmsh facets 0.1: they sag by 2 % of the radius)
// adapted twice in the "linear" and the "polar-1" metrics of the benchmark protocol (their thin
// layers at z = 0.5 and at r = 0.5 cross the wall), the first output read back as the second
// input: the wall points stay on the cylinder (mean radius error below 0.03 %, at most 1 % of
// them beyond 0.5 %, none beyond 0.75 %), where the moves of wall points used to leave them on the
// facets and the support of the first output bulged by 1.4 % of the radius beside the square rims
// (its one-sided normals there closed as on a sphere), and the second reading adds no ridge edge
// on the wall of thin triangles the first cycle made.
TEST(CurvedWalls, CylinderWallReadBackGainsNoRidges) {
  if (!have("gmsh")) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("curved_walls_cylinder");
  ASSERT_EQ(mesh_cube_with_hole("cc", "Cylinder(2) = {0.5, 0.5, 0, 0, 0, 1, 0.25};"), 0);
  // Instrumented, the polar-1 cycles alone: the two "linear" cycles on this input are the very runs
  // of ThinLayerAcrossACylinderWallSplitsItsWallEdges below, which the instrumented build also makes.
  std::vector<const char*> funs{"4"};
  if (!vardo_test_sanitized()) funs.insert(funs.begin(), "6");
  for (const char* fun : funs) {
    SCOPED_TRACE(std::string("-fun ") + fun);
    std::string in = "cc.mesh";
    for (int cycle = 1; cycle <= 2; ++cycle) {
      SCOPED_TRACE(cycle);
      const std::string out = "cycle" + std::to_string(cycle) + ".mesh";
      const auto r = run_vardo("-in " + in + " -fun " + fun + " -out " + out);
      ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
      if (cycle == 2) {
        EXPECT_NE(r.out.find("  Ridge detection : 0 edges added "), std::string::npos) << r.out;
      }
      const Mesh m = read_mesh(out);
      valid::expect_valid(out);
      double worst = 0.0, mean = 0.0;
      int wall = 0, off = 0;
      std::set<int> boundary;
      for (const auto& t : m.tris) boundary.insert(t.begin(), t.begin() + 3);
      for (const int v : boundary) {
        const auto& x = readers::X(m, v);
        if (x[2] < 1e-9 || x[2] > 1.0 - 1e-9) continue;  // the top and bottom sides and the rims
        const double e = std::fabs(std::hypot(x[0] - 0.5, x[1] - 0.5) / 0.25 - 1.0);
        if (e > 0.1) continue;  // the other sides of the cube
        ++wall;
        off += e > 5e-3;
        mean += e;
        worst = std::max(worst, e);
      }
      ASSERT_GT(wall, 300);
      mean /= wall;
      std::printf("  cylinder -fun %s cycle %d: %d wall vertices, radius error mean %.2e worst %.2e, %d beyond 0.5 %%\n",
                  fun, cycle, wall, mean, worst, off);
      EXPECT_LE(mean, 3e-4);
      EXPECT_LE(off, wall / 100);
      EXPECT_LE(worst, 7.5e-3);
      in = out;
    }
  }
}

// A cube with a spherical hole (radius 0.25, Gmsh facets 0.1, with the long slivers Gmsh leaves
// at the poles of the sphere's seam) adapted twice in the "polar-1" metric, the first output read
// back as the second input: the sphere's points stay within 3 % of its radius and the second
// reading adds no ridge edge, where the flattened patches at the poles put points 12 % inside the
// sphere and the second reading found 8 ridge edges there.
TEST(CurvedWalls, SphereHoleReadBackStaysOnTheSphere) {
  if (!have("gmsh")) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("curved_walls_sphere_hole");
  ASSERT_EQ(mesh_cube_with_hole("cs", "Sphere(2) = {0.5, 0.5, 0.5, 0.25};"), 0);
  std::string in = "cs.mesh";
  for (int cycle = 1; cycle <= 2; ++cycle) {
    SCOPED_TRACE(cycle);
    const std::string out = "cycle" + std::to_string(cycle) + ".mesh";
    const auto r = run_vardo("-in " + in + " -fun 4 -out " + out);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    if (cycle == 2) {
      EXPECT_NE(r.out.find("  Ridge detection : 0 edges added "), std::string::npos) << r.out;
    }
    const Mesh m = read_mesh(out);
    valid::expect_valid(out);
    std::set<int> boundary;
    for (const auto& t : m.tris) boundary.insert(t.begin(), t.begin() + 3);
    double worst = 0.0;
    int wall = 0;
    for (const int v : boundary) {
      const auto& x = readers::X(m, v);
      const double e = std::fabs(std::hypot(x[0] - 0.5, x[1] - 0.5, x[2] - 0.5) / 0.25 - 1.0);
      if (e > 0.2) continue;  // the sides of the cube
      ++wall;
      worst = std::max(worst, e);
    }
    ASSERT_GT(wall, 100);
    std::printf("  sphere hole cycle %d: %d sphere vertices, radius error worst %.2e\n", cycle, wall, worst);
    EXPECT_LE(worst, 0.03);
    in = out;
  }
}

// A surface-only sphere of radius 1 adapted with the chord-rule surface metric ("-geoapp") and the
// tolerance t (eps = t^2): no triangle of the result reaches further than 1.5 eps R inside the
// sphere, on Gmsh's sphere with its seam and poles and on a shaken one made in code. The chord rule
// kept the middle of a unit edge within eps R, but the remeshed triangles, with edges up to sqrt 2,
// sagged 1.9 to 2.2 eps R, and 3.1 eps R beside the seam, whose one-sided fits lost the curvature
// across it.
TEST(CurvedWalls, GeoappSphereKeepsItsSagWithinTheTolerance) {
  readers::InDir dir("curved_walls_geoapp");
  struct Case {
    const char* name;
    bool gmsh;
    double t;
  };
  for (const Case c : {Case{"gmsh", true, 0.1}, Case{"gmsh", true, 0.05}, Case{"code", false, 0.05}}) {
    SCOPED_TRACE(std::string(c.name) + " -geotol " + std::to_string(c.t));
    const std::string in = std::string(c.name) + ".mesh", out = std::string(c.name) + ".o";
    if (c.gmsh) {
      if (!have("gmsh")) continue;
      std::ofstream(std::string(c.name) + ".geo") << "SetFactory(\"OpenCASCADE\");\nSphere(1) = {0, 0, 0, 1};\n"
                                                     "Mesh.CharacteristicLengthMin = 0.3;\n"
                                                     "Mesh.CharacteristicLengthMax = 0.3;\n";
      ASSERT_EQ(std::system((std::string("gmsh -2 ") + c.name + ".geo -format mesh -o " + in + " >gmsh.log 2>&1").c_str()), 0);
    } else {
      write_sphere(in, 2, 0.06);
    }
    const auto r = run_vardo("-in " + in + " -geoapp-allsurf-ids -geotol " + std::to_string(c.t) + " -out " + out);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    const Mesh m = read_mesh(result_name(out));
    ASSERT_GT(m.tris.size(), 300u);
    valid::expect_valid(result_name(out));
    const double eps = c.t * c.t;
    double worst = 0.0;
    for (const auto& t : m.tris)
      worst = std::max(worst, triangle_sag(readers::X(m, t[0]), readers::X(m, t[1]), readers::X(m, t[2])));
    std::printf("  %s sphere, -geotol %.2f: %zu triangles, deepest triangle sag %.2f eps R\n", c.name, c.t, m.tris.size(),
                worst / eps);
    EXPECT_LE(worst, 1.5 * eps);
  }
}

// The cube with a cylindrical hole (radius 0.25, Gmsh facets 0.1) adapted twice in the "linear"
// metric, whose thin layer at z = 0.5 (size 0.001 across it, 0.1 along it) crosses the wall: the
// wall edges across the layer are split to the metric (at most 3 % of them beyond twice the unit
// length, none beyond 5). The surface cavity judged its new triangles against the wall's normals
// in space, where a triangle 0.001 high whose long edges sag by 0.005 on the wall leans by tens of
// degrees, and refused most of those splits: 6 % of the wall edges stayed beyond 2, up to 7.3.
TEST(CurvedWalls, ThinLayerAcrossACylinderWallSplitsItsWallEdges) {
  if (!have("gmsh")) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("curved_walls_layer");
  ASSERT_EQ(mesh_cube_with_hole("cc", "Cylinder(2) = {0.5, 0.5, 0, 0, 0, 1, 0.25};"), 0);
  const std::string in = linear_cycles("cc.mesh");
  ASSERT_FALSE(in.empty());
  const Mesh m = read_mesh(in);
  // The "linear" metric: 0.1 along x and y, 0.001 + 0.198 |z - 0.5| along z; an edge's length is
  // taken between the lengths at its ends (log formula).
  auto length_at = [](const std::array<double, 3>& x, const double* d) {
    const double hz = 0.001 + 2.0 * (0.1 - 0.001) * std::fabs(x[2] - 0.5);
    return std::sqrt(d[0] * d[0] / 0.01 + d[1] * d[1] / 0.01 + d[2] * d[2] / (hz * hz));
  };
  auto on_wall = [&](int v) {
    const auto& x = readers::X(m, v);
    return std::fabs(std::hypot(x[0] - 0.5, x[1] - 0.5) - 0.25) < 2e-3 && x[2] > 1e-9 && x[2] < 1.0 - 1e-9;
  };
  std::set<std::pair<int, int>> edges;
  for (const auto& t : m.tris)
    for (int k = 0; k < 3; ++k) {
      const int a = t[std::size_t(k)], b = t[std::size_t((k + 1) % 3)];
      if (on_wall(a) && on_wall(b)) edges.insert({std::min(a, b), std::max(a, b)});
    }
  ASSERT_GT(edges.size(), 1000u);
  int beyond = 0;
  double longest = 0.0;
  for (const auto& [a, b] : edges) {
    const auto &x = readers::X(m, a), &y = readers::X(m, b);
    const double d[3] = {y[0] - x[0], y[1] - x[1], y[2] - x[2]};
    const double la = length_at(x, d), lb = length_at(y, d);
    const double l = std::fabs(la - lb) < 1e-6 * la ? la : (la - lb) / std::log(la / lb);
    beyond += l > 2.0;
    longest = std::max(longest, l);
  }
  std::printf("  thin layer on the cylinder wall: %zu wall edges, %d beyond 2 in the metric, longest %.2f\n",
              edges.size(), beyond, longest);
  EXPECT_LE(beyond, int(0.03 * double(edges.size())));
  EXPECT_LE(longest, 5.0);
}

namespace {

// A solid faceted cylinder of radius 0.25 about the axis (0.5, 0.5) from z = 0 to 1 as an ASCII
// mesh: n points a ring on nz + 1 rings, every other ring turned by half a facet, an axis point per
// ring, each layer of prisms (axis, facet) cut into three tetrahedra; wall reference 1, ends 2 and 3.
void write_faceted_cylinder(const std::string& name, int n, int nz) {
  std::vector<std::array<double, 3>> p;
  auto ring = [&](int k, int i) { return k * n + (i % n); };
  for (int k = 0; k <= nz; ++k)
    for (int i = 0; i < n; ++i) {
      const double a = 2.0 * M_PI * (i + 0.5 * (k % 2)) / n;
      p.push_back({0.5 + 0.25 * std::cos(a), 0.5 + 0.25 * std::sin(a), double(k) / nz});
    }
  const int axis = int(p.size());
  for (int k = 0; k <= nz; ++k) p.push_back({0.5, 0.5, double(k) / nz});
  std::vector<std::array<int, 4>> tris, tets;
  for (int k = 0; k < nz; ++k)
    for (int i = 0; i < n; ++i) {
      const int a = ring(k, i), b = ring(k, i + 1), c = ring(k + 1, i), d = ring(k + 1, i + 1);
      const int o = axis + k, q = axis + k + 1;
      tris.push_back({a, b, c, 1});
      tris.push_back({b, d, c, 1});
      for (std::array<int, 4> t : {std::array<int, 4>{o, a, b, q}, {a, b, q, c}, {b, d, c, q}}) {
        double u[3], v[3], w[3];
        for (int x = 0; x < 3; ++x) {
          u[x] = p[std::size_t(t[1])][std::size_t(x)] - p[std::size_t(t[0])][std::size_t(x)];
          v[x] = p[std::size_t(t[2])][std::size_t(x)] - p[std::size_t(t[0])][std::size_t(x)];
          w[x] = p[std::size_t(t[3])][std::size_t(x)] - p[std::size_t(t[0])][std::size_t(x)];
        }
        const double vol = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                           u[2] * (v[0] * w[1] - v[1] * w[0]);
        if (vol < 0) std::swap(t[0], t[1]);
        tets.push_back(t);
      }
    }
  for (int i = 0; i < n; ++i) {
    tris.push_back({axis, ring(0, i + 1), ring(0, i), 2});
    tris.push_back({axis + nz, ring(nz, i), ring(nz, i + 1), 3});
  }
  std::ofstream o(name);
  o.precision(17);
  o << "MeshVersionFormatted 2\nDimension 3\nVertices\n" << p.size() << "\n";
  for (const auto& q : p) o << q[0] << " " << q[1] << " " << q[2] << " 0\n";
  o << "Tetrahedra\n" << tets.size() << "\n";
  for (const auto& t : tets) o << t[0] + 1 << " " << t[1] + 1 << " " << t[2] + 1 << " " << t[3] + 1 << " 1\n";
  o << "Triangles\n" << tris.size() << "\n";
  for (const auto& t : tris) o << t[0] + 1 << " " << t[1] + 1 << " " << t[2] + 1 << " " << t[3] << "\n";
  o << "End\n";
}

// The mean ratio of tetrahedron t in the "linear" metric at its centroid (1 regular, 0 flat).
double linear_mean_ratio(const Mesh& m, const std::array<int, 4>& t) {
  const auto &a = readers::X(m, t[0]), &b = readers::X(m, t[1]), &c = readers::X(m, t[2]), &d = readers::X(m, t[3]);
  const double z = 0.25 * (a[2] + b[2] + c[2] + d[2]);
  const double s[3] = {10.0, 10.0, 1.0 / (0.001 + 2.0 * (0.1 - 0.001) * std::fabs(z - 0.5))};
  std::array<std::array<double, 3>, 4> q;
  for (int k = 0; k < 3; ++k) {
    q[0][std::size_t(k)] = s[k] * a[std::size_t(k)], q[1][std::size_t(k)] = s[k] * b[std::size_t(k)];
    q[2][std::size_t(k)] = s[k] * c[std::size_t(k)], q[3][std::size_t(k)] = s[k] * d[std::size_t(k)];
  }
  double sl = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      for (int k = 0; k < 3; ++k) sl += (q[std::size_t(j)][std::size_t(k)] - q[std::size_t(i)][std::size_t(k)]) *
                                        (q[std::size_t(j)][std::size_t(k)] - q[std::size_t(i)][std::size_t(k)]);
  double e[3][3];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) e[i][k] = q[std::size_t(i + 1)][std::size_t(k)] - q[0][std::size_t(k)];
  const double vol = (e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                      e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0])) / 6.0;
  return (vol > 0 ? 1.0 : -1.0) * 12.0 * std::cbrt(9.0 * vol * vol) / sl;
}

}  // namespace

// A solid faceted cylinder (made here, 16 to 32 facets a ring) adapted twice in the "linear"
// metric, whose layer at z = 0.5 (size 0.001 across it) crosses the wall. Across the layer the wall
// triangles are thin in the metric, their apex near the middle of their long edge: a split at the
// middle came within 0.71 of that apex and the distance filter refused it, so wall edges 2 to 4 long
// stayed, and the tetrahedra standing on them reached a mean ratio of 0.05 (16 facets) and 0.09
// (24). The split now takes a place off the middle that keeps clear of the apexes, and refuses a
// split whose new triangles would turn their back on the surface normals in space (the cavity's
// check in the metric's unit space does not see that fold); the triangles whose swaps the surface
// stage refused stay on the list its next cycle measures, so their long wall edges are split too.
// The worst tetrahedron of one ring moves by several hundredths from one faceting to the next (the
// 16-facet ring alone held 0.26 where 22 and 32 facets held 0.080 and 0.017, before the refused
// swaps kept their triangles): the test holds over the sweep, every ring above 0.06 and their mean
// above 0.15, no wall triangle faces away from the axis, every wall vertex off the rims stays
// within 1 % of the radius.
TEST(CurvedWalls, LongWallEdgeSplitsOffTheApexOfItsTriangle) {
  readers::InDir dir("curved_walls_apex");
  // Instrumented, the 16-facet cylinder alone: the plain build runs the sweep.
  std::vector<std::pair<int, int>> cylinders{{16, 8}};
  if (!vardo_test_sanitized()) cylinders.insert(cylinders.end(), {{24, 10}, {22, 13}, {32, 16}});
  double sum = 0.0;
  for (const auto& [n, nz] : cylinders) {
    SCOPED_TRACE(std::to_string(n) + " facets a ring");
    write_faceted_cylinder("cyl.mesh", n, nz);
    const std::string in = linear_cycles("cyl.mesh");
    ASSERT_FALSE(in.empty());
    const Mesh m = read_mesh(in);
    ASSERT_GT(m.tets.size(), 1000u);
    double worst = 1.0;
    for (const auto& t : m.tets) worst = std::min(worst, linear_mean_ratio(m, t));
    double lean = 1.0, radius = 0.0;
    for (const auto& t : m.tris) {
      if (t[3] != 1) continue;
      const auto &a = readers::X(m, t[0]), &b = readers::X(m, t[1]), &c = readers::X(m, t[2]);
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double nx = u[1] * v[2] - u[2] * v[1], ny = u[2] * v[0] - u[0] * v[2], nz2 = u[0] * v[1] - u[1] * v[0];
      const double rx = (a[0] + b[0] + c[0]) / 3.0 - 0.5, ry = (a[1] + b[1] + c[1]) / 3.0 - 0.5;
      lean = std::min(lean, (nx * rx + ny * ry) / (std::sqrt(nx * nx + ny * ny + nz2 * nz2) * std::hypot(rx, ry)));
      for (const auto* x : {&a, &b, &c})
        if ((*x)[2] > 1e-9 && (*x)[2] < 1.0 - 1e-9)  // the rims are lines of their own
          radius = std::max(radius, std::fabs(std::hypot((*x)[0] - 0.5, (*x)[1] - 0.5) / 0.25 - 1.0));
    }
    std::printf("  %d facets: %zu tetrahedra, worst mean ratio %.3f, least wall cosine to the radius %.3f, "
                "radius error %.2e\n",
                n, m.tets.size(), worst, lean, radius);
    sum += worst;
    EXPECT_GT(worst, 0.06);
    EXPECT_GT(lean, 0.0);
    EXPECT_LT(radius, 1e-2);  // the 16 facets alone sag by 1.9 %
  }
  if (cylinders.size() > 1) {
    EXPECT_GT(sum / double(cylinders.size()), 0.15);
  }
}

// The cube with a cylindrical hole (radius 0.25, Gmsh facets 0.12) adapted four times in the
// "linear" metric and four times in the polar-1 metric, each output read back as the next input:
// measured in every output, each line edge lies on a line of the model (an edge of the cube, a rim
// of the hole or the seam Gmsh leaves on the wall at x = 0.75) and each corner on one of its
// corners, so no reading added a ridge or a corner inside the wall. The layer at z = 0.5 of
// "linear" leaves thin wall triangles that span a tenth of the circle and stand across the wall;
// their folds used to become ridges from the second reading on (1, 10 and 17 edges), lines inside
// the wall that every later cycle kept. The polar-1 layer (the cylinder of radius 0.5 about the z
// axis) crosses the wall along vertical lines instead.
TEST(CurvedWalls, FourCyclesOnTheCylinderWallGainNoRidges) {
  if (!have("gmsh")) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("curved_walls_four_cycles");
  std::ofstream("cc.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                          << "Cylinder(2) = {0.5, 0.5, 0, 0, 0, 1, 0.25};\n"
                          << "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
                          << "Mesh.CharacteristicLengthMax = 0.12;\n";
  ASSERT_EQ(std::system("gmsh -3 cc.geo -format mesh -o cc.mesh >gmsh.log 2>&1"), 0);
  // the cube's faces a point lies on, and whether it lies on the seam's vertical line
  auto sides = [](const std::array<double, 3>& x) {
    int n = 0;
    for (const double c : x) n += std::fabs(c) < 1e-9 || std::fabs(c - 1.0) < 1e-9;
    return n;
  };
  auto on_seam = [](const std::array<double, 3>& x) {
    return std::fabs(x[0] - 0.75) < 1e-9 && std::fabs(x[1] - 0.5) < 1e-9;
  };
  auto on_a_line = [&](const std::array<double, 3>& x) {
    const bool wall = std::fabs(std::hypot(x[0] - 0.5, x[1] - 0.5) - 0.25) < 1e-3;
    const bool rim = wall && (std::fabs(x[2]) < 1e-9 || std::fabs(x[2] - 1.0) < 1e-9);
    return sides(x) >= 2 || rim || on_seam(x);
  };
  auto is_a_corner = [&](const std::array<double, 3>& x) {
    // the seam's ends on the rims lie on one face of the cube (z = 0 or 1)
    return sides(x) == 3 || (on_seam(x) && sides(x) == 1);
  };
  // the plane layer of "linear" across the wall, and the polar-1 layer about the z axis, which cuts
  // the wall along vertical lines
  // Instrumented, the cycles after the second (the first reading that could add a ridge) run the
  // same code again at some four seconds each: the plain build runs all four.
  const int cycles = vardo_test_sanitized() ? 2 : 4;
  for (const char* fun : {"6", "4"}) {
    SCOPED_TRACE(std::string("-fun ") + fun);
    std::string in = "cc.mesh";
    for (int cycle = 1; cycle <= cycles; ++cycle) {
      SCOPED_TRACE(cycle);
      const std::string out = "cycle" + std::string(fun) + "_" + std::to_string(cycle) + ".mesh";
      const auto r = run_vardo("-in " + in + " -fun " + fun + " -out " + out);
      ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
      const Mesh m = read_mesh(out);
      valid::expect_valid(out);
      ASSERT_GT(m.edges.size(), 100u);
      // a ridge found inside the wall is a line edge off the model's lines, a corner added there a
      // corner off the model's corners (the cube's, and the ends of the seam on the rims)
      int off = 0;
      for (const auto& e : m.edges) off += !on_a_line(readers::X(m, e[0])) || !on_a_line(readers::X(m, e[1]));
      EXPECT_EQ(off, 0);
      int stray = 0;
      for (const int c : m.corners) stray += !is_a_corner(readers::X(m, c));
      EXPECT_EQ(stray, 0);
      in = out;
    }
  }
}

namespace {

// The "polar-2" metric about the z axis: radial size 0.001 + 2 (0.1 - 0.001) |r - 0.5|, tangential
// 0.1 d + 0.025 (1 - d) with d = min(10 |r - 0.5|, 1), axial 0.1 (m11, m12, m22, m13, m23, m33).
std::array<double, 6> polar2(const std::array<double, 3>& p) {
  const double r = std::hypot(p[0], p[1]);
  const double hr = 0.001 + 2.0 * (0.1 - 0.001) * std::fabs(r - 0.5);
  const double d = std::min(10.0 * std::fabs(r - 0.5), 1.0), ht = 0.1 * d + 0.025 * (1.0 - d);
  const double c = r > 0 ? p[0] / r : 1.0, s = r > 0 ? p[1] / r : 0.0;
  const double lr = 1 / (hr * hr), lt = 1 / (ht * ht), lz = 1 / (0.1 * 0.1);
  return {lr * c * c + lt * s * s, (lr - lt) * c * s, lr * s * s + lt * c * c, 0, 0, lz};
}

// The "polar-1" metric about the z axis: radial size 0.001 + 2 (0.1 - 0.001) |r - 0.5|, tangential
// and axial 0.1 (m11, m12, m22, m13, m23, m33).
std::array<double, 6> polar1(const std::array<double, 3>& p) {
  const double r = std::hypot(p[0], p[1]);
  const double hr = 0.001 + 2.0 * (0.1 - 0.001) * std::fabs(r - 0.5);
  const double c = r > 0 ? p[0] / r : 1.0, s = r > 0 ? p[1] / r : 0.0;
  const double lr = 1 / (hr * hr), lt = 1 / (0.1 * 0.1), lz = 1 / (0.1 * 0.1);
  return {lr * c * c + lt * s * s, (lr - lt) * c * s, lr * s * s + lt * c * c, 0, 0, lz};
}

using AnalyticMetric = std::array<double, 6> (*)(const std::array<double, 3>&);

// The metric at the vertices of the mesh file `mesh` into the solution file `sol`.
void write_analytic_metric(const std::string& mesh, const std::string& sol, AnalyticMetric metric) {
  const Mesh in = read_mesh(mesh);
  std::vector<std::vector<double>> lines;
  for (const auto& x : in.xyz) {
    const auto m = metric(x);
    lines.push_back({m.begin(), m.end()});
  }
  readers::write_sol(sol, 2, 3, {GmfSymMat}, lines);
}

// The worst mean ratio of m's tetrahedra in the metric at their centroids.
double worst_mean_ratio(const Mesh& m, AnalyticMetric metric) {
  double worst = 1.0;
  for (const auto& t : m.tets) {
    std::array<double, 3> g{0, 0, 0};
    for (std::size_t i = 0; i < 4; ++i)
      for (std::size_t k = 0; k < 3; ++k) g[k] += 0.25 * readers::X(m, t[i])[k];
    worst = std::min(worst, readers::mean_ratio_in(m, t, metric(g).data()));
  }
  return worst;
}

}  // namespace

// The unit cube less the cylinder of radius 0.1 on the z axis (gmsh, facets 0.052: three to a
// quarter of the wall, turning 30 degrees) adapted once to "polar-2" with -hgrad 1: the metric
// coarsens the wall to about its size of 0.1. Removals of wall points one after another joined
// their balls onto a neighbour without a bound on the new edges and left wall edges 4 to 7 long in
// the metric from rim to rim, where the wall turns across their triangles; the splits did not take
// them back and tetrahedra of 0.025 stood on them. Every wall edge is now at most 3.5 long (the
// metric at its middle) and every tetrahedron keeps a mean ratio above 0.1 in the metric at its
// centroid.
TEST(CurvedWalls, CoarsenedCylinderWallKeepsItsEdgesNearTheSize) {
  if (!have("gmsh")) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("curved_walls_coarsened_wall");
  std::ofstream("cc.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                          << "Cylinder(2) = {0, 0, 0, 0, 0, 1, 0.1};\n"
                          << "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
                          << "Mesh.CharacteristicLengthMax = 0.052;\n";
  ASSERT_EQ(std::system("gmsh -3 cc.geo -format mesh -o cc.mesh >gmsh.log 2>&1"), 0);
  write_analytic_metric("cc.mesh", "cc.solb", polar2);
  const auto r = run_vardo("-in cc.mesh -met cc.solb -hgrad 1 -out coarse.mesh");
  ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  valid::expect_valid("coarse.mesh");
  const Mesh m = read_mesh("coarse.mesh");
  auto on_wall = [](const std::array<double, 3>& x) { return std::fabs(std::hypot(x[0], x[1]) - 0.1) < 2e-3; };
  double longest = 0.0;
  int wall = 0;
  for (const auto& t : m.tris) {
    if (!on_wall(readers::X(m, t[0])) || !on_wall(readers::X(m, t[1])) || !on_wall(readers::X(m, t[2]))) continue;
    ++wall;
    for (int k = 0; k < 3; ++k) {
      const auto &a = readers::X(m, t[std::size_t(k)]), &b = readers::X(m, t[std::size_t((k + 1) % 3)]);
      const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      longest = std::max(longest, readers::metric_length(polar2({0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])}).data(), e));
    }
  }
  const double worst = worst_mean_ratio(m, polar2);
  std::printf("  %zu tetrahedra, %d wall triangles, longest wall edge %.2f, worst mean ratio %.3f\n", m.tets.size(),
              wall, longest, worst);
  EXPECT_GT(wall, 0);
  EXPECT_LE(longest, 3.5);
  EXPECT_GT(worst, 0.1);
}

// The UGAWG cube-cylinder (the unit cube less the cylinder of radius 0.5 on the z axis, whose wall
// lies inside the thin layer), turned about the z axis (the metric stays the same) and meshed by
// gmsh, adapted once to "polar-1" with -hgrad 1. The wall's short edges around the axis make its
// points go one after another: each removal joined the ball onto a neighbour along the axis, and
// the wall kept axial edges of 3 to 3.8 (0.3 to 0.38 long where the size is 0.1) with the first
// layer's points under them, tetrahedra of 0.04 and 0.096 at the centroid. Every tetrahedron now
// keeps a mean ratio above 0.1. Two runs of a few seconds: the fault needs the cylinder of radius
// 0.5 inside the thin layer, and these two meshes are two of those that showed it.
TEST(CurvedWalls, UgawgCylinderWallKeepsNoLongAxialEdges) {
  if (!have("gmsh")) GTEST_SKIP() << "gmsh is not installed";
  struct Case {
    double turn, size;
  };
  for (const Case c : {Case{37.0, 0.056}, Case{20.0, 0.05}}) {
    readers::InDir dir("curved_walls_ugawg_" + std::to_string(int(c.turn)));
    std::ofstream geo("uc.geo");
    geo << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
        << "Cylinder(2) = {0, 0, 0, 0, 0, 1, 0.5};\n"
        << "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
        << "Rotate {{0, 0, 1}, {0, 0, 0}, " << c.turn * M_PI / 180.0 << "} { Volume{:}; }\n"
        << "Mesh.CharacteristicLengthMax = " << c.size << ";\n";
    geo.close();
    ASSERT_EQ(std::system("gmsh -3 uc.geo -format mesh -o uc.mesh >gmsh.log 2>&1"), 0);
    write_analytic_metric("uc.mesh", "uc.solb", polar1);
    const auto r = run_vardo("-in uc.mesh -met uc.solb -hgrad 1 -out out.mesh");
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    valid::expect_valid("out.mesh");
    const Mesh m = read_mesh("out.mesh");
    const double worst = worst_mean_ratio(m, polar1);
    std::printf("  turned %.0f, facets %.3f: %zu tetrahedra, worst mean ratio %.3f\n", c.turn, c.size, m.tets.size(),
                worst);
    EXPECT_GT(worst, 0.1) << "turned " << c.turn << ", facets " << c.size;
  }
}

namespace {

// A curved wall through the unit cube, for the thin-layer metric normal to it: in its own frame a
// cylinder of radius a, an elliptic cylinder of semi-axes a (along x) and b, or a cone whose radius
// goes from a at z = z0 to b at z = z1, about the axis (cx, cy) along z; `turned`: the frame turned
// by 23 degrees about the x axis, then 31 about the z axis, through the cube's centre.
struct CurvedWall {
  using Shape = curved_wall::Shape;
  Shape shape;
  double cx, cy, a, b, z0, z1;
  bool turned;
};

// The rotation of a turned wall's frame (rows: space from the frame's axes).
std::array<std::array<double, 3>, 3> wall_turn() {
  const double ax = 23.0 * M_PI / 180.0, az = 31.0 * M_PI / 180.0;
  const double cx = std::cos(ax), sx = std::sin(ax), cz = std::cos(az), sz = std::sin(az);
  return {{{cz, -sz * cx, sz * sx}, {sz, cz * cx, -cz * sx}, {0, sx, cx}}};
}

// The distance of q to the wall and the unit normal there (computed as bench_adapt_protocol -walls
// computes its "wall" metric, so that a row's run is the bench's own).
double wall_distance(const CurvedWall& w, const std::array<double, 3>& q, std::array<double, 3>& n) {
  const auto r = wall_turn();
  std::array<double, 3> p = q;
  if (w.turned)
    for (std::size_t i = 0; i < 3; ++i)
      p[i] = 0.5 + r[0][i] * (q[0] - 0.5) + r[1][i] * (q[1] - 0.5) + r[2][i] * (q[2] - 0.5);
  std::array<double, 3> m{};
  const double d = curved_wall::distance(w.shape, w.cx, w.cy, w.a, w.b, w.z0, w.z1, p.data(), m.data());
  n = m;
  if (w.turned)
    for (std::size_t i = 0; i < 3; ++i) n[i] = r[i][0] * m[0] + r[i][1] * m[1] + r[i][2] * m[2];
  return d;
}

// The thin layer normal to the wall: size 0.001 + 2 (0.1 - 0.001) d across it (d the distance to
// it, up to 0.1), 0.1 along it (m11, m12, m22, m13, m23, m33).
std::array<double, 6> wall_layer(const CurvedWall& w, const std::array<double, 3>& p) {
  std::array<double, 3> n{};
  const double d = wall_distance(w, p, n);
  return curved_wall::thin_layer(d, n.data());
}

// The walls of the junction table: the UGAWG cylinder (radius 0.5 on the z axis), the cylinder of
// radius 0.1 on it, and the elliptic bore and the cone frustum through the cube, turned.
constexpr CurvedWall kWideCylinder{CurvedWall::Shape::cylinder, 0.0, 0.0, 0.5, 0.5, 0.0, 1.0, false};
constexpr CurvedWall kThinCylinder{CurvedWall::Shape::cylinder, 0.0, 0.0, 0.1, 0.1, 0.0, 1.0, false};
constexpr CurvedWall kEllipticBore{CurvedWall::Shape::ellipse, 0.5, 0.5, 0.25, 0.18, 0.0, 1.0, true};
constexpr CurvedWall kConeFrustum{CurvedWall::Shape::cone, 0.5, 0.5, 0.25, 0.12, -0.25, 1.25, true};
std::array<double, 6> wide_layer(const std::array<double, 3>& p) { return wall_layer(kWideCylinder, p); }
std::array<double, 6> thin_layer(const std::array<double, 3>& p) { return wall_layer(kThinCylinder, p); }
std::array<double, 6> bore_layer(const std::array<double, 3>& p) { return wall_layer(kEllipticBore, p); }
std::array<double, 6> cone_layer(const std::array<double, 3>& p) { return wall_layer(kConeFrustum, p); }

// The "linear" metric: sizes 0.1 along x and y, 0.001 + 2 (0.1 - 0.001) |z - 0.5| along z.
std::array<double, 6> linear(const std::array<double, 3>& p) {
  const double hz = 0.001 + 2.0 * (0.1 - 0.001) * std::fabs(p[2] - 0.5);
  return {100.0, 0.0, 100.0, 0.0, 0.0, 1.0 / (hz * hz)};
}

}  // namespace

// Where a curved wall meets a flat face, each run adapted once with -hgrad 1 from a gmsh mesh of
// the unit cube less the wall's solid (as bench_adapt_protocol -walls meshes it): cylinders of
// radius 0.1 and 0.5 on the z axis (the model turned about it by 11 degrees, or not), an elliptic
// bore (semi-axes 0.25 and 0.18) and a cone frustum (radius 0.25 to 0.12) turned by 23 degrees
// about the x axis and 31 about the z axis through the cube's centre, their walls meeting the faces
// at 67 to 113 degrees all round. In "linear", whose thin layer z = 0.5 crosses each wall and the
// lines where it meets the flat faces, the wall's edges across the layer are 9 to 16 long in the
// metric; the Delaunay cavities of their points grew along the layer to those lines, split finely
// across it, and every split whose point came within 0.71 of them was refused (on the thin
// cylinder, whose wall lies within 0.8 of its lines, nearly all). In the thin layer normal to the
// wall the unit space of the metric stretched each facet's sag by its aspect ratio, and the cavity
// of every long wall edge was emptied (none split on the bore). The volume laid slivers of 0.005
// to 0.06 on the edges left. Every tetrahedron now keeps a mean ratio above a bound set below the
// least worst element of the row's junction and metric over a sweep of these runs (facets of 0.04
// to 0.065 for the thin cylinder, 0.044 to 0.056 for the others): the thin cylinder at two sizes
// in each metric and turned, the others at one size in each. With the feature filter's refusals
// put back the four linear rows of the thin cylinder fail; with the cavities emptied again the five
// rows of the wall layer and the bore's linear row.
TEST(CurvedWalls, ObliqueJunctionsKeepNoSlivers) {
  if (!have("gmsh")) GTEST_SKIP() << "gmsh is not installed";
  const std::string bore = "Disk(10) = {0.5, 0.5, -0.5, 0.25, 0.18};\nExtrude {0, 0, 2} { Surface{10}; }\n";
  const std::string cone = "Cone(2) = {0.5, 0.5, -0.25, 0, 0, 1.5, 0.25, 0.12};\n";
  const std::string turn = "Rotate {{1, 0, 0}, {0.5, 0.5, 0.5}, 23 * Pi / 180} { Volume{2}; }\n"
                           "Rotate {{0, 0, 1}, {0.5, 0.5, 0.5}, 31 * Pi / 180} { Volume{2}; }\n";
  const std::string thin = "Cylinder(2) = {0, 0, 0, 0, 0, 1, 0.1};\n";
  const std::string wide = "Cylinder(2) = {0, 0, 0, 0, 0, 1, 0.5};\n";
  struct Row {
    const char* name;
    std::string hole;
    double turn, size;  // the model turned about the z axis (degrees), gmsh's facets
    AnalyticMetric metric;
    double bound;
  };
  // Each bound lies below the least worst element of the row's junction and metric over the sweep
  // (in brackets; the build before: its least, and the row's own meshes).
  std::vector<Row> rows = {
      // [0.130; before 0.030, rows 0.030 and 0.063]
      {"thin cylinder, linear", thin, 0.0, 0.05, linear, 0.12},
      {"thin cylinder, linear", thin, 0.0, 0.048, linear, 0.12},
      // [0.143; before 0.005, rows 0.005 and 0.082]
      {"thin cylinder turned, linear", thin, 11.0, 0.065, linear, 0.13},
      {"thin cylinder turned, linear", thin, 11.0, 0.04, linear, 0.13},
      // [0.038; before 0.031, rows 0.031 and 0.034]
      {"thin cylinder, wall layer", thin, 0.0, 0.052, thin_layer, 0.035},
      {"thin cylinder, wall layer", thin, 0.0, 0.04, thin_layer, 0.035},
  };
  // Instrumented, the rows of the thin cylinder alone: the plain build runs the other junctions too.
  if (!vardo_test_sanitized()) {
    const Row more[] = {
        // [0.116; before 0.081, row 0.081]
        {"elliptic bore, linear", bore + turn, 0.0, 0.052, linear, 0.1},
        // [0.109; before 0.019, row 0.019]
        {"elliptic bore, wall layer", bore + turn, 0.0, 0.056, bore_layer, 0.1},
        // [0.084; before 0.084]
        {"cone frustum, linear", cone + turn, 0.0, 0.054, linear, 0.075},
        // [0.060; before 0.041, row 0.041]
        {"cone frustum, wall layer", cone + turn, 0.0, 0.05, cone_layer, 0.055},
        // [0.113 unturned, 0.131 turned; before 0.124 and 0.138]
        {"UGAWG cylinder, linear", wide, 0.0, 0.048, linear, 0.1},
        {"UGAWG cylinder turned, linear", wide, 11.0, 0.05, linear, 0.12},
        // [0.189; before 0.015, row 0.015]
        {"UGAWG cylinder, wall layer", wide, 0.0, 0.048, wide_layer, 0.17},
    };
    rows.insert(rows.end(), std::begin(more), std::end(more));
  }
  for (const Row& c : rows) {
    SCOPED_TRACE(std::string(c.name) + ", facets " + std::to_string(c.size));
    readers::InDir dir("curved_walls_junction");
    std::ofstream geo("j.geo");
    geo << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n" << c.hole
        << "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n";
    if (c.turn != 0.0) geo << "Rotate {{0, 0, 1}, {0, 0, 0}, " << c.turn * M_PI / 180.0 << "} { Volume{:}; }\n";
    geo << "Mesh.CharacteristicLengthMax = " << c.size << ";\n";
    geo.close();
    ASSERT_EQ(std::system("gmsh -3 j.geo -format mesh -o j.mesh >gmsh.log 2>&1"), 0);
    write_analytic_metric("j.mesh", "j.solb", c.metric);
    const auto r = run_vardo("-in j.mesh -met j.solb -hgrad 1 -out out.mesh");
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    valid::expect_valid("out.mesh");
    const Mesh m = read_mesh("out.mesh");
    const double worst = worst_mean_ratio(m, c.metric);
    std::printf("  %s, facets %.3f: %zu tetrahedra, worst mean ratio %.3f\n", c.name, c.size, m.tets.size(), worst);
    EXPECT_GT(worst, c.bound);
  }
}
