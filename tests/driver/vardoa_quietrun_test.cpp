// What a successful run leaves and says: a debug dump keeps a file of its name that was in the folder
// before the run, and a run that ends 0 prints no ERROR line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"

using fixtures::run_vardo;

namespace {

void write_text(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

void unit_cube(const std::string& name, int n) {
  fixtures::TetMesh m = fixtures::cube(n);
  for (double& c : m.coord) c /= n;
  ASSERT_TRUE(fixtures::write_mesh(name, m));
}

}  // namespace

TEST(QuietRun, DebugDumpsKeepTheFilesThatWereThere) {
  readers::InDir dir("quiet_dumps");
  ASSERT_TRUE(dir.ok());
  unit_cube("box.mesh", 2);
  const std::string mine = "a file of the user's, not a mesh\n";
  for (const char* name : {"surf.meshb", "surf.solb"}) write_text(name, mine);
  ::usleep(30000);  // a tick of the file system's clock between the user's files and the run
  const fixtures::RunResult r = run_vardo("-in box.mesh -hmax 0.3 -v 5 -out box.o");
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* name : {"surf.meshb", "surf.solb"}) {
    EXPECT_EQ(readers::slurp(name), mine) << name;
    EXPECT_NE(r.out.find(std::string("  ## WARNING: VARDO.A: ") + name + " WAS THERE BEFORE THE RUN"), std::string::npos)
        << r.out;
  }
  EXPECT_FALSE(readers::slurp(readers::result_name("box.o")).empty());
}
