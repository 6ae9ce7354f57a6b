// The recombination of boundary triangles into quadrilaterals (bltriquad_, the step the "-snew" road
// runs after its global surface loop) on the surface of the unit cube: n x n squares a face, each cut
// along a diagonal drawn at random, the face-interior vertices shaken in their face by up to a quarter
// of a cell. Prints triangles, pairs, leftovers, wall time and triangles per second per size.
//
//   build/bench/bench_quad_recombination [n ...]     (default: 91 and 289, about 1e5 and 1e6 triangles)
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "kernel/geometry/am_triquad.hpp"

namespace {

struct Surface {
  std::vector<double> xyz;
  std::vector<int> bface, lfasu, fsufa;  // 4 words a triangle
  int nface = 0;
};

Surface cube_surface(int n) {
  Surface s;
  const int m = n + 1;
  std::vector<int> id(std::size_t(m) * m * m, 0);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> shake(-0.25 / n, 0.25 / n);
  std::bernoulli_distribution flip(0.5);
  auto vertex = [&](int i, int j, int k) {
    int& v = id[std::size_t(i) + std::size_t(m) * (std::size_t(j) + std::size_t(m) * std::size_t(k))];
    if (v == 0) {
      double x[3] = {double(i) / n, double(j) / n, double(k) / n};
      const int c[3] = {i, j, k};
      for (int a = 0; a < 3; ++a)
        if (c[a] != 0 && c[a] != n) {
          // shaken only inside a face: every other coordinate interior or the face's own
          int interior = 0;
          for (int b = 0; b < 3; ++b) interior += c[b] != 0 && c[b] != n;
          if (interior == 2) x[a] += shake(rng);
        }
      s.xyz.insert(s.xyz.end(), {x[0], x[1], x[2]});
      v = int(s.xyz.size() / 3);
    }
    return v;
  };
  for (int f = 0; f < 6; ++f) {
    const int a = f / 2, side = f % 2 == 0 ? 0 : n;
    const int u = (a + 1) % 3, w = (a + 2) % 3;
    for (int p = 0; p < n; ++p)
      for (int q = 0; q < n; ++q) {
        int v[4];
        const int du[4] = {0, 1, 1, 0}, dw[4] = {0, 0, 1, 1};
        for (int c = 0; c < 4; ++c) {
          int g[3];
          g[a] = side, g[u] = p + du[c], g[w] = q + dw[c];
          v[c] = vertex(g[0], g[1], g[2]);
        }
        if (f % 2 == 0) std::swap(v[1], v[3]);  // outward orientation on the low faces
        const bool d = flip(rng);
        const std::array<int, 3> t1 = d ? std::array<int, 3>{v[0], v[1], v[2]} : std::array<int, 3>{v[0], v[1], v[3]};
        const std::array<int, 3> t2 = d ? std::array<int, 3>{v[0], v[2], v[3]} : std::array<int, 3>{v[1], v[2], v[3]};
        for (const auto& t : {t1, t2}) {
          s.bface.insert(s.bface.end(), {t[0], t[1], t[2], 0});
          s.lfasu.push_back(f + 1);
        }
      }
  }
  s.nface = int(s.lfasu.size());
  // neighbours across each edge, by sorting the edges
  struct E {
    int lo, hi, tri, k;
  };
  std::vector<E> e;
  e.reserve(3 * std::size_t(s.nface));
  for (int t = 1; t <= s.nface; ++t)
    for (int k = 1; k <= 3; ++k) {
      const int a = s.bface[4 * std::size_t(t - 1) + std::size_t(k % 3)];
      const int b = s.bface[4 * std::size_t(t - 1) + std::size_t((k + 1) % 3)];
      e.push_back({std::min(a, b), std::max(a, b), t, k});
    }
  std::sort(e.begin(), e.end(), [](const E& x, const E& y) { return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi; });
  s.fsufa.assign(4 * std::size_t(s.nface), 0);
  for (std::size_t i = 0; i + 1 < e.size(); ++i)
    if (e[i].lo == e[i + 1].lo && e[i].hi == e[i + 1].hi) {
      s.fsufa[4 * std::size_t(e[i].tri - 1) + std::size_t(e[i].k - 1)] = e[i + 1].tri;
      s.fsufa[4 * std::size_t(e[i + 1].tri - 1) + std::size_t(e[i + 1].k - 1)] = e[i].tri;
      ++i;
    }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(bench::int_arg(argv[i], "cells per cube side", 1, 2000));
  if (sizes.empty()) sizes = {91, 289};
  std::printf("%10s %10s %10s %10s %10s %14s\n", "n", "triangles", "pairs", "leftovers", "seconds", "triangles/s");
  for (const int n : sizes) {
    const Surface s = cube_surface(n);
    const std::size_t nf = std::size_t(s.nface);
    std::vector<int> quads(4 * nf), qrefs(nf), front(nf + 1), state(nf), tmap(nf);
    int nquad = 0;
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    bltriquad_(3, 4, 4, 0, 0, s.nface, s.nface, int(s.xyz.size() / 3), 0, nquad, s.bface.data(), s.lfasu.data(),
               quads.data(), qrefs.data(), front.data(), s.fsufa.data(), 0, state.data(), tmap.data(), s.xyz.data());
    const double sec = bench::seconds_since(t0);
    int npair = 0;
    for (int q = 0; q < nquad; ++q) npair += quads[4 * std::size_t(q) + 2] != quads[4 * std::size_t(q) + 3];
    std::printf("%10d %10d %10d %10d %10.4f %14.0f\n", n, s.nface, npair, nquad - npair, sec, s.nface / sec);
  }
  return 0;
}
