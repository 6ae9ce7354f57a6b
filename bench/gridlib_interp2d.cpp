// The grid suite's 2-D interpolation: two scalar fields moved from one triangulation of the unit
// square to another of about the given number of triangles each, both numbered row by row (so that
// each search starts next to the previous node's triangle): target nodes per second. Rates that
// agree at two sizes show the passes linear.
//   bench_gridlib_interp2d [triangles (default 100000)]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_time.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug2/ug2.hpp"

namespace {

struct Tri2 {
  int nnode = 0, nelem = 0;
  std::vector<double> x{0, 0};
  std::vector<int> iniel{0, 0, 0};
};

// m x m cells of the unit square, two counter-clockwise triangles each; `flip` turns every
// diagonal and `jitter` moves the inner nodes by up to that fraction of a cell (fixed pattern).
Tri2 square(int m, bool flip, double jitter) {
  Tri2 g;
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i <= m; ++i) {
      double u = i, v = j;
      if (i > 0 && i < m && j > 0 && j < m) {
        u += jitter * std::sin(12.9898 * i + 78.233 * j);
        v += jitter * std::cos(39.346 * i + 11.135 * j);
      }
      g.x.insert(g.x.end(), {u / m, v / m});
      ++g.nnode;
    }
  auto id = [m](int i, int j) { return j * (m + 1) + i + 1; };
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) {
      const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
      if (flip)
        g.iniel.insert(g.iniel.end(), {a, b, d, b, c, d});
      else
        g.iniel.insert(g.iniel.end(), {a, b, c, a, c, d});
      g.nelem += 2;
    }
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  const long want = argc > 1 ? std::atol(argv[1]) : 100000;
  if (want < 2) {
    std::fprintf(stderr, "bench_gridlib_interp2d: the number of triangles must be at least 2\n");
    return 1;
  }
  const int m = std::max(1, int(std::lround(std::sqrt(want / 2.0))));
  Tri2 s = square(m, false, 0.0), t = square(m, true, 0.3);
  // the source's neighbours and boundary sides
  int total = 0, cap = 0, *ielin = nullptr;
  std::vector<int> jelin(s.nnode + 2), ieliel(3 * s.nelem + 3), stack(s.nelem + 1), flags(s.nelem + 1);
  if (ug2_ielin(1, s.nelem, &cap, s.nnode, &total, s.iniel.data(), nullptr, &ielin, jelin.data()) ||
      ug2_ieliel2(0, 0, s.nelem, ielin, s.iniel.data(), jelin.data(), stack.data(), flags.data(), ieliel.data()))
    return 13;
  ug_free(ielin);
  int nbedge = 1;
  std::vector<int> inibe(2 * 3 * s.nelem + 2);
  ug2_inibe(s.nelem, &nbedge, ieliel.data(), s.iniel.data(), inibe.data());
  std::vector<double> src(2 * (s.nnode + 1)), dst(2 * (t.nnode + 1));
  for (int i = 1; i <= s.nnode; ++i) {
    src[i] = std::sin(3 * s.x[2 * i]) * s.x[2 * i + 1];
    src[s.nnode + 1 + i] = s.x[2 * i] + 2 * s.x[2 * i + 1];
  }
  std::vector<int> host(t.nnode + 1), marks(s.nelem + 1);
  const auto t0 = std::chrono::steady_clock::now();
  const int err = ug2_interp(0, s.nelem, t.nelem, s.nnode, t.nnode, 2, 1e-9, 1e-6, 0, ieliel.data(), s.iniel.data(),
                             t.iniel.data(), host.data(), marks.data(), src.data(), dst.data(), nullptr, nullptr,
                             s.x.data(), t.x.data());
  const double sec = bench::seconds_since(t0);
  double worst = 0;
  for (int i = 1; i <= t.nnode; ++i)
    worst = std::fmax(worst, std::fabs(dst[t.nnode + 1 + i] - (t.x[2 * i] + 2 * t.x[2 * i + 1])));
  std::printf("%-12s %12s %12s %12s %14s %12s\n", "triangles", "target", "nodes", "seconds", "nodes/s", "lin. error");
  std::printf("%-12d %12d %12d %12.4f %14.0f %12.2e\n", s.nelem, t.nelem, t.nnode, sec, t.nnode / std::fmax(sec, 1e-9),
              worst);
  return err ? 13 : 0;
}
