// Times the refinement box below a body in supersonic flow on structured cubes of about 100,000 and
// 1,000,000 points (six tetrahedra per cell, jittered inner points): a box body near the top of the
// cube in a Mach 2 stream along z, a fixed body length per point (so both meshes get the same bin
// grid). Prints points per second of the whole call (listings included) and the ratio of the two rates.
// Usage: bench_refinement_box [cells per side of the small cube, default 46] [of the large one, default 99]
// The listings are written into the current folder.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_cube.hpp"
#include "bench/bench_time.hpp"
#include "kernel/legacy/am_refbox.hpp"

namespace {

struct Result {
  int np = 0, nmarked = 0;
  double seconds = 0;
};

Result run(int n) {
  const int n1 = n + 1;
  auto node = [&](int i, int j, int k) { return 1 + i + n1 * (j + n1 * k); };
  const int np = n1 * n1 * n1, ne = 6 * n * n * n;
  std::vector<double> coord(std::size_t(np) * 3);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jit(-0.2 / n, 0.2 / n);
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const std::size_t v = std::size_t(node(i, j, k) - 1);
        const bool inner = i > 0 && j > 0 && k > 0 && i < n && j < n && k < n;
        coord[3 * v] = double(i) / n + (inner ? jit(rng) : 0.0);
        coord[3 * v + 1] = double(j) / n + (inner ? jit(rng) : 0.0);
        coord[3 * v + 2] = double(k) / n + (inner ? jit(rng) : 0.0);
      }
  std::vector<int> intmat(std::size_t(ne) * 4);
  bench::kuhn_tets(n, intmat.data());
  // The body: the grid squares on the sides of the box [0.4, 0.6]^2 x [0.7, 0.8].
  std::vector<int> bface, lfasu;
  auto tri = [&](int a, int b, int c) {
    bface.insert(bface.end(), {a, b, c, 0});
    lfasu.push_back(1);
  };
  auto quad = [&](int a, int b, int c, int d) {
    tri(a, b, c);
    tri(a, c, d);
  };
  const int i0 = int(0.4 * n), i1 = int(0.6 * n), k0 = int(0.7 * n), k1 = int(0.8 * n);
  for (int a = i0; a < i1; ++a)
    for (int b = i0; b < i1; ++b) {
      quad(node(a, b, k0), node(a + 1, b, k0), node(a + 1, b + 1, k0), node(a, b + 1, k0));
      quad(node(a, b, k1), node(a + 1, b, k1), node(a + 1, b + 1, k1), node(a, b + 1, k1));
    }
  for (int a = i0; a < i1; ++a)
    for (int c = k0; c < k1; ++c) {
      quad(node(a, i0, c), node(a + 1, i0, c), node(a + 1, i0, c + 1), node(a, i0, c + 1));
      quad(node(a, i1, c), node(a + 1, i1, c), node(a + 1, i1, c + 1), node(a, i1, c + 1));
      quad(node(i0, a, c), node(i0, a + 1, c), node(i0, a + 1, c + 1), node(i0, a, c + 1));
      quad(node(i1, a, c), node(i1, a + 1, c), node(i1, a + 1, c + 1), node(i1, a, c + 1));
    }
  const int nf = int(lfasu.size());
  const std::vector<int> lsurfat = {0, 0, 1, 0};
  std::vector<int> lpmark(static_cast<std::size_t>(np)), lpbody(static_cast<std::size_t>(np)), w1(static_cast<std::size_t>(np)), w2(static_cast<std::size_t>(np)),
      lfmark(static_cast<std::size_t>(nf));
  std::vector<double> plen(static_cast<std::size_t>(np), 0.01), coortr(std::size_t(np) * 3), relem(static_cast<std::size_t>(ne), 1.0);
  const double chstate[5] = {1.4, 0.0, 0.0, 2.0, 1.0};
  int ierr = 0;
  // The routine reports each stage on standard output; the bench keeps it out of the figures.
  std::fflush(stdout);
  const int saved = dup(1), quiet = open("/dev/null", O_WRONLY);
  if (quiet >= 0) dup2(quiet, 1);
  const auto t0 = std::chrono::steady_clock::now();
  hrefbxssflow_(np, nf, ne, Cols<const int>(bface.data(), 4), Vec1<const int>(lfasu.data()),
                Cols<const int>(intmat.data(), 4), Vec1<int>(lpmark.data()), Vec1<int>(lpbody.data()),
                Vec1<int>(w1.data()), Vec1<int>(w2.data()), Vec1<int>(lfmark.data()), chstate,
                Cols<const double>(coord.data(), 3), Vec1<const double>(plen.data()), Cols<double>(coortr.data(), 3),
                Vec1<double>(relem.data()), Cols<const int>(lsurfat.data(), 4), nullptr, ierr);
  Result r;
  r.seconds = bench::seconds_since(t0);
  std::fflush(stdout);
  if (saved >= 0) {
    dup2(saved, 1);
    close(saved);
  }
  if (quiet >= 0) close(quiet);
  r.np = np;
  for (int m : lpmark) r.nmarked += m;
  if (ierr != 0) std::fprintf(stderr, "refinement box failed: ierr %d\n", ierr);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int ns = argc > 1 ? bench::int_arg(argv[1], "cells per side of the small cube") : 46;
  const int nl = argc > 2 ? bench::int_arg(argv[2], "cells per side of the large cube") : 99;
  std::printf("%-8s %12s %12s %10s %14s\n", "cells", "points", "marked", "seconds", "points/s");
  double rate[2] = {0, 0};
  int i = 0;
  for (int n : {ns, nl}) {
    const Result r = run(n);
    rate[i++] = r.np / r.seconds;
    std::printf("%-8d %12d %12d %10.3f %14.0f\n", n, r.np, r.nmarked, r.seconds, r.np / r.seconds);
  }
  std::printf("rate of the large mesh / rate of the small one: %.2f\n", rate[1] / rate[0]);
  return 0;
}
