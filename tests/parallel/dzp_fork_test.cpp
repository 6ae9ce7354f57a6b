// Forked workers of one pass: reports, id ranges and every way a worker can fail. Each worker is
// a real child process; every wait is bounded.
#include "parallel/dzp_fork.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/readers.hpp"

namespace {

// The ids start at 10 while the callbacks get the index from 0, so the two cannot be mixed up
// unnoticed: index 1 has id 11, the number passed to dzp_nodname below.
std::vector<PassWorker> pass_of(int n) {
  std::vector<PassWorker> w(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) w[std::size_t(i)].id = 10 + i;
  return w;
}

void nap(int ms) {
  struct timespec ts {
    0, long(ms) * 1000000L
  };
  nanosleep(&ts, nullptr);
}

TEST(WorkerPass, IdRangesAreDisjointInAnyOrderOfEnds) {
  readers::InDir dir("fork_ids");
  ASSERT_TRUE(dir.ok());
  const int n = 5;
  // The last value exceeds the five workers.
  for (int nbrProc : {1, 2, 9}) {
    std::vector<PassWorker> w = pass_of(n);
    WorkerJob job;
    job.run = [](int i, DomainReport& r) {
      // For i = 0 to 4 the naps are 0, 30, 60, 15 and 45 ms, so workers running side by side tend
      // to finish as 0, 3, 1, 4, 2.
      nap(((i * 37) % 5) * 15);  // workers end in a shuffled order
      r.nedom = 10 * i;
      r.neitf = i;
      r.workKept = 1.5 * i;
      r.gidnew = i + 1;
      return true;
    };
    // A forked child's memory changes do not reach the parent, so the base it was given comes back
    // through a file.
    job.write = [](int i, int gidmax) {
      std::ofstream("gid." + std::to_string(i)) << gidmax << "\n";
      return true;
    };
    int gid = 100;
    ASSERT_TRUE(dzp_runpass(gid, nbrProc, w, job, 30.0)) << nbrProc;
    int total = 0;
    std::vector<std::pair<int, int>> ranges;
    for (int i = 0; i < n; ++i) {
      const PassWorker& p = w[std::size_t(i)];
      EXPECT_TRUE(p.reported && p.answered && p.ended);
      EXPECT_EQ(p.status, 0);
      EXPECT_EQ(p.report.index, i);
      EXPECT_EQ(p.report.nedom, 10 * i);
      EXPECT_DOUBLE_EQ(p.report.workKept, 1.5 * i);
      // If the file cannot be opened, base stays -1 and the range starts at 0, which cannot match
      // the expected 101.
      int base = -1;
      std::ifstream("gid." + std::to_string(i)) >> base;
      // Worker i asked for i + 1 ids and owns those just above its base: with base 100, worker 2
      // holds 101 to 103.
      ranges.push_back({base + 1, base + i + 1});
      total += i + 1;
    }
    EXPECT_EQ(gid, 100 + total);
    // Which worker gets which range is left open. Sorted by start, the ranges must follow on
    // without gap or overlap, from 101 to 115 for the 15 ids asked for.
    std::sort(ranges.begin(), ranges.end());
    int next = 101;
    for (const auto& [a, b] : ranges) {
      EXPECT_EQ(a, next) << nbrProc;
      next = b + 1;
    }
    EXPECT_EQ(next, 101 + total);
  }
}

// How a worker misbehaves.
enum class Fault { ExitBeforeReport, KilledMidPass, RunFails, WriteFails, PipeNameTaken, Hangs, StopsItself };

// Only the middle worker fails in each case. Its neighbours must still finish with status 0 and no
// failure text.
TEST(WorkerPass, EveryFailedWorkerIsNamed) {
  readers::InDir dir("fork_faults");
  ASSERT_TRUE(dir.ok());
  struct Case {
    Fault fault;
    const char* says;
  };
  // Each text is a fragment looked for in the failure of worker 1. Status 137 is 128 plus 9, the
  // number of SIGKILL.
  const Case cases[] = {
      {Fault::ExitBeforeReport, "WITHOUT A WHOLE REPORT"},
      {Fault::KilledMidPass, "WITHOUT A WHOLE REPORT (STATUS 137)"},
      {Fault::RunFails, "WITHOUT A WHOLE REPORT"},
      {Fault::WriteFails, "STATUS"},
      {Fault::PipeNameTaken, "WITHOUT A WHOLE REPORT"},
      {Fault::Hangs, "NEITHER REPORTED NOR ENDED WITHIN 1 S"},
      {Fault::StopsItself, "STOPPED BY A SIGNAL"},
  };
  for (const Case& c : cases) {
    std::vector<PassWorker> w = pass_of(3);
    // Only the hanging worker gets a limit of its own, far below its 60 s sleep and matching the 1
    // S in the expected text.
    w[1].limit = c.fault == Fault::Hangs ? 1.0 : 0.0;
    if (c.fault == Fault::PipeNameTaken) {
      // Without this the stream would open an existing pipe, and opening a pipe for writing blocks
      // until a reader comes.
      std::remove(dzp_nodname(11).c_str());  // the named pipe of the cases before
      std::ofstream(dzp_nodname(11)) << "a file of the user\n";
    }
    WorkerJob job;
    job.run = [&](int i, DomainReport& r) {
      r.gidnew = 1;
      if (i != 1) return true;
      switch (c.fault) {
        case Fault::ExitBeforeReport:
          // _exit skips the flushing of stdio buffers, so it is done by hand. The exit status of 0
          // means that only the absent report gives this worker away.
          std::fflush(stdout);
          _exit(0);
        case Fault::KilledMidPass:
          ::kill(getpid(), SIGKILL);
          nap(1000);
          return true;
        case Fault::RunFails:
          return false;
        case Fault::Hangs:
          sleep(60);
          return true;
        case Fault::StopsItself:
          ::kill(getpid(), SIGSTOP);
          return true;
        // WriteFails and PipeNameTaken pass through here: the first fails in job.write, the second
        // through the file already holding the pipe's name.
        default:
          return true;
      }
    };
    job.write = [&](int i, int) { return !(i == 1 && c.fault == Fault::WriteFails); };
    int gid = 0;
    // The capture redirects the descriptors themselves, which forked children inherit, so their
    // messages land in it too.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const bool ok = dzp_runpass(gid, 2, w, job, 20.0);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok) << int(c.fault);
    EXPECT_NE(w[1].failure.find(c.says), std::string::npos) << int(c.fault) << ": " << w[1].failure;
    if (c.fault != Fault::ExitBeforeReport) {  // that one ends with 0, unreported
      EXPECT_NE(w[1].status, 0);
    }
    for (int i : {0, 2}) {
      EXPECT_TRUE(w[std::size_t(i)].failure.empty()) << w[std::size_t(i)].failure;
      EXPECT_EQ(w[std::size_t(i)].status, 0);
    }
    for (const PassWorker& p : w) EXPECT_TRUE(p.ended);
    if (c.fault == Fault::PipeNameTaken) {
      // The user's file is left as it was.
      EXPECT_EQ(readers::slurp(dzp_nodname(11)), "a file of the user\n");
      EXPECT_NE(err.find("A FILE OF ANOTHER KIND"), std::string::npos) << err;
      // The cases that follow use id 11 again and need the name free.
      std::remove(dzp_nodname(11).c_str());
    }
  }
}

TEST(WorkerPass, NamedPipeIsPrivateAndReplacesAnOldOne) {
  readers::InDir dir("fork_nod");
  ASSERT_TRUE(dir.ok());
  // Under a umask of 022 this pipe would have mode 0644, open to reading by others. The mask 0077
  // below demands no rights for group or others on the new one.
  ASSERT_EQ(mkfifo("domain.4.nod", 0666), 0);
  ASSERT_TRUE(dzp_makenod("domain.4.nod"));
  struct stat sb {};
  ASSERT_EQ(lstat("domain.4.nod", &sb), 0);
  EXPECT_TRUE(S_ISFIFO(sb.st_mode));
  EXPECT_EQ(sb.st_mode & 0077, 0u);
  ASSERT_EQ(symlink("elsewhere", "domain.5.nod"), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(dzp_makenod("domain.5.nod"));
  testing::internal::GetCapturedStderr();
  // lstat looks at the link itself, where stat would follow it. The refused call must leave the
  // link in place.
  ASSERT_EQ(lstat("domain.5.nod", &sb), 0);
  EXPECT_TRUE(S_ISLNK(sb.st_mode));
}

}  // namespace
