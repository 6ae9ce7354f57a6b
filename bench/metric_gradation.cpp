// Metric gradation on the thread pool: the whole gradation (sort, dependency table, passes until
// none corrects) of an anisotropic field with a sharp layer over the edges of a cube lattice cut
// into tetrahedra, with 1 thread and with all online processors (at most 32); the speed-up is the
// figure.
//   bench_metric_gradation [lattice side (default 80: 512000 vertices, 3.5 million edges)]
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_args.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "metric/am_gradation.hpp"
#include "support/am_chrono.hpp"
#include "support/tpool.hpp"

namespace {

struct Lattice {
  int np = 0;
  std::vector<double> coord, met;
  std::vector<int> edges;
};

// The vertices of a side^3 lattice of the unit cube, slightly shaken, and the edges of its cells cut
// into the six tetrahedra around their main diagonal (three axes, three face diagonals, one cell
// diagonal per vertex). Sizes 0.001 across the plane z = 0.5, 0.1 elsewhere, in frames that turn
// with the position.
Lattice makeLattice(int side) {
  Lattice L;
  L.np = side * side * side;
  L.coord.resize(3 * std::size_t(L.np));
  L.met.resize(6 * std::size_t(L.np));
  auto id = [side](int i, int j, int k) { return 1 + i + side * (j + side * k); };
  const double h = 1.0 / (side - 1);
  unsigned s = 7;
  auto rnd = [&s] {
    s = s * 1103515245u + 12345u;
    return double((s >> 8) & 0xffff) / 65536.0 - 0.5;
  };
  for (int k = 0; k < side; ++k)
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        double* x = &L.coord[3 * std::size_t(id(i, j, k) - 1)];
        x[0] = h * (i + 0.2 * rnd());
        x[1] = h * (j + 0.2 * rnd());
        x[2] = h * (k + 0.2 * rnd());
        const double nor[3] = {std::sin(3 * x[0]), std::cos(2 * x[1]), 1.0 + x[2]};
        double frame[9];
        frenet3_(nor, frame);
        const double hz = std::fabs(x[2] - 0.5) < 2 * h ? 0.001 : 0.1;
        const double sz[3] = {hz, 0.02 + 0.05 * x[0], 0.2};
        const double lam[3] = {1 / (sz[0] * sz[0]), 1 / (sz[1] * sz[1]), 1 / (sz[2] * sz[2])};
        getmet3_(lam, frame, &L.met[6 * std::size_t(id(i, j, k) - 1)]);
      }
  const int off[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  for (int k = 0; k < side; ++k)
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i)
        for (const auto& o : off) {
          if (i + o[0] >= side || j + o[1] >= side || k + o[2] >= side) continue;
          L.edges.push_back(id(i, j, k));
          L.edges.push_back(id(i + o[0], j + o[1], k + o[2]));
        }
  return L;
}

// User and system time of the process.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? bench::int_arg(argv[1], "cells per side", 3) : 80;
  const Lattice L = makeLattice(side);
  const int nedge = int(L.edges.size() / 2);
  const int all = std::min(32, std::max(1, GetNumberOfCores()));
  std::printf("lattice %d^3: %d vertices, %d edges, %d online processors\n", side, L.np, nedge, GetNumberOfCores());

  double one = 0.0;
  for (int threads : {1, all}) {
    std::vector<int> iopt(500, 0), stamps(std::size_t(L.np));
    at(iopt.data(), Iopt::thread_count) = threads;  // iopt(26)
    std::vector<double> met = L.met;
    std::vector<int> edges = L.edges;
    int maxpass = 50;
    const double t0 = GetWallClock(), c0 = cpu_seconds();
    gradation3_tp_(0, Vec1<const int>(iopt.data()), 3, L.np, nedge, 1.5, 3, maxpass, 0.05,
                   Cols<const double>(L.coord.data(), 3), Cols<int>(edges.data(), 2), Cols<double>(met.data(), 6),
                   Vec1<int>(stamps.data()));
    const double t = GetWallClock() - t0, c = cpu_seconds() - c0;
    if (threads == 1) one = t;
    std::printf("threads %3d  gradation %.3f s, %.0f ns per edge, speed-up %.2f (cpu %.3f s: %.1f threads busy)\n",
                threads, t, 1e9 * t / nedge, one / t, c, c / t);
    if (all == 1) break;
  }
  return 0;
}
