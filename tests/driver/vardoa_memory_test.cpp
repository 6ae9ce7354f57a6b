// Every road of the program takes resident memory by its mesh, not by the capacities the machine's
// memory allows: each runs at the default sizing (no "-gmem", so the record is sized from the whole
// machine) on a small input made here, and its peak resident memory, read from the child's own
// rusage, stays far below what touching those capacities would cost.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

namespace {

struct ChildRun {
  int status = -1;
  double seconds = 0;
  long peakKb = 0;  // ru_maxrss of the child (and of the processes it waited for)
  std::string out;
};

// Runs vardo.a with the words of `args` as its own process and reads the child's rusage.
ChildRun run_child(const std::string& args) {
  const fixtures::MeasuredRun m = fixtures::run_vardo_measured(args);
  return {m.status < 128 ? m.status : -1, m.seconds, m.rss_kb, m.out + m.err};
}

bool gmsh(const std::string& geo, const std::string& text, const std::string& dim) {
  std::ofstream(geo) << text;
  return std::system(("gmsh " + dim + " " + geo + " -format mesh -o " + geo.substr(0, geo.size() - 4) +
                      ".mesh >gmsh.log 2>&1")
                         .c_str()) == 0;
}

// An unstructured unit cube of about 10,000 tetrahedra.
bool gmsh_cube() {
  return gmsh("cube.geo",
              "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
              "Mesh.CharacteristicLengthMax = 0.08;\nMesh.CharacteristicLengthMin = 0.08;\n",
              "-3");
}

// The surface of the unit ball in about 200 points.
bool gmsh_sphere() {
  return gmsh("ball.geo",
              "SetFactory(\"OpenCASCADE\");\nSphere(1) = {0, 0, 0, 1};\n"
              "Mesh.CharacteristicLengthMax = 0.29;\nMesh.CharacteristicLengthMin = 0.29;\n",
              "-2");
}

// The boundary of the unit square in z = 0: 40 points and the edges joining them.
bool square_loop() {
  const std::int64_t h = GmfOpenMesh("square.meshb", GmfWrite, 2, 3);
  if (h == 0) return false;
  constexpr int n = 10;
  GmfSetKwd(h, GmfVertices, std::int64_t(4 * n));
  for (int side = 0; side < 4; ++side)
    for (int i = 0; i < n; ++i) {
      const double t = double(i) / n;
      const double p[4][2] = {{t, 0}, {1, t}, {1 - t, 1}, {0, 1 - t}};
      GmfSetLin(h, GmfVertices, p[side][0], p[side][1], 0.0, 0);
    }
  GmfSetKwd(h, GmfEdges, std::int64_t(4 * n));
  for (int v = 1; v <= 4 * n; ++v) GmfSetLin(h, GmfEdges, v, v % (4 * n) + 1, 1);
  GmfCloseMesh(h);
  return true;
}

constexpr long kPeakKb = 150 * 1024;

}  // namespace

TEST(MemoryByInput, EveryRoadPeaksByItsMeshAtTheDefaultSizing) {
  // The sanitizer's shadow of the default budget costs seconds a run and changes every figure.
  if (vardo_test_sanitized()) GTEST_SKIP() << "resident memory and time are not the program's under AddressSanitizer";
  if (std::system("command -v gmsh >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("memory_by_input");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_cube());
  ASSERT_TRUE(gmsh_sphere());
  ASSERT_TRUE(square_loop());
  struct Case {
    const char* road;
    const char* args;
    const char* result;  // the output the road writes, without its ending
  };
  const Case cases[] = {
      {"default", "-in cube -hmax 0.2 -out d.o", "d.o"},
      {"-snew", "-in cube -hmax 0.2 -snew -out s.o", "s.o"},
      {"-gen3d", "-in ball -gen3d -out g3.o", "g3.o"},
      {"-gen2d", "-in square -gen2d -hmax 0.1 -out g2.o", "g2.o"},
      {"domain split", "-in cube -hmax 0.2 -out p.o -parallel -npart 2 -nproc 2", "p.o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    const ChildRun r = run_child(c.args);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    EXPECT_GT(readers::read_kwd(readers::result_name(c.result), GmfVertices).count, 0);
    valid::expect_valid(readers::result_name(c.result));
    EXPECT_LE(r.peakKb, kPeakKb) << c.args;
    // the tessellation of a box around 200 points is immediate; touching the capacities was not
    if (std::string(c.road) == "-gen3d") {
      EXPECT_LT(r.seconds, 1.0);
    }
  }
}
