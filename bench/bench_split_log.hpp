// The figures of a domain-split run from its logs in the working directory: per pass, the stage
// times of each worker (its standard-error lines " domain <id> global real .. IO .. remesh ..
// itf .." and " domain <id> write real .."), closed by the pass's " real pipeline .." line.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The number after `key` in `line`, 0 when absent.
inline double number_after(const std::string& line, const char* key) {
  const auto at = line.find(key);
  return at == std::string::npos ? 0 : std::strtod(line.c_str() + at + std::char_traits<char>::length(key), nullptr);
}

struct WorkerTimes {
  double global = 0, io = 0, remesh = 0, itf = 0, write = 0;
  double wall() const { return global + write; }
};
struct PassTimes {
  double wall = 0;  // of the pass of workers
  std::vector<WorkerTimes> workers;
};

// The passes of the run whose standard error is the file `err`.
inline std::vector<PassTimes> split_passes(const char* err = "run.err") {
  std::vector<PassTimes> passes;
  std::ifstream in(err);
  std::string line;
  std::map<int, WorkerTimes> byId;
  while (std::getline(in, line)) {
    if (line.rfind(" domain ", 0) == 0 && line.find(" global real ") != std::string::npos) {
      WorkerTimes& w = byId[std::atoi(line.c_str() + 8)];
      w.global = number_after(line, " global real ");
      w.io = number_after(line, " IO ");
      w.remesh = number_after(line, " remesh ");
      w.itf = number_after(line, " itf ");
    } else if (line.rfind(" domain ", 0) == 0 && line.find(" write real ") != std::string::npos) {
      byId[std::atoi(line.c_str() + 8)].write = number_after(line, " write real ");
    } else if (line.rfind(" real pipeline ", 0) == 0) {
      PassTimes p;
      p.wall = number_after(line, " real pipeline ");
      for (const auto& [id, w] : byId) p.workers.push_back(w);
      passes.push_back(p);
      byId.clear();
    }
  }
  return passes;
}

// The mean and the slowest (by wall) of the workers of a pass.
inline void mean_and_slowest(const PassTimes& p, WorkerTimes& mean, WorkerTimes& slowest) {
  mean = slowest = WorkerTimes{};
  const double n = double(std::max<std::size_t>(p.workers.size(), 1));
  for (const WorkerTimes& w : p.workers) {
    mean.global += w.global / n, mean.io += w.io / n, mean.remesh += w.remesh / n, mean.itf += w.itf / n;
    mean.write += w.write / n;
    if (w.wall() > slowest.wall()) slowest = w;
  }
}

}  // namespace bench
