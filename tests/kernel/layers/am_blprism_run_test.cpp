// A boundary-layer run of the program on a cube: the wall distance of the background, the front
// files, and the first extrusion along the normals kept in the symmetry planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"

namespace {

// Works in a fresh directory of its own until it goes (the program writes fixed-name files).
struct InScratch {
  std::filesystem::path previous = std::filesystem::current_path();
  explicit InScratch(const std::string& name) {
    std::filesystem::remove_all(name);
    std::filesystem::create_directories(name);
    std::filesystem::current_path(name);
  }
  ~InScratch() { std::filesystem::current_path(previous); }
};

// The cube [0,2]^3 of 2^3 cells: z = 0 reference 1, the sides x = 0, x = 2, y = 0, y = 2 references
// 2 to 5, the top 6.
fixtures::TetMesh wall_cube() {
  fixtures::TetMesh m = fixtures::cube(2);
  const int remap[7] = {0, 2, 3, 4, 5, 1, 6};
  for (int f = 0; f < m.nf; ++f) {
    int& r = m.bface[4 * std::size_t(f) + 3];
    r = remap[r];
    m.lfasu[std::size_t(f)] = r;
  }
  return m;
}

}  // namespace

TEST(LayerRun, FirstExtrusionAlongTheWallNormals) {
  InScratch dir("layer_run_cube");
  ASSERT_TRUE(fixtures::write_mesh("cube.meshb", wall_cube()));
  const std::string before = fixtures::slurp("cube.meshb");
  const fixtures::RunResult r = fixtures::run_vardo(
      "-in cube.meshb -out out.meshb -bl -bl-surf-ids 1 -bl-sym-ids 2,3,4,5 -bl-initial-spacing 0.01 "
      "-bl-no-normal-smoothing -bl-no-optim -bl-no-swap");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(fixtures::slurp("cube.meshb"), before);
  EXPECT_TRUE(std::filesystem::exists("out.meshb"));

  const readers::Kwd bv = readers::read_kwd("dist.meshb", GmfVertices);
  const readers::Kwd d = readers::read_kwd("dist.solb", GmfSolAtVertices);
  ASSERT_GT(bv.count, 0);
  ASSERT_EQ(d.count, bv.count);
  for (std::int64_t v = 0; v < bv.count; ++v) EXPECT_NEAR(d.reals[std::size_t(v)][0], bv.reals[std::size_t(v)][2], 1e-9) << v;

  const readers::Kwd iv = readers::read_kwd("intsurf.1.meshb", GmfVertices);
  ASSERT_GT(iv.count, 0);
  std::vector<std::array<double, 3>> wall, proposed;
  for (const auto& x : iv.reals) {
    if (std::fabs(x[2]) < 1e-12) wall.push_back({x[0], x[1], x[2]});
    if (std::fabs(x[2] - 0.01) < 1e-9) proposed.push_back({x[0], x[1], x[2]});
  }
  ASSERT_FALSE(wall.empty());
  EXPECT_EQ(proposed.size(), wall.size());  // one point over every wall point
  for (const auto& p : proposed) {
    bool over = false;
    for (const auto& w : wall) over = over || (std::fabs(p[0] - w[0]) < 1e-9 && std::fabs(p[1] - w[1]) < 1e-9);
    EXPECT_TRUE(over) << p[0] << " " << p[1];
  }
  for (const auto& w : wall) {  // the points over side points stay on their faces
    const bool xside = w[0] == 0 || w[0] == 2, yside = w[1] == 0 || w[1] == 2;
    if (!xside && !yside) continue;
    bool kept = false;
    for (const auto& p : proposed)
      if (std::fabs(p[0] - w[0]) < 1e-9 && std::fabs(p[1] - w[1]) < 1e-9)
        kept = (!xside || std::fabs(p[0] - w[0]) < 1e-14) && (!yside || std::fabs(p[1] - w[1]) < 1e-14);
    EXPECT_TRUE(kept) << w[0] << " " << w[1];
  }
  for (const char* f : {"intsurf-ini.meshb", "intsurf.1.meshb"}) {  // every edge names two vertices
    const readers::Kwd e = readers::read_kwd(f, GmfEdges);
    ASSERT_GT(e.count, 0) << f;
    const readers::Kwd v = readers::read_kwd(f, GmfVertices);
    for (const auto& l : e.ints) {
      EXPECT_GE(l[0], 1) << f;
      EXPECT_GE(l[1], 1) << f;
      EXPECT_LE(l[0], v.count) << f;
      EXPECT_LE(l[1], v.count) << f;
    }
  }
  EXPECT_TRUE(std::filesystem::exists("intsurf-ini.meshb"));
  EXPECT_TRUE(std::filesystem::exists("intsurfnor.meshb"));
  EXPECT_TRUE(std::filesystem::exists("stats-extrudelay.dat"));
  EXPECT_FALSE(std::filesystem::exists("BLData.txt"));
}

TEST(LayerRun, SmoothingOnStopsBeforeTheFirstLayerAndAMissingWallIsNamed) {
  InScratch dir("layer_run_smoothing");
  ASSERT_TRUE(fixtures::write_mesh("cube.meshb", wall_cube()));
  const fixtures::RunResult r = fixtures::run_vardo(
      "-in cube.meshb -out out.meshb -bl -bl-surf-ids 1,9 -bl-initial-spacing 0.01 -bl-no-optim -bl-no-swap");
  EXPECT_EQ(r.status, 13) << r.out;
  EXPECT_NE(r.out.find("PASS -bl-no-normal-smoothing"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists("intsurf.1.meshb"));
  EXPECT_FALSE(std::filesystem::exists("out.meshb"));

  InScratch none("layer_run_no_wall");  // no wall face: the adaptation goes on without layers
  ASSERT_TRUE(fixtures::write_mesh("cube.meshb", wall_cube()));
  const fixtures::RunResult n = fixtures::run_vardo("-in cube.meshb -out out.meshb -bl -bl-surf-ids 9 -bl-initial-spacing 0.01");
  EXPECT_EQ(n.status, 0) << n.out;
  EXPECT_NE(n.out.find("NO BODY DEFINED"), std::string::npos) << n.out;
  EXPECT_TRUE(std::filesystem::exists("out.meshb"));
}

namespace {

double six_volume(const readers::Kwd& v, const std::vector<std::int64_t>& t) {
  const auto& a = v.reals[std::size_t(t[0] - 1)];
  double d[3][3];
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) d[j][k] = v.reals[std::size_t(t[std::size_t(j + 1)] - 1)][std::size_t(k)] - a[std::size_t(k)];
  return d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) - d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
         d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0]);
}

// Positive volumes summing to `volume`, every face of the tetrahedra shared by two of them or
// carried by one boundary triangle, and every boundary triangle on a tetrahedron; the references
// of the tetrahedra.
std::set<std::int64_t> expect_valid_mesh(const std::string& name, double volume) {
  const readers::Kwd v = readers::read_kwd(name, GmfVertices), t = readers::read_kwd(name, GmfTetrahedra);
  const readers::Kwd f = readers::read_kwd(name, GmfTriangles);
  std::set<std::int64_t> refs;
  EXPECT_GT(t.count, 0) << name;
  double sum = 0;
  std::map<std::array<std::int64_t, 3>, int> faces;
  constexpr int kFace[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
  for (const auto& e : t.ints) {
    const double v6 = six_volume(v, e);
    EXPECT_GT(v6, 0) << name;
    sum += v6 / 6;
    refs.insert(e[4]);
    for (const auto& k : kFace) {
      std::array<std::int64_t, 3> key = {e[std::size_t(k[0])], e[std::size_t(k[1])], e[std::size_t(k[2])]};
      std::sort(key.begin(), key.end());
      ++faces[key];
    }
  }
  EXPECT_NEAR(sum, volume, 1e-9 * volume) << name;
  std::set<std::array<std::int64_t, 3>> bdry;
  for (const auto& tri : f.ints) {
    if (tri[0] <= 0) continue;  // a triangle the insertions deleted (the debug meshes keep its slot)
    std::array<std::int64_t, 3> key = {tri[0], tri[1], tri[2]};
    std::sort(key.begin(), key.end());
    bdry.insert(key);
    EXPECT_EQ(faces.count(key), 1u) << name << ": a boundary triangle without its tetrahedron";
  }
  for (const auto& [key, n] : faces) EXPECT_EQ(n, bdry.count(key) ? 1 : 2) << name;
  return refs;
}

}  // namespace

TEST(LayerRun, ThreeLayersGrowInsideTheCube) {
  InScratch dir("layer_run_three");
  ASSERT_TRUE(fixtures::write_mesh("cube.meshb", wall_cube()));
  const fixtures::RunResult r = fixtures::run_vardo(
      "-in cube.meshb -out out.meshb -bl -bl-surf-ids 1 -bl-sym-ids 2,3,4,5 -bl-initial-spacing 0.01 "
      "-bl-no-normal-smoothing -bl-max-layer 3 -bl-no-optim -bl-no-swap");
  ASSERT_EQ(r.status, 0) << r.out;
  // the passes, the closure, the mesh before the optimisation, then the statistics, at every layer
  EXPECT_EQ(capture::count_of(r.out, " merged-normals "), 3) << r.out;
  const std::size_t pass = r.out.find(" merged-normals "), before = r.out.find("before-optim.meshb"),
                    stats = r.out.find("-- Layer   1 : Histogram of angles of BL interface : ");
  EXPECT_LT(pass, before);
  EXPECT_LT(before, stats);
  EXPECT_TRUE(capture::has(r.out, "      Inserted :")) << r.out;
  // the mesh after the third layer: the cube's colour and one colour for each layer
  const std::set<std::int64_t> colours = expect_valid_mesh("layer.meshb", 8.0);
  EXPECT_EQ(colours, (std::set<std::int64_t>{1, 2, 3, 4}));
  const std::string st = fixtures::slurp("blstats.dat");
  EXPECT_EQ(st.rfind("# ilayer n_inserted n_rejected helem_min helem_max n_angles histo_angles(x12)\n", 0), 0u) << st;
  EXPECT_EQ(std::count(st.begin(), st.end(), '\n'), 4) << st;
  EXPECT_EQ(st.find("\n  3 "), st.rfind('\n', st.size() - 2)) << st;
  // the output keeps the layers apart from the remeshed volume and reads back
  const std::set<std::int64_t> refs = expect_valid_mesh("out.meshb", 8.0);
  EXPECT_GE(refs.size(), 2u);
  EXPECT_EQ(refs.count(0), 0u);
}

TEST(LayerRun, StagesNotInThisBuildStopBeforeAnythingIsWritten) {
  const struct {
    const char* dir;
    const char* switches;
    const char* line;
  } cases[] = {{"layer_run_optim", "-bl-no-normal-smoothing", "PASS -bl-no-optim TO GROW THE LAYERS WITHOUT IT"},
               {"layer_run_swap", "-bl-no-normal-smoothing -bl-no-optim", "PASS -bl-no-swap TO GROW THE LAYERS WITHOUT IT"}};
  for (const auto& c : cases) {
    InScratch dir(c.dir);
    ASSERT_TRUE(fixtures::write_mesh("cube.meshb", wall_cube()));
    const fixtures::RunResult r = fixtures::run_vardo(
        std::string("-in cube.meshb -out out.meshb -bl -bl-surf-ids 1 -bl-initial-spacing 0.01 ") + c.switches);
    EXPECT_EQ(r.status, 13) << r.out;
    EXPECT_TRUE(capture::has(r.out, c.line)) << r.out;
    EXPECT_FALSE(std::filesystem::exists("dist.meshb")) << c.dir;
    EXPECT_FALSE(std::filesystem::exists("out.meshb")) << c.dir;
  }
}

TEST(LayerRun, BadInputEndsOrSkipsTheLayersCleanly) {
  const struct {
    const char* dir;
    int bigref;  // a triangle moved to this reference (0: none)
    const char* switches;
    int status;
    const char* line;
    int last;  // the last layer extruded (0: none)
  } cases[] = {
      {"layer_bad_mref", 21000, "-bl-surf-ids 1", 13, "  ## ERROR: AM_BLMAIN: INCREASE MREF         6000 NEEDED        21000", 0},
      {"layer_bad_nowall", 0, "-bl-surf-ids 9", 0, "NO BOUNDARY TRIANGLE CARRIES THE WALL REFERENCE            9", 0},
      // the layer-2 front is far finer than the metric: every point freezes at layer 3
      {"layer_bad_frozen", 0, "-bl-surf-ids 1 -hmax 20 -bl-max-layer 4 -bl-met-freeze 3", 0, "0 points created", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    InScratch dir(c.dir);
    fixtures::TetMesh cube = wall_cube();
    if (c.bigref > 0) cube.bface[4 * std::size_t(cube.nf - 1) + 3] = cube.lfasu[std::size_t(cube.nf - 1)] = c.bigref;
    ASSERT_TRUE(fixtures::write_mesh("cube.meshb", cube));
    const std::string before = fixtures::slurp("cube.meshb");
    const fixtures::RunResult r = fixtures::run_vardo(
        std::string("-in cube.meshb -out out.meshb -bl -bl-sym-ids 2,3,4,5 -bl-initial-spacing 0.01 "
                    "-bl-no-normal-smoothing -bl-no-optim -bl-no-swap ") +
        c.switches);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(capture::has(r.out, c.line)) << r.out;
    EXPECT_EQ(fixtures::slurp("cube.meshb"), before);
    EXPECT_EQ(std::filesystem::exists("out.meshb"), c.status == 0);
    EXPECT_EQ(std::filesystem::exists("dist.meshb"), c.last > 0);  // no wall distance before a layer
    for (int il = 1; il <= 4; ++il)
      EXPECT_EQ(std::filesystem::exists("intsurf." + std::to_string(il) + ".meshb"), il <= c.last) << il;
    EXPECT_EQ(capture::has(r.out, " --- (V) Layer            3"), c.last == 3) << r.out;  // the banner, then the loop ends
    EXPECT_FALSE(capture::has(r.out, " --- (V) Layer            4")) << r.out;
    if (c.last == 0) {
      EXPECT_FALSE(std::filesystem::exists("layer.meshb"));
      if (c.status == 0) {
        EXPECT_EQ(expect_valid_mesh("out.meshb", 8.0), (std::set<std::int64_t>{1}));
      }
      continue;
    }
    // the layers before the frozen one, in the mesh and in the layered mesh named after the input
    const std::set<std::int64_t> layers = {1, 2, 3};
    EXPECT_EQ(expect_valid_mesh("layer.meshb", 8.0), layers);
    EXPECT_EQ(expect_valid_mesh("cube.bl.meshb", 8.0), layers);
    EXPECT_FALSE(std::filesystem::exists(".bl.mesh"));
    const std::string st = fixtures::slurp("stats-extrudelay.dat");
    EXPECT_EQ(std::count(st.begin(), st.end(), '\n'), 4) << st;
    EXPECT_NE(st.find("\n      3,       0,"), std::string::npos) << st;
    EXPECT_GE(expect_valid_mesh("out.meshb", 8.0).size(), 2u);
  }
}
