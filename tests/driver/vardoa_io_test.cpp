#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "driver/vardoa_io.hpp"
#include "fixtures/fixtures.hpp"

namespace {

// Runs `body` in a child whose standard output and error go to files; returns its exit status.
template <class F>
int in_child(F body, std::string& out, std::string& err) {
  // Tests of this program run side by side in one directory: the files carry the process number.
  const std::string o = "child_" + std::to_string(getpid()) + ".out";
  const std::string e = "child_" + std::to_string(getpid()) + ".err";
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(o.c_str(), "w", stdout) || !std::freopen(e.c_str(), "w", stderr)) _exit(99);
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  out = fixtures::slurp(o);
  err = fixtures::slurp(e);
  std::remove(o.c_str());
  std::remove(e.c_str());
  if (WIFSIGNALED(st)) return -WTERMSIG(st);
  return WEXITSTATUS(st);
}

std::string log_name() { return "run_" + std::to_string(getpid()) + ".log"; }

}  // namespace

TEST(Signals, CaughtSignalsEndWithTheInternalErrorAndStatus13) {
  struct Case {
    int sig;
    const char* err;
  } cases[] = {
      {SIGSEGV, "SEGMENTATION VIOLATION DETECTED"},
      {SIGFPE, "FLOATING POINT EXCEPTION DETECTED"},
      {SIGBUS, "BUS ERROR DETECTED"},
      {SIGILL, "ILLEGAL INSTRUCTION DETECTED"},
      {SIGINT, "INTERRUPTION SIGNAL DETECTED"},
      {SIGTERM, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    std::string out, err;
    const int st = in_child(
        [&] {
          vardoa_catchsignals(1);
          std::printf("before\n");
          raise(c.sig);
        },
        out, err);
    EXPECT_EQ(st, 13);
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    EXPECT_NE(out.find("before\n"), std::string::npos);
    EXPECT_NE(out.find("\n  ## FATAL ERROR: VARDOA: INTERNAL ERROR \n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n  Thank you for using vardo.a \n"), std::string::npos);
  }
}

TEST(Signals, WithoutTheSwitchNothingIsCaught) {
  std::string out, err;
  const int st = in_child([] {
    vardoa_catchsignals(0);
    raise(SIGTERM);
  }, out, err);
  EXPECT_EQ(st, -SIGTERM);
}

TEST(LogFile, RedirectsBothStreamsAndRestoresThem) {
  std::string out, err;
  const std::string name = log_name();
  const int st = in_child(
      [&] {
        int o = -1, e = -1;
        std::printf("screen 1\n");
        vardoa_setlogfile(name.c_str(), &o, &e);
        std::printf("to log\n");
        std::fprintf(stderr, "err to log\n");
        vardoa_restoreIO(name.c_str(), o, e);
        std::printf("screen 2\n");
        std::fflush(stdout);
      },
      out, err);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(out, "screen 1\nscreen 2\n");
  EXPECT_EQ(err, "");
  const std::string log = fixtures::slurp(name);
  EXPECT_NE(log.find("to log\n"), std::string::npos);
  EXPECT_NE(log.find("err to log\n"), std::string::npos);
}

TEST(LogFile, RestoreWithoutRedirectionDoesNothing) {
  std::string out, err;
  const int st = in_child([] {
    vardoa_restoreIO(nullptr, -1, -1);
    std::printf("still here\n");
  }, out, err);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(out, "still here\n");
}
