// Cost per call of the innermost metric kernels: edge length in a metric, tetrahedron quality and
// the eigen-decomposition of a metric.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"

namespace {

template <class F>
double ns_per_call(long n, F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / double(n);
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
  std::printf("  (checksum %g)\n", sink);
  return 0;
}
