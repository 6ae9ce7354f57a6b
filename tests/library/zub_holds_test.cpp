// The library edition as a calling C program uses it (zub_holds_caller.c, built against the shared
// library): repeated adaptations on one handle, the codes of refused arguments and invalid meshes,
// and nothing printed on the caller's standard output by a refused call.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct CallerRun {
  int status = -1;
  std::string out, err;
};

std::string slurp(const std::string& name) {
  std::ifstream f(name);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

CallerRun run_caller(const std::string& mode) {
  const std::string out = "holds_" + mode + ".out", err = "holds_" + mode + ".err";
  const std::string cmd = std::string("'") + VARDO_ZUB_CALLER + "' " + mode + " >" + out + " 2>" + err;
  CallerRun r;
  const int s = std::system(cmd.c_str());
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
  r.out = slurp(out);
  r.err = slurp(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

}  // namespace

TEST(LibraryHolds, TenAdaptationsOnOneHandleMatchTheChainThroughNewHandles) {
  const CallerRun r = run_caller("chain");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("FAIL"), std::string::npos) << r.err;
}

TEST(LibraryHolds, AdaptationsAndSmoothingsOnOneHandleMatchTheChainThroughNewHandles) {
  const CallerRun r = run_caller("smoothed");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("FAIL"), std::string::npos) << r.err;
}

TEST(LibraryHolds, RefusedArgumentsGetTheirCodesAndPrintNothing) {
  const CallerRun r = run_caller("args");
  EXPECT_EQ(r.status, 0) << r.err;
  // What the cube's set-up printed comes before the marker; the refused calls print nothing.
  const std::size_t mark = r.out.find("refused calls\n");
  ASSERT_NE(mark, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(mark), "refused calls\n");
  EXPECT_EQ(r.err.find("FAIL"), std::string::npos) << r.err;
}

TEST(LibraryHolds, InvalidMeshesAndFullCapacitiesGetTheirCodes) {
  const CallerRun r = run_caller("bad");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("FAIL"), std::string::npos) << r.err;
  // No end of run is announced inside the caller's process.
  EXPECT_EQ(r.out.find("Thank you"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("FATAL"), std::string::npos) << r.out;
}
