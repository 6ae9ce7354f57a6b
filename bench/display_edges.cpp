// Speed of the display object's distinct-edge count: a block of cubes, each cut into six
// tetrahedra around its main diagonal, is put into an object (as many tetrahedra as asked, the
// vertices numbered row by row), then the distinct edges of its volume mesh are counted, best of
// three runs. Run it at two sizes: the rate should hardly fall with the size.
// Usage: bench_display_edges [number of tetrahedra, default 1000000]
//   e.g. bench_display_edges 250000; bench_display_edges 1000000
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "xov/xov_facetables.hpp"
#include "xov/xov_object.hpp"

int main(int argc, char** argv) {
  const int nt = argc > 1 ? bench::int_arg(argv[1], "tetrahedra", 1, 300000000) : 1000000;
  const int cubes = (nt + 5) / 6;
  const int m = std::max(1, static_cast<int>(std::ceil(std::cbrt(static_cast<double>(cubes)))));
  const auto vid = [m](int i, int j, int k) { return 1 + i + (m + 1) * (j + (m + 1) * k); };

  XovObject* o = nullptr;
  if (xov_NewInterface(&o)) return 1;
  o->Dim = 3;
  o->Nbr[XovTetrahedron] = nt;
  o->Nod[XovTetrahedron] = static_cast<int*>(std::malloc(sizeof(int) * 4 * (static_cast<std::size_t>(nt) + 1)));
  o->Ref[XovTetrahedron] = static_cast<int*>(std::calloc(static_cast<std::size_t>(nt) + 1, sizeof(int)));
  if (!o->Nod[XovTetrahedron] || !o->Ref[XovTetrahedron]) {
    std::fprintf(stderr, "no memory for %d tetrahedra\n", nt);
    return 1;
  }
  // The six tetrahedra of a cube along the path 0 -> 7 through the corners that differ in one bit.
  const int paths[6][2] = {{1, 2}, {1, 4}, {2, 1}, {2, 4}, {4, 1}, {4, 2}};
  int t = 0;
  for (int k = 0; k < m && t < nt; ++k)
    for (int j = 0; j < m && t < nt; ++j)
      for (int i = 0; i < m && t < nt; ++i)
        for (int p = 0; p < 6 && t < nt; ++p) {
          const int c1 = paths[p][0], c2 = c1 | paths[p][1];
          const int corners[4] = {0, c1, c2, 7};
          int* v = o->Nod[XovTetrahedron] + 4 * static_cast<std::size_t>(++t);
          for (int a = 0; a < 4; ++a) v[a] = vid(i + (corners[a] & 1), j + ((corners[a] >> 1) & 1), k + (corners[a] >> 2));
        }

  std::printf("%-12s %12s %12s %10s %14s %12s\n", "case", "tetrahedra", "edges", "wall s", "elements/s", "peak KiB");
  double best = 1e30;
  int edges = 0;
  char status[kXovStatusBufLen] = {};
  for (int run = 0; run < 3; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    if (xov_GetNumberOfVolumeEdges(o, &edges, status)) {
      std::fprintf(stderr, "%s", status);
      return 1;
    }
    best = std::min(best, bench::seconds_since(t0));
  }
  std::printf("%-12s %12d %12d %10.3f %14.0f %12ld\n", "cube-tets", nt, edges, best, nt / best, bench::peak_kib());
  xov_FreeInterface(&o);
  return 0;
}
