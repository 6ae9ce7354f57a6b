// The isotropic swap-improvement driver on perturbed Kuhn cubes of about 100 thousand and 1 million
// tetrahedra (inner points moved by up to 0.35 cell sizes): tetrahedra per second of the whole run
// (neighbour table, rating, passes, compaction) and the number of passes. The driver's log is kept
// in a scratch file and read back for the pass count.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_cube.hpp"
#include "kernel/swap/am_isoimpr.hpp"

namespace {

void run(int n) {
  bench::KuhnCube c = bench::kuhn_cube(n);
  unsigned s = 12345u;
  for (int k = 1; k < n; ++k)
    for (int j = 1; j < n; ++j)
      for (int i = 1; i < n; ++i) {
        double* x = &c.coord[3 * std::size_t(bench::vid(n, i, j, k) - 1)];
        for (int q = 0; q < 3; ++q) {
          s = s * 1103515245u + 12345u;
          x[q] += 0.35 * (double((s >> 8) & 0xffff) / 65535.0 - 0.5) / n;
        }
      }
  int ne = c.ne;
  const int melem = ne + ne / 2 + 1000, mxsto = std::max(4 * ne, 2 * melem);
  std::vector<int> intmat(4 * std::size_t(melem), 0), esuel(4 * std::size_t(melem), 0);
  std::copy(c.tets.begin(), c.tets.end(), intmat.begin());
  const std::size_t m = std::size_t(melem);
  std::vector<int> work1(std::size_t(mxsto), 0), work2(std::size_t(std::max(c.np + 1, melem)), 0);
  std::vector<double> vol(m, 0.0), qua(m, 0.0), work3(m, 0.0);
  const int prface[4] = {0, 0, 0, 0};
  const double none[1] = {0.0};
  int nswtot = 0;
  const int ne0 = ne;

  char log[] = "/tmp/bench_iso_swap_XXXXXX";
  const int fd = mkstemp(log);
  std::fflush(stdout);
  const int saved = dup(1);
  dup2(fd, 1);
  const auto t0 = std::chrono::steady_clock::now();
  isoimprswap_(3, 4, 1, 0, 1, melem, mxsto, ne, c.np, 1, 0, intmat.data(), esuel.data(), work1.data(), work2.data(),
               prface, c.coord.data(), none, vol.data(), qua.data(), work3.data(), nswtot, 1);
  const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(fd);
  int passes = 0;
  std::string worst;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(" ipass,ntrel", 0) == 0) ++passes;
    if (line.rfind(" max element quality", 0) == 0) worst = line.substr(32);
  }
  unlink(log);
  std::printf("iso_swap: %9d tetrahedra, %8d swaps, %2d passes, %7.3f s, %10.0f tetrahedra/s, worst bef/after%s\n",
              ne0, nswtot, passes, sec, ne0 / sec, worst.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Sides of 26 and 55 cells: 105456 and 998250 tetrahedra; other sides on the command line.
  std::vector<int> sides;
  for (int i = 1; i < argc; ++i) sides.push_back(bench::int_arg(argv[i], "cells per side"));
  if (sides.empty()) sides = {26, 55};
  for (int n : sides) run(n);
  return 0;
}
