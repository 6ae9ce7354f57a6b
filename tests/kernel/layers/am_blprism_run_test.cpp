// A boundary-layer run of the program on a cube: the wall distance of the background, the front
// files, and the first extrusion along the normals kept in the symmetry planes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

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
