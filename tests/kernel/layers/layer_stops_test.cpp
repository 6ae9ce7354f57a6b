// Layers that cannot all be built say so: a slab too thin for the layers of its two walls ends
// them where they meet with one line giving the numbers and the reason, those of the layered mesh
// written (its columns counted there), and a wall reference that no triangle carries is refused
// before any work instead of leaving a plain adaptation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/layer_columns.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "gmsh_models.hpp"

namespace {

// The groups "<n> HOLD <k> LAYER(S)" and "<n> HOLD THE <k> LAYER(S) RUN" of the column words of
// the walls of the line, in its order: per wall, the columns holding each number of layers; an
// empty map for a wall whose groups are not all named ("...").
std::vector<std::map<int, int>> column_groups(const std::string& line) {
  std::vector<std::map<int, int>> walls;
  for (std::size_t at = line.find(" COLUMNS, THE MOST GROWN HOLDS "); at != std::string::npos;
       at = line.find(" COLUMNS, THE MOST GROWN HOLDS ", at + 1)) {
    // up to the next wall's columns ("LAYER(S)" holds parentheses of its own)
    const std::size_t end = line.find(" COLUMNS, THE MOST GROWN HOLDS ", at + 1);
    const std::string words = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::map<int, int> held;
    for (std::size_t h = words.find(" HOLD "); h != std::string::npos; h = words.find(" HOLD ", h + 1)) {
      std::size_t b = h;
      while (b > 0 && std::isdigit(static_cast<unsigned char>(words[b - 1]))) --b;
      int n = -1, k = -1;
      if (b < h && (std::sscanf(words.c_str() + b, "%d HOLD %d", &n, &k) == 2 ||
                    std::sscanf(words.c_str() + b, "%d HOLD THE %d", &n, &k) == 2))
        held[k] += n;
    }
    walls.push_back(words.find("...") == std::string::npos ? held : std::map<int, int>{});
  }
  return walls;
}

}  // namespace

TEST(SoundResults, LayersOfTwoWallsMeetingInASlabSayWhereAndWhyTheyStopped) {
  if (!layer_models::have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("layer_stop_slab");
  ASSERT_TRUE(layer_models::slab());
  // 6 layers of 0.0496 in all from each wall of a slab 0.04 thick
  const fixtures::RunResult r = fixtures::run_vardo(
      "-in slab.mesh -out out.meshb -bl -bl-surf-ids 5,6 -bl-sym-ids 1,2,3,4 -bl-initial-spacing 0.005 "
      "-bl-grow-factor 1.2 -bl-max-layer 6");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string line = layer_columns::cut_short_line(r.out);
  ASSERT_FALSE(line.empty()) << r.out;
  int built = -1, asked = -1;
  double hbuilt = -1, hasked = -1;
  ASSERT_EQ(std::sscanf(line.c_str(), "  ## WARNING: AM_BLPRISM: %d OF THE %d LAYERS ASKED BUILT, HEIGHT %lf OF %lf", &built,
                        &asked, &hbuilt, &hasked),
            4)
      << line;
  EXPECT_EQ(asked, 6);
  EXPECT_GE(built, 0);
  EXPECT_LT(built, 6);
  EXPECT_NEAR(hasked, 0.0496496, 1e-4);
  EXPECT_LE(2 * hbuilt, 0.04) << line;  // the layers of both walls fit in the slab
  EXPECT_NE(line.find("WALL(S) 5 6: "), std::string::npos) << line;
  EXPECT_NE(line.find("LAYER " + std::to_string(built + 1) + " "), std::string::npos) << line;
  EXPECT_NE(line.find("NO ROOM"), std::string::npos) << line;

  // the columns of each wall counted in the layered mesh: as many hold each number of layers as
  // the line says, the least of them the layers built
  const std::vector<std::map<int, int>> groups = column_groups(line);
  ASSERT_EQ(groups.size(), 2u) << line;
  int least = 99;
  for (const int wall : {5, 6}) {
    SCOPED_TRACE(wall);
    std::map<int, int> counted;
    for (const auto& c : layer_columns::columns(layer_columns::read_layered("slab.bl.mesh", wall, 1, 6))) {
      ++counted[c.layers()];
      least = std::min(least, c.layers());
    }
    const std::map<int, int>& said = groups[wall == 5 ? 0 : 1];
    if (!said.empty()) {
      EXPECT_EQ(said, counted) << line;
    }
  }
  EXPECT_EQ(built, least) << line;
  // the layered mesh holds the domain and at least the layers the line counts built; it and the result
  // are valid and fill the slab
  std::set<int> refs;
  for (const auto& r4 : readers::read_kwd("slab.bl.mesh", GmfTetrahedra).ints) refs.insert(int(r4[4]));
  // (a layer some columns grew into is in it beside those every column grew)
  EXPECT_GE(int(refs.size()), built + 1);
  for (const char* name : {"slab.bl.mesh", "out.meshb"}) EXPECT_NEAR(valid::expect_valid(name).volume, 0.01, 1e-9) << name;
}

TEST(SoundResults, AWallReferenceNoTriangleCarriesIsRefusedWithCode15) {
  if (!layer_models::have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  const struct {
    const char* walls;
    int status;
    const char* missing;  // the reference the error line names (null: none)
  } cases[] = {
      {"99", 15, "99"},    // beyond every reference of the mesh
      {"5,99", 15, "99"},  // beside a wall the mesh has
      {"0", 15, "0"},      // no reference at all
      {"5", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.walls);
    readers::InDir dir("layer_stop_missing");
    ASSERT_TRUE(layer_models::slab());
    const fixtures::RunResult r = fixtures::run_vardo(std::string("-in slab.mesh -out out.meshb -bl -bl-surf-ids ") +
                                                      c.walls + " -bl-initial-spacing 0.005 -bl-max-layer 2");
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(std::filesystem::exists("out.meshb"), c.status == 0);
    if (c.missing == nullptr) {
      EXPECT_FALSE(capture::has(r.out, "NO BOUNDARY TRIANGLE CARRIES")) << r.out;
      EXPECT_NEAR(valid::expect_valid("out.meshb").volume, 0.01, 1e-9);
      continue;
    }
    char want[160];
    std::snprintf(want, sizeof want, "  ## ERROR: VARDO.A: NO BOUNDARY TRIANGLE CARRIES THE WALL REFERENCE %s (-bl-surf-ids)",
                  c.missing);
    EXPECT_TRUE(capture::has(r.out, want)) << r.out;
    EXPECT_TRUE(capture::has(r.out, "INVALID USAGE OF VARDOA")) << r.out;
    EXPECT_FALSE(std::filesystem::exists("slab.bl.mesh"));
  }
}
