// Cost per boundary vertex of the surface metric (am_surfm_) on the unit sphere with every surface
// flagged for approximation ("-geoapp-allsurf-ids", "-geotol 0.1"): the quadric fits of every
// vertex, then the gradation along the surface edges. The sphere is the icosahedron refined `level`
// times (20 4^level triangles). The figure per vertex should stay flat as the sphere grows.
//   bench_surface_metric [levels...]      (default 6 7 8: 0.08 to 1.3 million triangles)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "bench/bench_args.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "metric/am_surfm.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"

namespace {

// Connectivity is stored 1-based in flat arrays, four ints per triangle in tris and fsufa and six
// per vertex in bconi, while the vectors themselves are indexed from 0, hence the many "- 1"
// offsets below.
struct Sphere {
  int np = 0, nf = 0;
  std::vector<double> coord, norfa;
  std::vector<int> tris, fsufa, lfasu, bconi, lpoib;
};

// The smaller id goes in the upper 32 bits, so both directions of an edge give one key: (3, 5) and
// (5, 3) both become 3 << 32 | 5. Ids must not be negative, or the sign bits of the low half would
// overwrite the upper one.
long long edge_key(int a, int b) { return a < b ? (long long)a << 32 | b : (long long)b << 32 | a; }

// Works 0-based on p and f while refining, then converts to the 1-based arrays and derives
// neighbours, normals and boundary tables from them. Each level multiplies the triangles by 4:
// level 0 has 20 triangles and 12 vertices, level 1 has 80 and 42.
Sphere make_sphere(int levels) {
  Sphere s;
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<double> p = {-1, t, 0, 1, t, 0, -1, -t, 0, 1, -t, 0, 0, -1, t, 0, 1, t,
                           0, -1, -t, 0, 1, -t, t, 0, -1, t, 0, 1, -t, 0, -1, -t, 0, 1};
  std::vector<int> f = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
                        3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
  auto unit = [&](std::size_t i) {
    const double l = std::sqrt(p[3 * i] * p[3 * i] + p[3 * i + 1] * p[3 * i + 1] + p[3 * i + 2] * p[3 * i + 2]);
    for (int k = 0; k < 3; ++k) p[3 * i + std::size_t(k)] /= l;
  };
  for (std::size_t i = 0; i < 12; ++i) unit(i);
  for (int l = 0; l < levels; ++l) {
    // Both triangles on an edge ask for its midpoint; the map hands the second one the vertex made
    // for the first, so the mesh stays connected without duplicate points.
    std::unordered_map<long long, int> mid;
    auto middle = [&](int a, int b) {
      const auto it = mid.find(edge_key(a, b));
      if (it != mid.end()) return it->second;
      const int m = int(p.size() / 3);
      // The sum is not halved because unit() rescales it to length 1 anyway.
      for (int k = 0; k < 3; ++k) p.push_back(p[3 * std::size_t(a) + std::size_t(k)] + p[3 * std::size_t(b) + std::size_t(k)]);
      unit(std::size_t(m));
      return mid[edge_key(a, b)] = m;
    };
    std::vector<int> g;
    g.reserve(4 * f.size());
    for (std::size_t q = 0; q < f.size(); q += 3) {
      const int a = middle(f[q], f[q + 1]), b = middle(f[q + 1], f[q + 2]), c = middle(f[q + 2], f[q]);
      // Three corner triangles and the central one (a, b, c), all wound like the parent, so the
      // orientation stays consistent over the sphere.
      g.insert(g.end(), {f[q], a, c, f[q + 1], b, a, f[q + 2], c, b, a, b, c});
    }
    f.swap(g);
  }
  s.coord = p;
  s.np = int(p.size() / 3);
  s.nf = int(f.size() / 3);
  for (std::size_t q = 0; q < f.size(); q += 3) s.tris.insert(s.tris.end(), {f[q] + 1, f[q + 1] + 1, f[q + 2] + 1, 0});
  s.lfasu.assign(std::size_t(s.nf), 1);
  // Entry j of a triangle is its neighbour across the edge opposite vertex j: j = 1 takes vertices
  // 2 and 3, j = 3 takes 1 and 2. The surface is closed, so no zero remains after the loop.
  s.fsufa.assign(4 * std::size_t(s.nf), 0);
  std::unordered_map<long long, std::pair<int, int>> seen;
  seen.reserve(3 * std::size_t(s.nf));
  for (int k = 1; k <= s.nf; ++k)
    for (int j = 1; j <= 3; ++j) {
      const int a = s.tris[4 * std::size_t(k - 1) + std::size_t(j % 3)];
      const int b = s.tris[4 * std::size_t(k - 1) + std::size_t((j + 1) % 3)];
      const auto it = seen.find(edge_key(a, b));
      if (it == seen.end()) {
        // The first triangle to meet an edge only leaves its number and local edge here; the
        // second then fills in both sides.
        seen[edge_key(a, b)] = {k, j};
      } else {
        s.fsufa[4 * std::size_t(k - 1) + std::size_t(j - 1)] = it->second.first;
        s.fsufa[4 * std::size_t(it->second.first - 1) + std::size_t(it->second.second - 1)] = k;
      }
    }
  s.norfa.assign(3 * std::size_t(s.nf), 0.0);
  for (int k = 1; k <= s.nf; ++k)
    gnorfa_(s.np, Cols<const double>(s.coord.data(), 3), s.tris.data() + 4 * std::size_t(k - 1),
            s.norfa.data() + 3 * std::size_t(k - 1));
  s.lpoib.resize(std::size_t(s.np));
  for (int v = 1; v <= s.np; ++v) {
    // Every vertex lies on the surface, so the boundary list is simply the identity, and nbpoi
    // equals npoin in main.
    s.lpoib[std::size_t(v - 1)] = v;
    s.bconi.insert(s.bconi.end(), {v, 0, 0, 2, 1, 0});
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> levels;
  for (int i = 1; i < argc; ++i) levels.push_back(bench::int_arg(argv[i], "level"));
  if (levels.empty()) levels = {6, 7, 8};
  std::printf("%8s %10s %10s %12s %14s\n", "level", "triangles", "vertices", "seconds", "us per vertex");
  for (const int level : levels) {
    Sphere s = make_sphere(level);
    // Frees the hash table at the end of each pass of the level loop, so tables do not pile up as
    // the spheres grow.
    struct Table {
      Hash3Table* t;
      ~Table() { vardoa_freeHash3Table(t); }
    } table{vardoa_newHash3Table(3 * s.nf, 3 * s.nf)};
    for (int k = 1; k <= s.nf; ++k)
      for (int j = 0; j < 3; ++j) {
        const int a = s.tris[4 * std::size_t(k - 1) + std::size_t(j)], b = s.tris[4 * std::size_t(k - 1) + std::size_t((j + 1) % 3)];
        // Neighbouring triangles run along their shared edge in opposite directions, so the test a
        // < b enters each edge exactly once, 3 nf / 2 in total.
        if (a < b) vardoa_addHash3Table(table.t, a, b, 0, 0);
      }
    SurfMesh edges{&s, table.t};
    std::vector<int> iopt(500, 0), base(std::size_t(s.np), 0);
    std::vector<double> dopt(500, 0.0), met(6 * std::size_t(s.np), 0.0);
    at(iopt.data(), Iopt::anisotropic) = 1;
    at(dopt.data(), Dopt::hmax) = 1.0;
    at(dopt.data(), Dopt::size_ratio) = 1.0;
    at(dopt.data(), Dopt::geometric_tolerance) = 0.1;
    at(dopt.data(), Dopt::angular_tolerance) = -1.0;
    at(dopt.data(), Dopt::normal_size) = -1.0;
    RefOptions ro;
    ro.geoapp_allsurf_ids = true;
    SurfmMesh m;
    m.edges = &edges;
    m.npoin = s.np, m.nface = s.nf, m.nbpoi = s.np, m.nsurf = 1;
    m.coord = Cols<const double>(s.coord.data(), 3);
    m.bface = Cols<const int>(s.tris.data(), 4);
    m.lfasu = Vec1<const int>(s.lfasu.data());
    m.fsufa = Cols<const int>(s.fsufa.data(), 4);
    m.norfa = Cols<const double>(s.norfa.data(), 3);
    m.bconi = Cols<const int>(s.bconi.data(), 6);
    m.lpoib = Vec1<const int>(s.lpoib.data());
    m.base = Vec1<int>(base.data());
    // The driver's log goes to /dev/null for the timing.
    std::fflush(stdout);
    const int saved = dup(1), quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, 1);
    const auto t0 = std::chrono::steady_clock::now();
    am_surfm_(&ro, Vec1<const int>(iopt.data()), Vec1<double>(dopt.data()), m, Cols<double>(met.data(), 6));
    const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The log must be flushed while descriptor 1 still points to /dev/null; otherwise buffered
    // lines would land in the table after the dup2 below. The clock has already been read, so this
    // flush is not timed.
    std::fflush(stdout);
    if (saved >= 0) dup2(saved, 1), close(saved);
    if (quiet >= 0) close(quiet);
    std::printf("%8d %10d %10d %12.3f %14.3f\n", level, s.nf, s.np, sec, 1e6 * sec / s.np);
  }
  return 0;
}
