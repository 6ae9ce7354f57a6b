// The boundary-layer driver: its settings checks and the wall selection.
#include "kernel/adapt/am_blmain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/readers.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Copies `v` into zeroed calloc memory holding the larger of `v.size()` and `n` elements, plus one
// spare. An empty `v` with `n` = 501 therefore gives 502 zeros, which is how the work arrays below
// start out cleared. The elements are written by plain copy into raw memory, so T has to be a
// trivial type such as int or double.
template <class T>
T* heap(const std::vector<T>& v, std::size_t n = 0) {
  T* p = static_cast<T*>(std::calloc(std::max(v.size(), n) + 1, sizeof(T)));
  std::copy(v.begin(), v.end(), p);
  return p;
}

// The unit cube of 2^3 cells, its six sides references 1..6, with `nsurf` references known to the
// record (all without layer attribute) and iopt(40) at `mode`.
void fill(msh& m, int mode, int nsurf = 6) {
  const fixtures::patch::PatchMesh c = fixtures::patch::structured_cube(2);
  m.npoin = c.np, m.nelem = c.ne, m.nface = c.nf, m.nbpoi = c.nb;
  m.coord = heap(c.coord);
  m.intmat = heap(c.intmat);
  m.esuel = heap(c.esuel);
  m.bface = heap(c.bface);
  m.fsufa = heap(c.fsufa);
  m.lfasu = heap(c.lfasu);
  m.colpoi = heap(std::vector<int>(), std::size_t(c.np));
  m.npmax = c.np;
  m.coltet = heap(std::vector<int>(), std::size_t(c.ne));
  m.base = heap(c.base);
  m.lpoib = heap(c.lpoib);
  m.bconi = heap(c.bconi);
  m.dopt = heap(std::vector<double>(), 501);
  m.nsurf = nsurf;
  // Four integers per reference, all zero, so both the type and the attribute of each reference
  // start at 0. With `nsurf` above 6 the extra references exist in this table but no triangle of
  // the cube carries them.
  m.bsurf = heap(std::vector<int>(), 4 * std::size_t(nsurf));
  m.nopt = 500;
  m.iopt = heap(std::vector<int>(), 501);
  at(m.iopt, Iopt::boundary_layer_mode) = mode;
  at(m.iopt, Iopt::boundary_layer_count) = 3;
}

// References count from 1 and the index is not checked: r = 5 gives entry 18 here and entry 16 in
// `type`, so r must stay within the `nsurf` passed to `fill`.
int& attribute(msh& m, int r) { return m.bsurf[4 * std::size_t(r - 1) + 2]; }
int& type(msh& m, int r) { return m.bsurf[4 * std::size_t(r - 1)]; }

}  // namespace

TEST(BoundaryLayerDriver, SettingsAreCorrectedBeforeAnyWork) {
  const readers::InDir dir("bldriver_settings");
  struct Case {
    const char* what;
    int mode, count, option, nsurf;
    int code;                         // -1: the driver returns
    const char* line;                 // a line the driver prints ("" none expected)
    int count_after, option_after;
  };
  // The rows sit on both sides of each limit: 100 layers pass while 0 and 101 both become 100, and
  // 6000 references pass while 6001 stop the driver with code 13. With mode 0 even the
  // out-of-range option 7 stays as it was.
  const std::vector<Case> cases = {
      {"no layers asked", 0, 0, 7, 6, -1, "", 0, 7},
      {"count 0", 3, 0, 0, 6, -1, "  ## WARNING: AM_BLADAP: NBR LAYERS TO BIG MAX OR INVALID =          100", 100, 0},
      {"count 101", 3, 101, 0, 6, -1, "  ## WARNING: AM_BLADAP: NBR LAYERS TO BIG MAX OR INVALID =          100", 100, 0},
      {"count 100", 3, 100, 0, 6, -1, "", 100, 0},
      {"option 3", 3, 4, 3, 6, -1, "  STANDARD OPTION 0 PICKED ", 4, 0},
      {"6000 references", 3, 4, 2, 6000, -1, "  ## INFO: AM_BLMAIN: NO BODY DEFINED: NO DISTANCE MAP COMPUTED ", 4, 2},
      {"6001 references", 3, 4, 1, 6001, 13, "  ## ERROR: AM_BLMAIN: INCREASE MREF         6000 NEEDED         6001", 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    msh m;
    fill(m, c.mode, c.nsurf);
    // Replaces the 3 layers that `fill` sets, so it has to come after that call.
    at(m.iopt, Iopt::boundary_layer_count) = c.count;
    at(m.iopt, Iopt::boundary_layer_option) = c.option;
    const auto [out, code] = capture::captured([&] { am_blmain_(m, "x.meshb"); });
    EXPECT_EQ(code, c.code);
    if (*c.line) {
      EXPECT_TRUE(capture::has(out, c.line)) << out;
    }
    // An empty `line` alone checks nothing about the output; only the row with mode 0 demands
    // complete silence.
    if (c.mode == 0) {
      EXPECT_EQ(out, "");
    }
    EXPECT_EQ(at(m.iopt, Iopt::boundary_layer_count), c.count_after);
    EXPECT_EQ(at(m.iopt, Iopt::boundary_layer_option), c.option_after);
    for (int p = 1; p <= m.npoin; ++p) EXPECT_EQ(m.colpoi[p - 1], 0);  // no wall: nothing marked
  }
}

TEST(BoundaryLayerDriver, WallFacesAndPoints) {
  msh m;
  fill(m, 3);
  attribute(m, 5) = 1;  // z = 0
  attribute(m, 6) = 1;  // z = 1, but of type 10: never a wall
  type(m, 6) = 10;
  m.colpoi[0] = 1;      // vertex 1 lies on z = 0 anyway
  // The call also marks the wall points in `colpoi`, which the last loop reads. One side has 2 x 2
  // cells of two triangles, hence 8 faces, and 3 x 3 = 9 points. Vertex 1, marked beforehand, must
  // still be counted among the 9.
  const BlWallFaces w = am_blwall_(m);
  EXPECT_EQ(w.nwall, 8);
  int previous = 0;
  for (int i = 0; i < w.nwall; ++i) {
    // Each face takes four integers: its three vertices in the order of `bface`, then its triangle
    // number.
    const int t = w.faces[4 * std::size_t(i) + 3];
    EXPECT_GT(t, previous);  // increasing triangle numbers
    previous = t;
    EXPECT_EQ(m.lfasu[t - 1], 5);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(w.faces[4 * std::size_t(i) + std::size_t(k)], m.bface[4 * std::size_t(t - 1) + std::size_t(k)]);
  }
  EXPECT_EQ(w.nwp, 9);
  for (int p = 1; p <= m.npoin; ++p) EXPECT_EQ(m.colpoi[p - 1], m.coord[3 * std::size_t(p - 1) + 2] == 0.0 ? 1 : 0) << p;
}

TEST(BoundaryLayerDriver, SeedGrowsToTheBodyAndMissingWallsAreRefused) {
  const readers::InDir dir("bldriver_seed");
  {
    msh m;
    // Eight references for six sides: 7 and 8 have no triangles.
    fill(m, 3, 8);
    attribute(m, 5) = 1;
    attribute(m, 8) = 1;  // asked for, carried by no triangle: refused before any layer
    const auto [out, code] = capture::captured([&] { am_blmain_(m, "x.meshb"); });
    EXPECT_EQ(code, 15);
    EXPECT_TRUE(capture::has(
        out, "  ## ERROR: AM_BLMAIN: NO BOUNDARY TRIANGLE CARRIES THE WALL REFERENCE            8 (-bl-surf-ids)"))
        << out;
    // Reference 5 has triangles, so the message must name 8 alone.
    EXPECT_FALSE(capture::has(out, "CARRIES THE WALL REFERENCE            5"));
    EXPECT_FALSE(capture::has(out, "--- (V) Calling am_blprism")) << out;
  }
  msh m;
  // A fresh record, where reference 8 keeps attribute 0: it is not asked for, and having no
  // triangle is then no error.
  fill(m, 3, 8);
  attribute(m, 5) = 1;
  attribute(m, 2) = -1;  // x = 1 an imprint
  // Lets the wall spread from side 5 to the sides still at 0, namely 1, 3, 4 and 6, while side 2
  // keeps its -1.
  at(m.iopt, Iopt::bl_whole_bodies) = 1;
  const auto [out, code] = capture::captured([&] { am_blmain_(m, "x.meshb"); });
  EXPECT_FALSE(capture::has(out, "CARRIES THE WALL REFERENCE")) << out;
  for (int r : {1, 3, 4, 5, 6}) EXPECT_EQ(attribute(m, r), 1) << r;
  EXPECT_EQ(attribute(m, 2), -1);
  EXPECT_TRUE(capture::has(out, "--- (V) Calling am_blprism")) << out;
  EXPECT_NE(code, -1);  // the generation stops this run (its record holds no background mesh)
  for (int p = 1; p <= m.npoin; ++p) {
    const double* x = m.coord + 3 * std::size_t(p - 1);
    // Points on the rim of x = 1 also belong to a neighbouring wall and are marked. Of the 27
    // points only the centre of the cube and the centre of side x = 1 stay 0.
    const bool on_wall = x[0] == 0 || x[1] == 0 || x[1] == 1 || x[2] == 0 || x[2] == 1;
    EXPECT_EQ(m.colpoi[p - 1], on_wall ? 1 : 0) << p;
  }
}
