// The moving mode of the numerical driver on the bundled cube read as a run reads it: the wall
// from "body.surf", the wall distance, the colours, the targets read from the mesh that
// "vardo.inp.file" names and the displacement field, then the extrusion measure that ends the run.
#include "kernel/adapt/am_forbl.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/am_main.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_read.hpp"
#include "driver/vardoa_sizing.hpp"
#include "fixtures/readers.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

using capture::has;
using readers::read_kwd;

namespace {

bool fb_exists(const char* f) { return std::ifstream(f).good(); }

// The bundled cube [0,1]^3 read into a record in the current directory; its sides carry the
// references 1 to 6.
struct MovingCube {
  Parser o{};
  std::unique_ptr<msh> m = std::make_unique<msh>();
  MovingCube() {
    std::ifstream src(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh");
    std::ofstream("c.mesh") << src.rdbuf();
    vardoa_IniParser(&o);
    o.in = static_cast<char*>(std::malloc(2));
    std::strcpy(o.in, "c");
    o.verbosity = 0;
    MeshSizing sz;
    sz.imem = 1;
    sz.verbosity = 0;
    testing::internal::CaptureStdout();
    vardoa_IniMesh(&sz, MeshInputCounts{}, m.get());
    vardoa_ReadMesh(&o, m.get(), 0, nullptr);
    testing::internal::GetCapturedStdout();
    at(Vec1<int>(m->iopt), Iopt::verbosity) = 0;
  }
  ~MovingCube() { vardoa_FreeParser(&o); }
  // The vertices of the live boundary triangles of reference r.
  std::set<int> side(int r) const {
    std::set<int> s;
    for (int f = 1; f <= m->nface; ++f)
      if (m->bface[4 * std::size_t(f - 1)] > 0 && m->lfasu[f - 1] == r)
        for (int k = 0; k < 3; ++k) s.insert(m->bface[4 * std::size_t(f - 1) + std::size_t(k)]);
    return s;
  }
  const double* xyz(int p) const { return m->coord + 3 * std::size_t(p - 1); }
};

const double kShift[3] = {0.01, 0.02, -0.03};

// A target mesh of the first n vertices of the record, each shifted by kShift, named by
// "vardo.inp.file".
void write_targets(const MovingCube& c, int n) {
  const std::int64_t h = GmfOpenMesh("target.meshb", GmfWrite, 2, 3);
  ASSERT_NE(h, 0);
  GmfSetKwd(h, GmfVertices, std::int64_t(n));
  for (int p = 1; p <= n; ++p) {
    const double x[3] = {c.xyz(p)[0] + kShift[0], c.xyz(p)[1] + kShift[1], c.xyz(p)[2] + kShift[2]};
    const std::int64_t ref = 0;
    GmfSetLinVal(h, GmfVertices, &ref, 1, x, 3, nullptr, 0);
  }
  GmfCloseMesh(h);
  std::ofstream("vardo.inp.file") << "target.meshb\n";
}

}  // namespace

TEST(MovingMode, TargetsOfAShorterMeshColoursAndTheFieldsBeforeTheMeasure) {
  readers::InDir dir("forbl_targets");
  ASSERT_TRUE(dir.ok());
  MovingCube c;
  ASSERT_EQ(c.m->npoin, 27);
  std::ofstream("body.surf") << "1 1\n";
  const int ncover = 10;
  write_targets(c, ncover);
  const std::set<int> wall = c.side(1);
  int covered = 0;
  for (int p : wall) covered += p <= ncover;
  ASSERT_GT(covered, 0);
  ASSERT_LT(covered, int(wall.size()));
  // colours set before the stage are lost
  for (int e = 0; e < c.m->nelem; ++e) c.m->coltet[e] = 7;
  for (int p = 0; p < c.m->npoin; ++p) c.m->colpoi[p] = 3;

  const auto [out, code] = capture::captured([&] { am_forbl_(*c.m); });
  EXPECT_EQ(code, 0) << out;  // the measure ends the run normally
  EXPECT_TRUE(has(out, "  FORCE BOUNDARY LAYER MESH \n")) << out;
  std::ostringstream wp, nread;
  wp << ' ' << "  " << std::setw(12) << wall.size() << " points in layer 1\n";
  nread << ' ' << "  Number of target points read " << std::setw(12) << covered << '\n';
  EXPECT_TRUE(has(out, wp.str())) << out;
  EXPECT_TRUE(has(out, nread.str())) << out;
  EXPECT_TRUE(has(out, " Volume min-max ")) << out;
  EXPECT_TRUE(has(out, " Minimal Max-displacement ")) << out;

  for (int e = 0; e < c.m->nelem; ++e) EXPECT_EQ(c.m->coltet[e], 0) << e + 1;
  for (int p = 1; p <= c.m->npoin; ++p) EXPECT_EQ(c.m->colpoi[p - 1], wall.count(p) ? 1 : 0) << p;

  // the wall distance, written at verbosity 0: zero on the wall, positive elsewhere
  const auto dist = read_kwd("dist.solb", GmfSolAtVertices);
  ASSERT_EQ(dist.count, 27);
  for (int p = 1; p <= 27; ++p) {
    const double d = dist.reals[std::size_t(p - 1)][0];
    EXPECT_DOUBLE_EQ(d, c.m->dispw[p - 1]) << p;
    if (wall.count(p)) EXPECT_LE(d, 1e-10) << p;
    else EXPECT_GT(d, 0.1) << p;
  }
  // the displacement: the shift for the covered wall points, zero for the others
  const auto disp = read_kwd("nask-disp.solb", GmfSolAtVertices);
  ASSERT_EQ(disp.count, 27);
  for (int p = 1; p <= 27; ++p) {
    const bool moved = wall.count(p) && p <= ncover;
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(disp.reals[std::size_t(p - 1)][std::size_t(j)], moved ? kShift[j] : 0.0, 1e-12) << p << ' ' << j;
  }
}

TEST(MovingMode, RunsEndWithCode13WithoutAWallOrATarget) {
  struct Case {
    const char* what;
    const char* body;     // "body.surf" text, nullptr for no file
    bool target;          // whether "vardo.inp.file" and its mesh exist
    const char* line;     // a line printed before the end
  };
  const std::vector<Case> cases = {
      {"no body.surf", nullptr, true, "  MODIFY vardo.inp.qorm FILE WITH cad OR CREATE FILE body.surf \n  AND RE-RUN \n"},
      {"a body.surf naming no reference of the mesh", "9 1\n", true, "  ## INFO: AM_MOVBL: NO BODY DEFINED"},
      {"no vardo.inp.file", "2 1\n", false, "  ## ERROR: GFREADDISP: CANNOT READ TARGET SURFACE \n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    readers::InDir dir("forbl_fail");
    ASSERT_TRUE(dir.ok());
    MovingCube c;
    if (k.body) std::ofstream("body.surf") << k.body;
    if (k.target) write_targets(c, c.m->npoin);
    const auto [out, code] = capture::captured([&] { am_forbl_(*c.m); });
    EXPECT_EQ(code, 13) << out;
    EXPECT_TRUE(has(out, k.line)) << out;
    EXPECT_FALSE(fb_exists("nask-disp.solb"));
  }
}

// Stage 4 of the numerical driver is the moving mode.
TEST(MovingMode, TheDriverInModeFourRunsIt) {
  readers::InDir dir("forbl_driver");
  ASSERT_TRUE(dir.ok());
  MovingCube c;
  at(Vec1<int>(c.m->iopt), Iopt::driver_mode) = 4;
  std::ofstream("body.surf") << "3 1\n";
  write_targets(c, c.m->npoin);
  BackMsh bak{};
  const auto [out, code] = capture::captured([&] { am_main_(*c.m, c.o, 1, "c", bak); });
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(has(out, "  FORCE BOUNDARY LAYER MESH ")) << out;
  EXPECT_FALSE(has(out, "NOT AVAILABLE IN THIS BUILD")) << out;
  EXPECT_TRUE(fb_exists("dist.solb"));
  EXPECT_TRUE(fb_exists("nask-disp.solb"));
}
