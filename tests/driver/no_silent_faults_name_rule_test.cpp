// The input mesh is read from a regular file only. The "-in" name loses its ".mesh" ending and the
// ".meshb" file of the name is tried first: a pipe or a device under that name, which the user did
// not write, is passed over and the named file read, without the open waiting. A named file that
// is a pipe, a link to a device or a sparse file of 50 GB of zeros ends the run at once with the
// code of an input not read and a line naming it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/hostile_files.hpp"
#include "fixtures/pipe_release.hpp"
#include "fixtures/valid_output.hpp"

namespace fs = std::filesystem;

namespace {

// An unstructured ball of radius 1 meshed by gmsh into the text mesh `name`; false when gmsh fails.
bool gmsh_ball(const std::string& name) {
  std::ofstream("ball.geo") << "SetFactory(\"OpenCASCADE\");\nSphere(1) = {0, 0, 0, 1};\n"
                               "Mesh.CharacteristicLengthMax = 0.5;\n";
  return std::system(("gmsh -3 -format mesh ball.geo -o " + name + " > gmsh.log 2>&1").c_str()) == 0 &&
         fs::exists(name);
}

// The run of vardo.a on `args`, the pipes `fifos` released should an open of one block.
fixtures::MeasuredRun run_unblocked(const std::string& args, const std::vector<std::string>& fifos) {
  fixtures::PipeRelease release(fifos);
  return fixtures::run_vardo_measured(args);
}

void remove_all(const std::string& name) {
  std::error_code ec;
  fs::remove_all(name, ec);
}

}  // namespace

TEST(NoSilentFaults, NameRulePassesOverAPipeOrADeviceBesideTheNamedMesh) {
  ASSERT_TRUE(gmsh_ball("ball.mesh"));
  struct Case {
    const char* what;
    const char* in;  // the "-in" word
    std::function<void()> beside;
  };
  const std::vector<Case> cases = {
      {"pipe ball.meshb, -in ball.mesh", "ball.mesh", [] { ASSERT_EQ(::mkfifo("ball.meshb", 0600), 0); }},
      {"pipe ball.meshb, -in ball", "ball", [] { ASSERT_EQ(::mkfifo("ball.meshb", 0600), 0); }},
      {"ball.meshb a link to /dev/zero", "ball.mesh", [] { ASSERT_EQ(::symlink("/dev/zero", "ball.meshb"), 0); }},
      {"ball.meshb a directory", "ball", [] { fs::create_directory("ball.meshb"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remove_all("ball.meshb");
    remove_all("o.mesh");
    c.beside();
    const fixtures::MeasuredRun run =
        run_unblocked(std::string("-in ") + c.in + " -out o.mesh -hmax 0.5 -gmem 0.25", {"ball.meshb"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_LT(run.seconds, 4.0);  // no open waited for the pipe's writer
    EXPECT_NE(run.out.find("ball.mesh opened"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("ball.meshb opened"), std::string::npos) << run.out;
    valid::expect_valid("o.mesh");
  }
  remove_all("ball.meshb");
  remove_all("o.mesh");
}

TEST(NoSilentFaults, NameRuleRefusesANamedMeshThatIsNoRegularFile) {
  struct Case {
    const char* what;
    const char* file;
    std::function<void()> make;
    const char* line;  // on the error stream, after the file's name
  };
  const std::vector<Case> cases = {
      {"pipe", "pipe.mesh", [] { ASSERT_EQ(::mkfifo("pipe.mesh", 0600), 0); }, "not a regular file"},
      {"link to /dev/zero", "zero.meshb", [] { ASSERT_EQ(::symlink("/dev/zero", "zero.meshb"), 0); },
       "not a regular file"},
      {"50 GB sparse text file", "sparse.mesh", [] { fixtures::sparse_file("sparse.mesh", ""); },
       "of memory the run may use"},
      {"50 GB sparse binary file", "sparse.meshb", [] { fixtures::sparse_file("sparse.meshb", ""); },
       "of memory the run may use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remove_all(c.file);
    c.make();
    for (const char* out : {"refused.mesh", "refused.meshb"}) remove_all(out);
    const fixtures::MeasuredRun run =
        run_unblocked(std::string("-in ") + c.file + " -out refused -gmem 0.25", {c.file});
    EXPECT_EQ(run.status, 14) << run.out << run.err;
    EXPECT_LT(run.seconds, fixtures::refusal_seconds());
    EXPECT_NE(run.err.find(c.file), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
    for (const char* out : {"refused.mesh", "refused.meshb"}) EXPECT_FALSE(fs::exists(out)) << out;
    remove_all(c.file);
  }
}

// A sizes source the user named that is a pipe ends the run at once with the code of an input not
// read, the open not waiting for a writer.
TEST(NoSilentFaults, NamedSizesSourceThatIsAPipeIsRefused) {
  ASSERT_TRUE(gmsh_ball("ball.mesh"));
  remove_all("sizes.src");
  remove_all("o2.mesh");
  ASSERT_EQ(::mkfifo("sizes.src", 0600), 0);
  const fixtures::MeasuredRun run =
      run_unblocked("-in ball.mesh -out o2.mesh -source sizes.src -gmem 0.25", {"sizes.src"});
  EXPECT_EQ(run.status, 14) << run.out << run.err;
  EXPECT_LT(run.seconds, fixtures::refusal_seconds());
  EXPECT_NE(run.out.find("sizes.src : a pipe, not a regular file"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists("o2.mesh"));
  remove_all("sizes.src");
  remove_all("o2.mesh");
}
