// The volume remeshing loop on the unit cube (boundary at size 0.25) adapted to the "linear"
// metric (sizes 0.1 f, 0.1 f and f (0.001 + 2 (0.1 - 0.001) |z - 0.5|)) for a few factors f, from
// the coarse Kuhn mesh of the cube, then the volume optimisation of the result (swaps with point
// removal and vertex smoothing, as the program's defaults; reinsertion too with -qreinsert).
// Prints, for each target, the tetrahedra produced, the tetrahedra produced per second of the loop,
// the peak resident memory per tetrahedron, the wall time of the optimisation and the shares of it
// spent in reinsertion, swaps and smoothing; then what the optimisation did to the mesh: vertices,
// share of unit edges (metric length in 0.71..1.41) and mean and worst quality, before and after.
// With -locwk the local-work form of the loop (am_adapvolglo_locwk_) runs too, on a fresh copy of
// the same cube, and its tetrahedra per second (wall) follow the ordinary loop's on each line.
//   bench_adapt_volume [-qreinsert] [-locwk] [factors...]   (default factors 1 0.6 0.4)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_args.hpp"
#include "kernel/adapt/am_adapvolglo_locwk.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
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

// The volume optimisation of the loop's result, its log sent nowhere; the figures of the mesh
// before and after it.
OptimStats optimise(const volfix::VolCube& v, bool reinsert, volfix::MeshFigures& before, volfix::MeshFigures& after) {
  auto m = volfix::optim_record(v);
  before = volfix::figures(*m);
  am_setvolswap_(0, m->iopt, m->dopt, 1);
  am_setvolswapstra_(0, m->iopt, m->dopt, 2);
  am_setvolsmoo_(0, m->iopt, m->dopt, 1);
  am_setvolreinsert_(0, m->iopt, m->dopt, reinsert ? 1 : 0);
  const int tagvol[1] = {1};
  OptimStats stats;
  std::fflush(stdout);
  const int saved = dup(1);
  FILE* sink = std::fopen("/dev/null", "w");
  if (sink) dup2(fileno(sink), 1);
  am_optimvol_(*m, 1, Vec1<const int>(tagvol), stats);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  if (sink) std::fclose(sink);
  after = volfix::figures(*m);
  return stats;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> factors;
  bool reinsert = false, locwk = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-qreinsert") == 0)
      reinsert = true;
    else if (std::strcmp(argv[i], "-locwk") == 0)
      locwk = true;
    else
      factors.push_back(bench::real_arg(argv[i], "size factor", 1e-6));
  }
  if (factors.empty()) factors = {1.0, 0.6, 0.4};
  std::printf("%8s %12s %12s %14s %14s %14s %10s %10s %10s %10s%s\n", "factor", "vertices", "tetrahedra", "tets/s wall",
              "tets/s cpu", "peak B/tet", "optim s", "reinsert %", "swaps %", "smooth %",
              locwk ? "   locwk tets   locwk tets/s" : "");
  std::vector<std::pair<volfix::MeshFigures, volfix::MeshFigures>> changes;
  for (const double f : factors) {
    // capacities from the size of the result (about 2.2 10^4 / f^3 vertices with the metric
    // interpolated from the coarse background), with room for the candidates of a split pass and
    // the deleted tetrahedra awaiting compaction
    const double nv = 22000.0 / (f * f * f);
    auto v = volfix::make(4, volfix::linear(f), int(2 * nv) + 1000, int(9 * nv) + 10000);
    at(v->iopt.data(), Iopt::verbosity) = 0;
    volfix::LoopRun r(*v);
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_seconds();
    r.run(*v);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cs = cpu_seconds() - c0;
    int nlive = 0;
    for (int t = 1; t <= v->c->ne; ++t) nlive += v->tet(t)[0] > 0;
    const double peak = peak_rss_bytes() / nlive;
    // the local-work loop on a fresh copy of the same cube
    int nl = 0;
    double ls = 1.0;
    if (locwk) {
      auto w = volfix::make(4, volfix::linear(f), int(2 * nv) + 1000, int(9 * nv) + 10000);
      at(w->iopt.data(), Iopt::verbosity) = 0;
      volfix::LoopRun lr(*w);
      w->bind();
      const auto l0 = std::chrono::steady_clock::now();
      am_adapvolglo_locwk_(w->c->mesh.get(), 0, w->iopt.data(), w->dopt.data(), w->vm, w->bk, lr.wk, lr.res);
      ls = std::chrono::duration<double>(std::chrono::steady_clock::now() - l0).count();
      w->sync();
      for (int t = 1; t <= w->c->ne; ++t) nl += w->tet(t)[0] > 0;
    }
    volfix::MeshFigures before, after;
    const OptimStats o = optimise(*v, reinsert, before, after);
    changes.emplace_back(before, after);
    const double total = o.seconds[3] > 0.0 ? o.seconds[3] : 1.0;
    std::printf("%8.3f %12d %12d %14.0f %14.0f %14.0f %10.2f %10.1f %10.1f %10.1f", f, v->c->np, nlive, nlive / s,
                nlive / cs, peak, o.seconds[3], 100.0 * o.seconds[0] / total, 100.0 * o.seconds[1] / total,
                100.0 * o.seconds[2] / total);
    if (locwk) std::printf(" %12d %14.0f", nl, nl / ls);
    std::printf("%s\n", r.res.underrefined ? "  (under-refined)" : "");
  }
  std::printf("\n%8s %10s %10s %8s %8s %10s %10s %10s %10s\n", "factor", "vertices", "after", "unit %", "after",
              "mean q", "after", "worst q", "after");
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto& [b, a] = changes[i];
    std::printf("%8.3f %10d %10d %8.2f %8.2f %10.3f %10.3f %10.1f %10.1f\n", factors[i], b.vertices, a.vertices, b.unit,
                a.unit, b.mean, a.mean, b.worst, a.worst);
  }
  return 0;
}
