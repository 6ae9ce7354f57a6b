// The outputs a run writes under temporary names, and the one opener of the files it writes.
#include "meshio/run_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "meshio/am_inout_impl.hpp"
#include "support/kprint.hpp"

namespace {

std::mutex g_mutex;  // the allocation of slots (never taken in signal context)

// One staged output: the temporary file and the name it takes at the commit. The signal catchers
// read `used` and `temp` alone; a slot is filled before it is marked used.
constexpr int kSlots = 64;
constexpr std::size_t kPath = 4096;
struct Slot {
  volatile sig_atomic_t used;
  int level;
  long seq;
  char temp[kPath];
  char name[kPath];
};
Slot g_slots[kSlots];
long g_seq = 0;
int g_level = 0;  // nesting depth of the live scopes (a slot of level 0 is held for the run)
std::vector<const char*> g_own;  // per live scope, the writer whose own files it stages (null: outputs)
int g_holds = 0;  // live holds of a run's outputs
bool g_atexit = false;

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
struct sigaction g_previous[2];
bool g_caught[2] = {false, false};

extern "C" void staged_stop(int s) {
  run_files_unlink_staged();
  std::signal(s, SIG_DFL);
  std::raise(s);  // delivered when the catcher returns: the default end of the process
}

extern "C" void unlink_at_exit() { run_files_unlink_staged(); }

void catch_stop_signals() {
  for (int k = 0; k < 2; ++k) {
    struct sigaction now {};
    g_caught[k] = false;
    if (sigaction(kStopSignals[k], nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
    struct sigaction mine {};
    mine.sa_handler = staged_stop;
    sigemptyset(&mine.sa_mask);
    g_caught[k] = sigaction(kStopSignals[k], &mine, &g_previous[k]) == 0;
  }
}

void release_stop_signals() {
  for (int k = 0; k < 2; ++k)
    if (g_caught[k]) sigaction(kStopSignals[k], &g_previous[k], nullptr);
}

// A temporary name beside `name`: its folder, then "." + its base name + a unique tail.
bool temp_name(const std::string& name, long serial, char* out) {
  const std::size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::string t = dir + "." + base + "." + std::to_string(long(getpid())) + "." + std::to_string(serial) + ".part";
  if (t.size() + 1 > kPath || name.size() + 1 > kPath) return false;
  std::memcpy(out, t.c_str(), t.size() + 1);
  return true;
}

// The slots of the scopes at `level` and deeper, in the order their files were opened.
std::vector<int> slots_from(int level) {
  std::vector<int> s;
  for (int k = 0; k < kSlots; ++k)
    if (g_slots[k].used && g_slots[k].level >= level) s.push_back(k);
  std::sort(s.begin(), s.end(), [](int a, int b) { return g_slots[a].seq < g_slots[b].seq; });
  return s;
}

// The name a staged output of `given` takes: through a symbolic link the file it leads to is
// replaced, the link stays.
std::string staged_name(const std::string& given) {
  std::string name = given;
  struct stat ls;
  if (::lstat(given.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode)) {
    if (char* real = ::realpath(given.c_str(), nullptr)) {
      name = real;
      std::free(real);
    }
  }
  return name;
}

// A file written where it stands (a device, a pipe, or no staging): the open never waits, so that
// a pipe no process reads fails (ENXIO) instead of holding the run; the stream then blocks as any.
std::FILE* open_in_place(const std::string& name, const char* mode) {
  const bool plus = std::strchr(mode, '+') != nullptr;
  const int fd = ::open(name.c_str(), (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* f = flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 ? nullptr : ::fdopen(fd, mode);
  if (!f) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

std::FILE* open_staged(const std::string& given, const char* mode, bool own) {
  // the run's own file takes its own name at the commit, never what a link there leads to
  const std::string name = own ? given : staged_name(given);
  int k = 0;
  while (k < kSlots && g_slots[k].used) ++k;
  if (k == kSlots) return open_in_place(name, mode);  // the table is full: written in place
  Slot& s = g_slots[k];
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!temp_name(name, g_seq++, s.temp)) {
      errno = ENAMETOOLONG;
      return nullptr;
    }
    std::memcpy(s.name, name.c_str(), name.size() + 1);
    s.level = g_level;
    s.seq = g_seq;
    s.used = 1;  // before the file exists, so that a signal from now on removes it
    const int fd = ::open(s.temp, (std::strchr(mode, '+') ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int err = errno;
      s.used = 0;
      if (err == EEXIST) continue;
      errno = err;
      return nullptr;
    }
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) {
      const int err = errno;
      ::close(fd);
      ::unlink(s.temp);
      s.used = 0;
      errno = err;
    }
    return f;
  }
  errno = EEXIST;
  return nullptr;
}

}  // namespace

std::FILE* run_files_open_write(const std::string& name, const char* mode) {
  if (!mode || mode[0] != 'w') {
    errno = EINVAL;
    return nullptr;
  }
  bool staged;
  OwnWrite scope;  // the files of a scope of the run's own files
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    staged = g_level > 0;
    if (staged && g_own.back() != nullptr) scope.own = true, scope.who = g_own.back(), scope.warning = false;
  }
  if (const OwnWrite w = scope.own ? scope : run_files_own_write(staged); w.own) {
    // The run's own file: in place outside a staged scope, else looked at here and staged under
    // its own name.
    if (!staged) return run_files_open_own_as(name, mode, w);
    if (!run_files_own_free_as(name, w)) {
      errno = EEXIST;
      return nullptr;
    }
    const std::lock_guard<std::mutex> lock(g_mutex);
    return open_staged(name, mode, true);
  }
  struct stat st;
  const bool exists = ::stat(name.c_str(), &st) == 0;
  if ((!staged || (exists && !S_ISREG(st.st_mode))) && exists && run_files_direct_refused(name, st)) {
    errno = EEXIST;
    return nullptr;
  }
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (g_level == 0 || (exists && !S_ISREG(st.st_mode))) return open_in_place(name, mode);
  return open_staged(name, mode, false);
}

bool run_files_is_staged(const std::string& name) {
  const std::string staged = staged_name(name);
  const std::lock_guard<std::mutex> lock(g_mutex);
  for (const Slot& s : g_slots)
    if (s.used && staged == s.name) return true;
  return false;
}

void run_files_unlink_staged() {
  for (Slot& s : g_slots)
    if (s.used) ::unlink(s.temp);
}

StagedOutputs::StagedOutputs(const char* own) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_atexit) g_atexit = std::atexit(unlink_at_exit) == 0;
  if (++g_level == 1) catch_stop_signals();
  g_own.resize(std::size_t(g_level), nullptr);
  g_own[std::size_t(g_level - 1)] = own;
}

StagedOutputs::~StagedOutputs() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  for (int k : slots_from(g_level)) {
    ::unlink(g_slots[k].temp);
    g_slots[k].used = 0;
  }
  g_own.resize(std::size_t(g_level - 1));
  if (--g_level == 0) release_stop_signals();
}

namespace {

// Names the temporary files of the slots `ks` (g_mutex held), in order, after their outputs; after
// the first that cannot be named, the others are removed. The slots are freed.
template <class Slots>
bool name_slots(const Slots& ks) {
  bool ok = true;
  for (int k : ks) {
    Slot& s = g_slots[k];
    if (ok && ::rename(s.temp, s.name) != 0) {
      inout::report_write_failure(s.name, errno, false);
      ok = false;
    }
    if (!ok) ::unlink(s.temp);
    s.used = 0;
  }
  return ok;
}

}  // namespace

bool StagedOutputs::commit() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  return name_slots(slots_from(g_level));
}

bool StagedOutputs::commit_with_run() {
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (g_holds > 0) {
      for (int k : slots_from(g_level)) g_slots[k].level = 0;
      return true;
    }
  }
  return commit();
}

HeldRunOutputs::HeldRunOutputs() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  ++g_holds;
}

HeldRunOutputs::~HeldRunOutputs() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  for (Slot& s : g_slots)
    if (s.used && s.level == 0) {
      ::unlink(s.temp);
      s.used = 0;
    }
  --g_holds;
}

bool HeldRunOutputs::commit() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<int> held;
  for (int k = 0; k < kSlots; ++k)
    if (g_slots[k].used && g_slots[k].level == 0) held.push_back(k);
  std::sort(held.begin(), held.end(), [](int a, int b) { return g_slots[a].seq < g_slots[b].seq; });
  return name_slots(held);
}
