#include "support/vardoa_ownfiles.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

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

std::mutex g_mutex;  // everything below
std::vector<Input> g_inputs;
std::vector<std::string> g_refused;  // names whose write was refused, the line printed
bool g_keep = false;                 // files older than g_since are kept
bool g_run = false;                  // a run is under way: its direct writes are its own files
struct timespec g_since {};

// The scope of the run's own files on this thread (OwnNamedFiles).
thread_local int t_own_depth = 0;
thread_local const char* t_own_who = "VARDO.A";
thread_local bool t_own_warning = true;

bool older(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The matching input, null when `st` is none of them (the caller holds the mutex).
Input* input_of(const struct stat& st) {
  for (Input& i : g_inputs)
    if (same_file(i.id, id_of(st))) return &i;
  return nullptr;
}

// What stands under a name that is no regular file, as the refusal line says it.
const char* kind_of(const struct stat& st) {
  if (S_ISFIFO(st.st_mode)) return "A PIPE";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "A DEVICE";
  if (S_ISDIR(st.st_mode)) return "A DIRECTORY";
  if (S_ISSOCK(st.st_mode)) return "A SOCKET";
  return "NO FILE";
}

// Records the refusal of `name` (mutex held): true when its line is to be printed, the first time
// during a run (whose dumps come again and again), every time outside one.
bool first_refusal(const std::string& name) {
  if (std::find(g_refused.begin(), g_refused.end(), name) != g_refused.end()) return !g_run;
  g_refused.push_back(name);
  return true;
}

// Whether the run's own file `name` (as lstat or fstat shows it in `st`; `exists` false when
// nothing is there) is to be refused, with its line printed once (mutex held).
bool own_refused(const std::string& name, const struct stat& st, bool exists, const OwnWrite& w) {
  if (!exists) return false;
  const char* level = w.warning ? "WARNING" : "ERROR";
  if (S_ISLNK(st.st_mode)) {
    if (first_refusal(name))
      kprintf("  ## %s: %s: %s IS A SYMBOLIC LINK: NOT WRITTEN THROUGH \n", level, w.who, name.c_str());
    return true;
  }
  // a directory: the open fails on it with the system's reason, which the writer prints
  if (S_ISDIR(st.st_mode)) return false;
  if (!S_ISREG(st.st_mode)) {
    if (first_refusal(name))
      kprintf("  ## %s: %s: %s IS %s, NOT A REGULAR FILE: NOT WRITTEN \n", level, w.who, name.c_str(), kind_of(st));
    return true;
  }
  if (Input* in = input_of(st)) {
    if (!in->warned) {
      if (w.dump)
        kprintf("  ## WARNING: VARDO.A: %s IS A FILE THIS RUN READS: ITS DEBUG DUMP IS NOT WRITTEN \n", name.c_str());
      else
        kprintf("  ## %s: %s: %s IS A FILE THIS RUN READS: NOT WRITTEN OVER \n", level, w.who, name.c_str());
    }
    in->warned = true;
    first_refusal(name);
    return true;
  }
  if (w.dump && g_keep && older(st.st_ctim, g_since)) {
    kprintf("  ## WARNING: VARDO.A: %s WAS THERE BEFORE THE RUN: IT IS KEPT, ITS DEBUG DUMP IS NOT WRITTEN \n",
            name.c_str());
    g_inputs.push_back({id_of(st), true});
    first_refusal(name);
    return true;
  }
  return false;
}

// The run's own file opened in place (mutex held): never through a link (O_NOFOLLOW on the final
// component), never waiting on a pipe (O_NONBLOCK), the file opened looked at again before a byte
// of it is changed.
std::FILE* open_own_in_place(const std::string& name, const char* mode, const OwnWrite& w) {
  struct stat ls {};
  if (own_refused(name, ls, ::lstat(name.c_str(), &ls) == 0, w)) {
    errno = EEXIST;
    return nullptr;
  }
  const bool append = mode[0] == 'a';
  const int access = std::strchr(mode, '+') ? O_RDWR : O_WRONLY;
  const int fd =
      ::open(name.c_str(), access | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0), 0666);
  if (fd < 0) {
    const int err = errno;
    // a link, a pipe or a directory put there since the look: refused as it would have been
    struct stat now {};
    if ((err == ELOOP || err == ENXIO || err == EISDIR) && ::lstat(name.c_str(), &now) == 0 &&
        own_refused(name, now, true, w)) {
      errno = EEXIST;
      return nullptr;
    }
    errno = err;
    return nullptr;
  }
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : 0;
  if (err == 0 && (!S_ISREG(st.st_mode) || input_of(st))) {
    own_refused(name, st, true, w);
    err = EEXIST;
  }
  if (err == 0 && !append && ::ftruncate(fd, 0) != 0) err = errno;
  if (err == 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) err = errno;
  }
  std::FILE* f = err == 0 ? ::fdopen(fd, mode) : nullptr;
  if (!f) {
    if (err == 0) err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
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
  g_refused.clear();
  g_run = false;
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

void run_files_keep_existing(bool on) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  g_keep = on;
  // The clock the file system stamps files with, so that a file written right after is not older.
  if (on && clock_gettime(CLOCK_REALTIME_COARSE, &g_since) != 0) g_keep = false;
}

void run_files_begin_run() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  g_run = true;
}

bool run_files_refused(const std::string& name) {
  // only a write the run tried: a file it reads under the name, never written, is no refusal
  const std::lock_guard<std::mutex> lock(g_mutex);
  return std::find(g_refused.begin(), g_refused.end(), name) != g_refused.end();
}

std::FILE* run_files_open_own(const std::string& name, const char* who, const char* mode, bool warning) {
  if (!mode || (mode[0] != 'w' && mode[0] != 'a')) {
    errno = EINVAL;
    return nullptr;
  }
  OwnWrite w;
  w.own = true;
  w.who = who ? who : "VARDO.A";
  w.warning = warning;
  const std::lock_guard<std::mutex> lock(g_mutex);
  return open_own_in_place(name, mode, w);
}

bool run_files_own_free(const std::string& name, const char* who, bool warning) {
  OwnWrite w;
  w.own = true;
  w.who = who ? who : "VARDO.A";
  w.warning = warning;
  return run_files_own_free_as(name, w);
}

OwnNamedFiles::OwnNamedFiles(const char* who, bool warning)
    : who_(t_own_who), warning_(t_own_warning), depth_(t_own_depth) {
  t_own_who = who ? who : "VARDO.A";
  t_own_warning = warning;
  ++t_own_depth;
}

OwnNamedFiles::~OwnNamedFiles() {
  t_own_who = who_;
  t_own_warning = warning_;
  t_own_depth = depth_;
}

OwnWrite run_files_own_write(bool staged) {
  OwnWrite w;
  if (t_own_depth > 0) {
    w.own = true;
    w.who = t_own_who;
    w.warning = t_own_warning;
    return w;
  }
  const std::lock_guard<std::mutex> lock(g_mutex);
  w.own = w.dump = g_run && !staged;
  return w;
}

std::FILE* run_files_open_own_as(const std::string& name, const char* mode, const OwnWrite& w) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  return open_own_in_place(name, mode, w);
}

bool run_files_own_free_as(const std::string& name, const OwnWrite& w) {
  struct stat ls {};
  const bool exists = ::lstat(name.c_str(), &ls) == 0;
  const std::lock_guard<std::mutex> lock(g_mutex);
  // no file can be renamed over a directory: said here, before anything is written
  if (exists && S_ISDIR(ls.st_mode)) {
    if (first_refusal(name))
      kprintf("  ## %s: %s: %s IS A DIRECTORY, NOT A REGULAR FILE: NOT WRITTEN \n", w.warning ? "WARNING" : "ERROR",
              w.who, name.c_str());
    return false;
  }
  return !own_refused(name, ls, exists, w);
}

bool run_files_direct_refused(const std::string& name, const struct stat& st) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (g_keep && S_ISREG(st.st_mode) && !input_of(st) && older(st.st_ctim, g_since)) {
    kprintf("  ## WARNING: VARDO.A: %s WAS THERE BEFORE THE RUN: IT IS KEPT, ITS DEBUG DUMP IS NOT WRITTEN \n",
            name.c_str());
    g_inputs.push_back({id_of(st), true});
    first_refusal(name);
    return true;
  }
  if (Input* in = input_of(st)) {
    if (!in->warned)
      kprintf("  ## WARNING: VARDO.A: %s IS A FILE THIS RUN READS: ITS DEBUG DUMP IS NOT WRITTEN \n", name.c_str());
    in->warned = true;
    first_refusal(name);
    return true;
  }
  return false;
}
