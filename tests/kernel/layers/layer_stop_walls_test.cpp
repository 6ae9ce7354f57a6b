// The stop line of the layers counts per wall: a slab too thin for the six layers of each of its two
// walls stops both, and the line names both, each with the layers all its points grew, their height
// and what its next layer placed of its front; the head counts the layers built on every wall. The
// counts and heights are those of the layered mesh written: its columns are counted there, and
// their points measured off the wall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/layer_columns.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "gmsh_models.hpp"

namespace {

std::string sw_line(const std::string& out, const std::string& head) {
  std::istringstream in(out);
  std::string line, found;
  while (std::getline(in, line))
    if (line.find(head) != std::string::npos) found = line;
  return found;
}

// The height of `k` layers from 0.00504 growing by 1.2.
double sw_height(int k) { return 0.00504 * (std::pow(1.2, k) - 1) / 0.2; }

}  // namespace

TEST(SoundResults, LayerStopLineCountsEveryWallThatStopped) {
  readers::InDir dir("layer_stop_walls");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(layer_models::slab()) << readers::slurp("gmsh.log");
  const fixtures::RunResult r = fixtures::run_vardo(
      "-in slab.mesh -out out.meshb -bl-surf-ids 5,6 -bl-initial-spacing 0.00504 -bl-grow-factor 1.2 -bl-max-layer 6");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string line = sw_line(r.out, "## WARNING: AM_BLPRISM:");
  ASSERT_FALSE(line.empty()) << r.out;
  int built = -1, asked = -1;
  double hbuilt = -1, hasked = -1;
  ASSERT_EQ(std::sscanf(line.c_str(), "  ## WARNING: AM_BLPRISM: %d OF THE %d LAYERS ASKED BUILT, HEIGHT %lf OF %lf",
                        &built, &asked, &hbuilt, &hasked),
            4)
      << line;
  EXPECT_EQ(asked, 6);
  EXPECT_NE(line.find("WALL(S) 5 6: "), std::string::npos) << line;
  int least = 99;
  double lowest = 1e300;
  for (const int wall : {5, 6}) {
    SCOPED_TRACE(wall);
    const std::size_t at = line.find("; WALL " + std::to_string(wall) + ": ");
    ASSERT_NE(at, std::string::npos) << line;
    int k = -1, next = -1, placed = -1, front = -1;
    double lo = -1, hi = -1;
    const int read = std::sscanf(line.c_str() + at,
                                 "; WALL %*d: %d LAYER(S) BUILT, HEIGHT %lf TO %lf, LAYER %d PLACED %d OF %d POINTS", &k, &lo,
                                 &hi, &next, &placed, &front);
    ASSERT_GE(read, 3) << line;
    EXPECT_GE(k, 0);
    EXPECT_LT(k, 6);
    // the wall's columns in the layered mesh: the layers on every one of them, and their points of
    // layer k off the wall within the line's heights, those of the law on the flat wall
    const layer_columns::Layered m = layer_columns::read_layered("slab.bl.mesh", wall, 1, 6);
    const std::vector<layer_columns::Column> cols = layer_columns::columns(m);
    ASSERT_FALSE(cols.empty());
    int every = 99, more = 0;
    double l = 1e300, h = 0;
    for (const auto& c : cols) {
      every = std::min(every, c.layers());
      more += c.layers() > k;
      if (k == 0 || c.layers() < k) continue;
      const double d = layer_columns::wall_distance(m, m.X(c.points[std::size_t(k)]));
      l = std::min(l, d), h = std::max(h, d);
    }
    EXPECT_EQ(k, every) << line;
    if (k > 0) {
      EXPECT_NEAR(lo, l, 1e-3 * l) << line;
      EXPECT_NEAR(hi, h, 1e-3 * h) << line;
    }
    EXPECT_NEAR(lo, sw_height(k), 1e-4) << line;
    if (read == 6) {
      // the layer after those built did not place every point of the wall's front: the columns
      // holding more than k layers are those it placed
      EXPECT_EQ(next, k + 1);
      EXPECT_LT(placed, front);
      EXPECT_EQ(placed, more) << line;
      EXPECT_EQ(front, int(cols.size())) << line;
    }
    least = std::min(least, k);
    lowest = std::min(lowest, lo);
  }
  // the head counts what every wall built, and the built layers of both walls fit the slab
  EXPECT_EQ(built, least) << line;
  EXPECT_NEAR(hbuilt, lowest, 1e-4) << line;
  EXPECT_LE(2 * hbuilt, 0.04) << line;
  valid::expect_valid("out.meshb");
}
