// The layer library's run takes its input under the program's name rule, from a regular file only:
// a pipe or a device under the ".meshb" name beside the named file is passed over without the open
// waiting, and a named file that is a pipe or a link to a device is refused at once with the code
// of an input not read and a line naming it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/hostile_files.hpp"
#include "fixtures/pipe_release.hpp"
#include "fixtures/readers.hpp"
#include "include/vardoa.h"

namespace fs = std::filesystem;

namespace {

struct Launch {
  int code = 0;
  std::string out, err;
  double seconds = 0;
};

// The run of `cmd`, the pipe `fifo` released should its open block.
Launch launch_unblocked(const std::string& cmd, const std::string& fifo) {
  fixtures::PipeRelease release({fifo});
  Launch run;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const auto t0 = std::chrono::steady_clock::now();
  run.code = vardoa_launchvrent(cmd.c_str(), nullptr);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

void remove_all(const std::string& name) {
  std::error_code ec;
  fs::remove_all(name, ec);
}

}  // namespace

TEST(NoSilentFaults, LayerRunTakesOnlyARegularFileUnderTheNameRule) {
  readers::InDir dir("no_silent_faults_layer_names");
  ASSERT_TRUE(dir.ok());
  // a mesh of one prism: read, then refused by the layer run for its elements, which tells that
  // this file and no other was read
  std::ofstream("prism.mesh") << "MeshVersionFormatted 2\nDimension 3\nVertices\n6\n0 0 0 0\n1 0 0 0\n0 1 0 0\n"
                                 "0 0 1 0\n1 0 1 0\n0 1 1 0\nPrisms\n1\n1 2 3 4 5 6 1\nTriangles\n2\n1 3 2 1\n"
                                 "4 5 6 2\nQuadrilaterals\n3\n1 2 5 4 3\n2 3 6 5 3\n3 1 4 6 3\nEnd\n";
  struct Case {
    const char* what;
    const char* in;      // the "-in" word
    const char* fifo;    // the name made other than a regular file
    std::function<void()> make;
    const char* says;    // on the error stream
  };
  const std::vector<Case> cases = {
      {"pipe prism.meshb beside prism.mesh", "prism.mesh", "prism.meshb",
       [] { ASSERT_EQ(::mkfifo("prism.meshb", 0600), 0); }, "TETRAHEDRAL MESHES ONLY"},
      {"pipe prism.meshb, -in prism", "prism", "prism.meshb", [] { ASSERT_EQ(::mkfifo("prism.meshb", 0600), 0); },
       "TETRAHEDRAL MESHES ONLY"},
      {"prism.meshb a link to /dev/zero", "prism.mesh", "prism.meshb",
       [] { ASSERT_EQ(::symlink("/dev/zero", "prism.meshb"), 0); }, "TETRAHEDRAL MESHES ONLY"},
      {"named pipe", "pipe.mesh", "pipe.mesh", [] { ASSERT_EQ(::mkfifo("pipe.mesh", 0600), 0); },
       "not a regular file"},
      {"named link to /dev/zero", "zero.meshb", "zero.meshb",
       [] { ASSERT_EQ(::symlink("/dev/zero", "zero.meshb"), 0); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remove_all(c.fifo);
    c.make();
    const Launch run =
        launch_unblocked(std::string("vardo.a -in ") + c.in + " -out o -bl-surf-ids 1 -gmem 0.25", c.fifo);
    EXPECT_EQ(run.code, VARDOA_ERROR_IO) << run.out << run.err;
    EXPECT_LT(run.seconds, fixtures::refusal_seconds());
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    for (const char* out : {"o.mesh", "o.meshb"}) EXPECT_FALSE(fs::exists(out)) << out;
    remove_all(c.fifo);
  }
}
