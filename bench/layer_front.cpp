// Front points per second of the first layer's stages on a flat wall of n x n squares (two
// triangles each, reference 1, facing -z; no tetrahedra): the front with its neighbours
// (am_blprep_), the body normals with the ridge types (am_blbody_) and the extrusion of one layer
// (extrudelay_, without background: the new points take their base point's metric). The figures
// should stay flat as the wall grows.
//   bench_layer_front [n...]      (default 250 500 707: 125 thousand to a million triangles)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "kernel/layers/am_blbody.hpp"
#include "kernel/layers/am_blprep.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_extrudelay.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/vardoa_msh.hpp"

namespace {

template <class T>
T* heap(std::size_t n) {
  return static_cast<T*>(std::calloc(n + 1, sizeof(T)));
}

// The wall z = 0 of n x n unit-spaced squares, with room for one more layer of points.
void wall(msh& m, int n) {
  const int np = (n + 1) * (n + 1), nf = 2 * n * n;
  m.npoin = np, m.npmax = 2 * np, m.nface = nf, m.nbpoi = 0, m.nbpmax = 2 * np;
  m.coord = heap<double>(3 * std::size_t(m.npmax));
  m.usrmet1 = heap<double>(6 * std::size_t(m.npmax));
  m.lpoib = heap<int>(std::size_t(m.npmax));
  m.base = heap<int>(std::size_t(m.npmax));
  m.bface = heap<int>(4 * std::size_t(nf));
  m.fsufa = heap<int>(4 * std::size_t(nf));
  m.lfasu = heap<int>(std::size_t(nf));
  auto id = [n](int i, int j) { return 1 + i + (n + 1) * j; };
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      double* x = m.coord + 3 * std::size_t(id(i, j) - 1);
      x[0] = i, x[1] = j, x[2] = 0;
      double* g = m.usrmet1 + 6 * std::size_t(id(i, j) - 1);
      g[0] = g[3] = 1.0, g[5] = 1e4;
    }
  int f = 0;
  auto tri = [&](int a, int b, int c) {  // (a, c, b): the right-hand normal along -z, out of the mesh
    int* t = m.bface + 4 * std::size_t(f);
    t[0] = a, t[1] = c, t[2] = b;
    m.lfasu[f++] = 1;
  };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      tri(id(i, j), id(i + 1, j), id(i + 1, j + 1));
      tri(id(i, j), id(i + 1, j + 1), id(i, j + 1));
    }
  std::unordered_map<long long, std::pair<int, int>> side;
  side.reserve(std::size_t(3 * nf));
  for (int t = 1; t <= nf; ++t)
    for (int k = 0; k < 3; ++k) {
      const int* v = m.bface + 4 * std::size_t(t - 1);
      const int a = v[(k + 1) % 3], b = v[(k + 2) % 3];
      const long long key = (long long)std::min(a, b) * (np + 1) + std::max(a, b);
      auto [it, fresh] = side.emplace(key, std::make_pair(t, k));
      if (fresh) continue;
      m.fsufa[4 * std::size_t(t - 1) + std::size_t(k)] = it->second.first;
      m.fsufa[4 * std::size_t(it->second.first - 1) + std::size_t(it->second.second)] = t;
    }
  m.nopt = 500;
  m.iopt = heap<int>(501);
  m.dopt = heap<double>(501);
  at(m.iopt, Iopt::boundary_layer_count) = 1;
  at(m.iopt, Iopt::bl_update_normals) = 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(bench::int_arg(argv[i], "size"));
  if (sizes.empty()) sizes = {250, 500, 707};
  std::printf("%8s %12s %12s %16s %16s %16s\n", "n", "triangles", "points", "front pts/s", "normals pts/s",
              "extrusion pts/s");
  for (int n : sizes) {
    msh m;
    wall(m, n);
    const int np0 = m.npoin;
    BlTables t;
    t.allocate(m.nface, m.npmax, m.nface);
    std::vector<int> iblref = {1}, coltyp(4, 0);
    std::vector<double> hlay(101, 0.01), dwb(2, 0.0);
    std::fflush(stdout);
    const int saved = dup(1);
    std::FILE* null = std::freopen("/dev/null", "w", stdout);
    auto t0 = std::chrono::steady_clock::now();
    am_blprep_(m, t, Vec1<const int>(iblref.data()), 1, 1, Vec1<const int>(coltyp.data() + 1), 0);
    const double s1 = bench::seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    am_blbody_(m, Vec1<const int>(m.iopt), t, Vec1<const int>(iblref.data()), 1, 1, 1, Vec1<const double>(hlay.data()),
               Vec1<const int>(coltyp.data() + 1));
    const double s2 = bench::seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    extrudelay_(m, Vec1<const int>(m.iopt), t, 1, 1, Vec1<const double>(hlay.data()), Vec1<const double>(dwb.data()),
                Vec1<const int>(coltyp.data() + 1), nullptr);
    const double s3 = bench::seconds_since(t0);
    std::fflush(stdout);
    if (null) dup2(saved, 1);
    close(saved);
    std::printf("%8d %12d %12d %16.0f %16.0f %16.0f\n", n, m.nface, np0, np0 / s1, np0 / s2, (m.npoin - np0) / s3);
  }
  return 0;
}
