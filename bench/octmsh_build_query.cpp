// Build and query times of the octree over vertex, edge and triangle tables (support/octmsh.hpp), on
// point clouds and a triangulated sphere of growing size: the time per item should stay about flat.
//   bench_octmsh_build_query [largest point count] [queries]
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_args.hpp"
#include "support/octmsh.hpp"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int64_t build(const std::vector<double>& x, const std::vector<int>& tri) {
  const int nv = int(x.size() / 3), nt = int(tri.size() / 3);
  return OctNewOctree(nv, x.data(), x.data() + 3, 0, nullptr, nullptr, nt, nt ? tri.data() : nullptr,
                      nt ? tri.data() + 3 : nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr,
                      0, nullptr, nullptr, 0, nullptr, nullptr);
}

// Queries uniform in the octree box (surface = false) or within 2 % of the unit sphere, in random
// order: beyond the caches every query pays its memory misses, so the time per query grows with the
// data even where the work per query stays flat.
void run(const char* what, const std::vector<double>& x, const std::vector<int>& tri, int kind, int nq,
         bool surface, std::mt19937& rng) {
  const double t0 = now();
  const int64_t h = build(x, tri);
  const double t1 = now();
  const OctMsh& r = *reinterpret_cast<const OctMsh*>(h);
  const double n = double(x.size() / 3 + tri.size() / 3);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  std::vector<double> q(3 * std::size_t(nq));
  const int grid = r.grid;
  for (std::size_t i = 0; i < q.size(); ++i) q[i] = r.lo[i % 3] + (r.hi[i % 3] - r.lo[i % 3]) * U(rng);
  if (surface)
    for (int i = 0; i < nq; ++i) {
      double* p = &q[3 * std::size_t(i)];
      const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) + 1e-300;
      const double s = (0.98 + 0.04 * U(rng)) / l;
      for (int d = 0; d < 3; ++d) p[d] *= s;
    }
  double sum = 0;
  for (int i = 0; i < nq; ++i) {
    double d = 0;
    OctGetNearest(h, kind, &q[3 * std::size_t(i)], &d, 0.0);
    sum += d;
  }
  const double t2 = now();
  std::vector<int> list(100000);
  long long listed = 0;
  const double side = 0.01 * (r.hi[0] - r.lo[0]);
  for (int i = 0; i < nq / 10; ++i) {
    const double* c = &q[3 * std::size_t(i)];
    const double lo[3] = {c[0] - side, c[1] - side, c[2] - side}, hi[3] = {c[0] + side, c[1] + side, c[2] + side};
    listed += OctGetBoundingBox(h, kind, int(list.size()), list.data(), lo, hi);
  }
  const double t3 = now();
  const int64_t bytes = OctFreeOctree(h);
  std::printf("%-10s items %9.0f  grid %3d  build %7.3f s (%6.0f ns/item, %5.1f bytes/item)  nearest %6.2f us  "
              "box %6.2f us (%.0f listed)  [%g]\n",
              what, n, grid, t1 - t0, 1e9 * (t1 - t0) / n, double(bytes) / n, 1e6 * (t2 - t1) / nq,
              1e6 * (t3 - t2) / (nq / 10), double(listed) / (nq / 10), sum / nq);
}

}  // namespace

int main(int argc, char** argv) {
  const int nmax = argc > 1 ? bench::int_arg(argv[1], "points") : 4000000;
  const int nq = argc > 2 ? bench::int_arg(argv[2], "queries") : 200000;
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  for (int n = nmax / 8; n <= nmax; n *= 2) {
    std::vector<double> x(3 * std::size_t(n));
    for (double& v : x) v = U(rng);
    run("cube", x, {}, 0, nq, false, rng);
    // The same count on a sphere, as boundary vertices are.
    for (int i = 0; i < n; ++i) {
      double* p = &x[3 * std::size_t(i)];
      const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) + 1e-300;
      for (int d = 0; d < 3; ++d) p[d] /= l;
    }
    run("sphere", x, {}, 0, nq, true, rng);
  }
  // A triangulated sphere (latitude-longitude grid) of growing size.
  for (int m = 256; m * m * 2 <= nmax; m *= 2) {
    const int nlat = m, nlon = m;
    std::vector<double> x;
    std::vector<int> tri;
    for (int i = 0; i <= nlat; ++i)
      for (int j = 0; j < nlon; ++j) {
        const double th = M_PI * i / nlat, ph = 2 * M_PI * j / nlon;
        x.insert(x.end(), {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)});
      }
    auto id = [&](int i, int j) { return i * nlon + (j % nlon) + 1; };
    for (int i = 0; i < nlat; ++i)
      for (int j = 0; j < nlon; ++j) {
        tri.insert(tri.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1)});
        tri.insert(tri.end(), {id(i, j), id(i + 1, j + 1), id(i, j + 1)});
      }
    run("triangles", x, tri, 2, nq / 4, true, rng);
  }
  return 0;
}
