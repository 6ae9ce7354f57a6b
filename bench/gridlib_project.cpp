// The discrete geometry's projection: 10^6 points near the unit sphere projected onto a discrete
// geodesic sphere definition of about the given number of faces (the grid check, work data and bins built
// once, before the clock); points per second. Every search starts from the bins. The points come
// in the order of a space-filling curve, as the nodes of a mesh being projected would ("random"
// takes them in random order, where the memory traffic of the larger surface shows); rates that
// agree at 10^5 and 10^6 faces show the search local.
//   bench_gridlib_project [faces (default 100000)] [points (default 1000000)] [random]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_sphere.hpp"
#include "bench/bench_time.hpp"
#include "gridlib/dgeom/dgeom.hpp"
#include "gridlib/ug/ug.hpp"

namespace {

template <class T>
T* block(const std::vector<T>& v) {
  int err = 0;
  T* p = static_cast<T*>(ug_malloc(&err, v.size() * sizeof(T)));
  if (!p) {
    std::fprintf(stderr, "bench_gridlib_project: out of memory\n");
    std::exit(1);
  }
  for (std::size_t i = 0; i < v.size(); ++i) p[i] = v[i];
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  const long faces = argc > 1 ? std::atol(argv[1]) : 100000;
  const long npoints = argc > 2 ? std::atol(argv[2]) : 1000000;
  if (faces < 100 || npoints < 1) {
    std::fprintf(stderr, "bench_gridlib_project: at least 100 faces and 1 point\n");
    return 1;
  }
  const int m = std::max(2, int(std::lround(std::sqrt(double(faces) / 20))));
  std::vector<int> f;
  std::vector<double> x;
  int nbface = 0, nnode = 0;
  bench::geodesic_sphere(m, f, x, &nbface, &nnode);
  std::vector<double> uv(2 * std::size_t(nnode + 1), 0.0);
  int* inibf = block(f);
  int* idibf = nullptr;
  double* u = block(uv);
  double* xyz = block(x);
  if (dgeom_def_set(1, 1, 2) || dgeom_def_reset(1, nbface, nnode, &inibf, &idibf, &u, &xyz)) return 1;
  const auto t0 = std::chrono::steady_clock::now();
  OTB_Struct* otb = nullptr;
  int nbedge = 0, nb = 0, nn = 0;
  if (dgeom_def_get_dim(1, &nbedge, &nb, &nn) || dgeom_def_get_otb(1, &otb)) return 1;
  const double setup = bench::seconds_since(t0);

  std::mt19937 rng(7);
  std::normal_distribution<double> n01;
  std::uniform_real_distribution<double> radius(1 - 1e-4, 1 + 1e-4);
  std::vector<double> p(3 * std::size_t(npoints));
  for (long k = 0; k < npoints; ++k) {
    double a = n01(rng), b = n01(rng), c = n01(rng);
    const double r = radius(rng) / std::sqrt(a * a + b * b + c * c);
    p[3 * k] = a * r, p[3 * k + 1] = b * r, p[3 * k + 2] = c * r;
  }
  if (!(argc > 3 && std::string(argv[3]) == "random")) {
    // Morton order of the points' cells in the box [-1.1, 1.1]^3
    auto spread = [](std::uint64_t v) {
      std::uint64_t r = 0;
      for (int b = 0; b < 21; ++b) r |= ((v >> b) & 1u) << (3 * b);
      return r;
    };
    std::vector<std::pair<std::uint64_t, long>> keys(static_cast<std::size_t>(npoints));
    for (long k = 0; k < npoints; ++k) {
      std::uint64_t key = 0;
      for (int c = 0; c < 3; ++c)
        key |= spread(std::uint64_t((p[3 * k + c] + 1.1) / 2.2 * 2097151.0)) << c;
      keys[std::size_t(k)] = {key, k};
    }
    std::sort(keys.begin(), keys.end());
    std::vector<double> sorted(p.size());
    for (long k = 0; k < npoints; ++k)
      for (int c = 0; c < 3; ++c) sorted[3 * k + c] = p[3 * keys[std::size_t(k)].second + c];
    p.swap(sorted);
  }
  long failed = 0;
  double worst = 0;
  const auto t1 = std::chrono::steady_clock::now();
  for (long k = 0; k < npoints; ++k) {
    double q[3];
    if (dgeom_eval_xyz_at_xyz(1, 0, 1, &q[0], &q[1], &q[2], p[3 * k], p[3 * k + 1], p[3 * k + 2]) != 0) {
      ++failed;
      continue;
    }
    worst = std::fmax(worst, std::fabs(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]) - 1));
  }
  const double sec = bench::seconds_since(t1);
  std::printf("%-10s %10s %10s %12s %10s %14s %8s %12s %10s\n", "faces", "nodes", "set-up s", "points", "seconds",
              "points/s", "failed", "max |r-1|", "peak MiB");
  std::printf("%-10d %10d %10.3f %12ld %10.3f %14.0f %8ld %12.2e %10.1f\n", nbface, nnode, setup, npoints, sec,
              npoints / std::fmax(sec, 1e-9), failed, worst, bench::peak_kib() / 1024.0);
  dgeom_def_free_all();
  return failed == npoints ? 1 : 0;
}
