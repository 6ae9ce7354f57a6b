// The grid suite's 3-D interpolation: two scalar fields moved from one tetrahedral grid of the unit
// cube to another with about the given number of nodes, both numbered plane by plane and row by row
// (so that each search starts next to the previous node's tetrahedron): target nodes per second.
// Rates that agree at two sizes show the passes linear.
//   bench_gridlib_interp3d [target nodes (default 100000)]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_time.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3_edit.hpp"

namespace {

struct Tet3 {
  int nnode = 0, nelem = 0;
  std::vector<double> x{0, 0, 0};
  std::vector<int> iniel{0, 0, 0, 0};
};

// m^3 cells of the unit cube, six tetrahedra about each cell's main diagonal; `jitter` moves the
// inner nodes by up to that fraction of a cell (fixed pattern).
Tet3 cube(int m, double jitter) {
  Tet3 g;
  for (int k = 0; k <= m; ++k)
    for (int j = 0; j <= m; ++j)
      for (int i = 0; i <= m; ++i) {
        double p[3] = {double(i), double(j), double(k)};
        if (i > 0 && i < m && j > 0 && j < m && k > 0 && k < m) {
          p[0] += jitter * std::sin(12.9898 * i + 78.233 * j + 37.719 * k);
          p[1] += jitter * std::cos(39.346 * i + 11.135 * j + 83.155 * k);
          p[2] += jitter * std::sin(73.156 * i + 52.235 * j + 9.151 * k);
        }
        g.x.insert(g.x.end(), {p[0] / m, p[1] / m, p[2] / m});
        ++g.nnode;
      }
  auto id = [m](const int* c) { return (c[2] * (m + 1) + c[1]) * (m + 1) + c[0] + 1; };
  static const int perm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  static const bool odd[6] = {false, true, true, false, false, true};
  for (int k = 0; k < m; ++k)
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i)
        for (int p = 0; p < 6; ++p) {
          int c[3] = {i, j, k}, path[4];
          path[0] = id(c);
          for (int s = 0; s < 3; ++s) {
            ++c[perm[p][s]];
            path[s + 1] = id(c);
          }
          if (odd[p]) std::swap(path[2], path[3]);
          g.iniel.insert(g.iniel.end(), {path[0], path[1], path[2], path[3]});
          ++g.nelem;
        }
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  const long want = argc > 1 ? std::atol(argv[1]) : 100000;
  if (want < 8) {
    std::fprintf(stderr, "bench_gridlib_interp3d: the number of target nodes must be at least 8\n");
    return 1;
  }
  const int m = std::max(1, int(std::lround(std::cbrt(double(want)))) - 1);
  Tet3 s = cube(std::max(1, m - 1), 0.0), t = cube(m, 0.3);
  int* ieliel = nullptr;
  if (ug3_ieliel2(s.nelem, s.nnode, s.iniel.data(), &ieliel)) return 13;
  std::vector<double> src(2 * (std::size_t(s.nnode) + 1)), dst(2 * (std::size_t(t.nnode) + 1));
  for (int i = 1; i <= s.nnode; ++i) {
    const double* p = &s.x[3 * std::size_t(i)];
    src[i] = std::sin(3 * p[0]) * p[1] + p[2];
    src[std::size_t(s.nnode) + 1 + i] = p[0] + 2 * p[1] - p[2];
  }
  std::vector<int> host(t.nnode + 1), marks(s.nelem + 1);
  const auto t0 = std::chrono::steady_clock::now();
  const int err = ug3_interp(0, s.nelem, t.nelem, s.nnode, t.nnode, 2, 1e-9, 1e-6, 0, ieliel, s.iniel.data(),
                             t.iniel.data(), host.data(), marks.data(), src.data(), dst.data(), nullptr, nullptr,
                             s.x.data(), t.x.data());
  const double sec = bench::seconds_since(t0);
  ug_free(ieliel);
  double worst = 0;
  for (int i = 1; i <= t.nnode; ++i) {
    const double* p = &t.x[3 * std::size_t(i)];
    worst = std::fmax(worst, std::fabs(dst[std::size_t(t.nnode) + 1 + i] - (p[0] + 2 * p[1] - p[2])));
  }
  std::printf("%-12s %12s %12s %12s %14s %12s\n", "source tets", "target tets", "nodes", "seconds", "nodes/s",
              "lin. error");
  std::printf("%-12d %12d %12d %12.4f %14.0f %12.2e\n", s.nelem, t.nelem, t.nnode, sec,
              t.nnode / std::fmax(sec, 1e-9), worst);
  return err ? 13 : 0;
}
