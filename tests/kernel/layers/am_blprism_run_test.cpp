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
#include "fixtures/valid_output.hpp"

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

// The cube [0,n]^3 of n^3 cells: z = 0 reference 1, the sides x = 0, x = n, y = 0, y = n references
// 2 to 5, the top 6.
fixtures::TetMesh wall_cube(int n = 2) {
  fixtures::TetMesh m = fixtures::cube(n);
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
      "-in cube.meshb -out out.meshb -v 4 -bl -bl-surf-ids 1 -bl-sym-ids 2,3,4,5 -bl-initial-spacing 0.01 "
      "-bl-no-normal-smoothing -bl-no-optim -bl-no-swap");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(fixtures::slurp("cube.meshb"), before);
  EXPECT_TRUE(std::filesystem::exists("out.meshb"));
  valid::expect_valid("out.meshb");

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

TEST(LayerRun, SmoothingOnGrowsTheFirstLayerAndAMissingWallIsRefused) {
  InScratch dir("layer_run_smoothing");
  ASSERT_TRUE(fixtures::write_mesh("cube.meshb", wall_cube()));
  const fixtures::RunResult r = fixtures::run_vardo(
      "-in cube.meshb -out out.meshb -v 4 -bl -bl-surf-ids 1 -bl-initial-spacing 0.01 -bl-no-optim -bl-no-swap");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(capture::has(r.out, "  Normal smoothing ")) << r.out;
  EXPECT_TRUE(std::filesystem::exists("intsurf.1.meshb"));
  EXPECT_TRUE(std::filesystem::exists("out.meshb"));

  // a wall beside one the mesh has: refused before any work, not grown on the one it has
  InScratch none("layer_run_no_wall");
  ASSERT_TRUE(fixtures::write_mesh("cube.meshb", wall_cube()));
  const fixtures::RunResult n = fixtures::run_vardo(
      "-in cube.meshb -out out.meshb -v 4 -bl -bl-surf-ids 1,9 -bl-initial-spacing 0.01");
  EXPECT_EQ(n.status, 15) << n.out;
  EXPECT_TRUE(capture::has(n.out, "NO BOUNDARY TRIANGLE CARRIES THE WALL REFERENCE            9")) << n.out;
  EXPECT_FALSE(std::filesystem::exists("out.meshb"));
  EXPECT_FALSE(std::filesystem::exists("intsurf.1.meshb"));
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

// Valid by the shared check of written meshes, of volume `volume`; the references of the
// tetrahedra. tol: the share of the volume the elements may miss it by.
std::set<std::int64_t> expect_valid_mesh(const std::string& name, double volume, double tol = 1e-9) {
  const readers::Kwd t = readers::read_kwd(name, GmfTetrahedra);
  EXPECT_GT(t.count, 0) << name;
  EXPECT_NEAR(valid::expect_valid(name).volume, volume, tol * volume) << name;
  std::set<std::int64_t> refs;
  for (const auto& e : t.ints) refs.insert(e[4]);
  return refs;
}

}  // namespace

TEST(LayerRun, ThreeLayersGrowInsideTheCube) {
  // without and with the normal smoothing and the optimisation of every layer's interface
  // (the last run asks sizes of 0.3 everywhere, so that the interface edges are long)
  const struct {
    const char* dir;
    const char* switches;
  } runs[] = {{"layer_run_three", "-bl-no-normal-smoothing -bl-no-optim "},
              {"layer_run_three_optim", ""},
              {"layer_run_three_fine", "-met size.solb "}};
  for (const auto& run : runs) {
  SCOPED_TRACE(run.dir);
  InScratch dir(run.dir);
  const fixtures::TetMesh cube = wall_cube();
  ASSERT_TRUE(fixtures::write_mesh("cube.meshb", cube));
  readers::write_sol("size.solb", 2, 3, {GmfSca}, std::vector<std::vector<double>>(std::size_t(cube.np), {0.3}));
  const fixtures::RunResult r = fixtures::run_vardo(
      "-in cube.meshb -out out.meshb -v 4 -bl -bl-surf-ids 1 -bl-sym-ids 2,3,4,5 -bl-initial-spacing 0.01 " +
      std::string(run.switches) + "-bl-max-layer 3 -bl-no-swap");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(capture::has(r.out, "CATCHED BY CHKITF")) << r.out;  // every front passes its check
  if (run.switches[0] == 0) {
    EXPECT_EQ(capture::count_of(r.out, "  Normal smoothing "), 3) << r.out;
    EXPECT_EQ(capture::count_of(r.out, " points inserted. in BL    "), capture::count_of(r.out, "   ### nelon, nesho "));
    EXPECT_GE(capture::count_of(r.out, " faces swapped    in BL    "), 3) << r.out;
    EXPECT_TRUE(std::filesystem::exists("smoo_2.meshb"));
    EXPECT_FALSE(std::filesystem::exists("intsurf-initial.meshb"));
  }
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
}

TEST(LayerRun, EveryStageOnByDefaultGrowsTheLayers) {
  // smoothing of the normals, optimisation of each interface and swaps between the layers, all on
  InScratch dir("layer_run_defaults");
  ASSERT_TRUE(fixtures::write_mesh("cube.meshb", wall_cube()));
  const fixtures::RunResult r =
      fixtures::run_vardo("-in cube.meshb -out out.meshb -v 4 -bl -bl-surf-ids 1 -bl-initial-spacing 0.01");
  EXPECT_EQ(r.status, 0) << r.out;
  expect_valid_mesh("layer.meshb", 8.0);
  expect_valid_mesh("out.meshb", 8.0);
}

TEST(LayerRun, SwapsBetweenTheLayersKeepTheMeshValid) {
  InScratch dir("layer_run_swaps");
  // a wavy wall: the normals part, the side quadrilaterals of the layers are no rectangles
  fixtures::TetMesh m = wall_cube(6);
  for (int p = 0; p < m.np; ++p) {
    double* x = &m.coord[3 * std::size_t(p)];
    if (x[2] == 0 && x[0] > 0 && x[0] < 6 && x[1] > 0 && x[1] < 6)
      x[2] = 0.12 * std::sin(x[0]) * std::cos(0.7 * x[1]) + 0.03 * x[0];
  }
  ASSERT_TRUE(fixtures::write_mesh("cube.meshb", m));
  const double volume = [&] {
    const readers::Kwd v = readers::read_kwd("cube.meshb", GmfVertices), t = readers::read_kwd("cube.meshb", GmfTetrahedra);
    double s = 0;
    for (const auto& e : t.ints) s += six_volume(v, e) / 6;
    return s;
  }();
  const fixtures::RunResult r = fixtures::run_vardo(
      "-in cube.meshb -out out.meshb -v 4 -bl -bl-surf-ids 1 -bl-sym-ids 2,3,4,5 -bl-initial-spacing 0.05 "
      "-bl-no-normal-smoothing -bl-max-layer 5 -bl-no-optim");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(capture::has(r.out, "        BL layer swapping           : on ")) << r.out;
  EXPECT_FALSE(capture::has(r.out, "CATCHED BY CHKITF")) << r.out;
  // diagonals re-connected in the layers (shells inside and on the symmetry planes)
  EXPECT_GT(capture::count_of(r.out, "insblcavity done. ierro           0"), 0) << r.out;
  EXPECT_EQ(capture::count_of(r.out, "-- Layer   5 : Histogram of angles of BL interface : "), 1) << r.out;
  // The surface smoothing moves a few wall points along the curved support of the wavy wall, which
  // encloses a little more or less than its facets.
  const std::set<std::int64_t> colours = expect_valid_mesh("layer.meshb", volume, 1e-5);
  EXPECT_EQ(colours, (std::set<std::int64_t>{1, 2, 3, 4, 5, 6}));
  const std::set<std::int64_t> refs = expect_valid_mesh("out.meshb", volume, 1e-5);
  EXPECT_GE(refs.size(), 2u);
  EXPECT_EQ(refs.count(0), 0u);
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
      {"layer_bad_nowall", 0, "-bl-surf-ids 9", 15, "NO BOUNDARY TRIANGLE CARRIES THE WALL REFERENCE            9", 0},
      // the layer-2 front is far finer than the metric: every point freezes at layer 3
      {"layer_bad_frozen", 0, "-bl-surf-ids 1 -hmax 20 -bl-max-layer 4 -bl-met-freeze 3", 0,
       "2 OF THE 4 LAYERS ASKED BUILT, HEIGHT 0.022 OF 0.05368, WALL(S) 1: LAYER 3 PROPOSED NO POINT: EVERY POINT OF ITS "
       "FRONT IS FROZEN", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    InScratch dir(c.dir);
    fixtures::TetMesh cube = wall_cube();
    if (c.bigref > 0) cube.bface[4 * std::size_t(cube.nf - 1) + 3] = cube.lfasu[std::size_t(cube.nf - 1)] = c.bigref;
    ASSERT_TRUE(fixtures::write_mesh("cube.meshb", cube));
    const std::string before = fixtures::slurp("cube.meshb");
    const fixtures::RunResult r = fixtures::run_vardo(
        std::string("-in cube.meshb -out out.meshb -v 4 -bl -bl-sym-ids 2,3,4,5 -bl-initial-spacing 0.01 "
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
