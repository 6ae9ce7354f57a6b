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

#include "fixtures/readers.hpp"
#include "gridlib/ug/ug.hpp"

namespace ugtest {

struct Scratch {
  explicit Scratch(const std::string& name) : dir(name) {
    ug_process_reset();
    ug_message_reset();
    EXPECT_TRUE(dir.ok());
    path = std::filesystem::current_path().string();
  }
  ~Scratch() {
    ug_process_reset();
    ug_message_reset();
  }
  readers::InDir dir;
  std::string path;  // absolute
};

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
