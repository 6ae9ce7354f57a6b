// Layer runs against the layer library on walls that meet other boundaries (a cylinder through a
// box, its ends on the box's faces) and on a sphere inside a box: the merged mesh is valid, the
// wall keeps its triangles and references, every layer has the height of the spacing law, and the
// cylinder's ends named as symmetry surfaces carry the layers' side faces in their planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/built_paths.hpp"
#include "fixtures/hybrid.hpp"
#include "fixtures/valid_output.hpp"
#include "gridlib/vrent3/vrent3.hpp"
#include "library/vardoa_vrent.hpp"
#include "library/zub_local.hpp"

namespace vrentsound {

// The run's output, the parser's warnings (a word it ignores is said there) and the counts of the
// reference lists it took.
struct LayerRun {
  int result = 0;
  int keep_count = 0, sym_count = 0;
  std::string out, err, warnings;
  explicit LayerRun(const std::string& cmd) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // instrumented, a run sized by the machine's memory spends seconds poisoning memory it never uses
    ParserRecord p((cmd + (vardo_test_sanitized() ? " -gmem 0.25" : "")).c_str());
    keep_count = p.p.keepSurfIdsCount;
    sym_count = p.p.blSymIdsCount;
    if (p.p.warnings) warnings = p.p.warnings;
    Parser copy{};
    vardoa_CloneParser(&copy, &p.p);
    result = vardoa_runvrentwith(copy, vardoa_vrentcalls());
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
  }
};

bool file_there(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// A box with a curved wall cut out of it, meshed by gmsh (OpenCASCADE kernel, size h) as
// `name`.mesh: [-1, 1]^2 x [0, 1] minus the cylinder of radius 0.5 about the z axis, or [-1, 1]^3
// minus the sphere of radius 0.5 about the origin.
struct WallCase {
  int wall = 0;                // reference of the curved wall (0 when gmsh failed)
  std::set<int> ends;          // references of the cylinder's end planes z = 0 and z = 1
  std::set<int> refs;          // every reference
  double volume = 0;           // of the input mesh
  std::vector<std::vector<long long>> wall_tris;  // the wall's triangles as sorted rounded positions
};

// A triangle as its sorted vertex positions, rounded to 1e-9.
std::vector<long long> positions(const valid::Mesh& m, const std::vector<int>& f) {
  std::vector<std::array<long long, 3>> p;
  for (int v : f) {
    const valid::P3& x = m.X(v);
    p.push_back({std::llround(x[0] * 1e9), std::llround(x[1] * 1e9), std::llround(x[2] * 1e9)});
  }
  std::sort(p.begin(), p.end());
  std::vector<long long> t;
  for (const auto& q : p) t.insert(t.end(), q.begin(), q.end());
  return t;
}

std::vector<std::vector<long long>> tris_of(const valid::Mesh& m, int ref) {
  std::vector<std::vector<long long>> out;
  for (std::size_t i = 0; i < m.faces.size(); ++i)
    if (m.face_ref[i] == ref) out.push_back(positions(m, m.faces[i]));
  std::sort(out.begin(), out.end());
  return out;
}

WallCase wall_case(const std::string& name, bool sphere, double h) {
  {
    std::ofstream geo(name + ".geo");
    geo << "SetFactory(\"OpenCASCADE\");\n";
    if (sphere)
      geo << "Box(1) = {-1, -1, -1, 2, 2, 2};\nSphere(2) = {0, 0, 0, 0.5};\n";
    else
      geo << "Box(1) = {-1, -1, 0, 2, 2, 1};\nCylinder(2) = {0, 0, 0, 0, 0, 1, 0.5};\n";
    geo << "BooleanDifference(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };\n"
        << "Mesh.CharacteristicLengthMax = " << h << ";\nMesh.CharacteristicLengthMin = " << h << ";\n";
  }
  WallCase c;
  if (std::system(("gmsh -3 " + name + ".geo -format mesh -o " + name + ".mesh >gmsh.log 2>&1").c_str()) != 0)
    return c;
  const valid::Mesh m = valid::read(name + ".mesh");
  for (std::size_t i = 0; i < m.faces.size(); ++i) {
    bool curved = true, z0 = true, z1 = true;
    for (int v : m.faces[i]) {
      const valid::P3& x = m.X(v);
      const double r = sphere ? std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) : std::hypot(x[0], x[1]);
      curved = curved && std::fabs(r - 0.5) < 1e-9;
      z0 = z0 && std::fabs(x[2]) < 1e-12;
      z1 = z1 && std::fabs(x[2] - 1) < 1e-12;
    }
    c.refs.insert(m.face_ref[i]);
    if (curved) c.wall = m.face_ref[i];
    if (!sphere && (z0 || z1)) c.ends.insert(m.face_ref[i]);
  }
  c.volume = valid::check_volume(m).volume;
  c.wall_tris = tris_of(m, c.wall);
  return c;
}

// A reference list as the parser takes it: one word, the numbers joined by commas.
std::string join(const std::set<int>& ids) {
  std::string s;
  for (int r : ids) s += (s.empty() ? " " : ",") + std::to_string(r);
  return s;
}

// The columns of the merged mesh from the wall's nodes up, through the side edges of its prisms
// (bottom node k below top node k + 3) and pyramids (as the file orders them: bottom p, top p,
// top q, bottom q, apex): the step from layer i to layer i + 1 must be s r^i long. Every side edge
// must be met on a column from the wall.
void expect_law_heights(const valid::Mesh& m, int wall, double s, double r) {
  std::map<int, int> up;
  std::size_t sides = 0;
  auto side = [&](int bottom, int top) {
    const auto [it, fresh] = up.emplace(bottom, top);
    sides += fresh;
    EXPECT_EQ(it->second, top) << "node " << bottom << " has two nodes above it";
  };
  for (const auto& e : m.cells.count(6) ? m.cells.at(6) : std::vector<std::vector<int>>{})
    for (int k = 0; k < 3; ++k) side(e[std::size_t(k)], e[std::size_t(k + 3)]);
  for (const auto& e : m.cells.count(5) ? m.cells.at(5) : std::vector<std::vector<int>>{})
    side(e[0], e[1]), side(e[3], e[2]);
  ASSERT_GT(sides, 0u) << "no prism and no pyramid";
  std::set<int> feet;
  for (std::size_t i = 0; i < m.faces.size(); ++i)
    if (m.face_ref[i] == wall) feet.insert(m.faces[i].begin(), m.faces[i].end());
  std::size_t met = 0;
  double worst = 0;
  for (int v : feet) {
    int i = 0;
    for (auto it = up.find(v); it != up.end() && i < 1000; it = up.find(it->second), ++i) {
      const valid::P3 &a = m.X(it->first), &b = m.X(it->second);
      const double h = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                 (b[2] - a[2]) * (b[2] - a[2]));
      worst = std::max(worst, std::fabs(h / (s * std::pow(r, i)) - 1));
      ++met;
    }
  }
  EXPECT_EQ(met, sides);
  EXPECT_LT(worst, 1e-9);
}

// The cylinder's end planes in the merged mesh: as symmetry surfaces the layers slide along them,
// so that each carries, in its plane, the side faces of the columns standing on the wall's edges
// there, one quadrilateral per edge and layer, within the stack's height of the wall; as ordinary
// surfaces the layers end against them and they carry no quadrilateral.
void expect_end_planes(const valid::Mesh& m, const WallCase& c, bool sym, double s, double r, int layers) {
  const double stack = s * (std::pow(r, layers) - 1) / (r - 1);
  for (const int end : c.ends) {
    SCOPED_TRACE("end plane " + std::to_string(end));
    // the plane of the end: z of its triangles
    double z = -1;
    for (std::size_t i = 0; i < m.faces.size() && z < 0; ++i)
      if (m.face_ref[i] == end) z = m.X(m.faces[i][0])[2];
    // the wall's edges on it
    std::set<std::pair<int, int>> rim;
    for (std::size_t i = 0; i < m.faces.size(); ++i) {
      if (m.face_ref[i] != c.wall) continue;
      const auto& f = m.faces[i];
      for (std::size_t k = 0; k < f.size(); ++k) {
        const int a = f[k], b = f[(k + 1) % f.size()];
        if (std::fabs(m.X(a)[2] - z) < 1e-9 && std::fabs(m.X(b)[2] - z) < 1e-9) rim.insert(std::minmax(a, b));
      }
    }
    ASSERT_FALSE(rim.empty());
    std::size_t quads = 0, off = 0;
    for (std::size_t i = 0; i < m.faces.size(); ++i) {
      if (m.face_ref[i] != end || m.faces[i].size() != 4) continue;
      ++quads;
      for (const int v : m.faces[i]) {
        const valid::P3& x = m.X(v);
        const double rad = std::hypot(x[0], x[1]);
        off += std::fabs(x[2] - z) > 1e-9 || rad < 0.5 - 1e-9 || rad > 0.5 + 1.01 * stack;
      }
    }
    EXPECT_EQ(quads, sym ? rim.size() * std::size_t(layers) : 0u) << rim.size() << " wall edges on the plane";
    EXPECT_EQ(off, 0u) << "quadrilateral corners off the plane or beyond the layers";
  }
}

// A layer run of 12 layers of spacing s = 0.005 and growth r = 1.2 on the curved wall of a box, the
// box's other faces kept; the merged mesh checked.
struct WallRow {
  const char* what;
  bool sphere;
  bool sym;  // the cylinder's end planes as symmetry surfaces
  double h;  // mesh size
};

void expect_sound_layers(const WallRow& row) {
  {
    SCOPED_TRACE(row.what);
    std::remove("DEFAULT.vrent");
    const double s = 0.005, r = 1.2;
    const WallCase c = wall_case("walls", row.sphere, row.h);
    ASSERT_GT(c.wall, 0) << "gmsh failed";
    ASSERT_EQ(c.ends.size(), row.sphere ? 0u : 2u);
    // the box's faces kept, so that the domain keeps its volume; symmetry surfaces are remeshed
    std::set<int> kept = c.refs;
    kept.erase(c.wall);
    if (row.sym)
      for (int e : c.ends) kept.erase(e);
    std::string cmd = "-in walls -out walls_bl.meshb -bl-surf-ids " + std::to_string(c.wall) +
                      " -bl-initial-spacing " + std::to_string(s) + " -bl-grow-factor " + std::to_string(r) +
                      " -bl-max-layer 12 -bl-hybrid -keep-surf-ids" + join(kept);
    if (row.sym) cmd += " -bl-sym-ids" + join(c.ends);
    std::remove("walls_bl.meshb");
    const LayerRun run(cmd);
    // every reference of the lists taken, no word of the command ignored
    const std::string said = run.warnings + run.out;
    const std::size_t ignored = said.find("Ignoring command line argument");
    EXPECT_EQ(ignored, std::string::npos) << said.substr(ignored == std::string::npos ? 0 : ignored, 120);
    EXPECT_EQ(run.keep_count, int(kept.size())) << cmd;
    EXPECT_EQ(run.sym_count, row.sym ? int(c.ends.size()) : 0) << cmd;
    // a run that cannot make a valid mesh says why and writes none; these walls can be layered
    ASSERT_EQ(run.result, 0) << run.err;
    const valid::Report v = valid::expect_valid("walls_bl.meshb");
    EXPECT_NEAR(v.volume, c.volume, 1e-9 * c.volume);
    const valid::Mesh m = valid::read("walls_bl.meshb");
    ASSERT_EQ(m.cells.count(6), 1u) << "no prisms";
    // the layers stand on the wall's own triangles, at its own nodes, with every reference kept
    const auto wall = tris_of(m, c.wall);
    EXPECT_EQ(wall.size(), c.wall_tris.size());
    std::size_t foreign = 0;
    for (const auto& t : wall) foreign += !std::binary_search(c.wall_tris.begin(), c.wall_tris.end(), t);
    EXPECT_EQ(foreign, 0u) << "wall triangles that are not the input's";
    EXPECT_EQ(m.refs(), c.refs);
    expect_law_heights(m, c.wall, s, r);
    if (!row.sphere) expect_end_planes(m, c, row.sym, s, r, 12);
  }
}

// The cylinder's wall through the box, its ends ordinary surfaces and, on two meshes, symmetry
// surfaces whose written quadrilaterals the end-plane check counts: with the quadrilaterals' side of
// the exchange dropping their references, both symmetry rows find none on the ends.
TEST(SoundResults, LayerLibraryCylinderWallThroughBox) {
  const WallRow rows[] = {{"cylinder wall, its ends ordinary surfaces", false, false, 0.1},
                          {"cylinder wall, its ends symmetry surfaces", false, true, 0.1},
                          {"cylinder wall, its ends symmetry surfaces, mesh of 0.14", false, true, 0.14}};
  for (const WallRow& row : rows) expect_sound_layers(row);
}

// The layers on a sphere inside a box: a valid mesh, every layer of the height s r^(i-1).
TEST(SoundResults, LayerLibrarySphereWallKeepsTheLawsHeights) {
  expect_sound_layers({"sphere wall", true, false, 0.15});
}

// How the wall's triangles are spoiled before the merge: 1 the edge between the first two wall
// triangles that share one swapped, 2 the numbers of the first wall triangle's first two nodes
// exchanged in every wall triangle.
int& spoil_kind() {
  static int kind = 0;
  return kind;
}

void spoil_wall(int nbface, const int* ibcibf, int* inibf) {
  if (spoil_kind() == 2) {
    int p = 0, q = 0;
    for (int f = 1; f <= nbface && !p; ++f)
      if (ibcibf[f] == -1) p = inibf[3 * f], q = inibf[3 * f + 1];
    for (int f = 1; f <= nbface; ++f)
      for (int k = 0; k < 3 && ibcibf[f] == -1; ++k) {
        int& v = inibf[3 * f + k];
        v = v == p ? q : v == q ? p : v;
      }
    return;
  }
  for (int f = 1; f <= nbface; ++f) {
    if (ibcibf[f] != -1) continue;
    for (int g = f + 1; g <= nbface; ++g) {
      if (ibcibf[g] != -1) continue;
      for (int k = 0; k < 3; ++k) {
        const int a = inibf[3 * f + k], b = inibf[3 * f + (k + 1) % 3], c = inibf[3 * f + (k + 2) % 3];
        for (int j = 0; j < 3; ++j) {
          if (inibf[3 * g + j] != b || inibf[3 * g + (j + 1) % 3] != a) continue;
          const int d = inibf[3 * g + (j + 2) % 3];
          inibf[3 * f] = a, inibf[3 * f + 1] = d, inibf[3 * f + 2] = c;
          inibf[3 * g] = d, inibf[3 * g + 1] = b, inibf[3 * g + 2] = c;
          return;
        }
      }
    }
  }
}

// The merge stands the columns on the wall's triangles it is handed: when they are not those the
// layers were grown on, it refuses, naming a face or a node, and the run writes no mesh.
TEST(SoundResults, MergeRefusesAWallTriangulatedAnew) {
  std::remove("DEFAULT.vrent");
  const WallCase c = wall_case("ball", true, 0.25);
  ASSERT_GT(c.wall, 0) << "gmsh failed";
  VrentCalls calls = vardoa_vrentcalls();
  calls.update_mesh_data = [](int nbface, int nquad, int ntet, int npyr, int nprism, int nhex, int nnode, int p_order,
                              int* ibcibf, int* idibf, int* iqibf, int* inibf, int* iniqf, int* idiel, int* iniel,
                              int* inipyr, int* iniprism, int* inihex, double* dsb, double* delb, double* x,
                              double* xb, double* xnd6) {
    spoil_wall(nbface, ibcibf, inibf);
    return vrent3_update_mesh_data(nbface, nquad, ntet, npyr, nprism, nhex, nnode, p_order, ibcibf, idibf, iqibf,
                                   inibf, iniqf, idiel, iniel, inipyr, iniprism, inihex, dsb, delb, x, xb, xnd6);
  };
  for (const int kind : {1, 2}) {
    SCOPED_TRACE(kind == 1 ? "an edge of the wall swapped" : "two nodes of the wall exchanged");
    spoil_kind() = kind;
    std::remove("ball_bl.meshb");
    ParserRecord p(("-in ball -out ball_bl.meshb -bl-surf-ids " + std::to_string(c.wall) +
                    " -bl-initial-spacing 0.01 -bl-grow-factor 1.2 -bl-max-layer 2 -bl-hybrid" +
                    (vardo_test_sanitized() ? " -gmem 0.25" : ""))
                       .c_str());
    Parser copy{};
    vardoa_CloneParser(&copy, &p.p);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = vardoa_runvrentwith(copy, calls);
    const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_NE(result, 0) << out;
    EXPECT_NE(err.find("*** ERROR 2714 : BL "), std::string::npos) << err;
    EXPECT_NE(err.find("vrent3_merge_bl : ierr = 2714"), std::string::npos) << err;
    EXPECT_FALSE(file_there("ball_bl.meshb"));
    EXPECT_EQ(vrent3_get_mesh_struct(1), nullptr);
  }
  spoil_kind() = 0;
}

// The check of the written meshes reads pyramids in the file's order: base 1, 2, 3, 4, apex 5.
TEST(SoundResults, PyramidsAreCheckedInTheFilesOrder) {
  fixtures::GmfMesh g = fixtures::cell_grid(2, 1, 1, [](int, int, int) { return 2; });
  // the cells' outer faces are the bases of the pyramids met once
  std::map<std::vector<int64_t>, int> bases;
  for (const auto& e : g.lines(GmfPyramids)) {
    std::vector<int64_t> b(e.begin(), e.begin() + 4);
    std::sort(b.begin(), b.end());
    ++bases[b];
  }
  for (const auto& e : std::vector<std::vector<int64_t>>(g.lines(GmfPyramids))) {
    std::vector<int64_t> b(e.begin(), e.begin() + 4);
    std::sort(b.begin(), b.end());
    if (bases[b] == 1) g.add(GmfQuadrilaterals, {e[0], e[1], e[2], e[3], 1});
  }
  ASSERT_TRUE(fixtures::write_gmf("pyramids.meshb", g));
  const valid::Report good = valid::check_volume(valid::read("pyramids.meshb"));
  EXPECT_TRUE(good.ok()) << good.summary();
  EXPECT_NEAR(good.volume, 2.0, 1e-12);
  // one pyramid with its apex and a base corner exchanged is caught
  for (auto& [kwd, rows] : g.elements)
    if (kwd == GmfPyramids) {
      std::swap(rows[0][0], rows[0][4]);
      break;
    }
  ASSERT_TRUE(fixtures::write_gmf("pyramids.meshb", g));
  EXPECT_GT(valid::check_volume(valid::read("pyramids.meshb")).flat, 0);
}

}  // namespace vrentsound
