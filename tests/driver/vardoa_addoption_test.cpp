// A run that lacks an option another one needs says which option to add and gives a command that has
// it; that command is taken as it is printed and must do what the first run could not.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"

using fixtures::run_vardo;

namespace {

void write_text(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

// The unit cube of 6 n^3 tetrahedra and a scalar solution x + 2y + 3z on its vertices.
void cube_and_solution(int n) {
  fixtures::TetMesh m = fixtures::cube(n);
  for (double& c : m.coord) c /= n;
  ASSERT_TRUE(fixtures::write_mesh("box.mesh", m));
  std::string sol = "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n" + std::to_string(m.coord.size() / 3) + "\n1 1\n";
  for (std::size_t p = 0; p < m.coord.size(); p += 3)
    sol += std::to_string(m.coord[p] + 2 * m.coord[p + 1] + 3 * m.coord[p + 2]) + "\n";
  write_text("box.sol", sol + "End\n");
}

// The bundled example as box.mesh.
void bundled_cube() { write_text("box.mesh", readers::slurp(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh")); }

// A closed square boundary in z = 0: four vertices, four edges.
void square_boundary() {
  write_text("square.mesh",
             "MeshVersionFormatted 2\nDimension 3\nVertices\n4\n0 0 0 1\n1 0 0 1\n1 1 0 1\n0 1 0 1\n"
             "Edges\n4\n1 2 1\n2 3 1\n3 4 1\n4 1 1\nEnd\n");
}

// The command after "FOR EXAMPLE: vardo.a " on the line that names the option, without the name.
std::string example_of(const std::string& out) {
  const std::string key = "FOR EXAMPLE: vardo.a ";
  const std::size_t k = out.find(key);
  if (k == std::string::npos) return {};
  const std::size_t e = out.find('\n', k);
  std::string cmd = out.substr(k + key.size(), e - k - key.size());
  while (!cmd.empty() && cmd.back() == ' ') cmd.pop_back();
  return cmd;
}

}  // namespace

TEST(AddOption, RefusalsAndWarningsNameTheOptionAndACommandThatWorks) {
  struct Case {
    const char* name;
    void (*setup)();
    const char* args;
    int code;              // of the run without the option
    const char* option;    // the line names it
    const char* notAfter;  // printed by the first run, not by the example
    int exampleCode;
  } cases[] = {
      {"solution without a norm", [] { cube_and_solution(2); }, "-in box.mesh -sol box.sol -c 2000", 15,
       "ADD -p 2", "NO ERROR ESTIMATE", 0},
      {"solution without a size", [] { cube_and_solution(2); }, "-in box.mesh -sol box.sol -p 2", 15, "ADD -c 20000",
       "NO ERROR ESTIMATE", 0},
      {"surface approximation without a flagged surface", [] { cube_and_solution(2); },
       "-in box.mesh -prepro -surf 1 -geotol 0.001", 0, "ADD -geoapp-allsurf-ids",
       "no surface flagged for surface approximation", 0},
      {"planar generation without a size", square_boundary, "-in square.mesh -gen2d", 0, "ADD -hmax",
       "CONNECTS THE BOUNDARY POINTS ONLY", 0},
      {"layer sizes without a wall", bundled_cube,
       "-in box.mesh -hmax 0.3 -bl-initial-spacing 0.01 -bl-max-layer 3", 0, "ADD -bl-surf-ids", "NAME NO WALL", 0},
      {"subdomains without the split", [] { cube_and_solution(2); }, "-in box.mesh -hmax 0.3 -npart 2", 0,
       "ADD -parallel", "THE RUN IS SERIAL", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readers::InDir dir("addopt");
    ASSERT_TRUE(dir.ok());
    c.setup();
    const fixtures::RunResult r = run_vardo(c.args);
    EXPECT_EQ(r.status, c.code) << r.out;
    EXPECT_NE(r.out.find(c.option), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.notAfter), std::string::npos) << r.out;
    const std::string cmd = example_of(r.out);
    ASSERT_FALSE(cmd.empty()) << r.out;
    const fixtures::RunResult again = run_vardo(cmd);
    EXPECT_EQ(again.status, c.exampleCode) << cmd << again.out;
    EXPECT_EQ(again.out.find(c.notAfter), std::string::npos) << cmd << again.out;
    EXPECT_EQ(again.out.find("FOR EXAMPLE"), std::string::npos) << cmd << again.out;
  }
}

// "-reeb" takes its field through the solution reader, which asks for an error estimate: the line
// says that the road does not use it, and the run with the options added gets past the reader.
TEST(AddOption, IsoLineRoadSaysWhyItNeedsTheEstimate) {
  readers::InDir dir("addopt_reeb");
  ASSERT_TRUE(dir.ok());
  cube_and_solution(2);
  const fixtures::RunResult r = run_vardo("-in box.mesh -sol box.sol -reeb");
  EXPECT_EQ(r.status, 15) << r.out;
  EXPECT_NE(r.out.find("DOES NOT USE: ADD -p 2 -c 20000"), std::string::npos) << r.out;
  EXPECT_NE(example_of(r.out).find("-reeb -p 2 -c 20000"), std::string::npos) << r.out;
}
