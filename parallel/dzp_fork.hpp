// One pass of forked workers of the domain split: at most `nbrProc` workers at a time, each
// remeshing one subdomain in its own process. A worker reports on a pipe shared by all workers (one
// 40-byte record, written at once), waits on its own named pipe "domain.<id>.nod" for the base of
// its range of global ids, writes its pieces and ends with status 0. The father answers reports in
// the order they arrive, owns the run's global-id counter, collects every worker and never blocks
// on a worker that is gone: a worker that ends without a whole report, with a non-zero status or
// by a signal fails the pass.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The record a worker sends its father (machine byte order).
struct DomainReport {
  int32_t index = 0;   // the worker's position in the pass (0-based)
  int32_t neitf = 0;   // tetrahedra left for a later pass
  int32_t nedom = 0;   // tetrahedra kept
  int32_t nepoor = 0;  // kept tetrahedra worse than the late mend's bound
  double workLeft = 0;
  double workKept = 0;
  double awayWorst = 0;  // the worst kept tetrahedron that touches no cut (printed scale)
  int32_t gidnew = 0;  // global ids the worker will give
  int32_t handedOn = 0;  // above 0: it left the tetrahedra it read, its zone having left this many of its own
};
static_assert(sizeof(DomainReport) == 48, "the report is 48 bytes");

// The exit status of a worker whose pieces could not be written.
inline constexpr int kWorkerWriteFailed = 8;

// The worker's side, run in the child: `run` remeshes subdomain `index` and fills the report's
// counts (false: failure, no report is sent); `write` writes its pieces with ids from gidmax + 1
// on (false: failure). The worker's exit status is 0 only when both succeed.
struct WorkerJob {
  std::function<bool(int index, DomainReport& report)> run;
  std::function<bool(int index, int gidmax)> write;
};

// One subdomain of a pass as the father sees it.
struct PassWorker {
  int id = 0;                // subdomain id (names its named pipe and log)
  DomainReport report;       // copied from the worker's report; zeros until it arrives
  bool reported = false;
  bool answered = false;
  bool ended = false;
  int status = -1;           // exit status, or 128 + signal
  pid_t pid = -1;
  std::string failure;       // why the worker failed, empty when it did not
  // Seconds the worker may take to report after its start, and again to end after its answer; a
  // worker past either is stopped (0: no limit).
  double limit = 0;
  double since = 0;          // wall clock of its start, then of its answer
  double started = 0;        // wall clock of its start
  double wall = 0;           // wall seconds from its start to its collection
  double stoppedAt = 0;      // wall clock since which a signal keeps it stopped, 0 when running
};

// The name of the named pipe of subdomain `id`.
std::string dzp_nodname(int id);

// Runs the pass: forks worker i for workers[i] (in order, at most nbrProc at a time), answers the
// reports, collects every worker. Returns true when every worker reported, was answered and ended
// with status 0; otherwise each failed worker has its `failure` set. A failure to create the pipe
// or to fork ends the run with code 13 after the system's reason (the workers already started are
// collected first). `gidcount` is advanced by every answered report. `timeout` (seconds) bounds the
// wait of the father for one worker to open its named pipe after its report (and each worker's
// `limit` when shorter), and of a worker for its answer. A worker past its `limit` (hung, or far
// slower than its work) is killed and fails the pass, and so is one that a signal has kept
// stopped for a few seconds.
bool dzp_runpass(int& gidcount, int nbrProc, std::vector<PassWorker>& workers, const WorkerJob& job,
                 double timeout = 600.0);

// The worker's named pipe: created in the working directory with mode 0600; a named pipe left by
// an earlier run is replaced, a file of another kind is refused. False after the line naming it.
bool dzp_makenod(const std::string& name);
