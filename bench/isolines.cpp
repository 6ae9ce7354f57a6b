// Level-line figures of the iso-line road on a planar grid of about a million triangles: 50 levels
// extracted by the full scan (zub_getisomshfull_), then the critical points of the field
// (zub_xtremapoints_). Prints the triangles per second of each: the scan is linear in the triangle
// count per level, the critical points in the ball triangles visited.
// Usage: bench_isolines [n, default 708]   (n = 708: 2 n^2, about 1.0 million triangles)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "kernel/generate/zub_reeb.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/vardoa_lines.hpp"

// Builds a triangulated unit square carrying an analytic field, then times two stages on it.
// Coordinates, field and triangles come first, the neighbour table is derived from the triangles,
// and an IsoMesh view over the same arrays serves the level scans. The critical-point search then
// reuses the topology, work arrays and counter.
int main(int argc, char** argv) {
  const int n = argc > 1 ? bench::int_arg(argv[1], "cells per side", 2) : 708;
  const int np = (n + 1) * (n + 1), nf = 2 * n * n, nlev = 50;
  // The point arrays hold 8n spare slots per level beyond the grid points: for n = 708, 502681
  // grid points plus 283200 spare.
  const int mp = np + nlev * 8 * n;
  std::vector<double> coord(std::size_t(mp) * 3, 0.0), field(std::size_t(mp), 0.0), bconr(std::size_t(mp) * 5, 0.0);
  std::vector<int> bface(std::size_t(nf) * 4, 0), fsufa(std::size_t(nf) * 4, 0), lfasu(std::size_t(nf), 1);
  std::vector<int> lpoib(std::size_t(mp), 0), lpoin(std::size_t(mp), 0), bconi(std::size_t(mp) * 6, 0);
  std::vector<int> base(std::size_t(mp), 0), pmark(std::size_t(mp), 0), lface(std::size_t(nf), 0);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const int p = j * (n + 1) + i;
      const double x = double(i) / n, y = double(j) / n;
      coord[std::size_t(3 * p)] = x, coord[std::size_t(3 * p + 1)] = y;
      field[std::size_t(p)] = std::sin(6.0 * x) * std::cos(5.0 * y) + 0.3 * x;
      // Point numbers are 1-based while the arrays are indexed from 0; entries past np stay 0.
      lpoib[std::size_t(p)] = p + 1, bconi[std::size_t(6 * p)] = p + 1;
    }
  int f = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // With n = 2, the first cell gives a = 1, b = 2, c = 5, d = 4, hence triangles (1, 2, 5) and
      // (1, 5, 4), both counter-clockwise and sharing the diagonal a-c.
      const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
      const int t[6] = {a, b, c, a, c, d};
      for (int k = 0; k < 2; ++k, ++f)
        for (int v = 0; v < 3; ++v) bface[std::size_t(4 * f + v)] = t[3 * k + v];
    }
  int nopen = 0, nmulti = 0;
  // Needs bface complete; the neighbours it puts in fsufa serve both timed stages.
  vardoa_TopoSurf(np, nf, Cols<const int>(bface.data(), 4), Cols<int>(fsufa.data(), 4), nopen, nmulti);
  StampCounter counter(0);
  IsoMesh m;
  // m only borrows the vectors' storage, so none of them may be resized while it is in use.
  m.mpoin = mp, m.mboun = mp, m.npoin = np, m.nboun = np, m.nface = nf;
  m.coord = coord.data(), m.field = field.data(), m.bconr = bconr.data(), m.bface = bface.data();
  m.fsufa = fsufa.data(), m.lfasu = lfasu.data(), m.lpoib = lpoib.data(), m.lpoin = lpoin.data();
  m.bconi = bconi.data(), m.base = base.data(), m.pmark = pmark.data(), m.lface = lface.data();
  m.counter = &counter;

  std::printf("  bench_isolines: %d triangles, %d points, %d levels\n", nf, np, nlev);
  IsoFilter filter;
  double box[6];
  zub_inifilter_(m, filter, box);
  IsoEdges iso;
  auto t0 = std::chrono::steady_clock::now();
  // The field lies within [-1, 1.3], and the levels divide that range evenly without touching its
  // ends: about -0.955 for l = 1 and 1.255 for l = 50.
  for (int l = 1; l <= nlev; ++l) zub_getisomshfull_(m, -1.0 + 2.3 * l / (nlev + 1), 1e-9, iso, filter);
  const double ts = bench::seconds_since(t0);

  // The size must match the capacity of 1024 passed to the search below.
  std::vector<int> lcrit(1024), kcrit(1024);
  int ncrit = 0;
  t0 = std::chrono::steady_clock::now();
  // base, pmark and lface are not cleared after the scans; the same counter accompanies them.
  zub_xtremapoints_(4, np, nf, Cols<const int>(bface.data(), 4), Cols<const int>(fsufa.data(), 4), counter,
                    Vec1<int>(base.data()), Vec1<int>(pmark.data()), Vec1<int>(lface.data()),
                    Vec1<const double>(field.data()), -1e30, 1e30, 1024, ncrit, Vec1<int>(lcrit.data()),
                    Vec1<int>(kcrit.data()));
  const double tc = bench::seconds_since(t0);
  std::printf("  %-28s %12s %12s %16s\n", "stage", "edges/points", "seconds", "triangles/s");
  std::printf("  %-28s %12d %12.3f %16.4g\n", "full scan, 50 levels", iso.nedge, ts, double(nf) * nlev / ts);
  std::printf("  %-28s %12d %12.3f %16.4g\n", "critical points", ncrit, tc, double(nf) / tc);
  return 0;
}
