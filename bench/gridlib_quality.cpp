// The quality check of the grid suite's 3-D layer on a jittered cube of about the given number of
// tetrahedra with its boundary triangles: the whole driver with the neighbour volume-ratio report
// over the face map ("mqchk=2", "m_volrchk=1"), in elements per second and peak resident bytes per
// element. Figures at two sizes that agree show the face map's sort n log n.
//   bench_gridlib_quality [tetrahedra (default 500000)]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_time.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3_quality.hpp"

namespace {

struct Cube {
  int nnode = 0, nelem = 0, nbface = 0;
  std::vector<double> x{0, 0, 0};
  std::vector<int> iniel{0, 0, 0, 0}, inibf{0, 0, 0};
};

double w6(const Cube& g, const int* t) {
  double a[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r][c] = g.x[3 * t[r + 1] + c] - g.x[3 * t[0] + c];
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// The cube [0, 1]^3 of n^3 cells of six Kuhn tetrahedra (positive), inner nodes moved by up to 0.2
// of a cell; each tetrahedron face on the cube's sides becomes a boundary triangle facing inwards.
Cube kuhn_cube(int n) {
  Cube g;
  auto id = [n](int i, int j, int k) { return (k * (n + 1) + j) * (n + 1) + i + 1; };
  unsigned seed = 116u;
  auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return double((seed >> 8) & 0xffff) / 65535.0 - 0.5;
  };
  g.x.reserve(3 * (std::size_t(n + 1) * (n + 1) * (n + 1) + 1));
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        double p[3] = {double(i) / n, double(j) / n, double(k) / n};
        if (i > 0 && i < n && j > 0 && j < n && k > 0 && k < n)
          for (double& c : p) c += 0.4 * rnd() / n;
        g.x.insert(g.x.end(), {p[0], p[1], p[2]});
        ++g.nnode;
      }
  static const int perm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  const auto& out = ug3_tet_face;  // outward, opposite node k
  g.iniel.reserve(4 * (6 * std::size_t(n) * n * n + 1));
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& p : perm) {
          int c[3] = {i, j, k}, t[4];
          t[0] = id(c[0], c[1], c[2]);
          for (int s = 0; s < 3; ++s) {
            ++c[p[s]];
            t[s + 1] = id(c[0], c[1], c[2]);
          }
          // the face without the last node lies on the low side of axis p[2], the face without the
          // first on the high side of axis p[0]
          const int lo = 3, hi = 0;
          const bool lo_side = (p[2] == 0 ? i : p[2] == 1 ? j : k) == 0;
          const bool hi_side = (p[0] == 0 ? i : p[0] == 1 ? j : k) == n - 1;
          int opp_lo = lo, opp_hi = hi;
          if (w6(g, t) < 0) {
            std::swap(t[2], t[3]);
            opp_lo = 2;  // the last node moved to position 2
          }
          g.iniel.insert(g.iniel.end(), t, t + 4);
          ++g.nelem;
          for (int side = 0; side < 2; ++side) {
            if (!(side == 0 ? lo_side : hi_side)) continue;
            const int* f = out[side == 0 ? opp_lo : opp_hi];
            g.inibf.insert(g.inibf.end(), {t[f[0]], t[f[2]], t[f[1]]});
            ++g.nbface;
          }
        }
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  const long want = argc > 1 ? std::atol(argv[1]) : 500000;
  const int n = std::max(1, int(std::lround(std::cbrt(double(want) / 6.0))));
  Cube g = kuhn_cube(n);
  std::vector<int> ibcibf(g.nbface + 1, 1);
  std::string a0 = "bench_gridlib_quality", a1 = "mqchk=2", a2 = "m_volrchk=1";
  char* args[] = {a0.data(), a1.data(), a2.data(), nullptr};
  // the reports' lines are not the figure: off while timing
  ug_message("TURN_OFF_ug_message_OUTPUT");
  const auto t0 = std::chrono::steady_clock::now();
  const int code = ug3_qchk(3, args, 1, g.nbface, 0, g.nelem, 0, 0, 0, g.nnode, 0, ibcibf.data(), g.inibf.data(),
                            nullptr, g.iniel.data(), nullptr, nullptr, nullptr, nullptr, nullptr, g.x.data());
  const double secs = bench::seconds_since(t0);
  ug_message("TURN_ON_ug_message_OUTPUT");
  std::printf("%-28s %12s %12s %10s %14s %14s\n", "case", "tetrahedra", "boundary", "seconds", "elements/s",
              "peak bytes/el");
  std::printf("%-28s %12d %12d %10.3f %14.0f %14.0f\n", "qchk mqchk=2 m_volrchk=1", g.nelem, g.nbface, secs,
              g.nelem / secs, 1024.0 * double(bench::peak_kib()) / g.nelem);
  return code;
}
