// The face-neighbour map of surfaces holding transparent sheets: a sheet whose faces agree in
// orientation keeps its links when the surface flags are given, one that does not loses them.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_maps.hpp"

using fixtures::Grid;
using ug3test::build;
using ug3test::Maps;

namespace {

// The number of face pairs across the inner edges of an n x n sheet of two triangles a cell.
int inner_edges(int n) { return 3 * n * n - 2 * n; }

// The links of the faces from `first` on, each counted once a pair.
int pairs_from(const Maps& m, const Grid& g, int first) {
  int links = 0;
  for (int f = first; f <= g.nbface; ++f)
    for (int k = 0; k < 3; ++k) links += m.link(f, k) >= first;
  return links / 2;
}

}  // namespace

TEST(SoundResults, TransparentSheetKeepsLinks) {
  const int n = 3;
  struct Row {
    const char* what;
    bool inside_cube;  // the sheet at mid-height inside the closed cube surface (flag 1)
    int flag;          // the sheet's flag
  };
  const Row rows[] = {{"a lone sheet, flag 3", false, 3},    {"a lone sheet, flag -4", false, -4},
                      {"an internal sheet, flag 5", true, 5}, {"an internal sheet, flag 6", true, 6},
                      {"an internal sheet, flag 105", true, 105}, {"an internal sheet, flag -106", true, -106}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Grid g = r.inside_cube ? fixtures::cube(2) : Grid{};
    const int first = g.nbface + 1;
    Grid s = fixtures::sheet(n);
    if (r.inside_cube) {
      // within the cube, off its faces
      s.scale(0.5);
      s.shift(0.25, 0.25, 0.5);
    }
    g.append(s);
    std::vector<int> flags(std::size_t(g.nbface) + 1, 1);
    for (int f = first; f <= g.nbface; ++f) flags[std::size_t(f)] = r.flag;
    Maps m;
    ASSERT_EQ(build(m, g, 0, 0, 1, flags), 0);
    // consistently oriented: every inner edge of the sheet links its two faces, both ways, each
    // running it the other way; the cube's faces keep theirs and never meet the sheet
    EXPECT_EQ(pairs_from(m, g, first), inner_edges(n));
    ug3test::expect_consistent(m, g, false);
    for (int f = 1; f < first; ++f)
      for (int k = 0; k < 3; ++k) {
        EXPECT_GT(m.link(f, k), 0) << f;
        EXPECT_LT(m.link(f, k), first) << f;
      }
    // the same map without the flags: the links of the sheet are the same
    Maps plain;
    ASSERT_EQ(build(plain, g, 0, 1, 1), 0);
    for (int f = first; f <= g.nbface; ++f)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(m.link(f, k), plain.link(f, k)) << f;
  }
}
