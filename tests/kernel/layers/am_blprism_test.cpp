// The boundary-layer generation driver: its checks, settings and colours.
#include "kernel/layers/am_blprism.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "blmesh.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/topo/am_iopt.hpp"

using blmesh::attribute;

// Each bad setting must stop am_blprism_ with its own exit code and message, and the coordinates
// must come out unchanged. A fresh mesh and BlRun are built per case, so one stopped run cannot
// affect the next.
TEST(LayerGeneration, ChecksEndTheRunBeforeAnyWork) {
  struct Case {
    const char* what;
    int nl, ndom, mdomn, nref, code;
    const char* line;
  };
  // The colour case needs one colour per layer on top of those in use: 3 + 8 = 11, one more than
  // the 10 allowed.
  const std::vector<Case> cases = {
      {"no layer", 0, 1, 10, 6, 14, "  ## ERROR: BL_PRISM: INVALID NUMBER OF LAYERS            0"},
      {"colours", 8, 3, 10, 6, 5, "  ## ERROR: AM_BLPRISM: INCREASE MDOMN           10 NEEDED           11"},
      {"references", 2, 1, 10, 21000, 5, "  NEEDED        21000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    msh m;
    blmesh::fill(m, fixtures::patch::structured_cube(1), c.nref, c.nl);
    BlRun run;
    run.ndom = c.ndom, run.mdomn = c.mdomn;
    const std::vector<double> coord(m.coord, m.coord + 3 * m.npoin);
    const auto [out, code] = capture::captured([&] { am_blprism_(m, run); });
    EXPECT_EQ(code, c.code);
    EXPECT_TRUE(capture::has(out, c.line)) << out;
    if (c.nl == 0) {
      EXPECT_TRUE(capture::has(out, "  CORRECT YOUR DATA FILE OR CREATE .bl  FILE ")) << out;
    }
    EXPECT_EQ(std::vector<double>(m.coord, m.coord + 3 * m.npoin), coord);
  }
}

TEST(LayerGeneration, SurfaceFlagsAndSettings) {
  // The flags start at 7, a value the expected result does not contain, so an entry the call fails
  // to write shows up.
  std::vector<int> bcref(4 * 4, 0), flag(4, 7);
  // Records hold four integers per 1-based reference; this fills the type at offset 0 and the
  // attribute at offset 2.
  auto set = [&](int r, int type, int attr) { bcref[4 * std::size_t(r - 1)] = type, bcref[4 * std::size_t(r - 1) + 2] = attr; };
  set(1, 10, 1), set(2, 10, -1), set(3, 0, 2), set(4, 0, -1);
  am_setblref_(4, Cols<const int>(bcref.data(), 4), Vec1<int>(flag.data()));
  // Attribute -1 is kept for both types, a positive attribute becomes 1 (reference 3 has 2), and
  // type 10 with a positive attribute gives 0.
  EXPECT_EQ(flag, (std::vector<int>{0, -1, 1, -1}));

  msh m;  // twelve walls (7 to 18), no triangle on any: the banner of layer 1, then the timing line
  blmesh::fill(m, fixtures::patch::structured_cube(1), 18, 3);
  for (int r = 7; r <= 18; ++r) attribute(m, r) = 1;
  attribute(m, 1) = -1;
  at(m.iopt, Iopt::bl_optimisation) = 1;
  BlRun run;
  run.ndom = 2, run.mdomn = 10;
  const auto [out, code] = capture::captured([&] { am_blprism_(m, run); });
  EXPECT_EQ(code, -1) << out;
  // The list wraps after ten numbers, which is why twelve walls are used: 17 and 18 must land on a
  // second, indented line.
  EXPECT_TRUE(capture::has(out, "        BL surfaces :     7    8    9   10   11   12   13   14   15   16\n"
                                "                         17   18\n")) << out;
  EXPECT_TRUE(capture::has(out, "        BL imprints :     1\n")) << out;
  EXPECT_TRUE(capture::has(out, "BL tangential optimization  : on ")) << out;
  EXPECT_TRUE(capture::has(out, "BL update normals           : off  ")) << out;
  EXPECT_TRUE(capture::has(out, "--- (V) Layer            1")) << out;
  // Three layers are asked for, but with no triangle on the walls the loop must end after the
  // first banner and still reach the timing line.
  EXPECT_FALSE(capture::has(out, "--- (V) Layer            2")) << out;
  EXPECT_TRUE(capture::has(out, "  cpu time for prismatic layer creation/optimization ")) << out;
  // The three layers take the next free colours after the 2 in use, so ndom becomes 5 and layers 1
  // to 3 get colours 3 to 5, each of type 2.
  EXPECT_EQ(run.ndom, 5);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(run.reflay[std::size_t(k)], 2 + k);
    EXPECT_EQ(run.coltyp[std::size_t(2 + k)], 2);
  }
  EXPECT_EQ(run.coltyp[2], 0);
  EXPECT_DOUBLE_EQ(run.hrefbl[1], run.hlay[3]);
}

namespace {

// The structured cube of 2^3 cells with the wall at z = 0, a unit metric and room for `extra` points.
void wall_at_z0(msh& m, int extra) {
  blmesh::fill(m, fixtures::patch::structured_cube(2), 6, 2, extra);
  // Sized by npmax rather than npoin, so that points added by the extrusion already have a metric.
  // The diagonal sits at offsets 0, 2 and 5 of the six values.
  std::vector<double> met(6 * std::size_t(m.npmax), 0.0);
  for (int p = 0; p < m.npmax; ++p) met[6 * std::size_t(p)] = met[6 * std::size_t(p) + 2] = met[6 * std::size_t(p) + 5] = 1.0;
  m.usrmet1 = blmesh::heap(met);
  for (int f = 0; f < m.nface; ++f) {
    // A face belongs to the wall when all three of its vertices have z = 0; its reference is then
    // marked, not the face itself.
    bool bottom = true;
    for (int k = 0; k < 3; ++k) bottom = bottom && m.coord[3 * std::size_t(m.bface[4 * std::size_t(f) + std::size_t(k)] - 1) + 2] == 0.0;
    if (bottom) attribute(m, m.lfasu[f]) = 1;
  }
}

}  // namespace

TEST(LayerGeneration, AFullLayerOrBrokenLinksEndTheGeneration) {
  readers::InDir dir("layer_generation_stops");
  ASSERT_TRUE(dir.ok());
  {
    msh m;  // no room for a single new point: code 5 after the layer's statistics
    wall_at_z0(m, 0);
    BlRun run;
    run.ndom = 1, run.mdomn = 10;
    const int npoin = m.npoin;
    const std::vector<double> coord(m.coord, m.coord + 3 * m.npoin);
    const auto [out, code] = capture::captured([&] { am_blprism_(m, run); });
    EXPECT_EQ(code, 5) << out;
    // Both positions are kept because the order matters: the extrusion reports the lack of room
    // first, then the driver reports that it stops.
    const std::size_t full = out.find("  ## ERROR: EXTRUDELAY: INCREASE MPOIN "),
                      stop = out.find("  ## ERROR: AM_BLPRISM: THE LAYER DOES NOT FIT THE MEMORY UNIT ");
    ASSERT_NE(full, std::string::npos) << out;
    ASSERT_NE(stop, std::string::npos) << out;
    EXPECT_LT(full, stop);
    EXPECT_EQ(m.npoin, npoin);  // no point made beyond the capacity
    EXPECT_EQ(std::vector<double>(m.coord, m.coord + 3 * m.npoin), coord);
    EXPECT_TRUE(capture::has(readers::slurp("stats-extrudelay.dat"), "      1,       0,")) << out;
  }
  {
    msh m;  // a boundary point of the top whose record names another point: code 13 before the extrusion
    // Room for 100 more points keeps the capacity stop of the previous block from hiding the link
    // check.
    wall_at_z0(m, 100);
    const int top = fixtures::patch::PatchMesh::node(2, 1, 1, 2), other = fixtures::patch::PatchMesh::node(2, 0, 0, 2);
    // A point without a boundary record would make the index in the next statement negative, so
    // the test stops here in that case.
    ASSERT_GT(m.lpoib[top - 1], 0);
    m.bconi[6 * std::size_t(m.lpoib[top - 1] - 1)] = other;
    BlRun run;
    run.ndom = 1, run.mdomn = 10;
    const int npoin = m.npoin;
    const auto [out, code] = capture::captured([&] { am_blprism_(m, run); });
    EXPECT_EQ(code, 13) << out;
    EXPECT_TRUE(capture::has(out, "  ## ERROR: AM_BLPRISM: INCONSISTENT BOUNDARY-POINT LINKS BEFORE EXTRUDELAY")) << out;
    EXPECT_FALSE(capture::has(out, "--- (V) Calling am_dolayer")) << out;
    EXPECT_EQ(m.npoin, npoin);
  }
}
