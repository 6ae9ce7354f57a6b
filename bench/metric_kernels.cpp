// Cost per call of the innermost metric kernels: edge length in a metric, tetrahedron quality and
// the eigen-decomposition of a metric; and the cost per tetrahedron of the implied metric of a
// mesh ("-hmsh"), on structured cubes of 0.5 to 3 million tetrahedra (a flat figure means linear
// cost). Run: build/bench/bench_metric_kernels
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "metric/am_implmet.hpp"

namespace {

template <class F>
double ns_per_call(long n, F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / double(n);
}

// The implied metric of a cube of n^3 cells, 6 tetrahedra each (every cell split along its
// diagonal, jittered vertices): nanoseconds per tetrahedron.
double implied_metric_ns(int n, double& sink) {
  const int nv = n + 1;
  auto id = [nv](int i, int j, int k) { return 1 + i + nv * (j + nv * k); };
  std::vector<double> coord(3 * std::size_t(nv) * nv * nv);
  unsigned s = 777;
  auto rnd = [&s] {
    s = s * 1103515245u + 12345u;
    return double((s >> 8) & 0xffff) / 65536.0 - 0.5;
  };
  for (int k = 0; k < nv; ++k)
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nv; ++i) {
        double* x = &coord[3 * std::size_t(id(i, j, k) - 1)];
        x[0] = i + 0.2 * rnd();
        x[1] = 0.5 * j + 0.1 * rnd();
        x[2] = 2.0 * k + 0.4 * rnd();
      }
  Cols<const double> c(coord.data(), 3);
  std::vector<int> tets;
  tets.reserve(24 * std::size_t(n) * n * n);
  static const int perm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& p : perm) {
          int at[3] = {i, j, k};
          int t[4];
          t[0] = id(at[0], at[1], at[2]);
          for (int q = 0; q < 3; ++q) {
            ++at[p[q]];
            t[q + 1] = id(at[0], at[1], at[2]);
          }
          if (volsimp_(c.col(t[0]), c.col(t[1]), c.col(t[2]), c.col(t[3])) < 0) std::swap(t[1], t[2]);
          tets.insert(tets.end(), t, t + 4);
        }
  const int np = nv * nv * nv, ne = int(tets.size() / 4);
  std::vector<double> met(6 * std::size_t(np)), work(static_cast<std::size_t>(np));
  int ierr = 0;
  const double t = ns_per_call(ne, [&] {
    am_tetmet0_(np, ne, c, {tets.data(), 4}, {met.data(), 6}, 1.0, Vec1<double>(work.data()), ierr);
  });
  sink += met[0];
  return t;
}

}  // namespace

int main() {
  // A field of 4096 vertices with rotated anisotropic metrics and jittered lattice coordinates.
  const int np = 4096;
  std::vector<double> coord(3 * np), met(6 * np);
  unsigned s = 12345;
  auto rnd = [&s] {
    s = s * 1103515245u + 12345u;
    return double((s >> 8) & 0xffff) / 65536.0;
  };
  for (int i = 0; i < np; ++i) {
    coord[3 * i] = (i % 16) + 0.3 * rnd();
    coord[3 * i + 1] = ((i / 16) % 16) + 0.3 * rnd();
    coord[3 * i + 2] = (i / 256) + 0.3 * rnd();
    const double n[3] = {rnd() - 0.5, rnd() - 0.5, rnd() + 0.1};
    double f[9];
    frenet3_(n, f);
    const double d[3] = {1 + 10 * rnd(), 1 + 100 * rnd(), 1 + rnd()};
    getmet3_(d, f, &met[6 * i]);
  }
  Cols<const double> c(coord.data(), 3), m(met.data(), 6);

  const long nlen = 20'000'000;
  double sink = 0;
  const double tlen = ns_per_call(nlen, [&] {
    for (long k = 0; k < nlen; ++k) {
      const int a = int(k % np) + 1, b = int((k * 7 + 1) % np) + 1;
      sink += getlenedg3_(c.col(a), m.col(a), c.col(b), m.col(b), 1);
    }
  });

  const long nq = 10'000'000;
  const double tq = ns_per_call(nq, [&] {
    for (long k = 0; k < nq; ++k) {
      const int a = int(k % (np - 300)) + 1;
      double v, q, h;
      int flag;
      qualtet0_(a, a + 1, a + 16, a + 256, c, m, v, q, h, flag, 1, -1.0);
      sink += q;
    }
  });

  const long ne = 1'000'000;
  const double te = ns_per_call(ne, [&] {
    for (long k = 0; k < ne; ++k) {
      double ev[3], r[9];
      eigen3_(m.col(int(k % np) + 1), ev, r);
      sink += ev[0];
    }
  });

  std::printf("metric kernels (ns per call)\n");
  std::printf("  edge length (getlenedg3_, mode 1)   %8.2f\n", tlen);
  std::printf("  tetrahedron quality (qualtet0_)     %8.2f\n", tq);
  std::printf("  eigen-decomposition (eigen3_)       %8.2f\n", te);
  std::printf("implied metric of the mesh (am_tetmet0_, ns per tetrahedron)\n");
  for (int n : {44, 64, 80}) {
    const double t = implied_metric_ns(n, sink);
    std::printf("  %9d tetrahedra                 %8.2f\n", 6 * n * n * n, t);
  }
  std::printf("  (checksum %g)\n", sink);
  return 0;
}
