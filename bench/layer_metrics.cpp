// Cost per vertex of the boundary-layer metric from a wall distance (am_iblmet3_: the L2 recovery of
// the distance, then the layer law at every vertex; the face z = 0 of the unit cube is the wall and
// the distance is z) and of the colouring of the first layers into domains (zub_colorblmesh_ with
// three levels: edge list, vertex rings, breadth-first levels, new references), on Kuhn cubes of
// growing size (6 tetrahedra per cell). Both should stay flat per vertex as the mesh grows.
//   bench_layer_metrics [cells...]      (default 44 60 76 88: 0.5 to 4 million tetrahedra)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "bench/bench_cube.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "metric/am_blcolor.hpp"
#include "metric/am_blmet.hpp"

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(bench::int_arg(argv[i], "cells per side"));
  if (sizes.empty()) sizes = {44, 60, 76, 88};
  std::printf("%8s %12s %12s %16s %16s %12s\n", "cells", "tetrahedra", "vertices", "blmetric ns/v", "colouring ns/v",
              "peak KiB");
  for (int n : sizes) {
    const bench::KuhnCube c = bench::kuhn_cube(n);
    const std::size_t np = std::size_t(c.np);
    const Cols<const double> coord(c.coord.data(), 3);
    const Cols<const int> tets(c.tets.data(), 4), tris(c.tris.data(), 4);
    std::vector<int> lfasu(std::size_t(c.nf)), coltet(std::size_t(c.ne), 1), lpoib(np, 0);
    for (int f = 0; f < c.nf; ++f) lfasu[std::size_t(f)] = c.tris[4 * std::size_t(f) + 3];
    // the edge list of the recovery
    const int medge = 7 * c.np + 3 * c.nf;
    std::vector<int> ledge(2 * std::size_t(medge)), head(np + 1), count(np + 1);
    int nedge = 0, ierr = 0;
    getedge3_el_(c.np, c.nf, c.ne, medge, nedge, tris, tets, Cols<int>(ledge.data(), 2), Vec1<int>(head.data()),
                 Vec1<int>(count.data()), ierr);
    std::vector<double> dist(np), met(6 * np), grad(3 * np), work(np), weight(np);
    for (std::size_t v = 0; v < np; ++v) dist[v] = c.coord[3 * v + 2];

    // Both routines print a few lines of their own: keep the table readable.
    std::fflush(stdout);
    const int saved = dup(1);
    std::FILE* null = std::freopen("/dev/null", "w", stdout);
    auto t0 = std::chrono::steady_clock::now();
    am_iblmet3_(c.np, c.nf, c.ne, nedge, coord, Vec1<const int>(lpoib.data()), tris, tets,
                Cols<const int>(ledge.data(), 2), Vec1<const double>(dist.data()), Cols<double>(met.data(), 6),
                Cols<double>(grad.data(), 3), 0.001, 1.2, 0.05, 0.01, 0.02, Vec1<double>(work.data()),
                Vec1<double>(weight.data()));
    const double tmet = bench::seconds_since(t0);
    const std::vector<int> bsurf = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    std::vector<int> stag(6);
    t0 = std::chrono::steady_clock::now();
    zub_colorblmesh_(3, nullptr, c.np, c.ne, c.nf, tets, tris, Vec1<const int>(lfasu.data()), 6,
                     Cols<const int>(bsurf.data(), 4), Vec1<int>(stag.data()), 1, medge, ledge.data(),
                     Vec1<int>(head.data()), Vec1<int>(count.data()), Vec1<int>(coltet.data()));
    const double tcol = bench::seconds_since(t0);
    std::fflush(stdout);
    if (null) dup2(saved, 1);
    close(saved);
    std::printf("%8d %12d %12d %16.1f %16.1f %12ld\n", n, c.ne, c.np, 1e9 * tmet / c.np, 1e9 * tcol / c.np,
                bench::peak_kib());
    std::fflush(stdout);
  }
  return 0;
}
