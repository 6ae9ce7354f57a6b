// The geometric-approximation check of curved boundary triangles on a flat patch that is its own
// background: parallel, turned over, dead and skipped triangles.
#include "kernel/curved/pk_geocheck.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fixtures/srfback.hpp"

TEST(CurvedGeoCheck, FlatPatchAgainstItsBackground) {
  // [0, 2]^2 in four cells, vertex 1 + i + 3 j at (i, j), stored normals (0, 0, 1)
  fixtures::SrfCase s;
  std::vector<std::array<double, 2>> xy;
  for (int j = 0; j <= 2; ++j)
    for (int i = 0; i <= 2; ++i) xy.push_back({double(i), double(j)});
  std::vector<std::array<int, 4>> tris;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      const int a = 1 + i + 3 * j;
      tris.push_back({a, a + 1, a + 4, 1});
      tris.push_back({a, a + 4, a + 3, 1});
    }
  s.flat(xy, tris);
  const int nf = s.db.nf;
  std::vector<int> all;
  for (int f = 1; f <= nf; ++f) all.push_back(f);
  std::vector<int> asis = s.db.bface, flipped = s.db.bface, dead;
  std::swap(flipped[1], flipped[2]);  // triangle 1 turned against the surface
  dead = flipped;
  dead[0] = 0;
  struct Case {
    const char* what;
    int active;
    const std::vector<int>* bface;
    std::vector<int> list;
    double want;
  } cases[] = {
      {"empty list", 1, &flipped, {}, 1.0},
      {"parallel", 1, &asis, all, 1.0},
      {"one turned over", 1, &flipped, all, -1.0},
      {"turned over, switched off", 0, &flipped, all, 1.0},
      {"turned over, negative switch", -2, &flipped, {1}, 1.0},
      {"turned over and dead", 1, &dead, all, 1.0},
      {"ids below 1", 1, &flipped, {0, -1}, 1.0},
  };
  for (const Case& c : cases) {
    double g = -7.0;
    am_chkgeoapp0_p2_(c.active, int(c.list.size()), Vec1<const int>(c.list.data()),
                      Cols<const int>(c.bface->data(), 4), s.db.refs(), s.m, s.back.b, g);
    EXPECT_NEAR(g, c.want, 1e-12) << c.what;
  }
}
