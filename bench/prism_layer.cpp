// Prisms per second of the older mono-normal prism-layer builder (buildprismmono_) on the top wall
// of a slab of n x n x 1 cells (six tetrahedra each): one point above each wall point along the
// inward normal, the prisms cut, linked, checked and passed through the 4-4 repair passes, the
// debug file "ptet.meshb" written as the builder does. Everything it does is linear in the wall:
// the rate should stay flat as the wall grows (the larger at least 0.7 of the smaller).
//   bench_prism_layer [n...]      (default 158 500: about 50 thousand and 500 thousand wall triangles)
// Run it in a scratch directory (it writes ptet.meshb there).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "bench/prism_slab.hpp"
#include "kernel/legacy/am_prismbuild.hpp"

int main(int argc, char** argv) {
  using bench::Slab;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(bench::int_arg(argv[i], "slab size", 2, 1000));
  if (sizes.empty()) sizes = {158, 500};
  std::printf("%8s %12s %12s %10s %14s\n", "n", "wall tris", "prisms", "seconds", "prisms/s");
  std::vector<double> rates;
  for (const int n : sizes) {
    Slab s;
    bench::make_slab(n, s);
    bench::make_layer(s);
    const int nwall = s.m.mprism;
    std::fflush(stdout);
    // the builder's own lines go to /dev/null, the table stays on the terminal
    const int saved = dup(1);
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    int refoff = 0;
    const auto t0 = std::chrono::steady_clock::now();
    buildprismmono_(s.m, refoff);
    const double sec = bench::seconds_since(t0);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    rates.push_back(s.m.nprism / sec);
    std::printf("%8d %12d %12d %10.3f %14.0f\n", n, nwall, s.m.nprism, sec, rates.back());
    std::fflush(stdout);
  }
  if (rates.size() >= 2)
    std::printf("rate of the largest over the smallest: %.2f (linear: close to 1, at least 0.7)\n",
                rates.back() / rates.front());
  return 0;
}
