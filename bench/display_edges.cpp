// Speed of the display object's distinct-edge count: a block of cubes, each cut into six
// tetrahedra around its main diagonal, is put into an object (as many tetrahedra as asked, the
// vertices numbered row by row), then the distinct edges of its volume mesh are counted, best of
// three runs. Run it at two sizes: the rate should hardly fall with the size.
// Usage: bench_display_edges [number of tetrahedra, default 1000000]
//   e.g. bench_display_edges 250000; bench_display_edges 1000000
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "bench/bench_xov_block.hpp"
#include "xov/xov_facetables.hpp"
#include "xov/xov_object.hpp"

int main(int argc, char** argv) {
  const int nt = argc > 1 ? bench::int_arg(argv[1], "tetrahedra", 1, 300000000) : 1000000;
  XovObject* o = nullptr;
  if (xov_NewInterface(&o) || !bench::xov_tet_block(o, nt, false)) return 1;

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
