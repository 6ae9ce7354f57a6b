#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/vardoa_io.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/cavity/am_locsplit.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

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

TEST(RunInputs, DebugDumpsNeverWriteOverAFileOfTheRun) {
  // The metric of the run under the name of a debug dump ("met.solb"), or under its own name with
  // "met.solb" a second link to it: at a high verbosity the dump is skipped with one warning, the
  // run goes on and ends normally, and the metric is byte for byte what it was.
  struct Case {
    const char* metric;  // the name given to "-met"
    const char* link;    // a hard link made to it, or null
  } cases[] = {{"met.solb", nullptr}, {"user.solb", "met.solb"}};
  for (const Case& c : cases) {
    readers::InDir dir("run_inputs");
    ASSERT_TRUE(dir.ok());
    fixtures::TetMesh m = fixtures::cube(4);
    for (double& x : m.coord) x /= 4;
    ASSERT_TRUE(fixtures::write_mesh("cube.meshb", m));
    readers::write_sol(c.metric, 2, 3, {GmfSca}, std::vector<std::vector<double>>(std::size_t(m.np), {0.3}));
    if (c.link) {
      ASSERT_EQ(::link(c.metric, c.link), 0);
    }
    const std::string before = readers::slurp(c.metric);
    const auto r = fixtures::run_vardo(std::string("-in cube -met ") + c.metric + " -v 5 -gmem 0.25 -out cube.o");
    EXPECT_EQ(r.status, 0) << c.metric << "\n" << r.out << r.err;
    EXPECT_EQ(readers::slurp(c.metric), before) << c.metric;
    const std::string warning = "  ## WARNING: VARDO.A: met.solb IS A FILE THIS RUN READS: ITS DEBUG DUMP IS NOT WRITTEN \n";
    const auto at = r.out.find(warning);
    EXPECT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(warning, at + 1), std::string::npos) << "one warning for the file";
    EXPECT_EQ(r.out.find("CANNOT CREATE FILE met.solb"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists("met.meshb"));  // the dumps of other names are written
    valid::expect_valid(readers::result_name("cube.o"));
    EXPECT_TRUE(std::filesystem::exists("cube.o.meshb"));
  }
}

// The volume edge split records itself in the crash-report record before any test; a death after
// it names the routine and its two points in the crash report.
TEST(EdgeSplit, CrashRecord) {
  auto c = cavfix::make_cube(2, 4, 40, 4);
  const int a = c->vid(0, 0, 0), z = c->vid(1, 1, 1);
  auto split = [&] {
    StampCounter counter;
    SplitWork w;
    SplitBounds b;
    std::vector<int> lpoin(std::size_t(c->mpoin)), lesup(100), lnsup(100);
    SplitMesh m;
    m.melem = c->melem, m.mpoin = c->mpoin, m.npoin = c->np, m.nelem = c->ne, m.nface = c->nf;
    m.coord = Cols<double>(c->coord.data(), 3), m.met = Cols<double>(c->met.data(), 6);
    m.intmat = Cols<int>(c->intmat.data(), 4), m.esuel = Cols<int>(c->esuel.data(), 4);
    m.bface = Cols<int>(c->bface.data(), 4), m.fsufa = Cols<int>(c->fsufa.data(), 4);
    m.lfasu = Vec1<const int>(c->lfasu.data()), m.lpoib = Vec1<int>(c->lpoib.data());
    m.lpoin = Vec1<int>(lpoin.data()), m.pmark = Vec1<int>(c->pmark.data());
    m.emark = Vec1<int>(c->lelem.data()), m.kmark = &counter;
    m.elvol = Vec1<double>(c->velem.data()), m.elqua = Vec1<double>(c->vele1.data()),
    m.elhgt = Vec1<double>(c->helem.data());
    int nesup = 0, iopen = 0, ierr = 0, iabort = 0;
    // a deleted germ: refused inside the split
    newptovemet_(m, a, z, 0, 0.5, b, 100, nesup, Vec1<int>(lesup.data()), Vec1<int>(lnsup.data()), w, iopen, ierr,
                 iabort);
    return ierr;
  };
  vardoa_dbgreset(nullptr, nullptr, nullptr);
  EXPECT_EQ(split(), 1);
  EXPECT_EQ(vardoa_dbginfo().routine, 2);
  EXPECT_EQ(vardoa_dbginfo().p1, a);
  EXPECT_EQ(vardoa_dbginfo().p2, z);
  std::string out, err;
  const int st = in_child(
      [&] {
        clear_signal_(c->coord.data(), nullptr, c->met.data());
        split();
        std::abort();
      },
      out, err);
  EXPECT_EQ(st, 1);
  const std::size_t at = out.find("   occurs in routine ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(std::stoi(out.substr(at + 21)), 2) << out;
  EXPECT_NE(out.find(" Point " + std::to_string(a) + " ["), std::string::npos) << out;
}
