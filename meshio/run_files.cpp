// The inputs a run must not overwrite and the outputs it writes under temporary names.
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

// A file by its device and inode: a link or another spelling of its name gives the same.
struct FileId {
  dev_t dev;
  ino_t ino;
};

FileId id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

bool same_file(const FileId& a, const FileId& b) { return a.dev == b.dev && a.ino == b.ino; }

struct Input {
  FileId id;
  bool warned;
};

std::mutex g_mutex;  // the inputs and the allocation of slots (never taken in signal context)
std::vector<Input> g_inputs;
bool g_keep = false;    // files older than g_since are kept
struct timespec g_since {};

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

bool older(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The matching input, null when `st` is none of them (the caller holds the mutex).
Input* input_of(const struct stat& st) {
  for (Input& i : g_inputs)
    if (same_file(i.id, id_of(st))) return &i;
  return nullptr;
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

std::FILE* open_staged(const std::string& given) {
  const std::string name = staged_name(given);
  int k = 0;
  while (k < kSlots && g_slots[k].used) ++k;
  if (k == kSlots) return std::fopen(name.c_str(), "wb");  // the table is full: written in place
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
    const int fd = ::open(s.temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int err = errno;
      s.used = 0;
      if (err == EEXIST) continue;
      errno = err;
      return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "wb");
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

void run_files_guard_input(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (!input_of(st)) g_inputs.push_back({id_of(st), false});
}

void run_files_clear_inputs() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  g_inputs.clear();
}

void run_files_keep_existing(bool on) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  g_keep = on;
  // The clock the file system stamps files with, so that a file written right after is not older.
  if (on && clock_gettime(CLOCK_REALTIME_COARSE, &g_since) != 0) g_keep = false;
}

bool run_files_is_input(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  const std::lock_guard<std::mutex> lock(g_mutex);
  return input_of(st) != nullptr;
}

bool run_files_same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         same_file(id_of(sa), id_of(sb));
}

std::FILE* run_files_open_write(const std::string& name) {
  struct stat st;
  const bool exists = ::stat(name.c_str(), &st) == 0;
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (g_level == 0 || (exists && !S_ISREG(st.st_mode))) {
    if (exists) {
      if (g_keep && S_ISREG(st.st_mode) && !input_of(st) && older(st.st_ctim, g_since)) {
        kprintf("  ## WARNING: VARDO.A: %s WAS THERE BEFORE THE RUN: IT IS KEPT, ITS DEBUG DUMP IS NOT WRITTEN \n",
                name.c_str());
        g_inputs.push_back({id_of(st), true});
        errno = EEXIST;
        return nullptr;
      }
      if (Input* in = input_of(st)) {
        if (!in->warned)
          kprintf("  ## WARNING: VARDO.A: %s IS A FILE THIS RUN READS: ITS DEBUG DUMP IS NOT WRITTEN \n", name.c_str());
        in->warned = true;
        errno = EEXIST;
        return nullptr;
      }
    }
    return std::fopen(name.c_str(), "wb");
  }
  return open_staged(name);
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

StagedOutputs::StagedOutputs() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_atexit) g_atexit = std::atexit(unlink_at_exit) == 0;
  if (++g_level == 1) catch_stop_signals();
}

StagedOutputs::~StagedOutputs() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  for (int k : slots_from(g_level)) {
    ::unlink(g_slots[k].temp);
    g_slots[k].used = 0;
  }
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
