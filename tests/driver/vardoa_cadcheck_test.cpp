/*
 * Exercises the clean-up passes on small hand-made surfaces: merging close points, deleting
 * degenerate or repeated triangles, and repairing triangles that cross. Surface builds the mesh
 * record, a pass changes it in place, and the test then reads the tables and the captured text.
 * The second value from captured is -1 when the call returned, or the exit code when it ended the
 * run.
 */
#include "driver/vardoa_cadcheck.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "driver/vardoa_sizing.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "support/vardoa_msh.hpp"

using capture::captured;

namespace {

// A surface record holding the given points and triangles (reference 1, no neighbours), with room
// for 50 more points and 200 more triangles.
struct Surface {
  msh m;
  Surface(const std::vector<std::array<double, 3>>& pts, const std::vector<std::array<int, 3>>& tris) {
    // The capacities must be set before vardoa_IniMesh, since the tables written below exist only
    // after that call. The actual counts are set afterwards, and the spare room lets a repair add
    // points and triangles.
    m.npmax = int(pts.size()) + 50;
    m.nbpmax = m.npmax;
    m.nfamax = int(tris.size()) + 200;
    m.nemax = 10;
    m.nwmax = 10;
    testing::internal::CaptureStdout();
    vardoa_IniMesh(nullptr, {}, &m);
    testing::internal::GetCapturedStdout();
    m.npoin = int(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i)
      for (int k = 0; k < 3; ++k) m.coord[3 * i + std::size_t(k)] = pts[i][std::size_t(k)];
    m.nface = int(tris.size());
    for (std::size_t f = 0; f < tris.size(); ++f) {
      for (int k = 0; k < 3; ++k) m.bface[4 * f + std::size_t(k)] = tris[f][std::size_t(k)];
      m.bface[4 * f + 3] = 0;
      for (int k = 0; k < 4; ++k) m.fsufa[4 * f + std::size_t(k)] = 0;
      m.lfasu[f] = 1;
      m.lface[f] = 0;
    }
  }
  // Triangles are numbered from 1, as are the vertices they hold.
  std::array<int, 3> tri(int f) const {
    const int* t = m.bface + 4 * std::size_t(f - 1);
    return {t[0], t[1], t[2]};
  }
  std::array<double, 6> box() const {
    std::array<double, 6> b{};
    vardoa_boundingBox(m.npoin, m.coord, b.data());
    return b;
  }
};

TEST(SurfaceCleanUp, CloserPointsMergeIntoTheFirstKeptOne) {
  // Largest extent 2, eps 1e-3: absolute tolerance 2e-3. Point 4 lies 1e-3 from point 2 (merged),
  // point 5 lies 3e-3 from point 3 (kept).
  Surface s({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 0.001, 0}, {0.003, 2, 0}}, {{1, 2, 3}, {4, 3, 1}, {5, 4, 2}});
  const auto box = s.box();
  const auto r = captured([&] { EXPECT_EQ(vardoa_selfcloser(box.data(), nullptr, &s.m, 1e-3), 1); });
  EXPECT_EQ(r.second, -1);
  EXPECT_EQ(r.first, "          1 points filtered          4 kept eps = 0.002 absolute eps 0.001 \n");
  // lpoin maps each point to the one that replaces it, and a kept point maps to itself. Triangle
  // (4, 3, 1) therefore becomes (2, 3, 1). The merged point keeps its place in the list, which is
  // why npoin is still 5.
  const std::vector<int> image(s.m.lpoin, s.m.lpoin + 5);
  EXPECT_EQ(image, (std::vector<int>{1, 2, 3, 2, 5}));
  EXPECT_EQ(s.tri(2), (std::array<int, 3>{2, 3, 1}));
  EXPECT_EQ(s.tri(3), (std::array<int, 3>{5, 2, 2}));  // degenerate, left for the duplicate removal
  EXPECT_EQ(s.m.npoin, 5);
  EXPECT_EQ(vardoa_selfcloser(box.data(), nullptr, nullptr, 1e-3), 0);
}

TEST(SurfaceCleanUp, DegenerateAndDuplicatedTrianglesAreDeleted) {
  struct Case {
    std::vector<std::array<int, 3>> tris;
    std::vector<int> deleted;  // triangles whose first vertex becomes 0
    const char* line;
  };
  // Triangles count as equal when they have the same three vertices in any order: (3, 1, 2) is a
  // rotation of (1, 2, 3) and (3, 2, 1) its reverse. The first one met is kept. A repeated vertex,
  // as in (2, 4, 4), is enough for deletion.
  const std::vector<std::array<double, 3>> pts{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  for (const Case& c : {Case{{{1, 2, 3}, {2, 4, 3}, {3, 1, 2}}, {3}, "          1 faces  filtered          2 kept \n"},
                        Case{{{1, 1, 4}, {1, 2, 3}}, {1}, "          1 faces  filtered          1 kept \n"},
                        Case{{{1, 2, 3}, {3, 2, 1}, {2, 4, 4}, {2, 1, 3}}, {2, 3, 4},
                             "          3 faces  filtered          1 kept \n"},
                        Case{{{1, 2, 3}, {2, 4, 3}}, {}, "          0 faces  filtered          2 kept \n"}}) {
    Surface s(pts, c.tris);
    const auto r = captured([&] { EXPECT_EQ(vardoa_selfduplicated(nullptr, &s.m), 1); });
    EXPECT_EQ(r.first, c.line);
    for (int f = 1; f <= int(c.tris.size()); ++f) {
      const bool del = std::find(c.deleted.begin(), c.deleted.end(), f) != c.deleted.end();
      EXPECT_EQ(s.tri(f)[0] == 0, del) << f;
      // Deletion only marks the triangle, so the survivors keep their positions and their vertex
      // order.
      if (!del) {
        EXPECT_EQ(s.tri(f), c.tris[std::size_t(f - 1)]) << f;
      }
    }
  }
  EXPECT_EQ(vardoa_selfduplicated(nullptr, nullptr), 0);
}

TEST(SurfaceCleanUp, CrossingTrianglesAreRepaired) {
  // Both cases look for the same output file, so the one that expects no file has to run before
  // the one that writes it.
  readers::InDir dir("surface_checks_cross");
  ASSERT_TRUE(dir.ok());
  {
    // Two triangles of a square sharing an edge: one pass, nothing found, nothing written.
    Surface s({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{1, 2, 3}, {2, 4, 3}});
    // Entry k of fsufa is the neighbour across the side opposite vertex k. Side (2, 3) is opposite
    // the first vertex of triangle 1 and opposite the second vertex, 4, of triangle 2.
    s.m.fsufa[0] = 2;  // edge (2,3) of triangle 1
    s.m.fsufa[4 + 1] = 1;  // edge (3,2) of triangle 2
    const auto box = s.box();
    const auto r = captured([&] { EXPECT_EQ(vardoa_selfintersect(box.data(), nullptr, &s.m), 1); });
    EXPECT_EQ(r.first, "          0 self intersections corrected\n");
    EXPECT_EQ(s.m.npoin, 4);
    EXPECT_EQ(s.m.nface, 2);
    EXPECT_TRUE(fixtures::slurp("reorder-check.meshb").empty());
  }
  {
    // An edge of the second triangle pierces the first at (0.25, 0.2, 0).
    Surface s({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2, 0.2, -1}, {0.3, 0.2, 1}, {2, 2, 0}}, {{1, 2, 3}, {4, 5, 6}});
    const auto box = s.box();
    const auto r = captured([&] { EXPECT_EQ(vardoa_selfintersect(box.data(), nullptr, &s.m), 1); });
    EXPECT_EQ(r.first.find("  1 self-intersection detected  \n"), 0u) << r.first;
    // Passes go on while one finds a crossing: the last pass finds none (a repair that fails can
    // leave its unused point in the list, which the pass counts).
    std::vector<std::size_t> ends;
    for (std::size_t at = r.first.find(" self intersections corrected\n"); at != std::string::npos;
         at = r.first.find(" self intersections corrected\n", at + 1))
      ends.push_back(at);
    // At least one repairing pass and one final pass are needed. The text after the end of the
    // last but one pass belongs to the last, so no detection may appear there.
    ASSERT_GE(ends.size(), 2u) << r.first;
    EXPECT_LE(ends.size(), 20u);
    EXPECT_EQ(r.first.find("detected", ends[ends.size() - 2]), std::string::npos) << r.first;
    // The first new point is number 7, with coordinates at offsets 18 to 20. The edge from (0.2,
    // 0.2, -1) to (0.3, 0.2, 1) meets z = 0 halfway, at (0.25, 0.2, 0).
    ASSERT_GE(s.m.npoin, 7);
    EXPECT_NEAR(s.m.coord[18], 0.25, 1e-12);
    EXPECT_NEAR(s.m.coord[19], 0.2, 1e-12);
    EXPECT_NEAR(s.m.coord[20], 0.0, 1e-12);
    EXPECT_GT(s.m.nface, 2);
    EXPECT_FALSE(fixtures::slurp("reorder-check.meshb").empty());
  }
  EXPECT_EQ(vardoa_selfintersect(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(vardoa_selfremesh(), 1);
}

TEST(SurfaceCleanUp, CheckSurfaceEndsTheRun) {
  Surface s({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  // Starts at a value other than 0, so the 0 found afterwards shows that the call wrote it before
  // ending the run with code 13.
  int ierr = 7;
  const auto r = captured([&] { vardoa_checkSurface(&s.m, &ierr, nullptr); });
  EXPECT_EQ(r.second, 13);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(r.first.rfind("\n  Checking surface mesh auto-intersection ", 0), 0u) << r.first;
  EXPECT_NE(r.first.find(" This routine is deprecated \n"), std::string::npos) << r.first;
}

}  // namespace
