#include "parallel/dzp_fork.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <ctime>

#include "support/fatal.hpp"
#include "support/tpool.hpp"

namespace {

// Seconds a worker may stay stopped by a signal (SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU) before it is
// taken for lost: it does no work while stopped, and its pass would wait for its limit.
constexpr double kStoppedGrace = 3.0;

void pause_ms(int ms) {
  struct timespec ts {
    ms / 1000, long(ms % 1000) * 1000000L
  };
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool write_all(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

// The status of a collected worker: its exit code, or 128 + the signal that ended it.
int decode(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 255; }

// Collects worker w when it has ended (without blocking unless `block`); true when it has.
// Without blocking, a worker that a signal stopped (or went on again) is noted in `stoppedAt`.
bool reap(PassWorker& w, bool block) {
  if (w.ended) return true;
  if (w.pid <= 0) return false;
  int st = 0;
  pid_t r;
  do {
    r = waitpid(w.pid, &st, block ? 0 : WNOHANG | WUNTRACED | WCONTINUED);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  if (r == w.pid && WIFSTOPPED(st)) {
    if (w.stoppedAt == 0) w.stoppedAt = GetWallClock();
    return false;
  }
  if (r == w.pid && WIFCONTINUED(st)) {
    w.stoppedAt = 0;
    return false;
  }
  w.ended = true;
  w.wall = GetWallClock() - w.started;
  w.status = r == w.pid ? decode(st) : 255;
  return true;
}

// The worker: named pipe, run, report, id base, pieces. Its exit status.
int worker_main(int index, PassWorker& me, int wfd, const WorkerJob& job, double timeout, pid_t father) {
  const std::string nod = dzp_nodname(me.id);
  if (!dzp_makenod(nod)) return 3;
  DomainReport rep;
  if (!job.run(index, rep)) return 4;
  rep.index = index;
  if (!write_all(wfd, &rep, sizeof rep)) return 5;
  ::close(wfd);
  const int fd = ::open(nod.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  struct stat sb {};
  if (fd < 0 || fstat(fd, &sb) != 0 || !S_ISFIFO(sb.st_mode)) {
    std::fprintf(stderr, "  ## ERROR: CANNOT OPEN COMMUNICATOR CHANNEL %s \n", nod.c_str());
    return 6;
  }
  int32_t gidmax = 0;
  std::size_t got = 0;
  const double deadline = GetWallClock() + timeout;
  while (got < sizeof gidmax) {
    struct pollfd p {
      fd, POLLIN, 0
    };
    const int r = poll(&p, 1, 200);
    if (r < 0 && errno == EINTR) continue;
    if (r > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(fd, reinterpret_cast<char*>(&gidmax) + got, sizeof gidmax - got);
      if (n > 0) {
        got += std::size_t(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    }
    // A writer that came and went without the whole id base, a father that is gone, or no answer
    // in time: the pieces cannot be numbered.
    if ((r > 0 && !(p.revents & POLLIN)) || getppid() != father || GetWallClock() > deadline) {
      std::fprintf(stderr, "  ## ERROR: NO GLOBAL ID BASE RECEIVED ON %s \n", nod.c_str());
      ::close(fd);
      return 7;
    }
  }
  ::close(fd);
  std::fprintf(stderr, "  gidmax for domain %d is %d \n", me.id, gidmax);
  if (gidmax < 0) return 7;
  return job.write(index, gidmax) ? 0 : kWorkerWriteFailed;
}

// A worker that cannot be answered would wait for its id base: it is stopped and collected.
void stop(PassWorker& w) {
  if (w.pid <= 0 || w.ended) return;
  ::kill(w.pid, SIGKILL);
  reap(w, true);
}

// Sends the id base to a worker that reported; false when its named pipe is not there, is not a
// named pipe, or its reader does not come in time (the worker is then stopped).
bool answer(PassWorker& w, int32_t base, double timeout) {
  const std::string nod = dzp_nodname(w.id);
  const double deadline = GetWallClock() + (w.limit > 0 ? std::min(timeout, w.limit) : timeout);
  for (;;) {
    const int fd = ::open(nod.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      struct stat sb {};
      const bool fifo = fstat(fd, &sb) == 0 && S_ISFIFO(sb.st_mode);
      const bool ok = fifo && write_all(fd, &base, sizeof base);
      ::close(fd);
      if (ok) return true;
      w.failure = fifo ? "ITS GLOBAL ID BASE COULD NOT BE SENT" : "ITS COMMUNICATOR CHANNEL IS NOT A NAMED PIPE";
      stop(w);
      return false;
    }
    if (errno != ENXIO && errno != EINTR) {
      w.failure = "ITS COMMUNICATOR CHANNEL " + nod + " CANNOT BE OPENED: " + std::strerror(errno);
      stop(w);
      return false;
    }
    if (reap(w, false)) {
      w.failure = "IT ENDED BEFORE RECEIVING ITS GLOBAL ID BASE";
      return false;
    }
    if (GetWallClock() > deadline) {
      w.failure = "IT DID NOT OPEN ITS COMMUNICATOR CHANNEL IN TIME";
      stop(w);
      return false;
    }
    pause_ms(2);
  }
}

// A report checked against the pass before it is used; the reason when it is refused.
const char* check_report(const DomainReport& r, const std::vector<PassWorker>& workers, int gidcount) {
  if (r.index < 0 || std::size_t(r.index) >= workers.size()) return "A REPORT NAMES NO WORKER OF THE PASS";
  const PassWorker& w = workers[std::size_t(r.index)];
  if (w.pid <= 0 || w.reported) return "A SECOND REPORT FOR ONE WORKER";
  if (r.neitf < 0 || r.nedom < 0 || r.nepoor < 0 || r.gidnew < 0 || r.gidnew > INT_MAX - gidcount) return "INVALID COUNTS";
  if (!std::isfinite(r.workLeft) || !std::isfinite(r.workKept)) return "INVALID WORKS";
  return nullptr;
}

struct SigpipeIgnored {
  struct sigaction old {};
  SigpipeIgnored() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, &old);
  }
  ~SigpipeIgnored() { sigaction(SIGPIPE, &old, nullptr); }
};

}  // namespace

std::string dzp_nodname(int id) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "domain.%d.nod", id);
  return buf;
}

bool dzp_makenod(const std::string& name) {
  struct stat sb {};
  if (lstat(name.c_str(), &sb) == 0) {
    if (!S_ISFIFO(sb.st_mode)) {
      std::fprintf(stderr, "  ## ERROR: CANNOT CREATE COMMUNICATOR CHANNEL %s: A FILE OF ANOTHER KIND HAS ITS NAME \n",
                   name.c_str());
      return false;
    }
    ::unlink(name.c_str());
  }
  if (mkfifo(name.c_str(), 0600) != 0) {
    std::fprintf(stderr, "  ## ERROR: CANNOT CREATE COMMUNICATOR CHANNEL %s: %s \n", name.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

bool dzp_runpass(int& gidcount, int nbrProc, std::vector<PassWorker>& workers, const WorkerJob& job, double timeout) {
  const int n = int(workers.size());
  if (n < 1) return true;
  nbrProc = std::max(nbrProc, 1);
  int fds[2];
  if (pipe(fds) != 0) {
    std::fprintf(stderr, "  ## FATAL ERROR:  CREATION OF PIPE FAILED ! ERRNO = %d (%s) \n", errno, std::strerror(errno));
    vardoa_internalexit_();
  }
  const int rfd = fds[0], wfd = fds[1];
  fcntl(rfd, F_SETFD, FD_CLOEXEC);
  fcntl(rfd, F_SETFL, fcntl(rfd, F_GETFL) | O_NONBLOCK);
  SigpipeIgnored sigpipe;
  const pid_t father = getpid();
  bool ok = true;
  int next = 0, running = 0, ended = 0;
  std::string pending;

  auto stop_all = [&]() {
    for (PassWorker& w : workers)
      if (w.pid > 0 && !w.ended) {
        ::kill(w.pid, SIGKILL);
        reap(w, true);
      }
  };
  auto handle = [&](const DomainReport& r) {
    if (const char* why = check_report(r, workers, gidcount)) {
      std::fprintf(stderr, "  ## ERROR: VARDO.A: A WORKER REPORT IS REFUSED: %s \n", why);
      ok = false;
      if (r.index >= 0 && std::size_t(r.index) < workers.size()) {
        PassWorker& w = workers[std::size_t(r.index)];
        if (w.failure.empty()) w.failure = why;
        if (w.pid > 0 && !w.ended) ::kill(w.pid, SIGKILL);
      }
      return;
    }
    PassWorker& w = workers[std::size_t(r.index)];
    w.report = r;
    w.reported = true;
    std::printf(" main received %d bytes values from domain %d gidnew %d \n", int(sizeof r), w.id, r.gidnew);
    std::fflush(stdout);
    if (answer(w, gidcount, timeout)) {
      w.answered = true;
      w.since = GetWallClock();
      gidcount += r.gidnew;
    }
  };
  auto drain = [&]() {
    char buf[4096];
    for (;;) {
      const ssize_t got = ::read(rfd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      pending.append(buf, std::size_t(got));
    }
    while (pending.size() >= sizeof(DomainReport)) {
      DomainReport r;
      std::memcpy(&r, pending.data(), sizeof r);
      pending.erase(0, sizeof r);
      handle(r);
    }
  };

  while (ended < n) {
    while (running < nbrProc && next < n) {
      std::fflush(stdout);
      std::fflush(stderr);
      const pid_t pid = fork();
      if (pid < 0) {
        const int err = errno;
        std::fprintf(stderr, " ## ERROR: UNABLE TO CREATE PROCESS ! %s \n", std::strerror(err));
        stop_all();
        ::close(rfd);
        ::close(wfd);
        vardoa_internalexit_();
      }
      if (pid == 0) {
        ::close(rfd);
        int code = 1;
        try {
          code = worker_main(next, workers[std::size_t(next)], wfd, job, timeout, father);
        } catch (...) {
          code = 13;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(code);
      }
      workers[std::size_t(next)].pid = pid;
      workers[std::size_t(next)].since = workers[std::size_t(next)].started = GetWallClock();
      ++next;
      ++running;
    }
    // A worker that was answered is writing its pieces and ends soon: its slot is looked at
    // often, so that the next worker starts at once.
    bool ending = false;
    for (const PassWorker& w : workers) ending = ending || (w.answered && !w.ended);
    struct pollfd p {
      rfd, POLLIN, 0
    };
    const int r = poll(&p, 1, ending ? 1 : 50);
    if (r > 0) drain();
    // Workers collected here or while answering a report; a worker past its limit is stopped.
    ended = 0;
    const double now = GetWallClock();
    for (PassWorker& w : workers) {
      if (w.pid > 0 && !reap(w, false) && w.stoppedAt > 0 && now - w.stoppedAt > kStoppedGrace) {
        w.failure = "IT WAS STOPPED BY A SIGNAL";
        std::fprintf(stderr, "  ## ERROR: VARDO.A: SUBDOMAIN %d: %s \n", w.id, w.failure.c_str());
        stop(w);
      } else if (w.pid > 0 && !w.ended && w.limit > 0 && now - w.since > w.limit && (!w.reported || w.answered)) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "IT %s WITHIN %.0f S", w.reported ? "DID NOT END AFTER ITS ANSWER" : "NEITHER REPORTED NOR ENDED",
                      w.limit);
        w.failure = buf;
        std::fprintf(stderr, "  ## ERROR: VARDO.A: SUBDOMAIN %d: %s: STOPPED \n", w.id, buf);
        stop(w);
      }
      ended += w.ended;
    }
    running = next - ended;
  }
  drain();
  ::close(rfd);
  ::close(wfd);
  for (PassWorker& w : workers) {
    if (w.status == 0 && w.reported && w.answered) continue;
    ok = false;
    if (!w.failure.empty()) continue;
    char buf[160];
    if (!w.reported)
      std::snprintf(buf, sizeof buf, "IT ENDED WITHOUT A WHOLE REPORT (STATUS %d)", w.status);
    else
      std::snprintf(buf, sizeof buf, "IT ENDED WITH STATUS %d", w.status);
    w.failure = buf;
  }
  return ok;
}
