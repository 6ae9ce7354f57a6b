// The local-work form of the adaptation run, driven in the process as the serial road drives the
// ordinary one: the volume remeshing of the cube gives a valid mesh of the same domain with its
// boundary kept and prints the unit-edge shares of its passes; the optimisation-only road keeps
// the vertices and writes its report row; the reference-line and cubic-support roads are those of
// the ordinary run; the surface phase runs inside the scaling of the surface metric and gives a
// valid mesh of the cube; the boundary-layer stage ends with code 13, the old volume adaptation
// with code 15.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/vardoa.hpp"
#include "driver/vardoa_exit.hpp"
#include "driver/vardoa_parser.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "kernel/adapt/am_lpadap.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/gmflib.hpp"

namespace {

const std::string kLocCube = std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh";

struct LocWorkRun {
  std::string out;
  int code = 0;
};

// One serial run with the local-work adaptation, with the test budget of memory.
LocWorkRun locwk_run(const std::string& args) {
  std::vector<std::string> words{"vardo.a"};
  std::istringstream in(args + " -gmem 0.25");
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  am_register_face_rings();
  LocWorkRun r;
  Parser record{};
  testing::internal::CaptureStdout();
  r.code = vardoa_guarded([&] {
    vardoa_Parser(int(words.size()), argv.data(), &record, nullptr);
    Parser road{};
    vardoa_CloneParser(&road, &record);
    vardoa_run(road, am_lpadap_locwk_);
  });
  std::fflush(stdout);
  r.out = testing::internal::GetCapturedStdout();
  vardoa_FreeParser(&record);
  return r;
}

std::set<std::array<double, 9>> locwk_skin(const readers::Mesh& m) {
  std::set<std::array<double, 9>> s;
  for (const auto& t : m.tris) {
    std::array<std::array<double, 3>, 3> p{readers::X(m, t[0]), readers::X(m, t[1]), readers::X(m, t[2])};
    std::sort(p.begin(), p.end());
    s.insert({p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1], p[2][2]});
  }
  return s;
}

}  // namespace

TEST(LocalWorkRun, VolumeRemeshingKeepsTheBoundaryAndReportsItsPasses) {
  readers::InDir dir("locwk_volume");
  ASSERT_TRUE(dir.ok());
  const LocWorkRun r = locwk_run("-in " + kLocCube + " -hmax 0.2 -out w.o -nosurf");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(capture::has(r.out, "  pass 1: unit volume edges ")) << r.out;
  EXPECT_TRUE(capture::has(r.out, " imap ")) << r.out;
  EXPECT_FALSE(capture::has(r.out, "Building boundary layer mesh")) << r.out;
  const readers::Mesh in = readers::read_mesh(kLocCube), out = readers::read_mesh(readers::result_name("w.o"));
  readers::expect_valid_volume(out, 1.0);
  EXPECT_EQ(locwk_skin(out), locwk_skin(in));
  EXPECT_GT(out.tets.size(), in.tets.size());
}

TEST(LocalWorkRun, TheSurfacePhaseRunsInsideTheMetricScaling) {
  readers::InDir dir("locwk_surface");
  ASSERT_TRUE(dir.ok());
  for (const std::string road : {"", " -snew"}) {  // the edge-based rounds, the global surface road
    SCOPED_TRACE(road);
    const LocWorkRun r = locwk_run("-in " + kLocCube + " -hmax 0.2 -out s.o" + road);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(capture::has(r.out, "   surface remeshing cpu time ")) << r.out;
    EXPECT_FALSE(capture::has(r.out, "NOT AVAILABLE IN THIS BUILD")) << r.out;
    EXPECT_FALSE(capture::has(r.out, "INVALID BACK GERM")) << r.out;  // every boundary metric re-interpolated
    const readers::Mesh out = readers::read_mesh(readers::result_name("s.o"));
    readers::expect_valid_volume(out, 1.0);
    // every boundary vertex stays on the cube
    for (const auto& t : out.tris)
      for (int k = 0; k < 3; ++k) {
        const auto x = readers::X(out, t[std::size_t(k)]);
        bool on = false;
        for (double c : x) on = on || std::fabs(c) < 1e-9 || std::fabs(c - 1.0) < 1e-9;
        EXPECT_TRUE(on) << x[0] << " " << x[1] << " " << x[2];
      }
  }
}

TEST(LocalWorkRun, OptimisationOnlyKeepsTheVerticesAndWritesItsRow) {
  readers::InDir dir("locwk_optim");
  ASSERT_TRUE(dir.ok());
  const LocWorkRun r = locwk_run("-in " + kLocCube + " -hmax 0.2 -out q.o -q-vol-optim");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_FALSE(capture::has(r.out, "-- Geometric deviation")) << r.out;
  const readers::Mesh in = readers::read_mesh(kLocCube), out = readers::read_mesh(readers::result_name("q.o"));
  EXPECT_EQ(out.xyz.size(), in.xyz.size());
  EXPECT_EQ(locwk_skin(out), locwk_skin(in));
  readers::expect_valid_volume(out, 1.0);
  const std::string row = readers::slurp("vardoa_optim_noreg.txt");
  EXPECT_EQ(row.rfind(kLocCube + " & ", 0), 0u) << row;
}

TEST(LocalWorkRun, ReferenceLinesAndCubicSupportAreTheOrdinaryRoads) {
  readers::InDir dir("locwk_special");
  ASSERT_TRUE(dir.ok());
  const LocWorkRun l = locwk_run("-in " + kLocCube + " -hmax 0.2 -out l.o -set-ref-line");
  ASSERT_EQ(l.code, 0) << l.out;
  EXPECT_TRUE(capture::has(l.out, "          12 LINES CREATED ")) << l.out;
  EXPECT_EQ(readers::read_kwd(readers::result_name("l.o"), GmfEdges).count, 24);
  valid::expect_valid(readers::result_name("l.o"));
  // With the cubic support and the iso-lines asked for too, only the reference lines are made.
  const LocWorkRun all = locwk_run("-in " + kLocCube + " -hmax 0.2 -out a.o -set-ref-line -pkgeom -reeb");
  ASSERT_EQ(all.code, 0) << all.out;
  EXPECT_TRUE(capture::has(all.out, "          12 LINES CREATED ")) << all.out;
  valid::expect_valid(readers::result_name("a.o"));
  EXPECT_EQ(readers::read_kwd("meshp3.meshb", GmfVertices).count, -1);

  const LocWorkRun p = locwk_run("-in " + kLocCube + " -hmax 0.2 -out p.o -pkgeom");
  EXPECT_EQ(p.code, 3) << p.out;  // the normal end
  EXPECT_FALSE(vardoa_isfatal(p.code));
  for (const char* f : {"meshp3.meshb", "meshp2.meshb", "meshp3c.meshb"})
    EXPECT_GT(readers::read_kwd(f, GmfVertices).count, 0) << f;
}

TEST(LocalWorkRun, RefusedStagesEndWithTheirCodes) {
  readers::InDir dir("locwk_refused");
  ASSERT_TRUE(dir.ok());
  const LocWorkRun b = locwk_run("-in " + kLocCube + " -hmax 0.2 -out b.o -nosurf -bl -bl-surf-ids 1");
  EXPECT_EQ(b.code, 15) << b.out;  // no first-layer height given
  EXPECT_TRUE(capture::has(b.out, "--- (V) Building boundary layer mesh. (am_blmain)")) << b.out;
  EXPECT_TRUE(capture::has(b.out, "-bl-initial-spacing")) << b.out;

  const LocWorkRun o = locwk_run("-in " + kLocCube + " -hmax 0.2 -out o.o -nosurf -vold");
  EXPECT_EQ(o.code, 15) << o.out;
  EXPECT_TRUE(capture::has(o.out, "  ## INFO: OLD VOLUME ADAPTATION ")) << o.out;
}
