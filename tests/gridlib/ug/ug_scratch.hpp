// A scratch directory of its own for each test of the file layer and the process services, with
// the suite's process state put back to its start before and after; and small file helpers.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gridlib/ug/ug.hpp"

namespace ugtest {

// The test works in `name`.<process> while alive: made empty at the start, removed at the end.
// The program's tests share one scratch directory, and a child process a test forks works in the
// same one as the test.
struct Scratch {
  explicit Scratch(const std::string& name) : dir(name + "." + std::to_string(getpid())) {
    ug_process_reset();
    ug_message_reset();
    back = std::filesystem::current_path().string();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directory(dir, ec);
    std::filesystem::current_path(dir, ec);
    EXPECT_FALSE(ec) << dir;
    path = std::filesystem::current_path().string();
  }
  ~Scratch() {
    ug_process_reset();
    ug_message_reset();
    std::error_code ec;
    std::filesystem::current_path(back, ec);
    if (!ec) std::filesystem::remove_all(dir, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string dir, back;
  std::string path;  // absolute
};

inline std::string slurp(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char block[1 << 16];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
    std::fclose(f);
  }
  return bytes;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline bool exists(const std::string& path) {
  struct stat s {};
  return lstat(path.c_str(), &s) == 0;
}

inline std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  return names;
}

// Waits for a child within `seconds`, killing it when it overruns; its wait status, or -1.
inline int wait_child(pid_t pid, int seconds = 20) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

}  // namespace ugtest
