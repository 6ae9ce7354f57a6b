// Cost per vertex of the wall distance (impdistface_, the face z = 0 of the unit cube as the wall)
// and of a dozen size sources (six boxes, six spheres) applied to every vertex, on Kuhn cubes of
// growing size (6 tetrahedra per cell). Both should stay flat per vertex as the mesh grows.
//   bench_size_sources [cells...]      (default 40 60 80 100: 0.4 to 6 million tetrahedra)
// The source file "bench_sizes.src" is written to a scratch directory, removed at the end.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_cube.hpp"
#include "bench/bench_scratch.hpp"
#include "bench/bench_time.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "metric/am_walldist.hpp"
#include "metric/vardoa_srceval.hpp"
#include "support/vardoa_msh.hpp"

namespace {

struct Cube {
  int n = 0, np = 0, ne = 0, nf = 0;
  std::vector<double> coord;
  std::vector<int> tets, tris, fsufa, lfasu;
};

// The bench cube with the references beside the triangles.
Cube make_cube(int n) {
  bench::KuhnCube k = bench::kuhn_cube(n);
  Cube c;
  c.n = n, c.np = k.np, c.ne = k.ne;
  c.coord = std::move(k.coord);
  c.tets = std::move(k.tets);
  c.tris = std::move(k.tris);
  for (std::size_t f = 0; f < c.tris.size() / 4; ++f) {
    c.lfasu.push_back(c.tris[4 * f + 3]);
    c.tris[4 * f + 3] = 0;
  }
  c.nf = int(c.lfasu.size());
  // Triangle neighbours across edge k (opposite vertex k).
  c.fsufa.assign(4 * std::size_t(c.nf), 0);
  std::map<std::pair<int, int>, std::pair<int, int>> seen;  // edge -> (triangle, local edge)
  for (int f = 1; f <= c.nf; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int a = c.tris[4 * std::size_t(f - 1) + std::size_t(k % 3)];
      const int b = c.tris[4 * std::size_t(f - 1) + std::size_t((k + 1) % 3)];
      const auto key = std::minmax(a, b);
      auto it = seen.find(key);
      if (it == seen.end()) {
        seen[key] = {f, k};
      } else {
        c.fsufa[4 * std::size_t(f - 1) + std::size_t(k - 1)] = it->second.first;
        c.fsufa[4 * std::size_t(it->second.first - 1) + std::size_t(it->second.second - 1)] = f;
      }
    }
  return c;
}

template <class T>
T* heap_copy(const std::vector<T>& v) {
  T* p = static_cast<T*>(std::calloc(v.size() + 1, sizeof(T)));
  std::copy(v.begin(), v.end(), p);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(bench::int_arg(argv[i], "cells per side"));
  if (sizes.empty()) sizes = {40, 60, 80, 100};
  const bench::Scratch scratch;
  {
    std::FILE* f = std::fopen("bench_sizes.src", "w");
    if (!f) return 1;
    for (int i = 0; i < 6; ++i)
      std::fprintf(f, "volume boundingbox %g %g 0 1 0 1 h %g\n", 0.1 * i, 0.1 * i + 0.2, 0.02 + 0.01 * i);
    for (int i = 0; i < 6; ++i) std::fprintf(f, "volume boundingbox %g 0.5 0.5 0.1 h %g\n", 0.15 * i, 0.03 + 0.01 * i);
    std::fclose(f);
  }
  std::printf("%10s %12s %14s %14s %14s\n", "cells", "tetrahedra", "walldist ns/v", "sources ns/v", "peak KiB");
  for (int n : sizes) {
    const Cube c = make_cube(n);
    std::vector<double> nrm(3 * std::size_t(c.nf)), dist(std::size_t(c.np));
    std::vector<int> flag(std::size_t(c.nf)), pmark(std::size_t(c.np)), fmark(std::size_t(c.nf)),
        closest(std::size_t(c.np));
    for (int f = 1; f <= c.nf; ++f) {
      gnorfa_(c.np, Cols<const double>(c.coord.data(), 3), c.tris.data() + 4 * std::size_t(f - 1),
              nrm.data() + 3 * std::size_t(f - 1));
      flag[std::size_t(f - 1)] = c.lfasu[std::size_t(f - 1)] == 5;
    }
    StampCounter counter;
    const int npm = c.np, nfm = c.nf;
    counter.attach(pmark.data(), &npm);
    counter.attach(fmark.data(), &nfm);
    const int medge = 7 * c.np + 3 * c.nf;
    std::vector<int> edges(2 * std::size_t(medge));
    int status = 0;
    auto t0 = std::chrono::steady_clock::now();
    impdistface_(3, 4, c.np, c.ne, c.nf, Cols<const double>(c.coord.data(), 3), Cols<const int>(c.tets.data(), 4), 0,
                 Cols<const int>(c.tris.data(), 4), Cols<const int>(c.fsufa.data(), 4), Vec1<const int>(c.lfasu.data()),
                 Cols<const double>(nrm.data(), 3), Vec1<const int>(flag.data()), counter, Vec1<int>(pmark.data()),
                 Vec1<int>(fmark.data()), -1.0, Vec1<double>(dist.data()), Vec1<int>(closest.data()), medge,
                 edges.data(), Vec1<int>(nullptr), Vec1<int>(nullptr), status);
    const double twall = bench::seconds_since(t0);
    double err = 0.0;
    for (int v = 1; v <= c.np; ++v) err = std::max(err, std::fabs(dist[std::size_t(v - 1)] - c.coord[3 * std::size_t(v - 1) + 2]));
    if (status != 0 || err > 1e-9) std::printf("  wall distance wrong: status %d, error %g\n", status, err);

    msh m;
    m.npoin = c.np;
    m.coord = heap_copy(c.coord);
    std::vector<double> met(6 * std::size_t(c.np), 0.0);
    for (int v = 0; v < c.np; ++v) met[6 * std::size_t(v)] = met[6 * std::size_t(v) + 3] = met[6 * std::size_t(v) + 5] = 1.0;
    m.usrmet1 = heap_copy(met);
    // The reader and the application print their lines: kept out of the table.
    std::fflush(stdout);
    const int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    vardoa_readsource("bench_sizes.src", &m);
    int ierr = 0;
    t0 = std::chrono::steady_clock::now();
    vardoa_applymshsrc_(&m, ierr);
    const double tsrc = bench::seconds_since(t0);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    std::printf("%10d %12d %14.1f %14.1f %14ld\n", n, c.ne, 1e9 * twall / c.np, 1e9 * tsrc / c.np, bench::peak_kib());
    std::fflush(stdout);
  }
  return 0;
}
