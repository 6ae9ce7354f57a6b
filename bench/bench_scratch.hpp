// The scratch directory of a bench program: a fresh directory under /tmp that the bench works in
// (its input copies, the program's output meshes and logs), removed with everything in it when the
// bench is done with it.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

// Makes a fresh "/tmp/vardo_bench_XXXXXX" directory and enters it. On leaving its scope it goes
// back to the directory the program was in and removes the scratch directory with all it holds,
// unless keep() asked to leave it (the files of a failed run that the bench's message names). Only
// the process that made it removes it: a forked child that ends through exit() leaves it alone. A
// directory that cannot be made or entered ends the bench with a line naming it and status 1.
class Scratch {
 public:
  Scratch() {
    std::error_code ec;
    home_ = std::filesystem::current_path(ec);
    if (ec) home_ = "/";
    char name[] = "/tmp/vardo_bench_XXXXXX";
    if (!mkdtemp(name)) fail("make", "/tmp/vardo_bench_XXXXXX", errno);
    if (chdir(name) != 0) {
      const int e = errno;
      rmdir(name);
      fail("enter", name, e);
    }
    path_ = name;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    if (getpid() != owner_) return;
    try {
      std::error_code ec;
      std::filesystem::current_path(home_, ec);
      if (ec) std::filesystem::current_path("/", ec);
      if (!keep_) std::filesystem::remove_all(path_, ec);
    } catch (...) {  // a scratch directory left behind is no reason to end the bench otherwise
    }
  }

  // The directory, and the path of a file in it.
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Leaves the directory and its files in place at the end.
  void keep() { keep_ = true; }

 private:
  [[noreturn]] static void fail(const char* what, const char* name, int e) {
    std::fprintf(stderr, "cannot %s the scratch directory %s: %s\n", what, name, std::strerror(e));
    std::exit(1);
  }

  std::filesystem::path home_;
  std::string path_;
  pid_t owner_ = getpid();
  bool keep_ = false;
};

// A file named from the directory the bench started in, as the runs in its scratch directory reach
// it: the absolute path of the file when it exists, else the name as given (a program then looked
// up on the PATH, or a failure that names it).
inline std::string full_path(const std::string& name) {
  char* full = realpath(name.c_str(), nullptr);
  if (!full) return name;
  const std::string path(full);
  std::free(full);
  return path;
}

}  // namespace bench
