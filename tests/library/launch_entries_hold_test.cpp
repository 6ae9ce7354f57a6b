// What the library's entries hold against their inputs: the layer run's option string on a mesh
// whose reference is far above what it can carry, and the texts of every code the launches return.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "include/vardoa.h"

namespace {

struct ChildRun {
  int code = -1;      // what the entry returned, or 128 + the signal
  long rss_kb = 0;    // peak resident set of the child
  std::string log;
};

// vardoa_launchvrent(cmd) in a child of this process, its log in a file: the child's peak memory is
// the run's own.
ChildRun launch_in_child(const std::string& cmd) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open("child.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 2) < 0) _exit(126);
    const int code = vardoa_launchvrent(cmd.c_str(), "child.log");
    std::fflush(nullptr);
    _exit(code);
  }
  ChildRun r;
  if (pid < 0) return r;
  int st = 0;
  rusage ru{};
  if (wait4(pid, &st, 0, &ru) != pid) return r;
  r.rss_kb = ru.ru_maxrss;
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.log = readers::slurp("child.log") + readers::slurp("child.err");
  return r;
}

}  // namespace

// The layer run orders the wall vertices first with a table by surface reference: a triangle of
// reference 2e9 on a mesh of 48 tetrahedra is refused with the reading's line and code before that
// table is sized (the run stays small), as vardo.a refuses it; a reference in range still runs.
TEST(EntriesHold, LayerRunRefusesAReferenceFarAboveTheMeshBeforeSizingByIt) {
  readers::InDir dir("eh_launchvrent_ref");
  ASSERT_TRUE(dir.ok());
  fixtures::TetMesh m = fixtures::cube(2);
  m.bface[3] = 2000000000;
  ASSERT_TRUE(fixtures::write_mesh("bigref.mesh", m));
  const ChildRun run = launch_in_child("vardo.a -in bigref.mesh -bl-surf-ids 1 -out lv.mesh");
  EXPECT_EQ(run.code, VARDOA_ERROR_REFERENCE) << run.log;
  EXPECT_NE(run.log.find("  ## ERROR: VARDOA_READMESH: SURFACE REFERENCE 2000000000 OF bigref.mesh IS ABOVE 1000000"),
            std::string::npos)
      << run.log;
  EXPECT_FALSE(readers::slurp("lv.mesh").size() > 0);
  // the table by reference alone would take 2 GB: the refused run stays within what the whole run of
  // the same mesh with its reference in range takes (the forked child's peak counts what it shares
  // with the test program, large under the sanitizers)
  m.bface[3] = 1;
  ASSERT_TRUE(fixtures::write_mesh("okref.mesh", m));
  const ChildRun ok =
      launch_in_child("vardo.a -in okref.mesh -bl-surf-ids 1 -bl-initial-spacing 0.05 -bl-max-layer 2 -out ok.mesh");
  EXPECT_EQ(ok.code, VARDOA_SUCCESS) << ok.log;
  EXPECT_LT(run.rss_kb, ok.rss_kb + 50L * 1024) << run.log;
}

// Every code vardoa.h defines has its own text, 30 characters long but for the success's 21; only
// codes it does not define read as unknown.
TEST(EntriesHold, EveryDefinedLaunchCodeHasItsOwnText) {
  const std::string unknown = vardoa_error(3);
  EXPECT_NE(unknown.find("UNKNOWN"), std::string::npos);
  std::set<std::string> texts;
  for (const int code : {VARDOA_NOT_RUN, VARDOA_SUCCESS, VARDOA_ERROR_BUFFER, VARDOA_ERROR_MEMORY,
                         VARDOA_ERROR_REFERENCE, VARDOA_ERROR_TOPOLOGY, VARDOA_ERROR_INTERNAL_FACES,
                         VARDOA_ERROR_NON_MANIFOLD, VARDOA_ERROR_METRIC, VARDOA_ERROR_INTERSECTION,
                         VARDOA_ERROR_INTERNAL, VARDOA_ERROR_IO, VARDOA_ERROR_USAGE, VARDOA_ERROR_COMPILATION}) {
    const std::string t = vardoa_error(code);
    EXPECT_NE(t, unknown) << code;
    EXPECT_EQ(t.size(), code == VARDOA_SUCCESS ? 21u : 30u) << code << " '" << t << "'";
    texts.insert(t);
  }
  EXPECT_EQ(texts.size(), 14u);
  EXPECT_STREQ(vardoa_error(VARDOA_NOT_RUN), "VARDOA NOT RUN                ");
  EXPECT_STREQ(vardoa_error(VARDOA_ERROR_INTERNAL), "VARDOA INTERNAL          ERROR");
  EXPECT_STREQ(vardoa_error(VARDOA_ERROR_COMPILATION), "VARDOA COMPILATION       ERROR");
  for (const int code : {3, 4, 6, 17, -1}) EXPECT_EQ(std::string(vardoa_error(code)), unknown) << code;
}
