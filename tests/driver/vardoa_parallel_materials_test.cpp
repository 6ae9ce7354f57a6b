// The domain split of meshes of two materials: gmsh meshes of a cube cut by a plane (level and
// turned), of a box round a ball and round a torus, adapted at 2, 4 and 8 workers to "-hmax" and
// to an isotropic metric file at two sizes. Each split output is measured against the serial one
// of the same row: one conformal mesh, the surface between the materials meshed once with its
// reference, its area, the kinds of corners and lines, the volume of each material.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "meshio/gmflib.hpp"

namespace {

using fixtures::have_gmsh;

using Face = std::array<int, 3>;
Face sorted_face(int a, int b, int c) {
  Face f{a, b, c};
  std::sort(f.begin(), f.end());
  return f;
}

double area(const readers::Mesh& m, int a, int b, int c) {
  const auto &p = readers::X(m, a), &q = readers::X(m, b), &r = readers::X(m, c);
  const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// Whether the triangle lies on a face of the unit cube.
bool on_unit_cube(const readers::Mesh& m, int a, int b, int c) {
  for (std::size_t k = 0; k < 3; ++k)
    for (const double side : {0.0, 1.0}) {
      bool all = true;
      for (const int v : {a, b, c}) all = all && std::fabs(readers::X(m, v)[k] - side) < 1e-9;
      if (all) return true;
    }
  return false;
}

// A kind of corner or line edge: the references of the triangles round it.
using Kind = std::set<int>;

// What the checks measure of a mesh.
struct Materials {
  int negative = 0;
  // tetrahedron faces on one tetrahedron with no triangle or a triangle inside the cube (a crack),
  // faces on three tetrahedra or more, faces between two materials with no triangle, triangles
  // between two tetrahedra of one material, triangles on no tetrahedron face
  int open = 0, torn = 0, crowded = 0, bare = 0, sameSides = 0, loose = 0;
  std::map<int, double> volume;                      // by material
  double total = 0;
  std::map<std::pair<int, int>, std::set<int>> refs;  // of the triangles between two materials
  std::map<std::pair<int, int>, double> shared;       // their area, by the pair of materials
  std::map<Kind, int> corners, edges;                 // by kind
  std::map<Kind, double> lineLength;
};

Materials measure(const std::string& name) {
  Materials d;
  const readers::Mesh m = readers::read_mesh(name);
  const readers::Kwd tk = readers::read_kwd(name, GmfTetrahedra);
  std::map<Face, std::vector<int>> faces;  // the materials of the tetrahedra at each face
  static constexpr int kFace[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
  for (std::size_t e = 0; e < m.tets.size(); ++e) {
    const int mat = int(tk.ints[e][4]);
    const double v = readers::vol6(m, m.tets[e]) / 6.0;
    d.negative += !(v > 0);
    d.volume[mat] += v;
    d.total += v;
    for (const auto& f : kFace)
      faces[sorted_face(m.tets[e][std::size_t(f[0])], m.tets[e][std::size_t(f[1])], m.tets[e][std::size_t(f[2])])]
          .push_back(mat);
  }
  std::set<Face> triangles;
  std::map<int, Kind> atVertex;
  std::map<std::pair<int, int>, Kind> atEdge;
  for (const auto& t : m.tris) {
    const Face f = sorted_face(t[0], t[1], t[2]);
    triangles.insert(f);
    for (int j = 0; j < 3; ++j) {
      atVertex[t[std::size_t(j)]].insert(t[3]);
      const int a = t[std::size_t(j)], b = t[std::size_t((j + 1) % 3)];
      atEdge[{std::min(a, b), std::max(a, b)}].insert(t[3]);
    }
    const auto it = faces.find(f);
    if (it == faces.end()) {
      ++d.loose;
      continue;
    }
    if (it->second.size() == 1) {
      d.torn += !on_unit_cube(m, t[0], t[1], t[2]);
      continue;
    }
    if (it->second.size() != 2) continue;
    if (it->second[0] == it->second[1]) {
      ++d.sameSides;
      continue;
    }
    const std::pair<int, int> pair{std::min(it->second[0], it->second[1]), std::max(it->second[0], it->second[1])};
    d.refs[pair].insert(t[3]);
    d.shared[pair] += area(m, t[0], t[1], t[2]);
  }
  for (const auto& [f, mats] : faces) {
    d.crowded += mats.size() > 2;
    if (mats.size() == 1 && !triangles.count(f)) ++d.open;
    if (mats.size() == 2 && mats[0] != mats[1] && !triangles.count(f)) ++d.bare;
  }
  for (const int c : m.corners) ++d.corners[atVertex[c]];
  for (const auto& e : m.edges) {
    const Kind& k = atEdge[{std::min(e[0], e[1]), std::max(e[0], e[1])}];
    ++d.edges[k];
    const auto &a = readers::X(m, e[0]), &b = readers::X(m, e[1]);
    d.lineLength[k] += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
  }
  return d;
}

template <class V>
std::set<Kind> kinds(const std::map<Kind, V>& by) {
  std::set<Kind> out;
  for (const auto& [k, n] : by) out.insert(k);
  return out;
}

std::string kinds_text(const std::map<Kind, int>& by) {
  std::string s;
  for (const auto& [k, n] : by) {
    s += " {";
    for (const int r : k) s += std::to_string(r) + (r == *k.rbegin() ? "" : ",");
    s += "}x" + std::to_string(n);
  }
  return s;
}

// An input of two materials: its gmsh geometry, whether the surface between them is flat (then
// each material keeps its volume to rounding; a curved one is remeshed onto its fit), and the two
// target sizes its rows are adapted to.
struct Input {
  const char* name;
  const char* geo;
  bool flat;
  double gmshSize;
  double sizes[2];
};

const Input kInputs[] = {
    {"level", "Box(1) = {0,0,0,1,1,0.5};\nBox(2) = {0,0,0.5,1,1,0.5};\nBooleanFragments{ Volume{1,2}; Delete; }{}\n",
     true, 0.1, {0.12, 0.08}},
    // a cube cut by a plane turned about a skew axis through its centre
    {"turned",
     "Box(1) = {0,0,0,1,1,1};\nBox(2) = {-1,-1,-2.5,3,3,3};\nRotate{{1,0.4,0},{0.5,0.5,0.5},0.4}{ Volume{2}; }\n"
     "BooleanIntersection(3) = { Volume{1}; }{ Volume{2}; };\n"
     "BooleanDifference(4) = { Volume{1}; Delete; }{ Volume{2}; Delete; };\n"
     "BooleanFragments{ Volume{3,4}; Delete; }{}\n",
     true, 0.1, {0.12, 0.08}},
    {"ball",
     "Box(1) = {0,0,0,1,1,1};\nSphere(2) = {0.45,0.5,0.55,0.27};\n"
     "BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n",
     false, 0.09, {0.11, 0.075}},
    {"torus",
     "Box(1) = {0,0,0,1,1,1};\nTorus(2) = {0.5,0.5,0.5,0.3,0.11};\nRotate{{1,0,0.3},{0.5,0.5,0.5},0.5}{ Volume{2}; }\n"
     "BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n",
     false, 0.08, {0.1, 0.07}},
};

// A row: an input, one of its sizes, given as "-hmax" or as a metric file.
struct Row {
  const Input* in;
  int size;
  bool metricFile;
};

std::vector<Row> rows() {
  std::vector<Row> out;
  for (const Input& in : kInputs)
    for (int s = 0; s < 2; ++s)
      for (const bool file : {false, true}) out.push_back({&in, s, file});
  return out;
}

std::string row_name(const Row& r) {
  return std::string(r.in->name) + (r.size == 0 ? "_coarse" : "_fine") + (r.metricFile ? "_metric" : "_hmax");
}

void PrintTo(const Row& r, std::ostream* os) { *os << row_name(r); }

// The input's volumes as gmsh wrote them.
Materials input_volumes(const std::string& mesh) { return measure(mesh); }

int total(const std::map<Kind, int>& m) {
  int n = 0;
  for (const auto& [k, c] : m) n += c;
  return n;
}

class SplitKeepsTheDomainOfTwoMaterials : public testing::TestWithParam<Row> {};

TEST_P(SplitKeepsTheDomainOfTwoMaterials, KeepsTheSurfaceBetweenThemAndTheirVolumes) {
  // Each worker remeshed its side of the surface between the materials alone: the split's output
  // held the surface twice, each copy on one tetrahedron (a crack), the materials shared no face,
  // and its corners and lines were those of two meshes.
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  const Row& row = GetParam();
  const Input& in = *row.in;
  readers::InDir dir("split_two_materials_" + row_name(row));
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(fixtures::gmsh_volume(in.name, in.geo, in.gmshSize)) << readers::slurp("gmsh.log");
  const std::string mesh = std::string(in.name) + ".mesh";
  const Materials input = input_volumes(mesh);
  ASSERT_EQ(input.volume.size(), 2u);
  ASSERT_EQ(input.negative, 0);
  const double h = in.sizes[row.size];
  std::string size;
  if (row.metricFile) {
    std::vector<std::vector<double>> lines(readers::read_kwd(mesh, GmfVertices).reals.size(), {h});
    readers::write_sol("size.sol", 2, 3, {GmfSca}, lines);
    size = "-met size.sol";
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, "-hmax %g", h);
    size = buf;
  }
  const std::string base = "-in " + mesh + " " + size;
  const fixtures::RunResult serial = fixtures::run_vardo(base + " -out serial.meshb");
  ASSERT_EQ(serial.status, 0) << serial.out.substr(serial.out.size() > 3000 ? serial.out.size() - 3000 : 0);
  const Materials s = measure("serial.meshb");
  ASSERT_EQ(s.torn + s.open + s.bare + s.sameSides + s.crowded + s.loose + s.negative, 0);
  ASSERT_EQ(s.shared.size(), 1u);
  const double shared = s.shared.begin()->second;
  const std::vector<int> workers = vardo_test_sanitized() ? std::vector<int>{4} : std::vector<int>{2, 4, 8};
  for (const int p : workers) {
    SCOPED_TRACE(base + " at " + std::to_string(p) + " workers");
    const std::string n = std::to_string(p);
    const fixtures::RunResult r = fixtures::run_vardo(base + " -out split.meshb -parallel -npart " + n + " -nproc " + n);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
    const Materials d = measure("split.meshb");
    // one conformal mesh of positive tetrahedra
    EXPECT_EQ(d.negative, 0);
    EXPECT_EQ(d.open, 0) << "tetrahedron faces on one tetrahedron and no triangle";
    EXPECT_EQ(d.crowded, 0) << "faces on three tetrahedra or more";
    EXPECT_EQ(d.loose, 0) << "triangles on no tetrahedron";
    // the surface between the materials meshed once, with the serial output's references
    EXPECT_EQ(d.torn, 0) << "triangles inside the cube on one tetrahedron";
    EXPECT_EQ(d.bare, 0) << "faces between the materials with no triangle";
    EXPECT_EQ(d.sameSides, 0);
    EXPECT_EQ(d.refs, s.refs);
    ASSERT_EQ(d.shared.size(), 1u);
    EXPECT_NEAR(d.shared.begin()->second, shared, 0.01 * shared) << "the area the materials share";
    // corners and lines of the serial run's kinds
    EXPECT_EQ(kinds(d.corners), kinds(s.corners)) << "split:" << kinds_text(d.corners)
                                                  << "\nserial:" << kinds_text(s.corners);
    EXPECT_EQ(total(d.corners), total(s.corners)) << "the serial output's count of Corners";
    EXPECT_EQ(total(d.edges), total(s.edges)) << "the serial output's count of line Edges";
    EXPECT_EQ(kinds(d.edges), kinds(s.edges)) << "split:" << kinds_text(d.edges) << "\nserial:" << kinds_text(s.edges);
    for (const auto& [k, length] : s.lineLength)
      if (d.lineLength.count(k)) {
        EXPECT_NEAR(d.lineLength.at(k), length, 0.02 * length);
      }
    // the volumes: the box's whole, each material's to rounding where their surface is flat, and
    // as the serial run's where it is remeshed onto its fit
    EXPECT_NEAR(d.total, 1.0, 1e-9);
    ASSERT_EQ(d.volume.size(), 2u);
    for (const auto& [mat, v] : input.volume) {
      ASSERT_TRUE(d.volume.count(mat)) << "material " << mat;
      if (in.flat) {
        EXPECT_NEAR(d.volume.at(mat), v, 1e-9) << "material " << mat;
      } else {
        EXPECT_NEAR(d.volume.at(mat), s.volume.at(mat), 1e-2 * v) << "material " << mat;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SplitKeepsTheDomainOfTwoMaterials, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& i) { return row_name(i.param); });

}  // namespace
