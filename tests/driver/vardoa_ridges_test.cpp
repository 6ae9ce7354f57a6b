// Ridge detection driven by the ridge options of the command line.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "driver/vardoa_parser.hpp"
#include "fixtures/surf.hpp"
#include "kernel/geometry/am_normal.hpp"

namespace {

// Parses one command line with a new Parser on each call, so no switch carries over from an
// earlier one. The values are copied out before the parser is freed; a null pointer means the
// caller does not need that flag.
double parsed_ridge_tol(const char* args, int* surf = nullptr, int* line = nullptr) {
  Parser p{};
  vardoa_ParseString(&p, args);  // sets the defaults first
  const double t = p.ridgeTol;
  if (surf != nullptr) *surf = p.surfRidges;
  if (line != nullptr) *line = p.lineRidges;
  vardoa_FreeParser(&p);
  return t;
}

}  // namespace

TEST(Ridges, ThresholdFromTheRidgeTolerance) {
  EXPECT_EQ(parsed_ridge_tol(""), 160.0);
  // The sign is dropped, so -150 and 150 give the same threshold; below, 179.9 comes back as 179.
  EXPECT_EQ(parsed_ridge_tol("-rdg-tol -150"), 150.0);
  EXPECT_EQ(parsed_ridge_tol("-rdgtol 179.9"), 179.0);
  EXPECT_EQ(parsed_ridge_tol("-ridge-tolerance 120"), 120.0);
  struct Case {
    const char* args;
    // Degrees by which the hinge departs from flat: the angle is 180 - beta when convex and 180 +
    // beta when concave.
    double beta;
    bool concave;
    int ridge;
  };
  // An edge is a ridge below the threshold t or above 360 - t. At 160, convex 30 gives 150 and is
  // a ridge, while concave 15 gives 195, under 200, and is not. At 150, concave 29 gives 209,
  // under 210, so it stays smooth.
  const Case cases[] = {
      {"", 30, false, 1},  {"", 15, false, 0},  {"", 20.5, true, 1}, {"", 15, true, 0},
      {"-rdg-tol -150", 30.5, false, 1}, {"-rdg-tol -150", 29, false, 0},  {"-rdg-tol -150", 29, true, 0},
      {"-rdgtol 179.9", 5, false, 1},   {"-rdgtol 179.9", 0.5, false, 0}, {"-rdgtol 179.9", 5, true, 1},
  };
  for (const auto& k : cases) {
    fixtures::SurfDB db;
    fixtures::hinge(db, k.beta, k.concave);
    int surf = 0;
    const double thr = parsed_ridge_tol(k.args, &surf);
    const auto c = fixtures::read_stage(db, surf, thr, 1);
    EXPECT_EQ(c.nadd, k.ridge) << k.args << " beta " << k.beta << (k.concave ? " concave" : " convex");
    EXPECT_EQ(db.edge_type(1, 2), k.ridge) << k.args;
  }
  // The fixed bounds of the single-edge test: 200 degrees is no ridge there.
  fixtures::SurfDB db;
  fixtures::hinge(db, 20, true);
  fixtures::read_stage(db, 1, 160.0, 1);
  EXPECT_EQ(db.edge_type(1, 2), 1);
  int j = 0;
  // Finds which of the three edges of triangle 1 is shared with triangle 2.
  for (int i = 1; i <= 3; ++i)
    if (db.neigh()(i, 1) == 2) j = i;
  EXPECT_EQ(isridgeedge_(db.xyz(), 1, j, db.tris(), db.neigh(), db.nrm()), 0);
  // j % 3 + 1 steps to the next edge, wrapping 3 to 1.
  EXPECT_EQ(isridgeedge_(db.xyz(), 1, j % 3 + 1, db.tris(), db.neigh(), db.nrm()), 1);  // open edge
}

TEST(Ridges, SwitchesOffFromTheCommandLine) {
  // -1 differs from both expected values, so a flag that was never written would show up.
  int surf = -1, line = -1;
  parsed_ridge_tol("-nosrfrdg", &surf, &line);
  EXPECT_EQ(surf, 0);
  EXPECT_EQ(line, 1);
  parsed_ridge_tol("-nolinrdg", &surf, &line);
  EXPECT_EQ(surf, 1);
  EXPECT_EQ(line, 0);
  parsed_ridge_tol("-nordg", &surf, &line);
  EXPECT_EQ(surf, 0);
  EXPECT_EQ(line, 0);

  // One surface: without surface ridges the cube has no line at all.
  fixtures::SurfDB db;
  fixtures::cube_surface(db, 1, true);
  parsed_ridge_tol("-nosrfrdg", &surf, &line);
  auto c = fixtures::read_stage(db, surf, 160.0, line);
  EXPECT_EQ(c.nadd, 0);
  EXPECT_EQ(c.nline_edges, 0);
  // Type 2 is expected at vertices off every line; the square below expects 1 on a line and 0 at a
  // corner.
  for (int v = 1; v <= 8; ++v) EXPECT_EQ(db.type_of_vertex(v), 2);

  // A flat square of two references meeting along an L: the L turns by 90 degrees at (1,1,0).
  auto square = [](fixtures::SurfDB& s) {
    std::vector<std::array<double, 3>> p;
    // x runs fastest, so point (i, j) is vertex 1 + i + 3j and the centre is vertex 5.
    for (int j = 0; j <= 2; ++j)
      for (int i = 0; i <= 2; ++i) p.push_back({double(i), double(j), 0});
    std::vector<std::array<int, 4>> t;
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        // Only the first cell has reference 1, so the border between references runs through
        // vertices 2, 5 and 4.
        const int a = 1 + i + 3 * j, b = a + 1, cc = a + 3, d = a + 4, ref = (i == 0 && j == 0) ? 1 : 2;
        t.push_back({a, b, d, ref});
        t.push_back({a, d, cc, ref});
      }
    fixtures::build_surface(s, p, t);
  };
  for (const char* args : {"", "-nolinrdg", "-nordg"}) {
    fixtures::SurfDB s;
    square(s);
    parsed_ridge_tol(args, &surf, &line);
    c = fixtures::read_stage(s, surf, 160.0, line);
    // With line ridges off, vertex 5 stays on the reference border but is no longer a corner.
    EXPECT_EQ(s.type_of_vertex(5), line == 1 ? 0 : 1) << args;
    EXPECT_EQ(c.ncor > 0, line == 1) << args;
  }
}
