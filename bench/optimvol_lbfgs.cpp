// Times the high-order volume optimisation on structured cubes with their interior vertices pushed
// around (boundary vertices frozen): about 10 thousand and 100 thousand tetrahedra by default.
// Prints (on the error stream) the wall time of each run and the peak resident memory of the process after it (the
// optimisation's fixed minimiser work of 80 MB included). Usage: bench_optimvol_lbfgs [cells ...]
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_args.hpp"
#include "kernel/optim/am_optimvol_lbfgs.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"
#include "tests/kernel/optim/optimfix.hpp"
#include "tests/kernel/optim/cube_source.hpp"

namespace {

std::unique_ptr<msh> pushed(int n, double amp) {
  auto c = cavfix::make_cube(n, 0, 0, 0);
  for (int k = 1; k < n; ++k)
    for (int j = 1; j < n; ++j)
      for (int i = 1; i < n; ++i) {
        double* x = &c->coord[3 * std::size_t(c->vid(i, j, k) - 1)];
        x[0] += amp * std::sin(3.1 * i + 1.7 * j + 0.3 * k);
        x[1] += amp * std::sin(1.3 * i + 2.9 * j + 0.7 * k);
        x[2] += amp * std::sin(0.9 * i + 0.4 * j + 2.3 * k);
      }
  // Room for as many points as tetrahedra: the optimisation asks for it.
  return optimfix::record(optimfix::source_of(*c), 8);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(bench::int_arg(argv[i], "cells per side"));
  if (sizes.empty()) sizes = {12, 26};
  for (int n : sizes) {
    if (n < 2) return 1;
    auto m = pushed(n, 0.22);
    const int ne = m->nelem;
    std::vector<int> tagvol{1};
    double stat[8] = {}, stat2[1] = {};
    // The run's log is dropped; the figures go to the error stream.
    std::fflush(stdout);
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    const auto t0 = std::chrono::steady_clock::now();
    am_optimvol_lbfgs_(*m, 1, Vec1<const int>(tagvol.data()), 8, stat, 1, stat2);
    const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::fprintf(stderr, "cells %d tetrahedra %d -> %d  wall %.3f s  worst quality %.4f  peak RSS %.1f MB\n", n, ne,
                 m->nelem, sec, stat[1], double(ru.ru_maxrss) / 1024.0);
  }
  return 0;
}
