// The whole program on the unit cube with the "linear" metric (sizes 0.1 f, 0.1 f and
// f (0.001 + 2 (0.1 - 0.001) |z - 0.5|)) for a few factors f: writes a structured cube of 10^3
// cells (six tetrahedra each) and the metric at its vertices, runs
//   vardo.a -in cube.meshb -met cube_met.solb -out cube.o
// in a scratch directory (removed at the end, kept with the log of a failed run) and prints, for
// each factor, the tetrahedra produced, the wall time, the tetrahedra produced per second, the peak
// resident memory of the run per tetrahedron and the share of the wall time that the surface stage
// took (its "surface remeshing cpu time" line) and the share spent projecting onto the geometric
// support (its "support projection time" line). Each factor runs both surface roads: the default
// one and the global surface loop ("-snew").
//   bench_adapt_run [vardo.a] [factors...]   (default: the vardo.a next to the bench folder; 1 0.5 0.3)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_cube.hpp"
#include "bench/bench_scratch.hpp"
#include "meshio/gmflib.hpp"

namespace {

constexpr int kN = 10;  // cells per side

void write_metric(const char* name, double f) {
  bench::write_cube_metric(name, kN, [f](int, int, int k, double* m) {
    const double z = double(k) / kN;
    const double hz = f * (0.001 + 2.0 * (0.1 - 0.001) * std::fabs(z - 0.5)), hx = f * 0.1;
    m[0] = 1 / (hx * hx), m[1] = 0, m[2] = 1 / (hx * hx), m[3] = 0, m[4] = 0, m[5] = 1 / (hz * hz);
  });
}

// The real time in seconds of the first log line that starts with `label` (-1 when there is none):
// "real" then "0.123s", "1m2s (62.000s)" or "1h2m3s".
double real_seconds(const char* log, const char* label) {
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(label, 0) != 0) continue;
    const auto at = line.find("real ");
    if (at == std::string::npos) return -1;
    const std::string rest = line.substr(at + 5);
    std::string t;
    std::istringstream(rest) >> t;
    const auto open = rest.find('(');
    if (open != std::string::npos && open < rest.find("user")) return std::strtod(rest.c_str() + open + 1, nullptr);
    long long h = 0;
    int m = 0, sec = 0;
    if (std::sscanf(t.c_str(), "%lldh%dm%ds", &h, &m, &sec) == 3) return 3600.0 * double(h) + 60.0 * m + sec;
    return std::strtod(t.c_str(), nullptr);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> factors;
  std::string exe = bench::numbers_and_program(argc, argv, factors);
  if (exe.empty()) exe = bench::exe_beside();
  if (exe.empty()) return 1;
  exe = bench::full_path(exe);  // the runs start in the scratch directory
  if (factors.empty()) factors = {1.0, 0.5, 0.3};
  bench::Scratch scratch;
  bench::write_kuhn_cube("cube.meshb", kN);
  std::printf("%8s %8s %12s %10s %14s %14s %10s %10s\n", "factor", "road", "tetrahedra", "wall s", "tets/s",
              "peak B/tet", "surface %", "support %");
  for (const double f : factors)
    for (const bool snew : {false, true}) {
      write_metric("cube_met.solb", f);
      const auto t0 = std::chrono::steady_clock::now();
      std::fflush(stdout);
      const pid_t pid = fork();
      if (pid == 0) {
        if (!std::freopen("run.log", "w", stdout)) _exit(127);
        if (snew)
          execl(exe.c_str(), exe.c_str(), "-in", "cube.meshb", "-met", "cube_met.solb", "-out", "cube.o.meshb", "-snew",
                static_cast<char*>(nullptr));
        else
          execl(exe.c_str(), exe.c_str(), "-in", "cube.meshb", "-met", "cube_met.solb", "-out", "cube.o.meshb",
                static_cast<char*>(nullptr));
        _exit(127);
      }
      int status = 0;
      rusage u{};
      wait4(pid, &status, 0, &u);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        scratch.keep();
        std::printf("%8.3f %8s  run failed (status %d), see %s\n", f, snew ? "-snew" : "default",
                    WIFEXITED(status) ? WEXITSTATUS(status) : -1, scratch.file("run.log").c_str());
        return 1;
      }
      const std::int64_t ne = bench::tetrahedra("cube.o.meshb");
      const double srf = real_seconds("run.log", "   surface remeshing cpu time ");
      const double sup = real_seconds("run.log", "   support projection time ");
      std::printf("%8.3f %8s %12lld %10.2f %14.0f %14.0f %10.1f %10.1f\n", f, snew ? "-snew" : "default", (long long)ne,
                  s, double(ne) / s, double(u.ru_maxrss) * 1024.0 / double(ne > 0 ? ne : 1),
                  srf >= 0 ? 100.0 * srf / s : -1.0, sup >= 0 ? 100.0 * sup / s : -1.0);
    }
  return 0;
}
