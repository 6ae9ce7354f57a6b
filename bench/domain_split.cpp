// The domain-split road against the serial run: writes the unit cube of n^3 Kuhn cells with a
// graded isotropic metric (sizes from h to 2 h along x) and runs, in a scratch directory,
//   vardo.a -in cube.meshb -met cube_met.solb -out serial.meshb
//   vardo.a -in cube.meshb -met cube_met.solb -out para.meshb -parallel -npart 8 -nproc P   (P = 2, 4, 8)
// For each run it prints the output tetrahedra, the wall time, the wall time of every pass of
// workers (its " real pipeline" lines), the output tetrahedra per second, the peak resident memory
// of the largest worker (the workers' "Max. Gb." figures; the run itself for the serial one) and
// the speed-up over the serial run. The default h gives about a million output tetrahedra; the
// machine's load changes every figure, the speed-up least.
//   bench_domain_split [vardo.a] [h]   (default: the vardo.a next to the bench folder; h 0.0125)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_cube.hpp"
#include "meshio/gmflib.hpp"

namespace {

constexpr int kN = 20;

struct Run {
  int status = -1;
  double wall = 0;
  long maxrss_kb = 0;
};

Run run(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("run.log", "w", stdout) || !std::freopen("run.err", "w", stderr)) _exit(127);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  Run r;
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.maxrss_kb = u.ru_maxrss;
  return r;
}

// The pass times and the largest worker peak (GB) of a domain-split run's standard error.
void worker_figures(std::vector<double>& passes, double& peak) {
  std::ifstream in("run.err");
  std::string line;
  peak = 0;
  while (std::getline(in, line)) {
    if (line.rfind(" real pipeline ", 0) == 0) passes.push_back(std::strtod(line.c_str() + 15, nullptr));
    const auto at = line.find("Gb Used");
    if (at != std::string::npos && line.rfind(" domain ", 0) == 0) {
      const auto end = line.find("Max. Gb.");
      if (end != std::string::npos) {
        const auto start = line.rfind(' ', end - 2);
        peak = std::max(peak, std::strtod(line.c_str() + start + 1, nullptr));
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe;
  double h0 = 0.0125;
  for (int i = 1; i < argc; ++i) {
    char* end = nullptr;
    const double v = std::strtod(argv[i], &end);
    if (end && *end == '\0' && v > 0) h0 = v;
    else exe = argv[i];
  }
  if (exe.empty()) exe = bench::exe_beside();
  if (exe.empty()) return 1;
  char dir[] = "/tmp/vardo_bench_XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
  bench::write_kuhn_cube("cube.meshb", kN);
  bench::write_graded_metric("cube_met.solb", kN, h0);
  std::printf("%-10s %12s %10s %12s %14s %10s  %s\n", "run", "tetrahedra", "wall s", "tets/s", "peak GB/wkr", "speed-up",
              "wall s per pass");
  const Run serial = run(exe, {"-in", "cube.meshb", "-met", "cube_met.solb", "-out", "serial.meshb"});
  const std::int64_t ns = bench::tetrahedra("serial.meshb");
  std::printf("%-10s %12lld %10.2f %12.0f %14.3f %10s  (status %d)\n", "serial", (long long)ns, serial.wall,
              double(ns) / serial.wall, double(serial.maxrss_kb) / (1024.0 * 1024.0), "1.00", serial.status);
  for (int p : {2, 4, 8}) {
    const Run r = run(exe, {"-in", "cube.meshb", "-met", "cube_met.solb", "-out", "para.meshb", "-parallel", "-npart",
                            "8", "-nproc", std::to_string(p)});
    const std::int64_t n = bench::tetrahedra("para.meshb");
    std::vector<double> passes;
    double peak = 0;
    worker_figures(passes, peak);
    char name[32];
    std::snprintf(name, sizeof name, "8 on %d", p);
    std::printf("%-10s %12lld %10.2f %12.0f %14.3f %10.2f ", name, (long long)n, r.wall, double(n) / r.wall, peak,
                serial.wall / r.wall);
    for (double s : passes) std::printf(" %.2f", s);
    std::printf("  (status %d)\n", r.status);
    std::remove("para.meshb");
  }
  return 0;
}
