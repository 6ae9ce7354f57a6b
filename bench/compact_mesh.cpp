// Times the full and the fast compaction of a structured cube of a few million tetrahedra (six per
// cell), with its boundary triangles, boundary points and the ridge edges in the global edge table.
// Usage: bench_compact_mesh [cells per side, default 80]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_cube.hpp"
#include "bench/bench_hull.hpp"
#include "bench/bench_time.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "kernel/topo/am_topo.hpp"

namespace {

}  // namespace

// Builds the mesh record in local vectors, wraps them in one CompactArrays and hands that to both
// compactions, so the vectors must outlive both calls. A cell count below 1 ends the run with
// status 1 before anything is allocated.
int main(int argc, char** argv) {
  const int n = argc > 1 ? bench::int_arg(argv[1], "cells per side") : 80;
  if (n < 1) return 1;
  const int n1 = n + 1;
  // Vertex numbers start at 1 and run fastest in i, then j, then k. With n = 2, n1 is 3 and
  // node(1, 2, 0) is 1 + 1 + 3 * 2 = 8.
  auto node = [&](int i, int j, int k) { return 1 + i + n1 * (j + n1 * k); };
  int np = n1 * n1 * n1;
  int ne = 6 * n * n * n;
  std::vector<double> coord(std::size_t(np) * 3);
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const std::size_t v = std::size_t(node(i, j, k) - 1);
        // The cast comes before the division, since integer division would put every i below n at
        // 0.
        coord[3 * v] = double(i) / n;
        coord[3 * v + 1] = double(j) / n;
        coord[3 * v + 2] = double(k) / n;
      }
  // Kuhn split: the bench cube's six tetrahedra a cell.
  std::vector<int> intmat(std::size_t(ne) * 4), esuel(std::size_t(ne) * 4);
  bench::kuhn_tets(n, intmat.data());
  const Cols<int> im(intmat.data(), 4), es(esuel.data(), 4);
  // Boundary triangles on the free faces, outward, owned by their tetrahedron.
  std::vector<int> bface, fsufa;
  int nf = bench::tet_hull(np, ne, im, es, bface, fsufa);
  std::vector<int> lfasu(std::size_t(nf), 1), lpoib(std::size_t(np), 0), bconi;
  std::vector<double> bconr;
  int nb = 0;
  // A zero in lpoib means the vertex has no boundary number yet, so one shared by several
  // triangles still gets a single row. Numbers start at 1 in order of first visit, which keeps row
  // nb of bconi and of bconr on the same vertex. For n = 80 that gives 81^3 - 79^3 = 38402 points.
  for (int f = 0; f < nf; ++f)
    for (int k = 0; k < 3; ++k) {
      const int v = bface[std::size_t(f) * 4 + std::size_t(k)];
      if (lpoib[std::size_t(v - 1)] != 0) continue;
      lpoib[std::size_t(v - 1)] = ++nb;
      bconi.insert(bconi.end(), {v, 0, 0, 2, 1, 0});
      bconr.insert(bconr.end(), {0, 0, 0, 0, 0});
    }
  Hash3Table* efr = vardoa_newHash3Table(4 * nf, 100000);
  for (int a = 0; a < n; ++a) {  // the twelve ridges of the cube
    for (int s = 0; s < 4; ++s) {
      // The two bits of s pick the fixed coordinates: s = 1 gives y = n and z = 0. Each pass adds
      // one edge per direction, lower vertex number first, so n = 80 enters 12 * 80 = 960 edges.
      const int y = s & 1 ? n : 0, z = s & 2 ? n : 0;
      vardoa_addHash3Table(efr, node(a, y, z), node(a + 1, y, z), 1, 1);
      vardoa_addHash3Table(efr, node(y, a, z), node(y, a + 1, z), 1, 1);
      vardoa_addHash3Table(efr, node(y, z, a), node(y, z, a + 1), 1, 1);
    }
  }
  const std::size_t P = std::size_t(np), E = std::size_t(ne), F = std::size_t(nf);
  std::vector<int> lpoin(P), pmark(P), lelem(E), lface(F), base(P), colpoi(P), coltet(E, 1), bgerm(P);
  std::vector<double> met(P * 6, 1.0), velem(E), vele1(E), helem(E), farea(F), fqual(F);
  std::vector<int> ledge(E);
  for (int i = 0; i < np; ++i) lpoin[std::size_t(i)] = i + 1;
  // The views below hold raw pointers from data(), so bconi and bconr had to reach their final
  // size first, and no vector may grow from here on.
  CompactArrays a;
  a.coord = Cols<double>(coord.data(), 3);
  a.intmat = im;
  a.esuel = es;
  a.bface = Cols<int>(bface.data(), 4);
  a.fsufa = Cols<int>(fsufa.data(), 4);
  a.lfasu = Vec1<int>(lfasu.data());
  a.lpoib = Vec1<int>(lpoib.data());
  a.bconi = Cols<int>(bconi.data(), 6);
  a.bconr = Cols<double>(bconr.data(), 5);
  a.lpoin = Vec1<int>(lpoin.data());
  a.pmark = Vec1<int>(pmark.data());
  a.lelem = Vec1<int>(lelem.data());
  a.lface = Vec1<int>(lface.data());
  a.base = Vec1<int>(base.data());
  a.colpoi = Vec1<int>(colpoi.data());
  a.coltet = Vec1<int>(coltet.data());
  a.met = Cols<double>(met.data(), 6);
  a.velem = Vec1<double>(velem.data());
  a.vele1 = Vec1<double>(vele1.data());
  a.helem = Vec1<double>(helem.data());
  a.farea = Vec1<double>(farea.data());
  a.fqual = Vec1<double>(fqual.data());
  a.ledge = Vec1<int>(ledge.data());
  a.bgerm = Vec1<int>(bgerm.data());
  std::vector<int> iopt(500, 0);
  StampCounter counter(1);
  std::printf("  structured cube %d^3: %d vertices, %d tetrahedra, %d triangles, %d boundary points\n", n, np, ne,
              nf, nb);
  auto t0 = std::chrono::steady_clock::now();
  cmpmsh4_(Vec1<const int>(iopt.data()), efr, TopoChecks{}, np, nb, ne, nf, a, counter);
  double s = bench::seconds_since(t0);
  std::printf("  full compaction: %.3f s, %.1f ns per tetrahedron\n", s, 1e9 * s / ne);
  // The fast compaction of the same data base.
  t0 = std::chrono::steady_clock::now();
  // This run takes the arrays, counts, edge table and stamp counter as the full compaction left
  // them, not a fresh copy, so swapping the two calls would change what each one measures.
  fastmsh3_(efr, np, nb, ne, nf, a, counter);
  s = bench::seconds_since(t0);
  std::printf("  fast compaction: %.3f s, %.1f ns per tetrahedron\n", s, 1e9 * s / ne);
  vardoa_freeHash3Table(efr);
  return 0;
}
