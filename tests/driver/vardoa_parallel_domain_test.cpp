// The domain split writes one conformal mesh of the input's domain: runs of the program on unit
// cubes, turned boxes and boxes with inclusions made by gmsh, the split's output measured against
// the serial one's. Every run works in a fresh directory of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/meshes.hpp"
#include "meshio/gmflib.hpp"

namespace {

using fixtures::have_gmsh;

// An isotropic size a + b x at every vertex of mesh `in`, as the metric file `out`.
void write_graded_size(const std::string& in, const std::string& out, double a, double b) {
  std::vector<std::vector<double>> lines;
  for (const auto& x : readers::read_kwd(in, GmfVertices).reals) lines.push_back({a + b * x[0]});
  readers::write_sol(out, 2, 3, {GmfSca}, lines);
}

// A sorted triple of vertices: the key of a face.
using Face = std::array<int, 3>;
Face face_of(int a, int b, int c) {
  Face f{a, b, c};
  std::sort(f.begin(), f.end());
  return f;
}

// What the checks of a run's output measure.
struct Domain {
  // tetrahedron faces on one tetrahedron that lie on no triangle, or whose triangle is not on the
  // cube's boundary; faces on three tetrahedra or more
  int open = 0, torn = 0, crowded = 0;
  // triangles between two tetrahedra (`inner`), those of them between two tetrahedra of one
  // reference, and faces between two tetrahedra of different references without a triangle
  int inner = 0, sameSides = 0, bare = 0;
  std::map<int, double> innerArea;  // by reference, of the triangles between two tetrahedra
  std::size_t corners = 0, edges = 0;
};

bool on_cube_face(const readers::Mesh& m, const std::array<int, 4>& t) {
  for (std::size_t k = 0; k < 3; ++k)
    for (const double side : {0.0, 1.0}) {
      bool all = true;
      for (int j = 0; j < 3; ++j) all = all && std::fabs(readers::X(m, t[std::size_t(j)])[k] - side) < 1e-12;
      if (all) return true;
    }
  return false;
}

Domain measure_domain(const std::string& name) {
  Domain d;
  const readers::Mesh m = readers::read_mesh(name);
  const readers::Kwd tk = readers::read_kwd(name, GmfTetrahedra);
  std::map<Face, std::vector<int>> faces;  // the tetrahedra at each face
  static constexpr int kFace[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
  for (std::size_t e = 0; e < m.tets.size(); ++e)
    for (const auto& f : kFace)
      faces[face_of(m.tets[e][std::size_t(f[0])], m.tets[e][std::size_t(f[1])], m.tets[e][std::size_t(f[2])])].push_back(
          int(tk.ints[e][4]));
  std::set<Face> triangles;
  for (const auto& t : m.tris) {
    const Face f = face_of(t[0], t[1], t[2]);
    triangles.insert(f);
    const auto it = faces.find(f);
    if (it == faces.end() || it->second.size() != 2) {
      d.torn += it != faces.end() && !on_cube_face(m, t);
      continue;
    }
    ++d.inner;
    d.sameSides += it->second[0] == it->second[1];
    const auto &a = readers::X(m, t[0]), &b = readers::X(m, t[1]), &c = readers::X(m, t[2]);
    double u[3], v[3];
    for (std::size_t k = 0; k < 3; ++k) u[k] = b[k] - a[k], v[k] = c[k] - a[k];
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    d.innerArea[t[3]] += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  }
  for (const auto& [f, refs] : faces) {
    d.crowded += refs.size() > 2;
    if (refs.size() == 1 && !triangles.count(f)) ++d.open;
    if (refs.size() == 2 && refs[0] != refs[1] && !triangles.count(f)) ++d.bare;
  }
  d.corners = m.corners.size();
  d.edges = m.edges.size();
  return d;
}

// The split's output against the serial one's: one conformal mesh of the cube, the surfaces between
// materials those of the serial output (triangles between two tetrahedra of two references, with
// the serial output's references, each surface's area within 1 %), and the serial output's
// numbers of corners and line edges.
void expect_same_domain(const Domain& serial, const Domain& split) {
  EXPECT_EQ(split.open, 0);
  EXPECT_EQ(split.torn, 0) << "triangles of a surface between materials on one tetrahedron";
  EXPECT_EQ(split.crowded, 0);
  EXPECT_EQ(split.bare, 0);
  EXPECT_EQ(split.sameSides, 0);
  EXPECT_GT(split.inner, 0);
  ASSERT_EQ(split.innerArea.size(), serial.innerArea.size());
  for (const auto& [ref, area] : serial.innerArea) {
    ASSERT_TRUE(split.innerArea.count(ref)) << "surface " << ref;
    EXPECT_NEAR(split.innerArea.at(ref), area, 0.01 * area) << "surface " << ref;
  }
  EXPECT_EQ(split.corners, serial.corners);
  // (a line crossing the cuts between pieces is remeshed in stretches between frozen vertices: its
  // edges may be one or two more or fewer than the serial run's)
  EXPECT_NEAR(double(split.edges), double(serial.edges), std::max(2.0, 0.01 * double(serial.edges)));
}

// Two boxes sharing the face z = 0.5, a ball and a torus inside a box, each of two domains, with
// the "-hmax" and the graded metric (sizes a + b x) they are adapted to.
struct MaterialsInput {
  const char* name;
  const char* geo;
  double hmax, a, b;
};
const MaterialsInput kMaterials[] = {
    {"boxes", "Box(1) = {0,0,0,1,1,0.5};\nBox(2) = {0,0,0.5,1,1,0.5};\nBooleanFragments{ Volume{1,2}; Delete; }{}\n",
     0.08, 0.07, 0.02},
    {"ball",
     "Box(1) = {0,0,0,1,1,1};\nSphere(2) = {0.5,0.5,0.5,0.25};\n"
     "BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n",
     0.07, 0.06, 0.04},
    {"torus",
     "Box(1) = {0,0,0,1,1,1};\nTorus(2) = {0.5,0.5,0.5,0.28,0.1};\n"
     "BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n",
     0.075, 0.07, 0.04},
};

void PrintTo(const MaterialsInput& in, std::ostream* os) { *os << in.name; }

class SplitKeepsTheDomainOfMaterials : public testing::TestWithParam<MaterialsInput> {};

TEST_P(SplitKeepsTheDomainOfMaterials, SurfacesBetweenMaterialsAreMeshedOnce) {
  // Each input adapted to its "-hmax" and to its metric at 2, 4 and 8 workers. A worker remeshed
  // its side of a surface between materials alone as a boundary: the split's output had two copies
  // of it, each on one tetrahedron, a crack the serial output does not have. The boxes' serial run
  // stopped (code 13) on the metric: the lines where their shared face meets the sides, edges of
  // three triangles that the input's edges had typed as lines, were split as edges of two.
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  const MaterialsInput& in = GetParam();
  const std::vector<int> workers = vardo_test_sanitized() ? std::vector<int>{2, 8} : std::vector<int>{2, 4, 8};
  readers::InDir dir(std::string("split_materials_") + in.name);
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(fixtures::gmsh_volume(in.name, in.geo, 0.1)) << in.name;
  const std::string mesh = std::string(in.name) + ".mesh", sol = std::string(in.name) + ".sol";
  write_graded_size(mesh, sol, in.a, in.b);
  char hmax[32];
  std::snprintf(hmax, sizeof hmax, "%g", in.hmax);
  for (const std::string& size : {std::string("-hmax ") + hmax, "-met " + sol}) {
    const std::string base = "-in " + mesh + " " + size;
    SCOPED_TRACE(base);
    const fixtures::RunResult serial = fixtures::run_vardo(base + " -out serial.meshb");
    ASSERT_EQ(serial.status, 0) << serial.out.substr(serial.out.size() > 3000 ? serial.out.size() - 3000 : 0);
    const Domain reference = measure_domain("serial.meshb");
    ASSERT_EQ(reference.torn + reference.open + reference.bare + reference.sameSides, 0);
    for (const int p : workers) {
      SCOPED_TRACE(std::to_string(p) + " workers");
      const std::string n = std::to_string(p);
      const fixtures::RunResult r = fixtures::run_vardo(base + " -out split.meshb -parallel -npart " + n + " -nproc " + n);
      ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
      readers::expect_valid_volume(readers::read_mesh("split.meshb"), 1.0);
      expect_same_domain(reference, measure_domain("split.meshb"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, SplitKeepsTheDomainOfMaterials, testing::ValuesIn(kMaterials),
                         [](const testing::TestParamInfo<MaterialsInput>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The gmsh cube of "cube.mesh" with every triangle's reference set to 1 and no edges, as
// "one.mesh": a boundary whose sides and corners only their angles give.
bool write_one_reference(const std::string& in, const std::string& out) {
  std::ifstream is(in);
  std::ofstream os(out);
  std::string word;
  while (is >> word) {
    if (word == "Triangles" || word == "Edges") {
      std::size_t n = 0;
      is >> n;
      const bool tri = word == "Triangles";
      if (tri) os << "Triangles\n" << n << "\n";
      for (std::size_t i = 0; i < n; ++i) {
        long a = 0, b = 0, c = 0, r = 0;
        if (tri) {
          is >> a >> b >> c >> r;
          os << a << " " << b << " " << c << " 1\n";
        } else {
          is >> a >> b >> r;
        }
      }
      continue;
    }
    os << word << (word == "End" ? "\n" : " ");
    if (word == "Dimension" || word == "MeshVersionFormatted") {
      is >> word;
      os << word << "\n";
    }
  }
  return bool(os);
}

TEST(SplitKeepsTheDomain, OneReferenceKeepsItsSidesAndCorners) {
  // A cube whose triangles all carry one reference, coarsened to the "linear" metric: the serial
  // run finds its twelve sides and eight corners by angle and writes them as edges and corners.
  // The split read its input with the detection off, and its output had no edge and no corner.
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("split_one_reference");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(fixtures::gmsh_volume("cube", "Box(1) = {0,0,0,1,1,1};\n", 0.08));
  ASSERT_TRUE(write_one_reference("cube.mesh", "one.mesh"));
  std::vector<std::vector<double>> lines;
  for (const auto& x : readers::read_kwd("one.mesh", GmfVertices).reals) {
    const double hx = 0.1, hz = 0.001 + 2 * (0.1 - 0.001) * std::fabs(x[2] - 0.5);
    lines.push_back({1 / (hx * hx), 0, 1 / (hx * hx), 0, 0, 1 / (hz * hz)});
  }
  readers::write_sol("one.solb", 2, 3, {GmfSymMat}, lines);
  for (const auto& t : readers::read_mesh("one.mesh").tris) ASSERT_EQ(t[3], 1);
  const fixtures::RunResult serial = fixtures::run_vardo("-in one.mesh -met one.solb -out serial.meshb");
  ASSERT_EQ(serial.status, 0) << serial.out.substr(serial.out.size() > 3000 ? serial.out.size() - 3000 : 0);
  const readers::Mesh s = readers::read_mesh("serial.meshb");
  ASSERT_EQ(s.corners.size(), 8u);
  ASSERT_GE(s.edges.size(), 12u * 10u);
  const std::vector<int> workers = vardo_test_sanitized() ? std::vector<int>{3} : std::vector<int>{2, 3, 4};
  for (const int p : workers) {
    SCOPED_TRACE(std::to_string(p) + " workers");
    const std::string n = std::to_string(p);
    const fixtures::RunResult r =
        fixtures::run_vardo("-in one.mesh -met one.solb -out split.meshb -parallel -npart " + n + " -nproc " + n);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
    const readers::Mesh m = readers::read_mesh("split.meshb");
    readers::expect_valid_volume(m, 1.0, 1e-6);
    // the corners of the cube, and the sides as the serial run's edges
    std::set<std::array<double, 3>> corners;
    for (const int c : m.corners) corners.insert(readers::X(m, c));
    EXPECT_EQ(corners.size(), 8u);
    for (const auto& c : corners)
      for (const double x : c)
        EXPECT_TRUE(std::fabs(x) < 1e-9 || std::fabs(x - 1) < 1e-9) << "a corner at " << c[0] << " " << c[1] << " " << c[2];
    EXPECT_NEAR(double(m.edges.size()), double(s.edges.size()), std::max(2.0, 0.01 * double(s.edges.size())));
    double length = 0;
    for (const auto& e : m.edges) {
      const auto &a = readers::X(m, e[0]), &b = readers::X(m, e[1]);
      int sides = 0;
      for (std::size_t k = 0; k < 3; ++k)
        for (const double side : {0.0, 1.0}) sides += std::fabs(a[k] - side) < 1e-9 && std::fabs(b[k] - side) < 1e-9;
      EXPECT_GE(sides, 2) << "an edge off the cube's sides";
      length += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    }
    EXPECT_NEAR(length, 12.0, 1e-6);
  }
}

}  // namespace

namespace {

// The names of the working directory that begin with "split." or "domain.".
std::set<std::string> split_files() {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (const std::string n = e.path().filename().string(); n.rfind("split.", 0) == 0 || n.rfind("domain.", 0) == 0)
      out.insert(n);
  return out;
}

TEST(SplitKeepsTheDomain, ARunThatCannotMakeItsResultLeavesTheOlderOne) {
  // An older result stands under the output's name. A surface mesh alone (no tetrahedron) went
  // through the split with status 0 and an empty mesh written over it; a link planted under a
  // piece's name was written through (the piece landed in the file it leads to, the link was then
  // removed), and a file of the user's under a log's name was written over and removed.
  readers::InDir dir("split_refusals");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(fixtures::write_mesh("cube.mesh", fixtures::cube(6)));
  {
    std::ifstream is("cube.mesh");
    std::ofstream os("surface.mesh");
    std::string word;
    while (is >> word) {
      if (word == "Tetrahedra") {
        std::size_t n = 0;
        is >> n;
        for (std::size_t i = 0; i < 5 * n; ++i) is >> word;
        continue;
      }
      os << word << "\n";
    }
  }
  ASSERT_TRUE(readers::read_kwd("surface.mesh", GmfTetrahedra).count == 0);
  ASSERT_GT(readers::read_kwd("surface.mesh", GmfTriangles).count, 0);
  const fixtures::RunResult older = fixtures::run_vardo("-in cube.mesh -hmax 0.9 -out result.meshb");
  ASSERT_EQ(older.status, 0) << older.out;
  const std::string mesh = readers::slurp("result.meshb"), sol = readers::slurp("result.solb");
  ASSERT_FALSE(mesh.empty());
  auto expect_older_result = [&] {
    EXPECT_EQ(readers::slurp("result.meshb"), mesh) << "the older mesh was written over";
    EXPECT_EQ(readers::slurp("result.solb"), sol) << "the older metric was written over";
  };
  const std::string split = " -hmax 0.9 -out result.meshb -parallel -npart 2 -nproc 2";
  {
    SCOPED_TRACE("a surface mesh alone");
    const fixtures::RunResult r = fixtures::run_vardo("-in surface.mesh" + split);
    EXPECT_EQ(r.status, 15) << r.out << r.err;
    EXPECT_NE(r.out.find("THE DOMAIN SPLIT CUTS TETRAHEDRA AND surface.mesh HOLDS NONE"), std::string::npos) << r.out;
    expect_older_result();
    EXPECT_TRUE(split_files().empty());
  }
  // Under the names the split makes for itself: links to the user's files, a file and a pipe of
  // the user's.
  {
    std::ofstream("mine.txt") << "the user's own\n";
    std::ofstream("domain.2.log") << "the user's log\n";
  }
  ASSERT_EQ(::symlink("mine.txt", "split.1.meshb"), 0);
  ASSERT_EQ(::symlink("result.meshb", "split.3.solb"), 0);
  ASSERT_EQ(::mkfifo("domain.4.nod", 0600), 0);
  std::set<std::string> left = split_files();
  ASSERT_EQ(left.size(), 4u);
  for (const char* name : {"split.1.meshb", "split.3.solb", "domain.2.log", "domain.4.nod"}) {
    SCOPED_TRACE(name);
    const fixtures::RunResult r = fixtures::run_vardo("-in cube.mesh" + split);
    EXPECT_EQ(r.status, 15) << r.out << r.err;
    EXPECT_NE(r.out.find(" IN THE WORKING DIRECTORY, WHERE THE DOMAIN SPLIT WRITES AND REMOVES ITS OWN"), std::string::npos)
        << r.out;
    EXPECT_EQ(readers::slurp("mine.txt"), "the user's own\n");
    if (left.count("domain.2.log")) {
      EXPECT_EQ(readers::slurp("domain.2.log"), "the user's log\n");
    }
    expect_older_result();
    EXPECT_EQ(split_files(), left);
    // one name less for the next run: each refuses alone
    ASSERT_EQ(std::remove(name), 0);
    left.erase(name);
  }
  // With the names free the split writes its result over the older one and leaves none of its
  // own files.
  const fixtures::RunResult r = fixtures::run_vardo("-in cube.mesh" + split);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(readers::slurp("result.meshb"), mesh);
  EXPECT_EQ(readers::slurp("mine.txt"), "the user's own\n");
  EXPECT_TRUE(split_files().empty());
}

}  // namespace

namespace {

// A unit cube from gmsh, its boundary of six references or of one, and the size it is adapted to.
struct WallsInput {
  const char* name;
  double lc;      // gmsh's size
  bool oneRef;    // every triangle of reference 1, no edges: sides and corners only by angle
  const char* size;  // "linear", "polar1", "polar10" (metric files) or "hmax" (-hmax 0.05)
};

// The metric (file order m11 m21 m22 m31 m32 m33) of the UGAWG "linear" case (sizes 0.1 along x
// and y, 0.001 + 0.198 |z - 0.5| across the layer z = 0.5) or of "polar1" (radial size
// 0.001 + 0.198 |r - 0.5| about the z axis, 0.1 round it and along it). A split whose cuts cross
// the polar-1 layer runs serially; "polar10", the same layer ten times thicker at its middle
// (0.01), turns slowly enough for the split to run its passes across it.
std::array<double, 6> walls_metric(const std::string& size, const std::array<double, 3>& p) {
  if (size == "linear") {
    const double hz = 0.001 + 0.198 * std::fabs(p[2] - 0.5);
    return {100.0, 0.0, 100.0, 0.0, 0.0, 1.0 / (hz * hz)};
  }
  const double h0 = size == "polar10" ? 0.01 : 0.001;
  const double r = std::hypot(p[0], p[1]), hr = h0 + 0.198 * std::fabs(r - 0.5);
  const double c = r > 0.0 ? p[0] / r : 1.0, s = r > 0.0 ? p[1] / r : 0.0, lr = 1.0 / (hr * hr), lt = 100.0;
  return {lr * c * c + lt * s * s, (lr - lt) * c * s, lr * s * s + lt * c * c, 0.0, 0.0, 100.0};
}

// Whether the three vertices of triangle t lie on one face plane of the unit cube (to `tol`).
bool on_one_face(const readers::Mesh& m, const std::array<int, 4>& t, double tol) {
  for (std::size_t k = 0; k < 3; ++k)
    for (const double side : {0.0, 1.0}) {
      bool all = true;
      for (int j = 0; j < 3; ++j) all = all && std::fabs(readers::X(m, t[std::size_t(j)])[k] - side) <= tol;
      if (all) return true;
    }
  return false;
}

const WallsInput kWalls[] = {
    {"six_linear_010", 0.10, false, "linear"},   {"six_polar1_010", 0.10, false, "polar1"},
    {"six_polar10_013", 0.13, false, "polar10"}, {"six_hmax_013", 0.13, false, "hmax"},
    {"one_linear_008", 0.08, true, "linear"},    {"one_linear_013", 0.13, true, "linear"},
    {"one_polar10_008", 0.08, true, "polar10"},  {"one_polar1_010", 0.10, true, "polar1"},
    {"one_polar10_013", 0.13, true, "polar10"},  {"one_hmax_010", 0.10, true, "hmax"},
};

void PrintTo(const WallsInput& in, std::ostream* os) { *os << in.name; }

class SplitKeepsTheDomainOnItsWalls : public testing::TestWithParam<WallsInput> {};

TEST_P(SplitKeepsTheDomainOnItsWalls, EveryBoundaryPointStaysOnTheCubesFaces) {
  // The split's output at 2, 3, 4 and 8 workers: every boundary triangle on one face of the cube
  // and every vertex inside it (to rounding), the corners at the cube's corners and the line edges
  // along its sides, whole. A worker's geometric support curved off the flat faces beside the faces
  // between the pieces: the interior control points of patches beside flattened ones kept the
  // curved edges they had (points 2.5e-4 outside the one-reference cube on "linear"), and a listed
  // side of the cube whose fans ran over the faces between the pieces was taken for a smooth line,
  // its points given a normal between the two faces (points 1.2e-4 off the one-reference cube on
  // "polar1"), and a vertex on such a side inside the fan of a line point beside those faces leant
  // the line point's one-sided normal (1.3e-5 off, 7e-9 with "-hmax").
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  const WallsInput& in = GetParam();
  const std::vector<int> workers = vardo_test_sanitized() ? std::vector<int>{3} : std::vector<int>{2, 3, 4, 8};
  readers::InDir dir(std::string("split_walls_") + in.name);
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(fixtures::gmsh_volume("cube", "Box(1) = {0,0,0,1,1,1};\n", in.lc));
  std::string mesh = "cube.mesh";
  if (in.oneRef) {
    ASSERT_TRUE(write_one_reference("cube.mesh", "one.mesh"));
    mesh = "one.mesh";
  }
  std::string size = "-hmax 0.05";
  if (std::string(in.size) != "hmax") {
    std::vector<std::vector<double>> lines;
    for (const auto& x : readers::read_kwd(mesh, GmfVertices).reals) {
      const std::array<double, 6> s = walls_metric(in.size, {x[0], x[1], x[2]});
      lines.emplace_back(s.begin(), s.end());
    }
    readers::write_sol("cube.solb", 2, 3, {GmfSymMat}, lines);
    size = "-met cube.solb";
  }
  for (const int p : workers) {
    SCOPED_TRACE(std::to_string(p) + " workers");
    const std::string n = std::to_string(p);
    const fixtures::RunResult r =
        fixtures::run_vardo("-in " + mesh + " " + size + " -out split.meshb -parallel -npart " + n + " -nproc " + n);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
    // the walls are those of the split's passes but where its cuts cross the polar-1 layer
    EXPECT_EQ(r.out.find("THE DOMAIN SPLIT CANNOT PAY") == std::string::npos, std::string(in.size) != "polar1")
        << r.out.substr(0, 3000);
    const readers::Mesh m = readers::read_mesh("split.meshb");
    readers::expect_valid_volume(m, 1.0, 1e-9);
    constexpr double kOn = 1e-9;
    int off = 0;
    double worst = 0;
    for (const auto& t : m.tris) {
      if (on_one_face(m, t, kOn)) continue;
      ++off;
      for (int j = 0; j < 3; ++j) {
        const auto& x = readers::X(m, t[std::size_t(j)]);
        double d = 1;
        for (std::size_t k = 0; k < 3; ++k) d = std::min({d, std::fabs(x[k]), std::fabs(x[k] - 1)});
        worst = std::max(worst, d);
      }
    }
    EXPECT_EQ(off, 0) << "boundary triangles off the cube's faces, a vertex " << worst << " off";
    for (const auto& p : m.xyz)
      for (const double x : p) ASSERT_TRUE(x >= -kOn && x <= 1 + kOn) << "a vertex outside the cube";
    std::set<std::array<double, 3>> corners;
    for (const int c : m.corners) corners.insert(readers::X(m, c));
    EXPECT_EQ(corners.size(), 8u);
    for (const auto& c : corners)
      for (const double x : c) EXPECT_TRUE(std::fabs(x) < kOn || std::fabs(x - 1) < kOn) << "a corner off the cube's";
    double length = 0;
    for (const auto& e : m.edges) {
      const auto &a = readers::X(m, e[0]), &b = readers::X(m, e[1]);
      int sides = 0;
      for (std::size_t k = 0; k < 3; ++k)
        for (const double side : {0.0, 1.0}) sides += std::fabs(a[k] - side) < kOn && std::fabs(b[k] - side) < kOn;
      EXPECT_GE(sides, 2) << "a line edge off the cube's sides";
      length += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    }
    EXPECT_NEAR(length, 12.0, 1e-6) << "the line edges do not cover the cube's twelve sides once";
  }
}

INSTANTIATE_TEST_SUITE_P(Cubes, SplitKeepsTheDomainOnItsWalls, testing::ValuesIn(kWalls),
                         [](const testing::TestParamInfo<WallsInput>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A box 1 x 0.8 x 1.2 from the origin, turned about the axis (1, 2, 3) through the origin by `turn`
// degrees, as gmsh meshes it.
std::string turned_box(double turn) {
  char geo[160];
  std::snprintf(geo, sizeof geo, "Box(1) = {0,0,0,1,0.8,1.2};\nRotate{{1,2,3},{0,0,0},%.17g*Pi/180}{ Volume{1}; }\n",
                turn);
  return geo;
}

// The turned box's frame: a point in it (turned back by `turn` degrees about (1, 2, 3)).
std::array<double, 3> in_box_frame(const std::array<double, 3>& x, double turn) {
  const double t = -turn * M_PI / 180.0, c = std::cos(t), s = std::sin(t), r = std::sqrt(14.0);
  const double k[3] = {1 / r, 2 / r, 3 / r};
  const double kx = k[0] * x[0] + k[1] * x[1] + k[2] * x[2];
  const double cr[3] = {k[1] * x[2] - k[2] * x[1], k[2] * x[0] - k[0] * x[2], k[0] * x[1] - k[1] * x[0]};
  std::array<double, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) out[i] = x[i] * c + cr[i] * s + k[i] * kx * (1 - c);
  return out;
}

constexpr double kBox[3] = {1.0, 0.8, 1.2};

// The planes of the box (axis k, at 0 or at its side) that the point lies on, within `tol`.
int box_planes(const std::array<double, 3>& b, double tol) {
  int n = 0;
  for (std::size_t k = 0; k < 3; ++k) n += (std::fabs(b[k]) <= tol) + (std::fabs(b[k] - kBox[k]) <= tol);
  return n;
}

// How far the triangle's vertices (in the box's frame) lie from the nearest plane of the box that
// holds all three best.
double off_box_face(const std::vector<std::array<double, 3>>& b, const std::array<int, 4>& t) {
  double best = HUGE_VAL;
  for (std::size_t k = 0; k < 3; ++k)
    for (const double side : {0.0, kBox[k]}) {
      double worst = 0;
      for (int j = 0; j < 3; ++j) worst = std::max(worst, std::fabs(b[std::size_t(t[std::size_t(j)] - 1)][k] - side));
      best = std::min(best, worst);
    }
  return best;
}

// A turned box, its boundary of six references or of one (no edges), and its size: "-hmax 0.05" or
// the isotropic metric 0.04 + 0.02 x.
struct TurnedBox {
  const char* name;
  double turn;
  bool oneRef;
  bool metric;
};

const TurnedBox kTurnedBoxes[] = {
    {"six_237_hmax", 23.7, false, false}, {"six_237_metric", 23.7, false, true},
    {"one_237_hmax", 23.7, true, false},  {"one_237_metric", 23.7, true, true},
    {"six_613_hmax", 61.3, false, false}, {"six_613_metric", 61.3, false, true},
    {"one_613_hmax", 61.3, true, false},  {"one_613_metric", 61.3, true, true},
};

void PrintTo(const TurnedBox& in, std::ostream* os) { *os << in.name; }

// The corners of a mesh, by position.
std::set<std::array<double, 3>> corner_positions(const readers::Mesh& m) {
  std::set<std::array<double, 3>> out;
  for (const int c : m.corners) out.insert(readers::X(m, c));
  return out;
}

// Every boundary triangle on a face of the turned box and every vertex inside it (1e-9 in the
// box's frame), every line edge along a side of it, the sides covered once.
void expect_on_the_box(const readers::Mesh& m, double turn) {
  constexpr double kOn = 1e-9;
  std::vector<std::array<double, 3>> b;
  for (const auto& x : m.xyz) b.push_back(in_box_frame(x, turn));
  int off = 0;
  double worst = 0;
  for (const auto& t : m.tris)
    if (const double d = off_box_face(b, t); d > kOn) ++off, worst = std::max(worst, d);
  EXPECT_EQ(off, 0) << "boundary triangles off the box's faces, one " << worst << " off";
  for (const auto& p : b)
    for (std::size_t k = 0; k < 3; ++k) ASSERT_TRUE(p[k] >= -kOn && p[k] <= kBox[k] + kOn) << "a vertex outside the box";
  double length = 0;
  for (const auto& e : m.edges) {
    const auto &p = b[std::size_t(e[0] - 1)], &q = b[std::size_t(e[1] - 1)];
    EXPECT_TRUE(box_planes(p, kOn) >= 2 && box_planes(q, kOn) >= 2) << "a line edge off the box's sides";
    length += std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
  }
  EXPECT_NEAR(length, 4 * (kBox[0] + kBox[1] + kBox[2]), 1e-6) << "the line edges do not cover the box's sides once";
}

class SplitKeepsTheDomainOfTurnedBoxes : public testing::TestWithParam<TurnedBox> {};

TEST_P(SplitKeepsTheDomainOfTurnedBoxes, EveryBoundaryPointStaysOnTheBoxsPlanes) {
  // The split's output at 2, 3 and 4 workers against the box's planes and against the serial
  // output's corners and line edges. A worker's piece cut across a side of the box ends the side at
  // a vertex where three line edges meet (the side and the two rims of the cut): a new point of the
  // side's last edge was placed as if the side turned smoothly into a rim there, up to 1.3e-2
  // outside the box's face (at 3 workers, or 4 at the second turn).
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  const TurnedBox& in = GetParam();
  const std::vector<int> workers = vardo_test_sanitized() ? std::vector<int>{3} : std::vector<int>{2, 3, 4};
  readers::InDir dir(std::string("split_turned_") + in.name);
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(fixtures::gmsh_volume("box", turned_box(in.turn), 0.1));
  std::string mesh = "box.mesh";
  if (in.oneRef) {
    ASSERT_TRUE(write_one_reference("box.mesh", "one.mesh"));
    mesh = "one.mesh";
  }
  std::string size = "-hmax 0.05";
  if (in.metric) {
    write_graded_size(mesh, "box.sol", 0.04, 0.02);
    size = "-met box.sol";
  }
  const std::string base = "-in " + mesh + " " + size;
  const fixtures::RunResult serial = fixtures::run_vardo(base + " -out serial.meshb");
  ASSERT_EQ(serial.status, 0) << serial.out.substr(serial.out.size() > 3000 ? serial.out.size() - 3000 : 0);
  const readers::Mesh s = readers::read_mesh("serial.meshb");
  {
    SCOPED_TRACE("serial");
    expect_on_the_box(s, in.turn);
  }
  const std::set<std::array<double, 3>> corners = corner_positions(s);
  ASSERT_EQ(corners.size(), 8u);
  for (const int p : workers) {
    SCOPED_TRACE(std::to_string(p) + " workers");
    const std::string n = std::to_string(p);
    const fixtures::RunResult r = fixtures::run_vardo(base + " -out split.meshb -parallel -npart " + n + " -nproc " + n);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
    const readers::Mesh m = readers::read_mesh("split.meshb");
    readers::expect_valid_volume(m, kBox[0] * kBox[1] * kBox[2], 1e-9);
    expect_on_the_box(m, in.turn);
    EXPECT_EQ(corner_positions(m), corners) << "the serial output's corners";
    EXPECT_NEAR(double(m.edges.size()), double(s.edges.size()), std::max(2.0, 0.01 * double(s.edges.size())));
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, SplitKeepsTheDomainOfTurnedBoxes, testing::ValuesIn(kTurnedBoxes),
                         [](const testing::TestParamInfo<TurnedBox>& i) { return std::string(i.param.name); });

// The tetrahedra of the mesh `in` whose centroid c has n . c < d, as the mesh `out`: the triangles
// of `in` on their faces keep their references, the other faces of one of them (the cut) get
// reference 7, facing out. No edges, no corners: a worker's piece as the split writes it.
bool write_piece(const std::string& in, const std::string& out, const std::array<double, 3>& n, double d) {
  const readers::Mesh m = readers::read_mesh(in);
  std::map<Face, int> refs;
  for (const auto& t : m.tris) refs[face_of(t[0], t[1], t[2])] = t[3];
  std::map<Face, int> count;
  std::vector<std::array<int, 4>> kept;
  for (const auto& t : m.tets) {
    double c = 0;
    for (std::size_t k = 0; k < 3; ++k)
      c += n[k] * 0.25 * (readers::X(m, t[0])[k] + readers::X(m, t[1])[k] + readers::X(m, t[2])[k] + readers::X(m, t[3])[k]);
    if (c >= d) continue;
    kept.push_back(t);
    for (int f = 0; f < 4; ++f) ++count[face_of(t[std::size_t(f)], t[std::size_t((f + 1) % 4)], t[std::size_t((f + 2) % 4)])];
  }
  fixtures::TetMesh p;
  std::map<int, int> num;
  std::vector<int> orig{0};  // the vertex of `in` of each vertex of the piece
  auto vertex = [&](int v) {
    const auto [it, fresh] = num.emplace(v, p.np + 1);
    if (fresh) p.add_vertex(readers::X(m, v)[0], readers::X(m, v)[1], readers::X(m, v)[2]), orig.push_back(v);
    return it->second;
  };
  for (const auto& t : kept) {
    const int a = vertex(t[0]), b = vertex(t[1]), c = vertex(t[2]), e = vertex(t[3]);
    p.add_tet(a, b, c, e);
  }
  for (int e = 1; e <= p.ne; ++e) {
    const int* t = &p.intmat[4 * std::size_t(e - 1)];
    // the faces opposite each vertex, facing away from it (the tetrahedron is positive)
    const int faces[4][3] = {{t[1], t[2], t[3]}, {t[0], t[3], t[2]}, {t[0], t[1], t[3]}, {t[0], t[2], t[1]}};
    for (const auto& f : faces) {
      const Face key = face_of(orig[std::size_t(f[0])], orig[std::size_t(f[1])], orig[std::size_t(f[2])]);
      if (count[key] != 1) continue;
      const auto r = refs.find(key);
      p.add_tri(f[0], f[1], f[2], r != refs.end() ? r->second : 7);
    }
  }
  return fixtures::write_mesh(out, p);
}

TEST(SplitKeepsTheDomain, APieceCutAcrossASideOfATurnedBoxKeepsTheSide) {
  // The serial run of a piece of the turned box (its tetrahedra on one side of a plane, the cut
  // between them a second surface of steps): where a side of the box ends at the cut, three line
  // edges meet (the side and the two rims of the cut), and the fit of a smoothly turned corner
  // took the side for turning into a rim there: a new point of the side 1.26e-2 off the box's face.
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("split_turned_piece");
  ASSERT_TRUE(dir.ok());
  const double turn = 23.7;
  ASSERT_TRUE(fixtures::gmsh_volume("box", turned_box(turn), 0.1));
  ASSERT_TRUE(write_piece("box.mesh", "piece.mesh", {1, 1, 0}, 0.8));
  for (const char* hmax : {"0.045", "0.05", "0.055"}) {
    if (vardo_test_sanitized() && std::string(hmax) != "0.05") continue;  // (instrumented: one size)
    SCOPED_TRACE(std::string("-hmax ") + hmax);
    // (the steps of the cut take more room than "-gmem 0.25" gives)
    const fixtures::RunResult r =
        fixtures::run_vardo_default_sizing(std::string("-in piece.mesh -hmax ") + hmax + " -out out.meshb");
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    const readers::Mesh m = readers::read_mesh("out.meshb");
    std::vector<std::array<double, 3>> b;
    for (const auto& x : m.xyz) b.push_back(in_box_frame(x, turn));
    int off = 0, walls = 0;
    double worst = 0;
    for (const auto& t : m.tris) {
      if (t[3] == 7) continue;  // the cut
      ++walls;
      if (const double d = off_box_face(b, t); d > 1e-9) ++off, worst = std::max(worst, d);
    }
    EXPECT_GT(walls, 0);
    EXPECT_EQ(off, 0) << "wall triangles off the box's faces, one " << worst << " off";
    for (const auto& p : b)
      for (std::size_t k = 0; k < 3; ++k) ASSERT_TRUE(p[k] >= -1e-9 && p[k] <= kBox[k] + 1e-9) << "a vertex outside the box";
  }
}

}  // namespace

namespace {

// Two lines of an input joined end to end between the same surfaces: the two arcs in which the
// seam of a sphere cuts the circle where the sphere (a material inside the box, its outer part
// removed) meets the box's face x = 1; and the top circle of a cylinder on the base of a cone of
// its radius, turned so that their seams cut the circle in two arcs.
struct JoinedLines {
  const char* name;
  const char* geo;
};

const JoinedLines kJoined[] = {
    {"sphere",
     "Box(1) = {0,0,0,1,1,1};\nSphere(2) = {0.85,0.5,0.5,0.3};\n"
     "BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }\nRecursive Delete { Volume{3}; }\n"},
    {"cylinder",
     "Box(1) = {0,0,0,1,1,1};\nCone(2) = {0.5,0.5,0.5, 0,0,0.35, 0.3, 0};\nCylinder(3) = {0.5,0.5,0.2, 0,0,0.3, 0.3};\n"
     "Rotate{{0,0,1},{0.5,0.5,0.5},Pi/2}{ Volume{3}; }\nBooleanFragments{ Volume{1}; Delete; }{ Volume{2,3}; Delete; }\n"},
};

void PrintTo(const JoinedLines& in, std::ostream* os) { *os << in.name; }

// The line edges of a mesh by reference.
std::map<int, int> edges_by_reference(const std::string& name) {
  std::map<int, int> out;
  for (const auto& e : readers::read_kwd(name, GmfEdges).ints) ++out[int(e[2])];
  return out;
}

// The sets of surface references (those of the triangles at an edge) along which the mesh has
// line edges of more than one reference.
std::set<std::vector<int>> sets_of_several_lines(const std::string& name) {
  const readers::Mesh m = readers::read_mesh(name);
  std::map<std::pair<int, int>, std::vector<int>> at;
  for (const auto& t : m.tris)
    for (std::size_t j = 0; j < 3; ++j) at[std::minmax(t[j], t[(j + 1) % 3])].push_back(t[3]);
  std::map<std::vector<int>, std::set<int>> refs;
  for (const auto& e : readers::read_kwd(name, GmfEdges).ints) {
    std::vector<int> s = at[std::minmax(int(e[0]), int(e[1]))];
    std::sort(s.begin(), s.end());
    if (s.size() >= 2 && s.front() != s.back()) refs[s].insert(int(e[2]));
  }
  std::set<std::vector<int>> out;
  for (const auto& [s, r] : refs)
    if (r.size() > 1) out.insert(s);
  return out;
}

class SplitKeepsTheDomainOfJoinedLines : public testing::TestWithParam<JoinedLines> {};

TEST_P(SplitKeepsTheDomainOfJoinedLines, EachLineKeepsItsReference) {
  // The split's output at 2 and 4 workers writes every line reference of the serial output, each on
  // as many edges, and its corners. The gather named the lines by the surfaces they run between
  // and gave the two lines between the same surfaces one reference that neither the input nor the
  // serial output has.
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  const JoinedLines& in = GetParam();
  const std::vector<int> workers = vardo_test_sanitized() ? std::vector<int>{2} : std::vector<int>{2, 4};
  readers::InDir dir(std::string("split_joined_") + in.name);
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(fixtures::gmsh_volume("joined", in.geo, 0.09));
  ASSERT_FALSE(sets_of_several_lines("joined.mesh").empty()) << "no two lines between the same surfaces";
  const fixtures::RunResult serial = fixtures::run_vardo("-in joined.mesh -hmax 0.075 -out serial.meshb");
  ASSERT_EQ(serial.status, 0) << serial.out.substr(serial.out.size() > 3000 ? serial.out.size() - 3000 : 0);
  const std::map<int, int> want = edges_by_reference("serial.meshb");
  const std::size_t corners = readers::read_mesh("serial.meshb").corners.size();
  for (const int p : workers) {
    SCOPED_TRACE(std::to_string(p) + " workers");
    const std::string n = std::to_string(p);
    const fixtures::RunResult r =
        fixtures::run_vardo("-in joined.mesh -hmax 0.075 -out split.meshb -parallel -npart " + n + " -nproc " + n);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
    const std::map<int, int> got = edges_by_reference("split.meshb");
    std::set<int> wantRefs, gotRefs;
    for (const auto& [ref, count] : want) wantRefs.insert(ref);
    for (const auto& [ref, count] : got) gotRefs.insert(ref);
    EXPECT_EQ(gotRefs, wantRefs) << "the serial output's line references";
    for (const auto& [ref, count] : want)
      if (got.count(ref)) {
        EXPECT_NEAR(double(got.at(ref)), double(count), std::max(2.0, 0.05 * count)) << "line " << ref;
      }
    EXPECT_EQ(readers::read_mesh("split.meshb").corners.size(), corners);
  }
}

INSTANTIATE_TEST_SUITE_P(Interfaces, SplitKeepsTheDomainOfJoinedLines, testing::ValuesIn(kJoined),
                         [](const testing::TestParamInfo<JoinedLines>& i) { return std::string(i.param.name); });

}  // namespace
