// Element maps, Jacobians and measures per second of the element library at degrees 1 to 4, on a
// conforming mesh of about N curved tetrahedra: the Kuhn cut of a grid of cubes, its degree-k nodes
// on the fine lattice of the grid, every node moved by one smooth deformation of the unit cube.
// Per element: the map from its reference nodes with the Jacobian at its barycentre, and its signed
// volume by the Gauss rule of its degree. Rates at two sizes show that the cost of an element does
// not depend on how many there are.
// Run: build/bench/bench_element_maps 100000   (then 400000)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_nodes.hpp"

namespace {

struct Mesh {
  std::vector<double> crd;  // 3 doubles a node, nodes from 1
  std::vector<int> ele;     // N node numbers an element, in the order of the node set
  int nele = 0;
};

// The degree-k Kuhn mesh of m^3 cubes; node (i, j, l) of the fine lattice of (k m + 1)^3 points.
Mesh kuhn_mesh(int m, int k, const std::vector<double>& ref) {
  Mesh g;
  const int f = k * m + 1, n = qwk_NodeCount(3, k);
  g.crd.resize(3 * std::size_t(f) * std::size_t(f) * std::size_t(f));
  const double pi2 = 2 * std::numbers::pi;
  for (int l = 0; l < f; ++l)
    for (int j = 0; j < f; ++j)
      for (int i = 0; i < f; ++i) {
        const double x = double(i) / (f - 1), y = double(j) / (f - 1), z = double(l) / (f - 1);
        double* p = &g.crd[3 * ((std::size_t(l) * f + j) * f + i)];
        p[0] = x + 0.02 * std::sin(pi2 * y) * std::sin(pi2 * z);
        p[1] = y + 0.02 * std::sin(pi2 * z) * std::sin(pi2 * x);
        p[2] = z + 0.02 * std::sin(pi2 * x) * std::sin(pi2 * y);
      }
  const int perm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  g.ele.reserve(std::size_t(6) * m * m * m * n);
  for (int c = 0; c < m; ++c)
    for (int b = 0; b < m; ++b)
      for (int a = 0; a < m; ++a)
        for (const auto& p : perm) {
          int corner[4][3] = {{a, b, c}, {a, b, c}, {a, b, c}, {a, b, c}};
          for (int v = 1; v < 4; ++v) {
            for (int d = 0; d < 3; ++d) corner[v][d] = corner[v - 1][d];
            corner[v][p[v - 1]] += 1;
          }
          for (int q = 0; q < n; ++q) {
            int idx[3];
            for (int d = 0; d < 3; ++d) {
              double s = 0;
              for (int v = 0; v < 4; ++v) s += ref[4 * std::size_t(q) + v] * k * corner[v][d];
              idx[d] = static_cast<int>(std::lround(s));
            }
            g.ele.push_back((idx[2] * f + idx[1]) * f + idx[0] + 1);
          }
          ++g.nele;
        }
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  const int target = argc > 1 ? bench::int_arg(argv[1], "element count", 6, 20000000) : 100000;
  const int m = std::max(1, static_cast<int>(std::lround(std::cbrt(target / 6.0))));
  std::printf("element maps of curved tetrahedra, about %d elements (%d^3 cubes, 6 each)\n", target, m);
  std::printf("%6s %10s %16s %16s %14s %10s\n", "degree", "elements", "map+jac/s", "measure/s", "volume", "peak MiB");
  double sink = 0;
  for (int k = 1; k <= 4; ++k) {
    std::vector<double> ref(4 * std::size_t(qwk_NodeCount(3, k)));
    qwk_CreatePkGeometry(3, k, ref.data());
    const Mesh g = kuhn_mesh(m, k, ref);
    const int n = qwk_NodeCount(3, k);
    Polynomial map[3] = {AllocPol(3, k), AllocPol(3, k), AllocPol(3, k)};
    const double centre[3] = {0.25, 0.25, 0.25};
    auto t0 = std::chrono::steady_clock::now();
    for (int e = 0; e < g.nele; ++e) {
      MapRef2Pk(3, k, ref.data(), g.crd.data(), &g.ele[std::size_t(e) * n], map);
      sink += JacPkEntPol(3, k, map, centre);
    }
    const double tmap = bench::seconds_since(t0);
    double vol = 0;
    t0 = std::chrono::steady_clock::now();
    for (int e = 0; e < g.nele; ++e) vol += std::fabs(VolPkEntMsh(3, k, ref.data(), g.crd.data(), &g.ele[std::size_t(e) * n]));
    const double tvol = bench::seconds_since(t0);
    for (auto& p : map) FreePol(3, k, p);
    std::printf("%6d %10d %16.0f %16.0f %14.10f %10.1f\n", k, g.nele, g.nele / tmap, g.nele / tvol, vol,
                bench::peak_kib() / 1024.0);
  }
  std::printf("(checksum %g)\n", sink);
  return 0;
}
