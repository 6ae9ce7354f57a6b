// Scaling of the thread pool's loops: a static launch over vertices and a dynamic launch over the
// edges of a grid under a dependency table (each edge writes both its vertices, as the metric
// gradation does), with 1 thread and then doubling up to the online processors.
//   bench_tpool_loop [grid side (default 300: 27 million vertices)] [passes]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "bench/bench_args.hpp"
#include "support/am_chrono.hpp"
#include "support/tpool.hpp"

namespace {

// Vertex numbers start at 1, so value carries one spare entry at index 0 and is indexed by the
// number itself.
struct Grid {
  int side;
  std::vector<std::pair<int, int>> edges;  // sorted by first vertex
  std::vector<double> value;
};

Grid makeGrid(int side) {
  Grid g{side, {}, {}};
  // With side 3, the vertex (1, 2, 0) gets 1 + 1 + 3 * 2 = 8.
  auto id = [side](int i, int j, int k) { return 1 + i + side * (j + side * k); };
  for (int k = 0; k < side; ++k)
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        // Linking each vertex only to its next neighbour along i, j and k lists every edge once,
        // smaller number first: 3 * side^2 * (side - 1) of them, or 80,730,000 for side 300.
        if (i + 1 < side) g.edges.push_back({id(i, j, k), id(i + 1, j, k)});
        if (j + 1 < side) g.edges.push_back({id(i, j, k), id(i, j + 1, k)});
        if (k + 1 < side) g.edges.push_back({id(i, j, k), id(i, j, k + 1)});
      }
  g.value.assign(size_t(side) * side * side + 1, 1.0);
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? bench::int_arg(argv[1], "side", 2) : 300;
  const int passes = argc > 2 ? bench::int_arg(argv[2], "passes") : 3;
  Grid g = makeGrid(side);
  const int nv = side * side * side, ne = int(g.edges.size());
  const int cores = GetNumberOfCores();
  std::printf("grid %d^3: %d vertices, %d edges, %d passes, %d online processors\n", side, nv, ne, passes, cores);

  double staticOne = 0, dynamicOne = 0;
  // With 6 processors the counts run 1, 2, 4, 6. The cap makes the last run use all of them, and
  // the break at the bottom is what ends the loop. The values are not reset between thread counts.
  for (int threads = 1;; threads = std::min(2 * threads, cores)) {
    ParallelContext* pool = InitParallel(threads);
    if (!pool) return 1;
    const int tv = NewType(pool, nv), te = NewType(pool, ne);
    double t0 = GetWallClock();
    // Each edge declares the two vertices it writes. Items of both types are numbered from 1,
    // hence k + 1.
    BeginDependency(pool, te, tv);
    for (int k = 0; k < ne; ++k) {
      AddDependency(pool, k + 1, g.edges[size_t(k)].first);
      AddDependency(pool, k + 1, g.edges[size_t(k)].second);
    }
    float stats[2];
    EndDependency(pool, stats);
    const double tTable = GetWallClock() - t0;

    double* v = g.value.data();
    // Ranges are inclusive at both ends. An item writes only its own entry, so this launch needs
    // no dependency type.
    auto vertexBody = [v](int b, int e, int) {
      for (int i = b; i <= e; ++i) v[i] = std::sqrt(v[i] * v[i] + 1e-3 * i) * 0.999;
    };
    t0 = GetWallClock();
    for (int p = 0; p < passes; ++p) tpool::launch(pool, tv, 0, tpool::bodyOf(vertexBody));
    const double tStatic = (GetWallClock() - t0) / passes;

    const auto* edges = g.edges.data();
    // Edges that share a vertex write the same entry, so this body relies on the launch with tv to
    // keep them from running together.
    auto edgeBody = [v, edges](int b, int e, int) {
      for (int k = b; k <= e; ++k) {
        const auto [i1, i2] = edges[k - 1];
        // For a = 1 and c = 2, m is 1.05: the first vertex stays at 1 and the second drops to
        // about 1.05.
        const double a = v[i1], c = v[i2], m = std::min(a * 1.05, c * 1.05);
        v[i1] = std::min(a, m + 1e-9 * std::log1p(c));
        v[i2] = std::min(c, m + 1e-9 * std::log1p(a));
      }
    };
    t0 = GetWallClock();
    float busy = 0;
    // The busy figure kept is that of the last pass, while the times are averaged over the passes.
    for (int p = 0; p < passes; ++p) busy = tpool::launch(pool, te, tv, tpool::bodyOf(edgeBody));
    const double tDynamic = (GetWallClock() - t0) / passes;
    if (threads == 1) staticOne = tStatic, dynamicOne = tDynamic;
    std::printf(
        "threads %3d  static %.3f s (%.1f ns/vertex, speed-up %.2f)  dynamic %.3f s (%.1f ns/edge, speed-up %.2f, "
        "mean busy %.1f)  table %.3f s, groups per block %.2f%% mean %.2f%% max\n",
        threads, tStatic, 1e9 * tStatic / nv, staticOne / tStatic, tDynamic, 1e9 * tDynamic / ne,
        dynamicOne / tDynamic, busy, tTable, stats[0], stats[1]);
    StopParallel(pool);
    if (threads >= cores) break;
  }
  return 0;
}
