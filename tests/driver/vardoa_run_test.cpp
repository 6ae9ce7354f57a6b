// Runs whose status and files a calling script can trust: a metric the memory unit cannot hold is
// refused before any remeshing, with the estimate, the capacity and the option that raises it; a
// run whose stages stopped for lack of room writes what it made and ends with the memory code; a
// solution field gives the same mesh at every scale; and surface-only and planar runs swap their
// boundary faces without a volume shell, printing no error.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "fixtures/surf.hpp"
#include "kernel/adapt/am_lpadap.hpp"
#include "meshio/gmflib.hpp"

using fixtures::run_vardo;
using readers::Mesh;
using readers::read_mesh;
using readers::result_name;

namespace {

// The unit cube cut into n^3 cells of 6 tetrahedra (6 n^3 tetrahedra), written to `name`.
fixtures::TetMesh unit_cube(const std::string& name, int n) {
  fixtures::TetMesh m = fixtures::cube(n);
  for (double& c : m.coord) c /= n;
  EXPECT_TRUE(fixtures::write_mesh(name, m));
  return m;
}

// One metric tensor (file order m11 m12 m22 m13 m23 m33) at every vertex.
void uniform_metric(const std::string& name, int np, double m) {
  readers::write_sol(name, 2, 3, {3}, std::vector<std::vector<double>>(std::size_t(np), {m, 0, m, 0, 0, m}));
}

// One scalar per vertex.
void scalar_field(const std::string& name, const fixtures::TetMesh& m, const std::function<double(const double*)>& f) {
  std::vector<std::vector<double>> lines;
  for (int i = 0; i < m.np; ++i) lines.push_back({f(&m.coord[3 * std::size_t(i)])});
  readers::write_sol(name, 2, 3, {1}, lines);
}

// A run and how long it took, in seconds.
struct Timed {
  fixtures::RunResult r;
  double seconds;
};
Timed timed_run(const std::string& args) {
  const auto t0 = std::chrono::steady_clock::now();
  Timed t{run_vardo(args), 0.0};
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return t;
}

std::string tail(const std::string& s) { return s.substr(s.size() > 3000 ? s.size() - 3000 : 0); }

// The last non-blank line a run printed before the closing lines of its exit code.
std::string last_run_line(const std::string& out) {
  const auto end = out.find("\n  ## FATAL ERROR: VARDOA:");
  const std::string head = out.substr(0, end);
  auto stop = head.find_last_not_of(" \n");
  if (stop == std::string::npos) return {};
  const auto start = head.rfind('\n', stop);
  return head.substr(start == std::string::npos ? 0 : start + 1, stop + 1 - (start == std::string::npos ? 0 : start + 1));
}

}  // namespace

// A metric that asks for far more vertices than the memory unit holds ends at once with the memory
// code and a line giving the estimate, the capacity and the options that raise it; nothing is
// written. The same cube with a metric the unit holds adapts as usual.
TEST(SoundRun, AbsurdSizeIsRefusedBeforeRemeshing) {
  readers::InDir dir("sound_absurd");
  const fixtures::TetMesh m = unit_cube("cube.mesh", 12);  // 10,368 tetrahedra
  ASSERT_GE(m.ne, 10000);
  uniform_metric("huge.sol", m.np, 1e30);
  uniform_metric("fine.sol", m.np, 1.0 / (0.1 * 0.1));
  struct Case {
    const char* args;
    bool refused;
  };
  for (const Case& c : {Case{"-hmax 1e-6", true}, Case{"-met huge.sol", true}, Case{"-met fine.sol", false}}) {
    SCOPED_TRACE(c.args);
    std::remove("cube.o.meshb");
    const Timed t = timed_run(std::string("-in cube -imem 1 -out cube.o ") + c.args);
    if (!c.refused) {
      EXPECT_EQ(t.r.status, 0) << tail(t.r.out);
      // The estimate errs low: the adapted cube has more vertices than the density (1 / 0.1^3) gives.
      const double made = double(read_mesh(result_name("cube.o")).xyz.size());
      EXPECT_LT(kVerticesPerVolumeUnit * 1000.0, made);
      EXPECT_GT(2.0 * kVerticesPerVolumeUnit * 1000.0, 0.5 * made);
      valid::expect_valid(result_name("cube.o"));
      continue;
    }
    EXPECT_EQ(t.r.status, 5) << tail(t.r.out);
    EXPECT_LT(t.seconds, 30.0);
    const auto at = t.r.out.find("  ## ERROR: VARDO.A: THE METRIC ASKS FOR ABOUT ");
    ASSERT_NE(at, std::string::npos) << tail(t.r.out);
    const std::string line = t.r.out.substr(at, t.r.out.find('\n', at) - at);
    EXPECT_NE(line.find(" VERTICES, THE MEMORY UNIT HOLDS 100000 "), std::string::npos) << line;
    EXPECT_NE(line.find("-gmem"), std::string::npos) << line;
    EXPECT_NE(t.r.out.find("  USE -imem OR -gmem OPTION TO INCREASE INITIAL MEMORY "), std::string::npos);
    EXPECT_EQ(t.r.out.find("|         VOLUME MESH ADAPTATION        |"), std::string::npos);
    EXPECT_EQ(t.r.out.find("|         SURFACE MESH ADAPTATION       |"), std::string::npos);
    EXPECT_EQ(readers::read_kwd(result_name("cube.o"), GmfVertices).count, -1);
  }
}

namespace {

// The unit sphere of 20 * 4^levels triangles, or the unit square of 2 n^2 triangles in the plane
// z = 0, written as a mesh without tetrahedra.
fixtures::TetMesh surface_mesh(const std::string& name, bool sphere, int size) {
  fixtures::TetMesh m;
  if (sphere) {
    fixtures::SurfDB db;
    fixtures::sphere_surface(db, size);
    for (int i = 0; i < db.np; ++i) m.add_vertex(db.coord[3 * std::size_t(i)], db.coord[3 * std::size_t(i) + 1],
                                                 db.coord[3 * std::size_t(i) + 2]);
    for (int f = 0; f < db.nf; ++f)
      m.add_tri(db.bface[4 * std::size_t(f)], db.bface[4 * std::size_t(f) + 1], db.bface[4 * std::size_t(f) + 2]);
  } else {
    for (int j = 0; j <= size; ++j)
      for (int i = 0; i <= size; ++i) m.add_vertex(double(i) / size, double(j) / size, 0.0);
    auto v = [&](int i, int j) { return 1 + i + (size + 1) * j; };
    for (int j = 0; j < size; ++j)
      for (int i = 0; i < size; ++i) {
        m.add_tri(v(i, j), v(i + 1, j), v(i + 1, j + 1));
        m.add_tri(v(i, j), v(i + 1, j + 1), v(i, j + 1));
      }
  }
  EXPECT_TRUE(fixtures::write_mesh(name, m));
  return m;
}

// The shape quality of a triangle, 1 for an equilateral one: 4 sqrt(3) area / (sum of squared sides).
double shape(const Mesh& m, const std::array<int, 4>& t) {
  const auto &a = readers::X(m, t[0]), &b = readers::X(m, t[1]), &c = readers::X(m, t[2]);
  double u[3], v[3], w[3];
  for (int k = 0; k < 3; ++k) u[k] = b[k] - a[k], v[k] = c[k] - a[k], w[k] = c[k] - b[k];
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double area = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  double s = 0;
  for (int k = 0; k < 3; ++k) s += u[k] * u[k] + v[k] * v[k] + w[k] * w[k];
  return s > 0 ? 4.0 * std::sqrt(3.0) * area / s : 0.0;
}

}  // namespace

// The metric of a solution field normalised to a complexity does not depend on the field's scale.
// A smooth field times 2^-332 or 2^332 (about 1e-100 and 1e100) and a step from 0 to 1e300 give the
// very file of the field at scale 1 (the field is taken at its largest magnitude 1, exactly for these
// scales); times 1e-100 or 1e100 the values differ from it in their last bits, which the remeshing
// may follow, so the mesh is the same up to a few vertices.
TEST(SoundRun, SolutionOfAnyScaleGivesTheSameMesh) {
  readers::InDir dir("sound_scale");
  const fixtures::TetMesh m = unit_cube("cube.mesh", 6);
  auto bump = [](const double* x) {
    return std::exp(-8.0 * ((x[0] - 0.3) * (x[0] - 0.3) + (x[1] - 0.6) * (x[1] - 0.6) + (x[2] - 0.4) * (x[2] - 0.4)));
  };
  auto step = [](const double* x) { return x[0] + 0.3 * x[1] < 0.55 ? 0.0 : 1.0; };
  struct Case {
    const char* name;
    std::function<double(const double*)> f;
    double scale;
    bool exact;  // the same file as at scale 1
  };
  const Case cases[] = {{"bump", bump, 1.0, true},         {"bump", bump, 0x1p-332, true},
                        {"bump", bump, 0x1p332, true},     {"bump", bump, 1e-100, false},
                        {"bump", bump, 1e100, false},      {"step", step, 1.0, true},
                        {"step", step, 1e300, true}};
  std::map<std::string, std::pair<Mesh, std::string>> first;
  // (a third of the complexity under the sanitizers, for the time of the seven runs)
  const std::string complexity = vardo_test_sanitized() ? "500" : "1500";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " times " + std::to_string(c.scale));
    scalar_field("f.sol", m, [&](const double* x) { return c.scale * c.f(x); });
    const auto r = run_vardo("-in cube -sol f.sol -p 2 -c " + complexity + " -imem 1 -out s.o");
    ASSERT_EQ(r.status, 0) << tail(r.out);
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << tail(r.out);
    EXPECT_EQ(r.out.find("Constant or linear field"), std::string::npos);
    const Mesh out = read_mesh(result_name("s.o"));
    readers::expect_valid_volume(out, 1.0);
    const auto seen = first.find(c.name);
    if (seen == first.end()) {
      EXPECT_GT(out.xyz.size(), std::size_t(2 * m.np));  // the field drives a real adaptation
      first.emplace(c.name, std::make_pair(out, fixtures::slurp(result_name("s.o"))));
      continue;
    }
    const Mesh& ref = seen->second.first;
    if (c.exact) {
      EXPECT_TRUE(fixtures::slurp(result_name("s.o")) == seen->second.second);
    } else {
      EXPECT_NEAR(double(out.xyz.size()), double(ref.xyz.size()), 0.02 * double(ref.xyz.size()));
      EXPECT_NEAR(double(out.tets.size()), double(ref.tets.size()), 0.02 * double(ref.tets.size()));
    }
  }
}

// A surface-only mesh (a sphere) and a planar one (a square) swap their boundary faces through the
// cavity operator without a volume shell: no error line, and surface triangles at least as good as
// before the swaps were done this way.
TEST(SoundRun, SurfaceOnlyAndPlanarRunsSwapWithoutErrors) {
  readers::InDir dir("sound_surface");
  struct Case {
    const char* what;
    bool sphere;
    int size;
    const char* args;
    double worst, mean;  // the shape figures the run reached before
  };
  // Before, the sphere reached 0.463 and 0.889, the square 0.737 and 0.863, after hundreds of errors.
  const Case cases[] = {{"sphere", true, 2, "-hmax 0.2", 0.46, 0.88}, {"square", false, 8, "-hmax 0.05", 0.73, 0.86}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    surface_mesh("s.mesh", c.sphere, c.size);
    const auto r = run_vardo(std::string("-in s -imem 1 -out s.o ") + c.args);
    ASSERT_EQ(r.status, 0) << tail(r.out);
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << capture::count_of(r.out, "ERROR") << tail(r.out);
    EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
    const Mesh out = read_mesh(result_name("s.o"));
    ASSERT_GT(out.tris.size(), 100u);
    EXPECT_TRUE(out.tets.empty());
    valid::expect_valid(result_name("s.o"));  // the sphere closed, the square counter-clockwise
    double worst = 1, mean = 0;
    for (const auto& t : out.tris) {
      const double q = shape(out, t);
      worst = std::min(worst, q);
      mean += q / double(out.tris.size());
    }
    EXPECT_GE(worst, c.worst);
    EXPECT_GE(mean, c.mean);
  }
}

// A stage that stops for lack of room writes what it made, and the run ends with the memory code
// and a last line saying the result is incomplete: a sphere refined past the 40,000 triangles of
// the smallest memory unit of a surface mesh, whose metric the estimate before remeshing lets pass.
TEST(SoundRun, CapacityStopWritesTheMeshAndEndsWithTheMemoryCode) {
  readers::InDir dir("sound_capacity");
  surface_mesh("s.mesh", true, 2);
  const auto r = run_vardo("-in s -imem 1 -out s.o -hmax 0.027");
  EXPECT_EQ(r.status, 5) << tail(r.out);
  EXPECT_EQ(r.out.find("THE METRIC ASKS FOR ABOUT"), std::string::npos);
  EXPECT_NE(last_run_line(r.out).find("  ## ERROR: VARDO.A: THE RESULT IS INCOMPLETE: "), std::string::npos)
      << last_run_line(r.out);
  EXPECT_NE(r.out.find("  USE -imem OR -gmem OPTION TO INCREASE INITIAL MEMORY "), std::string::npos);
  const Mesh out = read_mesh(result_name("s.o"));
  EXPECT_GT(out.tris.size(), 10000u);
  EXPECT_LE(out.xyz.size(), 20000u);
  valid::expect_valid(result_name("s.o"));  // incomplete, but a sound closed surface
  EXPECT_EQ(readers::read_kwd("s.o.sol", GmfSolAtVertices).count, std::int64_t(out.xyz.size()));
}
