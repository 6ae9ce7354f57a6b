// Times the localisation of every vertex of a tetrahedral mesh in a background volume (am_findbk_:
// one seed by brute force, then walks from the neighbours' tetrahedra). The mesh is the unit cube
// cut into n^3 cells of six tetrahedra; the background the cube [-0.01, 1.01]^3 cut likewise into
// m^3 cells with m = n + 3, so both have about the same size and every vertex lies inside. The cost
// per vertex stays flat when the localisation is linear.
// Usage: bench_findbk [largest n, default 80]   (n = 44, 64, 80: 0.5, 1.6, 3.1 million tetrahedra)
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <vector>

#include "bench/bench_args.hpp"
#include "kernel/locate/am_findbk.hpp"
#include "kernel/topo/am_elsup.hpp"

namespace {

struct Grid {
  int np = 0, ne = 0;
  std::vector<double> coord;
  std::vector<int> tets, esuel;
};

// n^3 cells over [lo, hi]^3, six tetrahedra around each cell's main diagonal, positive volumes, and
// the tetrahedron neighbours (0 on the hull).
Grid cube(int n, double lo, double hi) {
  Grid g;
  const int n1 = n + 1;
  g.np = n1 * n1 * n1;
  g.coord.reserve(3 * std::size_t(g.np));
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i)
        for (int a : {i, j, k}) g.coord.push_back(lo + (hi - lo) * a / n);
  auto id = [n1](int i, int j, int k) { return 1 + i + n1 * (j + n1 * k); };
  static const int perm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& p : perm) {
          int c[3] = {i, j, k}, v[4];
          v[0] = id(c[0], c[1], c[2]);
          for (int s = 0; s < 3; ++s) {
            ++c[p[s]];
            v[s + 1] = id(c[0], c[1], c[2]);
          }
          const double* x[4];
          for (int q = 0; q < 4; ++q) x[q] = &g.coord[3 * std::size_t(v[q] - 1)];
          double a[3], b[3], d[3];
          for (int q = 0; q < 3; ++q) a[q] = x[1][q] - x[0][q], b[q] = x[2][q] - x[0][q], d[q] = x[3][q] - x[0][q];
          const double det = a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0]) +
                             a[2] * (b[0] * d[1] - b[1] * d[0]);
          if (det < 0) std::swap(v[2], v[3]);
          g.tets.insert(g.tets.end(), v, v + 4);
        }
  g.ne = int(g.tets.size() / 4);
  std::vector<int> esup1(g.tets.size()), esup2(std::size_t(g.np) + 1);
  int nesup = 0;
  fielsup1_(4, 4, g.ne, 0, g.np + 1, int(esup1.size()), g.tets.data(), esup1.data(), esup2.data(), nesup);
  g.esuel.assign(g.tets.size(), 0);
  fielsuep_(4, g.ne, 0, 0, 0, g.tets.data(), esup1.data(), esup2.data(), g.esuel.data(), 1);
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  const int nmax = argc > 1 ? bench::int_arg(argv[1], "cells per side") : 80;
  if (nmax < 2 || nmax > 200) return 1;
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) < 1) load[0] = -1;
  std::printf("# am_findbk_: localisation of every vertex in a background of similar size (load %.2f)\n", load[0]);
  std::printf("# %6s %12s %12s %12s %10s %10s %14s\n", "n", "tets", "vertices", "back tets", "wall s", "cpu s",
              "cpu ns/vertex");
  for (int n : {44, 64, 80, 100, 128}) {
    if (n > nmax) break;
    const Grid cur = cube(n, 0.0, 1.0), back = cube(n + 3, -0.01, 1.01);
    std::vector<int> noseed(std::size_t(cur.np), 0), base(std::size_t(cur.np)), pmark(std::size_t(cur.np)),
        itetb(std::size_t(cur.np)), pst(std::size_t(cur.np), 0), tst(std::size_t(cur.ne), 0),
        bst(std::size_t(back.ne), 0);
    StampCounter counter;
    counter.attach(pst.data(), &cur.np);
    counter.attach(tst.data(), &cur.ne);
    FindbkMesh m;
    m.np = cur.np;
    m.ne = cur.ne;
    m.coord = Cols<const double>(cur.coord.data(), 3);
    m.intmat = Cols<const int>(cur.tets.data(), 4);
    m.esuel = Cols<const int>(cur.esuel.data(), 4);
    m.pstamp = Vec1<int>(pst.data());
    m.tstamp = Vec1<int>(tst.data());
    m.counter = &counter;
    WalkMesh wb;
    wb.npoin = back.np;
    wb.nelem = back.ne;
    wb.coord = Cols<const double>(back.coord.data(), 3);
    wb.intmat = Cols<const int>(back.tets.data(), 4);
    wb.esuel = Cols<const int>(back.esuel.data(), 4);
    FindbkWork work(cur.np);
    int ierr = 0;
    // The routine prints its progress lines; the table line follows them.
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    am_findbk_(m, Vec1<const int>(noseed.data()), Vec1<int>(base.data()), Vec1<int>(pmark.data()), wb,
               Vec1<int>(bst.data()), Vec1<int>(itetb.data()), work, ierr);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
    std::printf("  %6d %12d %12d %12d %10.3f %10.3f %14.1f\n", n, cur.ne, cur.np, back.ne, s, cpu, 1e9 * cpu / cur.np);
    std::fflush(stdout);
  }
  return 0;
}
