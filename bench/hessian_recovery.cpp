// Cost of the gradient and Hessian recoveries of a vertex field on structured cubes of growing size
// (6 tetrahedra per cell): time per tetrahedron of the L2 projection, the Green formula and the least
// squares, which should stay flat as the mesh grows.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_args.hpp"
#include "metric/am_hessrec.hpp"

namespace {

struct Cube {
  int np = 0, ne = 0, nedge = 0;
  std::vector<double> coord;
  std::vector<int> intmat, edges;
};

// The cube [0,1]^3 of n^3 cells, each cut into the 6 tetrahedra around its main diagonal, with its
// edges listed once.
Cube make_cube(int n) {
  Cube c;
  const int n1 = n + 1;
  c.np = n1 * n1 * n1;
  c.coord.reserve(std::size_t(c.np) * 3);
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) c.coord.insert(c.coord.end(), {double(i) / n, double(j) / n, double(k) / n});
  auto id = [n1](int i, int j, int k) { return 1 + i + n1 * (j + n1 * k); };
  static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  c.intmat.reserve(std::size_t(n) * n * n * 24);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& p : perms) {
          int x[3] = {i, j, k};
          int v[4];
          v[0] = id(x[0], x[1], x[2]);
          for (int s = 0; s < 3; ++s) {
            x[p[s]] += 1;
            v[s + 1] = id(x[0], x[1], x[2]);
          }
          // Odd permutations are negative: swap two vertices.
          const bool odd = (p[0] == 0 && p[1] == 2) || (p[0] == 1 && p[1] == 0) || (p[0] == 2 && p[1] == 1);
          if (odd) std::swap(v[2], v[3]);
          c.intmat.insert(c.intmat.end(), {v[0], v[1], v[2], v[3]});
        }
  c.ne = 6 * n * n * n;
  // Edges of the diagonal cut: the 7 steps of non-negative 0/1 components from each vertex.
  static const int steps[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i)
        for (const auto& s : steps) {
          if (i + s[0] > n || j + s[1] > n || k + s[2] > n) continue;
          c.edges.insert(c.edges.end(), {id(i, j, k), id(i + s[0], j + s[1], k + s[2])});
        }
  c.nedge = int(c.edges.size() / 2);
  return c;
}

// Runs f with standard output sent to /dev/null (the recoveries log their stages); returns seconds.
template <class F>
double quiet_seconds(F&& f) {
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  const auto t0 = std::chrono::steady_clock::now();
  f();
  const auto t1 = std::chrono::steady_clock::now();
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int nmax = argc > 1 ? bench::int_arg(argv[1], "cells per side") : 80;  // 80: 3.07 million tetrahedra
  std::printf("Hessian recovery (ns per tetrahedron)\n");
  std::printf("  %10s %10s %10s %10s %10s\n", "tets", "vertices", "L2", "Green", "LSQ");
  double sink = 0.0;
  for (int n = nmax / 4; n <= nmax; n *= 2) {
    const Cube c = make_cube(n);
    std::vector<double> f(std::size_t(c.np)), grad(3 * std::size_t(c.np)), hess(6 * std::size_t(c.np)),
        weight(std::size_t(c.np)), work(std::size_t(c.np));
    std::vector<int> lpoib(std::size_t(c.np), 0), bface(4, 0);
    for (int i = 0; i < c.np; ++i) {
      const double* x = &c.coord[3 * std::size_t(i)];
      f[std::size_t(i)] = std::sin(3 * x[0]) * std::cos(2 * x[1]) + x[2] * x[2];
    }
    double t[3];
    const int methods[3] = {kHessL2, kHessGreen, kHessLsq};
    for (int m = 0; m < 3; ++m) {
      t[m] = quiet_seconds([&] {
        hessrcvy_(methods[m], 1, c.ne, c.np, c.nedge, 0, {c.intmat.data(), 4}, {c.edges.data(), 2},
                  {bface.data(), 4}, {c.coord.data(), 3}, Vec1<const double>(f.data()),
                  Vec1<const int>(lpoib.data()), {grad.data(), 3}, {hess.data(), 6}, Vec1<double>(weight.data()),
                  Vec1<double>(work.data()));
      });
      sink += hess[6 * std::size_t(c.np / 2)];
    }
    std::printf("  %10d %10d %10.1f %10.1f %10.1f\n", c.ne, c.np, 1e9 * t[0] / c.ne, 1e9 * t[1] / c.ne,
                1e9 * t[2] / c.ne);
  }
  std::printf("  (checksum %g)\n", sink);
  return 0;
}
