// Layers on real walls: walls that meet other boundaries (a cylinder through a box, a face of the
// box itself), the quiet log of a default run, no flat tetrahedron in a layer mesh, and the wall
// distance on a bumpy closed wall against the nearest face found by trying every face.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/patches.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "gmsh_models.hpp"
#include "kernel/layers/am_blfindditw.hpp"
#include "kernel/layers/am_blprism.hpp"

namespace {

using fixtures::patch::PatchMesh;

double dot(const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// Distance from p to segment [a, b].
double to_segment(const double* p, const double* a, const double* b) {
  double e[3], r[3];
  for (int i = 0; i < 3; ++i) e[i] = b[i] - a[i], r[i] = p[i] - a[i];
  const double t = std::clamp(dot(r, e) / dot(e, e), 0.0, 1.0);
  double d2 = 0.0;
  for (int i = 0; i < 3; ++i) d2 += (r[i] - t * e[i]) * (r[i] - t * e[i]);
  return std::sqrt(d2);
}

// Distance from p to triangle (a, b, c): the foot on the plane when it falls inside, else the
// nearest of the three sides.
double to_triangle(const double* p, const double* a, const double* b, const double* c) {
  double u[3], v[3], r[3], n[3];
  for (int i = 0; i < 3; ++i) u[i] = b[i] - a[i], v[i] = c[i] - a[i], r[i] = p[i] - a[i];
  n[0] = u[1] * v[2] - u[2] * v[1], n[1] = u[2] * v[0] - u[0] * v[2], n[2] = u[0] * v[1] - u[1] * v[0];
  const double nn = dot(n, n), h = dot(r, n) / nn;
  double q[3];
  for (int i = 0; i < 3; ++i) q[i] = p[i] - h * n[i];
  const double* x[3] = {a, b, c};
  bool inside = true;
  for (int k = 0; k < 3; ++k) {
    const double *s = x[k], *t = x[(k + 1) % 3];
    double e[3], w[3], m[3];
    for (int i = 0; i < 3; ++i) e[i] = t[i] - s[i], w[i] = q[i] - s[i];
    m[0] = e[1] * w[2] - e[2] * w[1], m[1] = e[2] * w[0] - e[0] * w[2], m[2] = e[0] * w[1] - e[1] * w[0];
    inside = inside && dot(m, n) >= 0.0;
  }
  if (inside) return std::fabs(h) * std::sqrt(nn);
  return std::min({to_segment(p, a, b), to_segment(p, b, c), to_segment(p, c, a)});
}

double signed_volume(const PatchMesh& m, int e) {
  const double* x[4];
  for (int k = 0; k < 4; ++k) x[k] = &m.coord[3 * std::size_t(m.tet(k + 1, e) - 1)];
  double u[3], v[3], w[3];
  for (int i = 0; i < 3; ++i) u[i] = x[1][i] - x[0][i], v[i] = x[2][i] - x[0][i], w[i] = x[3][i] - x[0][i];
  return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0])) /
         6.0;
}

// The cube [0, 1]^3 of n^3 cells with every vertex moved at random by up to `amp` cells, the
// boundary ones too: its walls are bumpy and meet at crooked edges and corners.
PatchMesh bumpy_cube(int n, double amp, unsigned seed) {
  PatchMesh m = fixtures::patch::structured_cube(n);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-amp / n, amp / n);
  for (double& c : m.coord) c += u(rng);
  return m;
}

double length(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The checks on a layer mesh: every tetrahedron of relative volume (volume over the cube of its
// longest edge) at least 1e-12, and the first layer `spacing` thick within 10 % at every point of
// the wall triangles of reference `wall` (its nearest neighbour off the wall, the point the first
// normal placed). Returns the number of wall points.
void expect_no_flat_tetrahedron(const readers::Mesh& m, const std::string& name) {
  EXPECT_FALSE(m.tets.empty()) << name;
  double worst = 1.0;
  for (const auto& t : m.tets) {
    double lmax = 0.0;
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) lmax = std::max(lmax, length(readers::X(m, t[i]), readers::X(m, t[j])));
    worst = std::min(worst, readers::vol6(m, t) / 6.0 / (lmax * lmax * lmax));
  }
  EXPECT_GE(worst, 1e-12) << name;
}

// Valid by the shared check of written meshes, and no tetrahedron flat against its longest edge.
void expect_valid_mesh(const std::string& name) {
  valid::expect_valid(name);
  expect_no_flat_tetrahedron(readers::read_mesh(name), name);
}

int expect_layer_mesh(const std::string& name, int wall, double spacing) {
  const readers::Mesh m = readers::read_mesh(name);
  expect_valid_mesh(name);
  std::set<int> on_wall;
  for (const auto& f : m.tris)
    if (f[3] == wall) on_wall.insert({f[0], f[1], f[2]});
  std::map<int, double> nearest;
  for (const auto& t : m.tets)
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        if (i == j || on_wall.count(t[i]) == 0 || on_wall.count(t[j]) != 0) continue;
        const double l = length(readers::X(m, t[i]), readers::X(m, t[j]));
        auto it = nearest.emplace(t[i], l).first;
        it->second = std::min(it->second, l);
      }
  for (const int p : on_wall) {
    const auto it = nearest.find(p);
    EXPECT_NE(it, nearest.end()) << "wall point " << p << " has no neighbour off the wall";
    if (it == nearest.end()) continue;
    EXPECT_NEAR(it->second, spacing, 0.1 * spacing) << "first layer at wall point " << p << " at "
                                                    << readers::X(m, p)[0] << " " << readers::X(m, p)[1] << " "
                                                    << readers::X(m, p)[2];
  }
  return int(on_wall.size());
}

// The unit cube of 4^3 cells as "box.mesh" with the cells' own size in "box.sol"; returns the
// reference of its face x = 0.
int write_box() {
  fixtures::patch::PatchMesh c = fixtures::patch::structured_cube(4);
  std::ostringstream mesh;
  mesh.precision(17);
  mesh << "MeshVersionFormatted 2\nDimension 3\nVertices\n" << c.np << "\n";
  for (int v = 0; v < c.np; ++v)
    mesh << c.coord[3 * std::size_t(v)] << " " << c.coord[3 * std::size_t(v) + 1] << " " << c.coord[3 * std::size_t(v) + 2]
         << " 0\n";
  mesh << "Tetrahedra\n" << c.ne << "\n";
  for (int e = 1; e <= c.ne; ++e) mesh << c.tet(1, e) << " " << c.tet(2, e) << " " << c.tet(3, e) << " " << c.tet(4, e) << " 1\n";
  mesh << "Triangles\n" << c.nf << "\n";
  for (int f = 0; f < c.nf; ++f)
    mesh << c.bface[4 * std::size_t(f)] << " " << c.bface[4 * std::size_t(f) + 1] << " " << c.bface[4 * std::size_t(f) + 2]
         << " " << c.lfasu[std::size_t(f)] << "\n";
  mesh << "End\n";
  std::ofstream("box.mesh") << mesh.str();
  std::ofstream sol("box.sol");
  sol << "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n" << c.np << "\n1 3\n";
  for (int v = 0; v < c.np; ++v) sol << "16 0 16 0 0 16\n";
  sol << "End\n";
  int wall = 0;
  for (int f = 0; f < c.nf && wall == 0; ++f) {
    bool x0 = true;
    for (int k = 0; k < 3; ++k) x0 = x0 && c.coord[3 * std::size_t(c.bface[4 * std::size_t(f) + k] - 1)] == 0.0;
    if (x0) wall = c.lfasu[std::size_t(f)];
  }
  return wall;
}

// Runs the program on a copy of the bundled cube, "-in cube.mesh <args> -out out.meshb", with
// layers on `wall` at the first spacing `spacing`: it ends with status 0, prints no error, reaches
// layer `last` and writes a valid result; what it printed in `out`. The layer mesh is
// "cube.bl.mesh".
void run_on_bundled_cube(const std::string& args, int wall, double spacing, int last, std::string& out) {
  std::filesystem::copy_file(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh", "cube.mesh",
                             std::filesystem::copy_options::overwrite_existing);
  const fixtures::RunResult r = fixtures::run_vardo("-in cube.mesh " + args + " -bl-surf-ids " + std::to_string(wall) +
                                                    " -bl-initial-spacing " + std::to_string(spacing) + " -out out.meshb");
  out = r.out;
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(capture::has(r.out, "ERROR")) << r.out;
  char layer[40];
  std::snprintf(layer, sizeof layer, "--- (V) Layer%13d", last);
  EXPECT_TRUE(capture::has(r.out, layer)) << r.out;
  expect_valid_mesh("out.meshb");
}

}  // namespace

TEST(LayerWalls, FacesMeetingTheWallBelowAStraightAngleAndPlanarThereBecomeImprints) {
  // the cube's references by their outward normal: which one is x = 0, which x = 1
  auto ref_at = [](const PatchMesh& c, int axis, double value) {
    for (int f = 0; f < c.nf; ++f) {
      bool on = true;
      for (int k = 0; k < 3; ++k) on = on && c.coord[3 * std::size_t(c.bface[4 * std::size_t(f) + k] - 1) + axis] == value;
      if (on) return c.lfasu[std::size_t(f)];
    }
    return 0;
  };
  struct Case {
    const char* what;
    bool bend;     // a vertex of the face y = 0 moved off its plane, away from the wall
    int preset;    // the flag the face y = 0 has on entry
    int expected;  // and on return
  };
  for (const Case& k : {Case{"planar at 90 degrees", false, 0, -1}, Case{"bent near the wall", true, 0, 0},
                        Case{"a wall itself", false, 1, 1}, Case{"named imprint", false, -1, -1}}) {
    SCOPED_TRACE(k.what);
    PatchMesh c = fixtures::patch::structured_cube(3);
    const int wall = ref_at(c, 0, 0.0), far = ref_at(c, 0, 1.0), side = ref_at(c, 1, 0.0);
    ASSERT_GT(wall * far * side, 0);
    if (k.bend) c.coord[3 * std::size_t(PatchMesh::node(3, 1, 0, 1) - 1) + 1] = -0.1;  // out of the cube
    int nref = 0;
    for (const int r : c.lfasu) nref = std::max(nref, r);
    std::vector<int> flag(std::size_t(nref), 0);
    flag[std::size_t(wall - 1)] = 1, flag[std::size_t(side - 1)] = k.preset;
    am_blimprints_(c.nf, c.tris(), Vec1<const int>(c.lfasu.data()), {c.coord.data(), 3}, nref, Vec1<int>(flag.data()));
    EXPECT_EQ(flag[std::size_t(wall - 1)], 1);
    // x = 1 meets no wall unless y = 0 is one
    EXPECT_EQ(flag[std::size_t(far - 1)], k.preset == 1 ? -1 : 0);
    EXPECT_EQ(flag[std::size_t(side - 1)], k.expected);
  }
}

TEST(LayerWalls, ACylinderThroughABoxGetsFullLayersAtItsEndFaces) {
  if (!layer_models::have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("layer_walls_cylinder");
  // the box [0,1]^2 x [0,0.4] less the cylinder of radius 0.15 along z: its side (reference 7) is
  // the wall, its end circles lie on the faces z = 0 and z = 0.4 (references 3 and 5)
  layer_models::gmsh_case(
      "SetFactory(\"OpenCASCADE\");\nBox(1) = {0,0,0, 1,1,0.4};\nCylinder(2) = {0.5,0.5,0, 0,0,0.4, 0.15};\n"
      "BooleanDifference(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };\n"
      "Mesh.CharacteristicLengthMax = 0.08;\nMeshSize{ PointsOf{ Surface{7}; } } = 0.04;\n",
      [](const double* x) { return std::min(0.08, 0.04 + 0.3 * std::max(std::hypot(x[0] - 0.5, x[1] - 0.5) - 0.15, 0.0)); });
  const fixtures::RunResult r = fixtures::run_vardo(
      "-in in.mesh -met in.sol -out out.meshb -bl -bl-surf-ids 7 -bl-initial-spacing 0.005 -bl-max-layer 3");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(capture::has(r.out, "        BL imprints :     3    5")) << r.out;
  int on_ends = 0;
  const readers::Mesh m = readers::read_mesh("in.bl.mesh");
  std::set<int> wall;
  for (const auto& f : m.tris)
    if (f[3] == 7) wall.insert({f[0], f[1], f[2]});
  for (const int p : wall) on_ends += std::fabs(readers::X(m, p)[2]) < 1e-9 || std::fabs(readers::X(m, p)[2] - 0.4) < 1e-9;
  EXPECT_GT(on_ends, 0);
  expect_layer_mesh("in.bl.mesh", 7, 0.005);
  expect_valid_mesh("out.meshb");
}

TEST(LayerWalls, AWallOnTheOuterBoxGrowsItsLayers) {
  readers::InDir dir("layer_walls_outer");
  const int wall = write_box();
  ASSERT_GT(wall, 0);
  // without the first layer's height the run names the option it needs
  const fixtures::RunResult n = fixtures::run_vardo("-in box.mesh -met box.sol -out out.meshb -bl -bl-surf-ids " +
                                                    std::to_string(wall) + " -bl-max-layer 3");
  EXPECT_EQ(n.status, 15) << n.out;
  EXPECT_TRUE(capture::has(n.out, "GIVE -bl-initial-spacing")) << n.out;
  const fixtures::RunResult r = fixtures::run_vardo("-in box.mesh -met box.sol -out out.meshb -bl -bl-surf-ids " + std::to_string(wall) +
                                                    " -bl-initial-spacing 0.01 -bl-max-layer 3");
  ASSERT_NE(r.status, 13) << r.out;
  // a wall on the outer box is no reason to refuse: the run grows the layers (a refusal could not
  // be told from any other line by the wall's one-digit number)
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(capture::has(r.out, "ERROR")) << r.out;
  EXPECT_FALSE(capture::has(r.out, "Inserted :    0")) << r.out;
  EXPECT_GT(expect_layer_mesh("box.bl.mesh", wall, 0.01), 0);
  expect_valid_mesh("out.meshb");
}

TEST(LayerWalls, FacesOfTheBundledCubeGrowTheirDefaultLayersToAValidMesh) {
  // the default number of layers on a face of the outer box, fine enough for the optimisation to
  // fold the interface: its cavities cross layers and re-mesh layer tetrahedra with two interface
  // faces
  readers::InDir dir("layer_walls_cube");
  // instrumented, one face (some five seconds a run); the plain build grows both
  const std::vector<int> walls = vardo_test_sanitized() ? std::vector<int>{5} : std::vector<int>{5, 2};
  for (const int wall : walls) {
    SCOPED_TRACE(wall);
    std::string out;
    run_on_bundled_cube("-hmax 0.07", wall, 0.01, 10, out);
    ASSERT_FALSE(HasFatalFailure());
    // valid, and its first layer at the spacing from every wall point, measured in the file
    EXPECT_GT(expect_layer_mesh("cube.bl.mesh", wall, 0.01), 0);
  }
}

TEST(LayerWalls, LateLayersOnTheBundledCubeGoOnPastCavitiesTheirInterfaceCannotFollow) {
  // at "-hmax 0.037" and a growth of 1.3 the optimisation of the late layers of wall 5 collapses and
  // splits points beside the border of the interface whose cavity the interface cannot be rebuilt
  // around: such a cavity is put back and the layers go on to a valid mesh
  readers::InDir dir("layer_walls_cube_late");
  std::string out;
  run_on_bundled_cube("-hmax 0.037 -bl-max-layer 17 -bl-grow-factor 1.3", 5, 0.01, 17, out);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_GT(expect_layer_mesh("cube.bl.mesh", 5, 0.01), 0);
  EXPECT_FALSE(capture::has(out, "THE LAYERS STOP")) << out;
  EXPECT_TRUE(capture::has(out, "cavities put back")) << out;
}

TEST(LayerWalls, AWallThatGrowsNoLayerIsNamed) {
  readers::InDir dir("layer_walls_bare");
  const int wall = write_box();
  ASSERT_GT(wall, 0);
  const std::string line = "WALL " + std::to_string(wall) + " GROWS NO LAYER";
  // a first layer thicker than the box: every point of the wall is refused
  const fixtures::RunResult r = fixtures::run_vardo("-in box.mesh -met box.sol -out out.meshb -bl -bl-surf-ids " +
                                                    std::to_string(wall) + " -bl-initial-spacing 1.5 -bl-max-layer 3");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(capture::has(r.out, line)) << r.out;
  expect_valid_mesh("out.meshb");
  const fixtures::RunResult g = fixtures::run_vardo("-in box.mesh -met box.sol -out out.meshb -bl -bl-surf-ids " +
                                                    std::to_string(wall) + " -bl-initial-spacing 0.01 -bl-max-layer 3");
  ASSERT_EQ(g.status, 0) << g.out;
  EXPECT_FALSE(capture::has(g.out, "GROWS NO LAYER")) << g.out;
  expect_valid_mesh("out.meshb");
}

TEST(LayerWalls, ADefaultRunOnASphereInABoxIsQuiet) {
  if (!layer_models::have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("layer_walls_sphere");
  layer_models::gmsh_case(layer_models::kSphereInBox, layer_models::sphere_in_box_size);
  const std::set<std::string> inputs = {"in.geo", "in.mesh", "in.sol", "gmsh.log"};
  const fixtures::RunResult r = fixtures::run_vardo(
      "-in in.mesh -met in.sol -out out.meshb -bl -bl-surf-ids 2 -bl-initial-spacing 0.005 -bl-max-layer 8");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_LT(std::count(r.out.begin(), r.out.end(), '\n'), 2000);
  EXPECT_FALSE(capture::has(r.out, "ERROR")) << r.out;
  EXPECT_FALSE(capture::has(r.out, "TOFIX")) << r.out;
  // the result, the layer mesh and the two statistics files, nothing else
  std::set<std::string> made;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (inputs.count(e.path().filename().string()) == 0) made.insert(e.path().filename().string());
  EXPECT_EQ(made, (std::set<std::string>{"out.meshb", "out.solb", "in.bl.mesh", "blstats.dat", "stats-extrudelay.dat"}));
  expect_valid_mesh("in.bl.mesh");
  expect_valid_mesh("out.meshb");
}

TEST(LayerWalls, ADefaultLengthRunOnASphereInABoxEndsWithAValidMesh) {
  // Left to their default number the layers grow until they meet the box, and the optimisation of
  // the late layers splits interface edges whose two faces belong to different layers and re-meshes
  // cavities whose interface patch cannot be rebuilt: the run must still end with its meshes.
  if (!layer_models::have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("layer_walls_sphere_default");
  layer_models::gmsh_case(layer_models::kSphereInBox, layer_models::sphere_in_box_size);
  const fixtures::RunResult r =
      fixtures::run_vardo("-in in.mesh -met in.sol -out out.meshb -bl -bl-surf-ids 2 -bl-initial-spacing 0.005");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(capture::has(r.out, "ERROR")) << r.out;
  EXPECT_TRUE(capture::has(r.out, "--- (V) Layer            9")) << r.out;  // beyond the quiet run's eight
  // the layers end after the first one whose insertion placed no point, not at the hundredth: its
  // front empty, frozen, or its points refused (a front of no point was said to have placed "NONE
  // OF ITS 0 POINTS")
  EXPECT_TRUE(capture::has(r.out, " LAYERS ASKED BUILT, HEIGHT ")) << r.out;
  EXPECT_TRUE(capture::has(r.out, " IS EMPTY; ") || capture::has(r.out, " PROPOSED NO POINT: ") ||
              capture::has(r.out, " POINTS: "))
      << r.out;
  EXPECT_FALSE(capture::has(r.out, " OF ITS 0 POINTS")) << r.out;
  EXPECT_FALSE(capture::has(r.out, "--- (V) Layer          100")) << r.out;
  for (const char* name : {"in.bl.mesh", "out.meshb"}) expect_valid_mesh(name);
}

TEST(LayerWalls, WallDistancesAreTheNearestFaceOnABumpyCube) {
  for (const unsigned seed : {1u, 7u, 23u}) {
    SCOPED_TRACE(seed);
    PatchMesh m = bumpy_cube(8, 0.15, seed);
    for (int e = 1; e <= m.ne; ++e) ASSERT_GT(signed_volume(m, e), 0.0) << e;
    // the whole boundary is the wall
    std::vector<int> wall;
    for (int f = 1; f <= m.nf; ++f) {
      wall.insert(wall.end(), m.bface.begin() + 4 * (f - 1), m.bface.begin() + 4 * (f - 1) + 3);
      wall.push_back(f);
    }
    const std::size_t np = std::size_t(m.np);
    std::vector<int> bconi, lfstart(np), nearest(np), status(np);
    std::vector<double> dist(np), shape(3 * np);
    const std::string out = capture::output_of([&] {
      blfindditw_(m.np, m.ne, m.tets(), {m.coord.data(), 3}, 0, {bconi.data(), 6}, m.nf, {wall.data(), 4},
                  Vec1<int>(lfstart.data()), Vec1<int>(nearest.data()), Vec1<double>(dist.data()), {shape.data(), 3},
                  Vec1<int>(status.data()));
    });
    auto x = [&](int v) { return &m.coord[3 * std::size_t(v - 1)]; };
    int checked = 0;
    for (int p = 1; p <= m.np; ++p) {
      double best = 1e300;
      for (int f = 1; f <= m.nf; ++f)
        best = std::min(best, to_triangle(x(p), x(wall[4 * std::size_t(f - 1)]), x(wall[4 * std::size_t(f - 1) + 1]),
                                          x(wall[4 * std::size_t(f - 1) + 2])));
      EXPECT_NEAR(dist[std::size_t(p - 1)], best, 1e-12) << "point " << p;
      // the foot the shape functions give on the nearest face lies at that distance
      const int f = nearest[std::size_t(p - 1)];
      ASSERT_GE(f, 1);
      ASSERT_LE(f, m.nf);
      double q[3] = {0, 0, 0}, w = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double s = shape[3 * std::size_t(p - 1) + std::size_t(k)];
        EXPECT_GE(s, -1e-12);
        w += s;
        for (int c = 0; c < 3; ++c) q[c] += s * x(wall[4 * std::size_t(f - 1) + std::size_t(k)])[c];
      }
      EXPECT_NEAR(w, 1.0, 1e-12);
      double d2 = 0.0;
      for (int c = 0; c < 3; ++c) d2 += (q[c] - x(p)[c]) * (q[c] - x(p)[c]);
      EXPECT_NEAR(std::sqrt(d2), best, 1e-12) << "point " << p;
      checked += best > 0.0;
    }
    EXPECT_GT(checked, 0);
  }
}
