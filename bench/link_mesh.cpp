// Links a structured cube of n^3 cells (6 tetrahedra each) with its boundary triangles and prints
// the time per tetrahedron of the neighbour pass, the triangle pass and the across-edge pass, then
// of the reader's whole linking (link_fresh_mesh: both passes and their checks) on `threads`
// threads.
//   bench_link_mesh [n] [threads]     (defaults 80: 3,072,000 tetrahedra, and 4)
#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_topo.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Cube {
  int np = 0, ne = 0, nf = 0;
  std::vector<int> intmat, bface;
};

// The cube of the test fixtures, without coordinates: Kuhn cells with positive orientation
// (even permutations keep their order, odd ones exchange the last two vertices).
Cube make_cube(int n) {
  Cube c;
  const int n1 = n + 1;
  c.np = n1 * n1 * n1;
  auto id = [n1](int i, int j, int k) { return 1 + i + n1 * (j + n1 * k); };
  static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  static const bool odd[6] = {false, true, true, false, false, true};
  c.intmat.reserve(std::size_t(n) * n * n * 24);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (int p = 0; p < 6; ++p) {
          int x[3] = {i, j, k};
          int v[4];
          v[0] = id(x[0], x[1], x[2]);
          for (int s = 0; s < 3; ++s) {
            x[perms[p][s]] += 1;
            v[s + 1] = id(x[0], x[1], x[2]);
          }
          if (odd[p]) std::swap(v[2], v[3]);
          c.intmat.insert(c.intmat.end(), v, v + 4);
        }
  c.ne = int(c.intmat.size() / 4);
  // Hull triangles: faces whose vertices share a coordinate at 0 or n, facing out.
  auto coord = [n1](int v, int a) {
    int r = v - 1;
    for (int s = 0; s < a; ++s) r /= n1;
    return r % n1;
  };
  for (int e = 0; e < c.ne; ++e) {
    const int* t = &c.intmat[std::size_t(e) * 4];
    for (const auto& f : kTetFace) {
      const int a = t[f[0] - 1], b = t[f[1] - 1], d = t[f[2] - 1];
      for (int ax = 0; ax < 3; ++ax) {
        const int x = coord(a, ax);
        if ((x == 0 || x == n) && coord(b, ax) == x && coord(d, ax) == x) {
          c.bface.insert(c.bface.end(), {a, d, b, 1});
          break;
        }
      }
    }
  }
  c.nf = int(c.bface.size() / 4);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? bench::int_arg(argv[1], "cells per side") : 80;
  const int threads = argc > 2 ? bench::int_arg(argv[2], "threads") : 4;
  if (n < 1 || n > 400 || threads < 1 || threads > 256) {
    std::fprintf(stderr, "usage: bench_link_mesh [n in 1..400] [threads in 1..256]\n");
    return 2;
  }
  Cube c = make_cube(n);
  // The triangles as made, for the whole linking below (the passes turn some of them over).
  std::vector<int> whole_bface = c.bface;
  std::vector<int> esuel(std::size_t(c.ne) * 4), fsufa(std::size_t(c.nf) * 4);
  std::vector<int> head(std::size_t(c.np) * 3), link(std::max(std::size_t(c.ne) * 4, std::size_t(c.nf) * 3));
  const int mhead = 3 * c.np, mlink = int(link.size());
  Cols<int> intmat(c.intmat.data(), 4), bface(c.bface.data(), 4), vois(esuel.data(), 4), fsu(fsufa.data(), 4);

  auto t0 = std::chrono::steady_clock::now();
  int nfree = 0;
  invois_(mhead, c.ne, mlink, intmat, vois, Vec1<int>(head.data()), Vec1<int>(link.data()), nfree);
  const double t_vois = bench::seconds_since(t0);

  t0 = std::chrono::steady_clock::now();
  int nmiss, nreor, nint, nunat;
  tetofa_(mhead, c.ne, c.nf, mlink, intmat, vois, bface, fsu, Vec1<int>(head.data()), Vec1<int>(link.data()),
          nmiss, nreor, nint, nunat);
  const double t_fa = bench::seconds_since(t0);

  t0 = std::chrono::steady_clock::now();
  int nopen = 0;
  invoif_(2 * c.np, mlink, c.nf, bface, fsu, Vec1<int>(head.data()), Vec1<int>(link.data()), nopen);
  const double t_if = bench::seconds_since(t0);

  std::vector<int> whole_esuel(std::size_t(c.ne) * 4), whole_fsufa(std::size_t(c.nf) * 4), lfasu(std::size_t(c.nf), 1),
      lface(std::size_t(c.nf));
  int whole_nf = c.nf;
  LinkCounts counts;
  t0 = std::chrono::steady_clock::now();
  link_fresh_mesh(c.np, c.ne, whole_nf, Cols<const int>(c.intmat.data(), 4), Cols<int>(whole_esuel.data(), 4),
                  Cols<int>(whole_bface.data(), 4), Cols<int>(whole_fsufa.data(), 4), Vec1<int>(lfasu.data()),
                  Vec1<int>(lface.data()), 0, counts, nullptr, threads);
  const double t_whole = bench::seconds_since(t0);

  std::printf("cube n=%d: %d vertices, %d tetrahedra, %d boundary triangles\n", n, c.np, c.ne, c.nf);
  std::printf("free sides %d (expected %d), missing %d, reoriented %d, open edges %d\n", nfree, c.nf, nmiss,
              nreor, nopen);
  std::printf("invois_  %8.3f s  %8.1f ns per tetrahedron\n", t_vois, 1e9 * t_vois / c.ne);
  std::printf("tetofa_  %8.3f s  %8.1f ns per tetrahedron\n", t_fa, 1e9 * t_fa / c.ne);
  std::printf("invoif_  %8.3f s  %8.1f ns per triangle\n", t_if, 1e9 * t_if / std::max(c.nf, 1));
  std::printf("linking  %8.3f s  %8.1f ns per tetrahedron on %d threads\n", t_whole, 1e9 * t_whole / c.ne, threads);
  const bool whole_ok = whole_esuel == esuel && counts.nmiss == 0 && counts.nfree == c.nf;
  return (nmiss == 0 && nfree == c.nf && nopen == 0 && whole_ok) ? 0 : 1;
}
