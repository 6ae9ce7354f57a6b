// The volume remeshing loop on the unit cube (boundary at size 0.25) adapted to the "linear"
// metric (sizes 0.1 f, 0.1 f and f (0.001 + 2 (0.1 - 0.001) |z - 0.5|)) for a few factors f, from
// the coarse Kuhn mesh of the cube. Prints, for each target, the tetrahedra produced, the
// tetrahedra produced per second of the loop and the peak resident memory per tetrahedron.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/kernel/adapt/volfix.hpp"
#include "tests/kernel/adapt/volrun.hpp"

namespace {

// Processor time (user and system) of the process, seconds.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double peak_rss_bytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) * 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> factors;
  for (int i = 1; i < argc; ++i) factors.push_back(std::atof(argv[i]));
  if (factors.empty()) factors = {1.0, 0.6, 0.4};
  std::printf("%8s %12s %12s %14s %14s %14s\n", "factor", "vertices", "tetrahedra", "tets/s wall", "tets/s cpu",
              "peak B/tet");
  for (const double f : factors) {
    // capacities from the size of the result (about 2.2 10^4 / f^3 vertices with the metric
    // interpolated from the coarse background), with room for the candidates of a split pass and
    // the deleted tetrahedra awaiting compaction
    const double nv = 22000.0 / (f * f * f);
    auto v = volfix::make(4, volfix::linear(f), int(2 * nv) + 1000, int(9 * nv) + 10000);
    v->iopt[71 - 1] = 0;
    volfix::LoopRun r(*v);
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_seconds();
    r.run(*v);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cs = cpu_seconds() - c0;
    int nlive = 0;
    for (int t = 1; t <= v->c->ne; ++t) nlive += v->tet(t)[0] > 0;
    std::printf("%8.3f %12d %12d %14.0f %14.0f %14.0f%s\n", f, v->c->np, nlive, nlive / s, nlive / cs,
                peak_rss_bytes() / nlive,
                r.res.underrefined ? "  (under-refined)" : "");
  }
  return 0;
}
